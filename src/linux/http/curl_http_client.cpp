#include "linux/http/curl_http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "orlo/version.hpp"

namespace orlo::linux_backend {
namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct MultiDeleter {
    void operator()(CURLM* multi) const { curl_multi_cleanup(multi); }
};
struct HeaderListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using MultiHandle = std::unique_ptr<CURLM, MultiDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// How long the network thread sleeps when nothing happens; a wake-up ends the sleep early.
constexpr int kPollMilliseconds = 1000;

const std::string kUserAgent = std::string("Orlo/") + kVersion;

}  // namespace

std::string describeCurlError(int curlCode) {
    switch (static_cast<CURLcode>(curlCode)) {
        case CURLE_COULDNT_CONNECT:
            return "Could not connect to the server.";
        case CURLE_COULDNT_RESOLVE_HOST:
            return "A server with the specified hostname could not be found.";
        case CURLE_COULDNT_RESOLVE_PROXY:
            return "The proxy server could not be found.";
        case CURLE_OPERATION_TIMEDOUT:
            return "The request timed out.";
        case CURLE_URL_MALFORMAT:
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "The address of the server is not valid.";
        case CURLE_PEER_FAILED_VERIFICATION:
            return "The certificate for this server is invalid.";
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CERTPROBLEM:
        case CURLE_SSL_CIPHER:
        case CURLE_SSL_CACERT_BADFILE:
        case CURLE_SSL_ENGINE_NOTFOUND:
        case CURLE_SSL_ENGINE_SETFAILED:
        case CURLE_SSL_SHUTDOWN_FAILED:
        case CURLE_SSL_CRL_BADFILE:
        case CURLE_SSL_ISSUER_ERROR:
        case CURLE_SSL_PINNEDPUBKEYNOTMATCH:
        case CURLE_SSL_INVALIDCERTSTATUS:
        case CURLE_SSL_CLIENTCERT:
        case CURLE_USE_SSL_FAILED:
            return "A secure connection to the server could not be made.";
        case CURLE_GOT_NOTHING:
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
        case CURLE_PARTIAL_FILE:
        case CURLE_HTTP2:
        case CURLE_HTTP2_STREAM:
        case CURLE_HTTP3:
            return "The network connection was lost.";
        case CURLE_TOO_MANY_REDIRECTS:
            return "Too many redirects occurred trying to open the address.";
        case CURLE_WEIRD_SERVER_REPLY:
            return "The server sent an answer that could not be read.";
        case CURLE_OUT_OF_MEMORY:
            return "There is not enough memory to receive the answer.";
        case CURLE_BAD_CONTENT_ENCODING:
            return "The answer of the server could not be decoded.";
        case CURLE_FILESIZE_EXCEEDED:
            return kAnswerTooLong;
        default:
            return std::string("The request failed: ") +
                   curl_easy_strerror(static_cast<CURLcode>(curlCode)) + ".";
    }
}

// State the client's handle and its tasks share; outlives the client while tasks remain.
struct CurlHttpClient::Shared {
    std::mutex mutex;
    std::vector<std::shared_ptr<Transfer>> starting;
    std::vector<std::shared_ptr<Transfer>> cancelling;
    bool stopping = false;
    MultiHandle multi{curl_multi_init()};

    void wake() { curl_multi_wakeup(multi.get()); }
};

// One request: what the caller gave, and what libcurl needs while it runs.
struct CurlHttpClient::Transfer {
    HttpRequest request;
    Completion completion;
    BodyPieces pieces;  // set for a streamed request

    // Guards the completion: the task's destructor waits here while the completion runs.
    std::mutex completionMutex;
    bool detached = false;  // the task is gone: never call the completion
    bool finished = false;
    // Read without the lock by a task's destructor, which only asks whether it is its own.
    std::atomic<std::thread::id> completingThread;

    // Touched only on the network thread.
    EasyHandle easy;
    HeaderList headers;
    std::string body;
    bool tooLong = false;           // the body passed kMaxAnswerBytes and the transfer was stopped
    std::optional<bool> passingOn;  // streamed: whether this answer's body goes to `pieces`
    std::chrono::steady_clock::time_point lastActivity;  // the last byte sent or received
    curl_off_t uploaded = 0;
    char errorText[CURL_ERROR_SIZE] = {};

    // Hands a piece of a streamed body over, unless the task is gone or has finished.
    bool passOn(std::string_view piece) {
        std::unique_lock lock(completionMutex);
        if (detached || finished) return false;
        completingThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
        const bool more = pieces(piece);
        completingThread.store({}, std::memory_order_relaxed);
        return more;
    }

    void finish(HttpResult result) {
        std::unique_lock lock(completionMutex);
        if (detached || finished) return;
        finished = true;
        completingThread.store(std::this_thread::get_id(), std::memory_order_relaxed);
        auto call = std::move(completion);
        call(std::move(result));
        completingThread.store({}, std::memory_order_relaxed);
    }
};

namespace {

using Transfer = CurlHttpClient::Transfer;
using Shared = CurlHttpClient::Shared;

// Counts the decoded bytes, so that a small compressed answer cannot unpack into gigabytes.
size_t appendBody(char* data, size_t size, size_t count, void* target) {
    auto& transfer = *static_cast<Transfer*>(target);
    const size_t length = size * count;
    transfer.lastActivity = std::chrono::steady_clock::now();
    if (transfer.pieces) {
        // Only a good answer is streamed; an error page is read whole for its status.
        if (!transfer.passingOn) {
            long status = 0;
            curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
            transfer.passingOn = status == 200;
        }
        if (*transfer.passingOn) {
            return transfer.passOn(std::string_view(data, length)) ? length : CURL_WRITEFUNC_ERROR;
        }
    }
    if (length > kMaxAnswerBytes - transfer.body.size()) {
        transfer.tooLong = true;
        return CURL_WRITEFUNC_ERROR;
    }
    transfer.body.append(data, length);
    return length;
}

class CurlTask final : public HttpTask {
  public:
    CurlTask(std::shared_ptr<Shared> shared, std::shared_ptr<Transfer> transfer)
        : shared_(std::move(shared)), transfer_(std::move(transfer)) {}

    ~CurlTask() override {
        {
            std::unique_lock lock(transfer_->completionMutex, std::defer_lock);
            // Destroyed from within its own completion: the lock is already held there.
            if (transfer_->completingThread.load(std::memory_order_relaxed) !=
                std::this_thread::get_id())
                lock.lock();
            transfer_->detached = true;
        }
        cancel();
    }

    void cancel() override {
        std::lock_guard lock(shared_->mutex);
        shared_->cancelling.push_back(transfer_);
        shared_->wake();
    }

  private:
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<Transfer> transfer_;
};

bool configure(Transfer& transfer) {
    transfer.easy.reset(curl_easy_init());
    CURL* easy = transfer.easy.get();
    if (!easy) return false;
    const HttpRequest& request = transfer.request;

    curl_easy_setopt(easy, CURLOPT_URL, request.url.c_str());
    const char* protocols = request.secureOnly ? "https" : "http,https";
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    // Redirects are followed as the platform's URL sessions do; libcurl drops the
    // Authorization header when a redirect leads to another host.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    // Signals would reach the whole process; time-outs are measured without them.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
    curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(easy, CURLOPT_USERAGENT, kUserAgent.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer.errorText);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, appendBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    // An answer that announces a longer body is refused before it is read; a stream has no
    // length to announce and is only ever handed on.
    if (!transfer.pieces) {
        curl_easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(kMaxAnswerBytes));
    }
    transfer.lastActivity = std::chrono::steady_clock::now();
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &transfer);

    if (request.method == "GET") {
        curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
        if (request.method != "POST") {
            curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        }
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(request.body.size()));
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request.body.data());
    }

    curl_slist* list = nullptr;
    for (const auto& [name, value] : request.headers) {
        const std::string line = name + ": " + value;
        curl_slist* longer = curl_slist_append(list, line.c_str());
        if (!longer) {
            curl_slist_free_all(list);
            return false;
        }
        list = longer;
    }
    // Large bodies would otherwise wait for a "100 Continue" that many servers never send.
    if (curl_slist* longer = curl_slist_append(list, "Expect:")) list = longer;
    transfer.headers.reset(list);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, list);
    return true;
}

HttpResult resultOf(Transfer& transfer, CURLcode code) {
    HttpResult result;
    if (transfer.tooLong) {
        result.error = HttpError{false, kAnswerTooLong};
        transfer.body.clear();
        return result;
    }
    if (code != CURLE_OK) {
        result.error = HttpError{false, describeCurlError(code)};
        return result;
    }
    long status = 0;
    curl_easy_getinfo(transfer.easy.get(), CURLINFO_RESPONSE_CODE, &status);
    if (status > 0) result.status = static_cast<int>(status);
    result.body = std::move(transfer.body);
    return result;
}

HttpResult cancelledResult() {
    HttpResult result;
    result.error = HttpError{true, "cancelled"};
    return result;
}

void runNetworkThread(std::shared_ptr<Shared> shared) {
    CURLM* multi = shared->multi.get();
    std::map<CURL*, std::shared_ptr<Transfer>> active;

    auto remove = [&](const std::shared_ptr<Transfer>& transfer) {
        curl_multi_remove_handle(multi, transfer->easy.get());
        active.erase(transfer->easy.get());
        transfer->easy.reset();
        transfer->headers.reset();
    };

    for (;;) {
        std::vector<std::shared_ptr<Transfer>> starting;
        std::vector<std::shared_ptr<Transfer>> cancelling;
        bool stopping = false;
        {
            std::lock_guard lock(shared->mutex);
            starting.swap(shared->starting);
            cancelling.swap(shared->cancelling);
            stopping = shared->stopping;
        }
        if (stopping) {
            for (auto& [easy, transfer] : active) curl_multi_remove_handle(multi, easy);
            return;  // the client is gone: completions are not called any more
        }
        for (auto& transfer : starting) {
            if (!configure(*transfer)) {
                transfer->finish(HttpResult{
                    HttpError{false, describeCurlError(CURLE_OUT_OF_MEMORY)}, std::nullopt, {}});
                continue;
            }
            curl_multi_add_handle(multi, transfer->easy.get());
            active.emplace(transfer->easy.get(), transfer);
        }
        for (auto& transfer : cancelling) {
            if (transfer->easy && active.count(transfer->easy.get())) remove(transfer);
            transfer->finish(cancelledResult());
        }

        int running = 0;
        curl_multi_perform(multi, &running);
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(multi, &queued)) {
            if (message->msg != CURLMSG_DONE) continue;
            const auto found = active.find(message->easy_handle);
            if (found == active.end()) continue;
            std::shared_ptr<Transfer> transfer = found->second;
            HttpResult result = resultOf(*transfer, message->data.result);
            remove(transfer);
            transfer->finish(std::move(result));
        }
        // libcurl's own speed limit averages over several seconds; silence is measured here.
        const auto now = std::chrono::steady_clock::now();
        std::vector<std::shared_ptr<Transfer>> stalled;
        for (auto& [easy, transfer] : active) {
            if (transfer->request.idleTimeout.count() == 0) continue;
            curl_off_t uploaded = 0;
            curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &uploaded);
            if (uploaded != transfer->uploaded) {
                transfer->uploaded = uploaded;
                transfer->lastActivity = now;
            }
            if (now - transfer->lastActivity >= transfer->request.idleTimeout) {
                stalled.push_back(transfer);
            }
        }
        for (auto& transfer : stalled) {
            remove(transfer);
            transfer->finish(HttpResult{
                HttpError{false, describeCurlError(CURLE_OPERATION_TIMEDOUT)}, std::nullopt, {}});
        }
        curl_multi_poll(multi, nullptr, 0, kPollMilliseconds, nullptr);
    }
}

}  // namespace

static std::shared_ptr<CurlHttpClient::Shared> makeShared() {
    // Reference-counted and thread-safe in the libcurl releases we build on. There is no
    // matching clean-up: tasks may keep the multi handle alive past the client.
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return std::make_shared<CurlHttpClient::Shared>();
}

CurlHttpClient::CurlHttpClient() : shared_(makeShared()) {
    worker_ = std::thread(runNetworkThread, shared_);
}

CurlHttpClient::~CurlHttpClient() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->stopping = true;
        shared_->wake();
    }
    worker_.join();
}

std::unique_ptr<HttpTask> CurlHttpClient::start(HttpRequest request, Completion completion) {
    return startStreaming(std::move(request), nullptr, std::move(completion));
}

std::unique_ptr<HttpTask> CurlHttpClient::startStreaming(HttpRequest request, BodyPieces pieces,
                                                         Completion completion) {
    auto transfer = std::make_shared<Transfer>();
    transfer->request = std::move(request);
    transfer->completion = std::move(completion);
    transfer->pieces = std::move(pieces);
    {
        std::lock_guard lock(shared_->mutex);
        shared_->starting.push_back(transfer);
        shared_->wake();
    }
    return std::make_unique<CurlTask>(shared_, transfer);
}

}  // namespace orlo::linux_backend
