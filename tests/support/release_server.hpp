#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <vector>

#include "core/support/base64.hpp"
#include "linux/http/curl_http_client.hpp"
#include "platform/signature_check.hpp"
#include "support/loopback_server.hpp"

// What a release server offers Orlo's updater, on loopback: the test's signing key, the feed
// document, and a transport that carries the feed's https addresses to the plain loopback.
namespace orlo::testing_support {

inline constexpr const char* kSecureHost = "https://orlo.test";

// An Ed25519 key pair made for the test; its public half is handed to the updater as the
// trusted key, as the program hands it the built-in one.
class TestKey {
  public:
    TestKey() {
        EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
        EVP_PKEY_keygen_init(context);
        EVP_PKEY_keygen(context, &key_);
        EVP_PKEY_CTX_free(context);
    }
    ~TestKey() { EVP_PKEY_free(key_); }
    TestKey(const TestKey&) = delete;
    TestKey& operator=(const TestKey&) = delete;

    Ed25519PublicKey publicKey() const {
        Ed25519PublicKey raw{};
        std::size_t length = raw.size();
        EVP_PKEY_get_raw_public_key(key_, raw.data(), &length);
        return raw;
    }
    std::string sign(const std::string& contents) const {
        std::vector<std::uint8_t> signature(64);
        std::size_t length = signature.size();
        EVP_MD_CTX* context = EVP_MD_CTX_new();
        EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key_);
        EVP_DigestSign(context, signature.data(), &length,
                       reinterpret_cast<const unsigned char*>(contents.data()), contents.size());
        EVP_MD_CTX_free(context);
        return base64Encode(signature);
    }

  private:
    EVP_PKEY* key_ = nullptr;
};

// The real client, with https://orlo.test/... carried to the loopback server as plain HTTP:
// the test's stand-in for a TLS connection to the release server.
class LoopbackTransport final : public HttpClient {
  public:
    explicit LoopbackTransport(const testing_support::LoopbackServer& server) : server_(server) {}
    std::unique_ptr<HttpTask> start(HttpRequest request, Completion completion) override {
        return curl_.start(carry(std::move(request)), std::move(completion));
    }
    std::unique_ptr<HttpTask> startStreaming(HttpRequest request, BodyPieces pieces,
                                             Completion completion) override {
        return curl_.startStreaming(carry(std::move(request)), std::move(pieces),
                                    std::move(completion));
    }

  private:
    HttpRequest carry(HttpRequest request) {
        if (request.url.rfind(kSecureHost, 0) == 0) {
            request.url = server_.baseUrl() + request.url.substr(std::string(kSecureHost).size());
            request.secureOnly = false;
        }
        return request;
    }
    const testing_support::LoopbackServer& server_;
    linux_backend::CurlHttpClient curl_;
};

struct Item {
    std::string version;
    std::string channel;
    std::string url;
    std::size_t length;
    std::string signature;
};

inline std::string appcast(const std::vector<Item>& items) {
    std::string feed =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<rss version=\"2.0\" xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/"
        "sparkle\">\n<channel>\n<title>Orlo</title>\n";
    for (const Item& item : items) {
        feed += "<item><title>Orlo " + item.version + "</title>";
        feed += "<sparkle:version>" + item.version + "</sparkle:version>";
        if (!item.channel.empty())
            feed += "<sparkle:channel>" + item.channel + "</sparkle:channel>";
        feed += "<enclosure url=\"" + item.url + "\" length=\"" + std::to_string(item.length) +
                "\" type=\"application/vnd.debian.binary-package\" sparkle:edSignature=\"" +
                item.signature + "\"/></item>\n";
    }
    return feed + "</channel>\n</rss>\n";
}

}  // namespace orlo::testing_support
