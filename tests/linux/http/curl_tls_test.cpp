// TLS verification against a real loopback TLS server whose certificate nobody vouches for.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <string>
#include <thread>

#include "linux/http/curl_http_client.hpp"
#include "linux/support/tied_child.hpp"
#include "support/loopback_server.hpp"

namespace orlo::linux_backend {
namespace {

using namespace std::chrono_literals;

// Probes the port with a TCP connect that is closed at once. No TLS is spoken, so true means that
// something listens there, not that a handshake would succeed.
bool acceptsConnections(int port) {
    const int socket = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool connected =
        ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0;
    ::close(socket);
    return connected;
}

// `openssl s_server` answering HTTPS on a loopback port with a fresh self-signed certificate
// for "127.0.0.1"; stopped when the object goes.
class SelfSignedTlsServer {
  public:
    // A step that fails leaves the constructor early with pid_ at 0 instead of throwing. running()
    // then answers false, and the destructor removes the folder without signalling a process.
    SelfSignedTlsServer() {
        folder_ =
            std::filesystem::temp_directory_path() / ("orlo-tls-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder_);
        const std::string make =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 1 "
            "-subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 -keyout " +
            (folder_ / "key.pem").string() + " -out " + (folder_ / "cert.pem").string() +
            " 2>/dev/null";
        if (std::system(make.c_str()) != 0) return;
        port_ = testing_support::closedLoopbackPort();
        // These strings need names because argv keeps bare pointers into them, which must stay
        // valid through the spawn call.
        const std::string port = std::to_string(port_);
        const std::string cert = (folder_ / "cert.pem").string();
        const std::string key = (folder_ / "key.pem").string();
        const char* argv[] = {"openssl", "s_server",   "-quiet", "-www",
                              "-accept", port.c_str(), "-cert",  cert.c_str(),
                              "-key",    key.c_str(),  nullptr};
        pid_ = testing::spawnTiedChild("openssl", argv);
        if (pid_ < 0) {
            pid_ = 0;
            return;
        }
        // Waits until the server listens, for up to 200 rounds of 10 ms, about two seconds of
        // sleep. Running out of rounds is not reported here; the test finds out through running().
        for (int i = 0; i < 200 && !acceptsConnections(port_); ++i)
            std::this_thread::sleep_for(10ms);
    }
    ~SelfSignedTlsServer() {
        // The test for a positive pid matters: kill with pid 0 would signal the test's own process
        // group. Waiting for the child reaps it and lets it finish before its key and certificate
        // are deleted.
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        std::filesystem::remove_all(folder_);
    }
    // A copy would stop the same process and delete the same folder a second time.
    SelfSignedTlsServer(const SelfSignedTlsServer&) = delete;
    SelfSignedTlsServer& operator=(const SelfSignedTlsServer&) = delete;

    bool running() const { return pid_ > 0 && acceptsConnections(port_); }
    std::string url() const { return "https://127.0.0.1:" + std::to_string(port_) + "/"; }

  private:
    std::filesystem::path folder_;
    pid_t pid_ = 0;
    int port_ = 0;
};

TEST(CurlHttpClient, ServerWithAnUntrustedCertificateIsRefused) {
    SelfSignedTlsServer server;
    ASSERT_TRUE(server.running()) << "openssl s_server did not start";

    CurlHttpClient client;
    std::promise<HttpResult> answered;
    HttpRequest request;
    request.url = server.url();
    request.method = "GET";
    auto task = client.start(request, [&](HttpResult result) { answered.set_value(result); });
    // The promise keeps the answer, so taking the future after the start loses nothing even if the
    // callback has already run.
    auto future = answered.get_future();
    // The bounded wait turns a missing answer into a failed test instead of a hang.
    ASSERT_EQ(future.wait_for(10s), std::future_status::ready);
    const HttpResult result = future.get();

    ASSERT_TRUE(result.error) << "a self-signed certificate must not be accepted";
    EXPECT_FALSE(result.error->cancelled);
    EXPECT_EQ(result.error->description, "The certificate for this server is invalid.");
    EXPECT_TRUE(result.body.empty());
}

}  // namespace
}  // namespace orlo::linux_backend
