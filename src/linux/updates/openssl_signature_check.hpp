#pragma once

#include "platform/signature_check.hpp"

namespace orlo::linux_backend {

// Ed25519 through OpenSSL's EVP interface. Ed25519 signs the whole message at once, so the
// file is read whole; Orlo's packages are a few megabytes.
class OpenSslSignatureCheck final : public SignatureCheck {
  public:
    bool verifyFile(const Ed25519PublicKey& key, const std::filesystem::path& file,
                    const std::vector<std::uint8_t>& signature) const override;
};

}  // namespace orlo::linux_backend
