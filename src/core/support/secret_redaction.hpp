#pragma once

#include <string>
#include <string_view>

namespace orlo {

// What stands in the place of a secret that came back in a server's words.
inline constexpr const char* kRedactedSecret = "[API key]";

// Strikes one secret (the credential a request carried) from the text that comes back, whole
// or in pieces. Services and proxies quote the key they were given in their error messages;
// those words are spoken, logged and copied, so the key must be gone before anyone reads them.
class SecretRedaction {
  public:
    // Shorter secrets are not struck: replacing every "ab" would garble the answer, and no
    // service issues keys that short.
    static constexpr std::size_t kShortestSecret = 8;

    explicit SecretRedaction(std::string secret);

    // The text with every copy of the secret replaced.
    std::string redact(std::string text) const;
    // The next piece of a stream: what can be passed on now. An end that may be the start of
    // the secret is held back until the next piece shows whether it continues.
    std::string feed(std::string_view piece);
    // What was held back once the stream has ended.
    std::string finish();

  private:
    std::string secret_;
    std::string held_;
};

}  // namespace orlo
