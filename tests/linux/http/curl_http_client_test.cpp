/*
 * Drives the curl client against a server on the loopback interface and checks results, errors,
 * cancelling, time limits and streaming. Each request hands its completion to a ResultWaiter,
 * which turns the callback into a value the test can wait for. Where timing matters, a Gate holds
 * the server's answer back, so a test can act while a transfer is known to be under way. Handlers
 * are registered before the server starts, and the waiter is declared before the task so that it
 * outlives it.
 */
#include "linux/http/curl_http_client.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <future>

#include "support/loopback_server.hpp"

namespace orlo::linux_backend {
namespace {

using namespace std::chrono_literals;
using testing_support::closedLoopbackPort;
using testing_support::LoopbackServer;

// Collects the one result of a request.
struct ResultWaiter {
    // Must stand before the future, which is initialised from it. It takes one value only: a
    // second completion would make set_value throw.
    std::promise<HttpResult> promise;
    std::future<HttpResult> future = promise.get_future();
    HttpClient::Completion completion() {
        // Captures this, so the waiter must stay where it is until the request has ended.
        return [this](HttpResult result) { promise.set_value(std::move(result)); };
    }
    HttpResult get() {
        // A completion that never comes fails the test after 10 s instead of hanging it.
        if (future.wait_for(10s) != std::future_status::ready) {
            ADD_FAILURE() << "no completion within 10 s";
            return {};
        }
        // Takes the value out of the future, so get() works once per waiter.
        return future.get();
    }
};

// A handler that holds its answer back until the test releases it (or 10 s pass).
struct Gate {
    std::mutex mutex;
    std::condition_variable changed;
    bool open = false;
    // Atomic because waitForEntry() polls it without taking the mutex.
    std::atomic<int> entered{0};
    void wait() {
        // Counted before blocking, so a test can tell that the request has reached the handler.
        ++entered;
        std::unique_lock lock(mutex);
        // The predicate covers a release that came before the wait as well as spurious wake-ups.
        changed.wait_for(lock, 10s, [this] { return open; });
    }
    void release() {
        std::lock_guard lock(mutex);
        // The gate is never closed again; later waits return at once.
        open = true;
        changed.notify_all();
    }
    void waitForEntry() {
        // Gives up after 5000 naps of 1 ms, so at least 5 s, without reporting a failure.
        for (int i = 0; i < 5000 && entered == 0; ++i) std::this_thread::sleep_for(1ms);
    }
};

// A loopback server whose "/slow" answer ("late") waits for its gate, and whose "/fast"
// answer ("quick") does not. The gate opens at the latest when the server goes.
struct GatedServer {
    // Declared before the server and therefore destroyed after it, as the handlers refer to it.
    Gate gate;
    LoopbackServer server;
    GatedServer() {
        server.server().Get("/slow", [this](const httplib::Request&, httplib::Response& response) {
            gate.wait();
            response.set_content("late", "text/plain");
        });
        server.server().Get("/fast", [](const httplib::Request&, httplib::Response& response) {
            response.set_content("quick", "text/plain");
        });
        server.start();
    }
    // The body runs before the members are destroyed, so a handler still waiting is let go first
    // and does not sit out its 10 s.
    ~GatedServer() { gate.release(); }
    std::string url(const std::string& path) { return server.url(path); }
};

TEST(CurlHttpClient, PostsMethodHeadersAndBodyAndReturnsStatusAndBody) {
    LoopbackServer server;
    server.server().Post("/echo", [](const httplib::Request& request, httplib::Response& response) {
        // Repeating the body in the answer proves both directions with one request.
        response.set_content("answer to " + request.body, "application/json");
    });
    server.start();

    CurlHttpClient client;
    ResultWaiter waiter;
    // The task has to be kept until the result is in, because destroying it suppresses the
    // completion.
    auto task = client.start({server.url("/echo"),
                              "POST",
                              {{"Content-Type", "application/json"}, {"X-Probe", "a b"}},
                              "{\"q\":1}",
                              5s},
                             waiter.completion());
    const HttpResult result = waiter.get();

    EXPECT_FALSE(result.error);
    EXPECT_EQ(result.status, 200);
    EXPECT_EQ(result.body, "answer to {\"q\":1}");
    const auto received = server.received();
    // Stops here if nothing was recorded, since received[0] is read next.
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].method, "POST");
    EXPECT_EQ(received[0].body, "{\"q\":1}");
    EXPECT_EQ(received[0].header("Content-Type"), "application/json");
    EXPECT_EQ(received[0].header("X-Probe"), "a b");
}

TEST(CurlHttpClient, GetCarriesNoBodyAndReportsServerErrorsAsStatus) {
    LoopbackServer server;
    server.server().Get("/fail", [](const httplib::Request&, httplib::Response& response) {
        response.status = 500;
        response.set_content("broken", "text/plain");
    });
    server.server().Get("/empty", [](const httplib::Request&, httplib::Response& response) {
        response.status = 200;
    });
    server.start();
    CurlHttpClient client;

    ResultWaiter failed;
    auto first = client.start({server.url("/fail"), "GET", {}, "", 5s}, failed.completion());
    const HttpResult failure = failed.get();
    // An answer with status 500 is still a completed exchange: error stays empty and the caller
    // has to look at the status.
    EXPECT_FALSE(failure.error);
    EXPECT_EQ(failure.status, 500);
    EXPECT_EQ(failure.body, "broken");

    ResultWaiter empty;
    auto second = client.start({server.url("/empty"), "GET", {}, "", 5s}, empty.completion());
    const HttpResult nothing = empty.get();
    EXPECT_EQ(nothing.status, 200);
    EXPECT_TRUE(nothing.body.empty());
    ASSERT_EQ(server.received().size(), 2u);
    EXPECT_EQ(server.received()[0].method, "GET");
    EXPECT_TRUE(server.received()[0].body.empty());
}

TEST(CurlHttpClient, RefusedConnectionIsDescribedInPlainWords) {
    CurlHttpClient client;
    ResultWaiter waiter;
    auto task = client.start(
        {"http://127.0.0.1:" + std::to_string(closedLoopbackPort()) + "/", "GET", {}, "", 5s},
        waiter.completion());
    const HttpResult result = waiter.get();
    ASSERT_TRUE(result.error);
    // Tells a failed connection apart from one the caller gave up.
    EXPECT_FALSE(result.error->cancelled);
    EXPECT_EQ(result.error->description, "Could not connect to the server.");
    // No answer arrived, so there is no status at all, not a zero.
    EXPECT_FALSE(result.status);
}

TEST(CurlHttpClient, OnlyHttpAndHttpsAddressesAreFetched) {
    CurlHttpClient client;
    ResultWaiter waiter;
    // libcurl can read file addresses itself, so the client has to turn this one down.
    auto task = client.start({"file:///etc/hostname", "GET", {}, "", 5s}, waiter.completion());
    const HttpResult result = waiter.get();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->description, "The address of the server is not valid.");
}

TEST(CurlHttpClient, CancelReportsACancelledErrorAndLeavesOtherRequestsRunning) {
    GatedServer server;
    Gate& gate = server.gate;
    CurlHttpClient client;

    ResultWaiter slow;
    auto slowTask = client.start({server.url("/slow"), "GET", {}, "", 10s}, slow.completion());
    // Makes sure the cancel hits a transfer in progress and not one that has yet to start.
    gate.waitForEntry();
    slowTask->cancel();
    // The gate is still closed, so this result can only come from the cancel, not from the
    // server's answer.
    const HttpResult cancelled = slow.get();
    ASSERT_TRUE(cancelled.error);
    EXPECT_TRUE(cancelled.error->cancelled);

    ResultWaiter fast;
    // The same client must go on serving while the first handler is still held on the server.
    auto fastTask = client.start({server.url("/fast"), "GET", {}, "", 5s}, fast.completion());
    EXPECT_EQ(fast.get().body, "quick");
    gate.release();
}

TEST(CurlHttpClient, DestroyedTaskNeverCallsItsCompletion) {
    GatedServer server;
    Gate& gate = server.gate;
    // Lives outside the block, so a late callback would still have a valid counter to raise.
    std::atomic<int> calls{0};
    {
        CurlHttpClient client;
        auto task =
            client.start({server.url("/slow"), "GET", {}, "", 10s}, [&](HttpResult) { ++calls; });
        gate.waitForEntry();
        // Destroyed before the gate opens, so the answer is sent only after the task is gone.
        task.reset();
        gate.release();
        // Leaves time for a wrongly delivered completion to be counted.
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(calls, 0);
}

TEST(CurlHttpClient, TimeOutEndsTheRequest) {
    GatedServer server;
    Gate& gate = server.gate;
    CurlHttpClient client;
    ResultWaiter waiter;
    // The handler would wait up to 10 s, so the 300 ms limit is what ends the request.
    auto task = client.start({server.url("/slow"), "GET", {}, "", 300ms}, waiter.completion());
    const HttpResult result = waiter.get();
    gate.release();
    ASSERT_TRUE(result.error);
    EXPECT_FALSE(result.error->cancelled);
    EXPECT_EQ(result.error->description, "The request timed out.");
}

TEST(CurlHttpClient, LargeBodiesArriveWhole) {
    std::string large(10 * 1024 * 1024, 'x');
    // Marks every 4096th byte with a changing letter: offset 0 gets 'a', 4096 gets 'o' (4096 % 26
    // is 14) and 8192 gets 'c'. A lost or swapped block then changes the content and not just the
    // length.
    for (std::size_t i = 0; i < large.size(); i += 4096) large[i] = static_cast<char>('a' + i % 26);
    LoopbackServer server;
    server.server().Post("/large", [&](const httplib::Request& request,
                                       httplib::Response& response) {
        // A request body of the wrong size is answered with "short", so a loss on the way up also
        // fails the comparison below.
        response.set_content(request.body.size() == large.size() ? large : "short", "text/plain");
    });
    server.start();
    CurlHttpClient client;
    ResultWaiter waiter;
    auto task = client.start(
        {server.url("/large"), "POST", {{"Content-Type", "application/octet-stream"}}, large, 10s},
        waiter.completion());
    const HttpResult result = waiter.get();
    EXPECT_EQ(result.status, 200);
    // Compared inside EXPECT_TRUE so that a failure does not print 10 MiB of text.
    EXPECT_TRUE(result.body == large);
}

// A streamed answer reaches the caller piece by piece while the server is still sending;
// an error page is read whole; the caller can stop the transfer, and a silent server ends it.
TEST(CurlHttpClient, StreamedBodiesArriveAsTheyAreSent) {
    Gate gate;
    LoopbackServer server;
    server.server().Get("/stream", [&gate](const httplib::Request&, httplib::Response& response) {
        // A type the server does not compress, which would hold the pieces back.
        response.set_chunked_content_provider(
            "text/event-stream", [&gate, step = 0](std::size_t, httplib::DataSink& sink) mutable {
                // The step counter belongs to one response, so each request to this path begins
                // again with the first piece.
                if (step == 0) {
                    ++step;
                    return sink.write("first ", 6);
                }
                if (step == 1) {
                    ++step;
                    gate.wait();  // the client must have the first piece by now
                    return sink.write("second", 6);
                }
                if (step == 2) {
                    ++step;
                    std::this_thread::sleep_for(2500ms);  // silence longer than the idle time
                    return sink.write("late", 4);
                }
                sink.done();
                return true;
            });
    });
    server.server().Get("/missing", [](const httplib::Request&, httplib::Response& response) {
        response.status = 404;
        response.set_content("no such thing", "text/plain");
    });
    server.start();
    CurlHttpClient client;

    std::mutex mutex;
    std::string pieces;
    ResultWaiter stalled;
    HttpRequest request;
    request.url = server.url("/stream");
    // Limits silence, not the whole transfer: the 2.5 s pause before the third piece exceeds it.
    request.idleTimeout = 1s;
    auto task = client.startStreaming(
        request,
        [&](std::string_view piece) {
            std::lock_guard lock(mutex);
            pieces.append(piece);
            // The second piece is sent once the first has been seen here. A client that held
            // pieces back would leave the gate shut and run into the idle limit with nothing
            // delivered.
            if (piece == "first ") gate.release();
            // True asks for more; false stops the transfer.
            return true;
        },
        stalled.completion());
    const HttpResult result = stalled.get();
    ASSERT_TRUE(result.error);
    EXPECT_EQ(result.error->description, "The request timed out.");
    // Read without the lock, as the completion has already arrived. What came before the time-out
    // stays delivered.
    EXPECT_EQ(pieces, "first second");
    // Pieces handed to the callback are not collected in the result as well.
    EXPECT_TRUE(result.body.empty());

    ResultWaiter refused;
    bool called = false;
    HttpRequest missingRequest;
    missingRequest.url = server.url("/missing");
    // The assignment both records the call and returns true. It must not happen: the 404 page goes
    // into the result's body instead.
    auto missing = client.startStreaming(
        missingRequest, [&](std::string_view) { return called = true; }, refused.completion());
    const HttpResult notFound = refused.get();
    EXPECT_EQ(notFound.status, 404);
    EXPECT_EQ(notFound.body, "no such thing");
    EXPECT_FALSE(called);

    ResultWaiter stopped;
    int calls = 0;
    HttpRequest stopRequest;
    stopRequest.url = server.url("/stream");
    // The first call makes calls 1, and 1 > 1 is false, so the transfer stops at the first piece.
    // A second call would return true and show up in the count.
    auto stop = client.startStreaming(
        stopRequest, [&](std::string_view) { return ++calls > 1; }, stopped.completion());
    const HttpResult stoppedResult = stopped.get();
    ASSERT_TRUE(stoppedResult.error);
    // Stopping from the callback ends in an error, but not in the cancelled one that cancel()
    // gives.
    EXPECT_FALSE(stoppedResult.error->cancelled);
    EXPECT_EQ(calls, 1);
    server.stop();
}

}  // namespace
}  // namespace orlo::linux_backend
