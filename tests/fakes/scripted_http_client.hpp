#pragma once

#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/http_client.hpp"

namespace orlo::fakes {

// Keeps every request started; the test answers them one by one with respond(), which runs
// the completion on the test's thread in place of the network thread.
class ScriptedHttpClient final : public HttpClient {
  public:
    struct Sent {
        HttpRequest request;
        Completion completion;
        BodyPieces pieces;       // set for a streamed request
        bool destroyed = false;  // the task was dropped: the completion must never run
        bool cancelled = false;
    };

    std::unique_ptr<HttpTask> start(HttpRequest request, Completion completion) override {
        auto entry = std::make_shared<Sent>();
        entry->request = std::move(request);
        entry->completion = std::move(completion);
        sent.push_back(std::move(entry));
        return std::make_unique<Task>(sent.back());
    }

    std::unique_ptr<HttpTask> startStreaming(HttpRequest request, BodyPieces pieces,
                                             Completion completion) override {
        auto task = start(std::move(request), std::move(completion));
        sent.back()->pieces = std::move(pieces);
        return task;
    }

    // Hands a piece of a streamed 200 answer to request `index`, unless its task is gone or it
    // was answered; false when nothing ran or the receiver wants no more.
    bool feed(std::size_t index, std::string_view piece) {
        Sent& request = *sent.at(index);
        if (request.destroyed || !request.completion || !request.pieces) return false;
        return request.pieces(piece);
    }

    // Answers request `index` unless its task is gone; false when nothing ran.
    bool respond(std::size_t index, HttpResult result) {
        Sent& request = *sent.at(index);
        if (request.destroyed || !request.completion) return false;
        auto completion = std::move(request.completion);
        request.completion = nullptr;
        completion(std::move(result));
        return true;
    }
    bool respondOk(std::size_t index, std::string body) {
        return respond(index, HttpResult{std::nullopt, 200, std::move(body)});
    }
    const HttpRequest& request(std::size_t index) const { return sent.at(index)->request; }

    std::vector<std::shared_ptr<Sent>> sent;

  private:
    class Task final : public HttpTask {
      public:
        explicit Task(std::shared_ptr<Sent> sent) : sent_(std::move(sent)) {}
        ~Task() override { sent_->destroyed = true; }
        void cancel() override { sent_->cancelled = true; }

      private:
        std::shared_ptr<Sent> sent_;
    };
};

}  // namespace orlo::fakes
