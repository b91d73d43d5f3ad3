/*
 * Checks a file's Ed25519 signature with OpenSSL. The cheap tests of signature length and file
 * size come first, then the file is read whole and verified in one call. Every failure, from an
 * unreadable file to a mismatch, gives the same false, so callers cannot tell them apart.
 */
#include "linux/updates/openssl_signature_check.hpp"

#include <openssl/evp.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace orlo::linux_backend {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct ContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

// Larger files are not Orlo packages; reading them whole would only fill memory.
constexpr std::uintmax_t kMaxFileBytes = 512ull * 1024 * 1024;
constexpr std::size_t kSignatureBytes = 64;

}  // namespace

bool OpenSslSignatureCheck::verifyFile(const Ed25519PublicKey& key,
                                       const std::filesystem::path& file,
                                       const std::vector<std::uint8_t>& signature) const {
    if (signature.size() != kSignatureBytes) return false;
    std::error_code error;
    // The error_code overload reports a missing file through error instead of throwing.
    const auto size = std::filesystem::file_size(file, error);
    if (error || size > kMaxFileBytes) return false;
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    std::vector<unsigned char> contents(static_cast<std::size_t>(size));
    if (!in.read(reinterpret_cast<char*>(contents.data()), static_cast<std::streamsize>(size)))
        return false;

    std::unique_ptr<EVP_PKEY, KeyDeleter> publicKey(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, key.data(), key.size()));
    std::unique_ptr<EVP_MD_CTX, ContextDeleter> context(EVP_MD_CTX_new());
    if (!publicKey || !context) return false;
    // No digest is named because Ed25519 does its own hashing; OpenSSL refuses one here.
    if (EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, publicKey.get()) != 1)
        return false;
    // Only 1 means a match: 0 is a mismatch and negative values are errors, so a plain truth test
    // would accept errors.
    return EVP_DigestVerify(context.get(), signature.data(), signature.size(), contents.data(),
                            contents.size()) == 1;
}

}  // namespace orlo::linux_backend
