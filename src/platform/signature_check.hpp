#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <vector>

namespace orlo {

using Ed25519PublicKey = std::array<std::uint8_t, 32>;

// Checks Ed25519 signatures of files.
class SignatureCheck {
  public:
    virtual ~SignatureCheck() = default;
    SignatureCheck() = default;
    SignatureCheck(const SignatureCheck&) = delete;
    SignatureCheck& operator=(const SignatureCheck&) = delete;

    // Whether `signature` is the key's Ed25519 signature of the whole file; false too when the
    // file cannot be read or the signature is not 64 bytes. Any thread.
    virtual bool verifyFile(const Ed25519PublicKey& key, const std::filesystem::path& file,
                            const std::vector<std::uint8_t>& signature) const = 0;
};

}  // namespace orlo
