/*
 * Replaces the secret in whole texts through redact(), or in a stream through feed() for each
 * piece and finish() at the end. A short secret leaves secret_ empty, which turns both into a
 * plain pass-through.
 */
#include "core/support/secret_redaction.hpp"

#include <algorithm>

namespace orlo {

SecretRedaction::SecretRedaction(std::string secret) {
    if (secret.size() >= kShortestSecret) secret_ = std::move(secret);
}

std::string SecretRedaction::redact(std::string text) const {
    if (secret_.empty()) return text;
    // The search resumes behind the inserted text, so the loop ends even if that text contained
    // the secret.
    for (auto at = text.find(secret_); at != std::string::npos;
         at = text.find(secret_, at + std::char_traits<char>::length(kRedactedSecret))) {
        text.replace(at, secret_.size(), kRedactedSecret);
    }
    return text;
}

std::string SecretRedaction::feed(std::string_view piece) {
    if (secret_.empty()) return std::string(piece);
    std::string text = redact(held_.append(piece));
    held_.clear();
    // The longest end of the text that the secret starts with, shorter than the secret.
    const std::size_t most = std::min(text.size(), secret_.size() - 1);
    // Longest match first: with secret "abcdefgh", the piece "key abc" returns "key " and holds
    // "abc" for the next call.
    for (std::size_t length = most; length > 0; --length) {
        if (std::string_view(text).substr(text.size() - length) ==
            std::string_view(secret_).substr(0, length)) {
            held_ = text.substr(text.size() - length);
            text.resize(text.size() - length);
            break;
        }
    }
    return text;
}

std::string SecretRedaction::finish() {
    std::string rest = std::move(held_);
    held_.clear();
    return rest;
}

}  // namespace orlo
