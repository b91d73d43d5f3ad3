#pragma once

#include <memory>
#include <string>
#include <thread>

#include "platform/http_client.hpp"

namespace orlo::linux_backend {

// The plain-language sentence for a libcurl result code, in the words users know from their
// browsers ("Could not connect to the server."), never a raw code.
std::string describeCurlError(int curlCode);

// HTTP over libcurl's multi interface, all transfers on one network thread. TLS peer and host
// verification are always on; only http and https addresses are followed.
class CurlHttpClient final : public HttpClient {
  public:
    CurlHttpClient();
    ~CurlHttpClient() override;  // cancels what is still running, without completions

    std::unique_ptr<HttpTask> start(HttpRequest request, Completion completion) override;
    std::unique_ptr<HttpTask> startStreaming(HttpRequest request, BodyPieces pieces,
                                             Completion completion) override;

    struct Shared;
    struct Transfer;

  private:
    std::shared_ptr<Shared> shared_;
    std::thread worker_;
};

}  // namespace orlo::linux_backend
