// Answers that stream in: framing, sentences, and what the engines make of them, against fakes.

#include <gtest/gtest.h>

#include "core/ai/answer_stream.hpp"
#include "support/ai_test_rig.hpp"

namespace orlo {
namespace {

using nlohmann::json;
using testing_support::AiTestRig;
using Strings = std::vector<std::string>;

// A sentence is released once something after its mark proves it has ended: a blank behind the
// full stop or exclamation mark, or a line feed even without a mark. Until then the text waits in
// rest(), which is why "Why?" stays there although it looks complete.
TEST(SentenceSplitter, SentencesEndAtFullStopsFollowedByBlanksAndAtLineFeeds) {
    struct Case {
        const char* name;
        Strings pieces;
        Strings sentences;
        std::string rest;
    };
    // The dots in "3.5" and "example.com" have no blank behind them and so end nothing, while the
    // stop after "out" does. In the list case the empty line between the items gives no empty
    // sentence.
    const std::vector<Case> cases = {
        {"two sentences in pieces",
         {"A do", "g. It ru", "ns! Wh", "y?"},
         {"A dog.", "It runs!"},
         "Why?"},
        {"a stop at the end of a piece waits for the next", {"Done.", " Next"}, {"Done."}, "Next"},
        {"numbers and names keep their dots",
         {"Version 3.5 of example.com is out. "},
         {"Version 3.5 of example.com is out."},
         ""},
        {"line feeds end list items",
         {"- one\n- two\n\n- thr", "ee"},
         {"- one", "- two"},
         "- three"},
        {"blanks only give nothing", {"  \n \n"}, {}, ""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        SentenceSplitter splitter;
        Strings sentences;
        for (const std::string& piece : test.pieces) {
            // add() hands back the sentences this piece completed, so the pieces are fed in order
            // to one splitter and the results are strung together. A sentence may have begun
            // several pieces earlier.
            for (std::string& sentence : splitter.add(piece)) sentences.push_back(sentence);
        }
        EXPECT_EQ(sentences, test.sentences);
        EXPECT_EQ(splitter.rest(), test.rest);
    }
}

// Text without any full stop must not be held back for ever, or a listener would hear nothing
// until the answer ends. The 500 characters here pass the limit of 300 once, so one cut is
// expected and the remainder stays in rest().
TEST(SentenceSplitter, ALongRunWithoutFullStopIsCutAtABlank) {
    SentenceSplitter splitter;
    std::string words;
    for (int i = 0; i < 100; ++i) words += "word ";
    const Strings sentences = splitter.add(words);
    ASSERT_EQ(sentences.size(), 1u);
    EXPECT_LE(sentences[0].size(), 300u);
    EXPECT_GE(sentences[0].size(), 290u);
    // The blank at the cut belongs to neither side, and rest() comes without the blank at the end.
    // With a cut after 60 words, the sentence has 299 characters and the rest 199; with the blank
    // between them that makes 499, the length of the words less their last blank.
    EXPECT_EQ(sentences[0] + " " + splitter.rest(), words.substr(0, words.size() - 1))
        << "nothing lost, nothing twice";
}

// Builds one event in the chat completion format, ended by the empty line that server-sent events
// need. dump() escapes line feeds inside the text, so chunk("is big.\n") still fills a single data
// line and cannot end the event early.
std::string chunk(const std::string& text) {
    return "data: " +
           json{{"object", "chat.completion.chunk"},
                {"choices",
                 {{{"index", 0}, {"delta", {{"content", text}}}, {"finish_reason", nullptr}}}}}
               .dump() +
           "\n\n";
}
// Carries a role but no content, so the reader has to accept a delta that adds no text.
const std::string kRoleOnly =
    "data: "
    "{\"choices\":[{\"index\":0,\"delta\":{\"role\":\"assistant\"},\"finish_reason\":null}]}\n\n";
// The delta is empty here; a stream made of this, the role event and the end marker counts as an
// answer without text, not as a broken one.
const std::string kFinish =
    "data: {\"choices\":[{\"index\":0,\"delta\":{},\"finish_reason\":\"stop\"}]}\n\n";
// The list of choices is empty, so a reader that takes the first choice unchecked would fail on
// this event. The counts add up: 9 + 4 = 13.
const std::string kUsage =
    "data: "
    "{\"choices\":[],\"usage\":{\"prompt_tokens\":9,\"completion_tokens\":4,\"total_tokens\":13}}"
    "\n\n";
// The end marker is not JSON and has to be recognised before parsing. A stream that stops without
// it is reported as broken off, even if the connection closed normally.
const std::string kDone = "data: [DONE]\n\n";

// Whatever goes wrong in a stream is said once, and only whole sentences are ever spoken.
TEST(AnswerStream, ServerSentEventsGoodAndBad) {
    struct Case {
        const char* name;
        std::string stream;
        Strings sentences;
        std::optional<std::string> failure;  // its start
        std::string text;
    };
    // Text left without a full stop is spoken only if the stream ended properly: "On a mat" comes
    // out as a sentence after the end marker, whereas "Tw" in the cut stream stays in text()
    // alone. After a failure later events are ignored, so "Two. " reaches neither list nor text.
    // In the last case the end marker lacks even its line feed, which leaves it to finish() to
    // read that line.
    const std::vector<Case> cases = {
        {"a whole answer",
         kRoleOnly + chunk("A cat. ") + chunk("On a mat") + kFinish + kUsage + kDone,
         {"A cat.", "On a mat"},
         std::nullopt,
         "A cat. On a mat"},
        {"comments and carriage returns",
         ": keep-alive\r\n\r\n" + chunk("Hi.") + "data: [DONE]\r\n\r\n",
         {"Hi."},
         std::nullopt,
         "Hi."},
        {"cut in the middle", kRoleOnly + chunk("One. Tw"), {"One."}, kAnswerBrokeOff, "One. Tw"},
        {"a line that is not JSON",
         chunk("One. ") + "data: {not json\n\n" + chunk("Two. ") + kDone,
         {"One."},
         "Error decoding JSON: ",
         "One. "},
        {"events without text only", kRoleOnly + kFinish + kDone, {}, kAnswerHeldNoText, ""},
        {"an error event",
         chunk("One. ") + "data: {\"error\":{\"message\":\"Rate limit\"}}\n\n",
         {"One."},
         std::string(kServerReportedError) + "Rate limit",
         "One. "},
        {"llama.cpp's error field",
         chunk("One. ") + "error: {\"code\":500,\"message\":\"slot gone\"}\n\n",
         {"One."},
         std::string(kServerReportedError) + "slot gone",
         "One. "},
        {"an event of another shape", "data: [1, 2]\n\n", {}, "Error decoding JSON: ", ""},
        {"the last event without a blank line after it",
         chunk("Last.").substr(0, chunk("Last.").size() - 2) + "\n\n" + "data: [DONE]",
         {"Last."},
         std::nullopt,
         "Last."},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Fed a few bytes at a time, so events and characters are split anywhere.
        for (const std::size_t size : {std::size_t{1}, std::size_t{7}, test.stream.size()}) {
            AnswerStream stream(StreamFormat::serverSentEvents, readChatEvent);
            Strings sentences;
            std::optional<std::string> failure;
            // Gathers what the steps bring, because sentences and the failure may come from any
            // feed() or from finish(). Feeding goes on after a failure on purpose: a second report
            // from a later step is caught here.
            auto take = [&](AnswerStream::Step step) {
                for (std::string& sentence : step.sentences) sentences.push_back(sentence);
                if (step.failure) {
                    EXPECT_FALSE(failure) << "said twice";
                    failure = step.failure;
                }
            };
            // substr shortens the last piece when fewer than size bytes are left, so the stream's
            // length need not be a multiple of size.
            for (std::size_t at = 0; at < test.stream.size(); at += size) {
                take(stream.feed(std::string_view(test.stream).substr(at, size)));
            }
            // finish() has to come last: it handles a line that is still open, releases the
            // remaining sentence and decides whether the answer broke off.
            take(stream.finish());
            EXPECT_EQ(sentences, test.sentences) << size;
            // An assertion rather than an expectation, since the comparison below reads
            // test.failure and may do so only if both sides hold a value.
            ASSERT_EQ(failure.has_value(), test.failure.has_value()) << size;
            if (failure) {
                // rfind with position 0 tests for a prefix. Just the start is compared because the
                // JSON parser adds its own details to the message.
                EXPECT_EQ(failure->rfind(*test.failure, 0), 0u) << *failure;
            }
            EXPECT_EQ(stream.text(), test.text);
        }
    }
}

// The counts arrive after the finish event, in an event without choices, so reading must not stop
// at the finish reason.
TEST(AnswerStream, UsageOfTheLastEventIsKept) {
    AnswerStream stream(StreamFormat::serverSentEvents, readChatEvent);
    stream.feed(chunk("Yes.") + kFinish + kUsage + kDone);
    stream.finish();
    ASSERT_TRUE(stream.usage());
    EXPECT_EQ(stream.usage()->promptTokens, 9);
    EXPECT_EQ(stream.usage()->completionTokens, 4);
    EXPECT_EQ(stream.usage()->totalTokens, 13);
}

// A rig whose answers stream; sentence after sentence is spoken as it arrives.
struct StreamRig : AiTestRig {
    // The setting has to be on before the first question is asked, as it decides whether the
    // request asks for a stream.
    explicit StreamRig(Engine engine) : AiTestRig(engine) { settings.speakWhileAnswering = true; }
    // Returns everything spoken since the rig was made, not just what this piece added. The drain
    // is needed because sentences are posted to the main thread and are not spoken inside feed().
    Strings spokenAfter(std::size_t request, const std::string& piece) {
        http.feed(request, piece);
        mainThread.drain();
        return speech.spoken();
    }
};

TEST(StreamedAnswer, OpenAISentencesAreSpokenAsTheyArriveAndTheClipboardGetsTheWhole) {
    StreamRig rig(Engine::gpt);
    rig.ai->askAboutImage(nullptr);
    const json body = rig.body(0);
    EXPECT_EQ(body["stream"], true);
    // Without this option the server would send no usage event, and the token and cost lines at
    // the end would have nothing to show.
    EXPECT_EQ(body["stream_options"], (json{{"include_usage", true}}));
    EXPECT_EQ(rig.http.request(0).idleTimeout, kStreamIdleTimeout);

    EXPECT_EQ(rig.spokenAfter(0, kRoleOnly + chunk("A red ")), Strings{});
    EXPECT_EQ(rig.spokenAfter(0, chunk("square. It ")), Strings{"A red square."});
    // The line feed completes "It is big.", while "The end" has no mark and waits until the stream
    // is over.
    EXPECT_EQ(rig.spokenAfter(0, chunk("is big.\n") + chunk("The end")),
              (Strings{"A red square.", "It is big."}));
    rig.spokenAfter(0, kFinish + kUsage + kDone);
    EXPECT_TRUE(rig.clipboard.texts.empty()) << "the clipboard waits for the end";
    // Ends the transfer. The body is empty because the text has already come in through feed();
    // the clipboard is filled on this step and not on the end marker.
    rig.http.respond(0, HttpResult{std::nullopt, 200, ""});
    rig.mainThread.drain();

    const std::string lines = "Prompt tokens: 9\nCompletion tokens: 4\nTotal tokens: 13\nCost: " +
                              formatCost(gptCost(9, 4)) + " cents";
    // The usage lines are spoken as one further announcement after the last sentence, which makes
    // four in all.
    EXPECT_EQ(rig.speech.spoken(), (Strings{"A red square.", "It is big.", "The end", lines}));
    // The first sentence cuts what Orlo was saying; the others queue behind it.
    EXPECT_EQ(
        rig.speech.kinds(),
        (std::vector<Announcement>{Announcement::answerBegins, Announcement::answerContinues,
                                   Announcement::answerContinues, Announcement::answerContinues}));
    // The clipboard gets the text as it arrived, with its line feed after "big.", and then the
    // usage lines; it is not put together from the trimmed sentences.
    EXPECT_EQ(rig.clipboard.texts, Strings{"A red square. It is big.\nThe end\n" + lines});
    EXPECT_EQ(rig.speech.synthesized(), Strings{"Getting response from GPT... Please wait..."});
}

TEST(StreamedAnswer, ANewerAskSilencesTheOlderIncludingItsQueuedSentences) {
    StreamRig rig(Engine::gpt);
    rig.ai->askAboutImage(nullptr);
    rig.http.feed(0, chunk("Old one. Old two. "));  // posted, not yet spoken
    // Asked again before the main thread has run, so both old sentences are still in its queue.
    // Stopping the transfer alone would not silence them; they also have to be dropped when their
    // turn comes.
    rig.ai->askAboutImage(nullptr);
    rig.mainThread.drain();
    EXPECT_TRUE(rig.speech.spoken().empty());
    EXPECT_FALSE(rig.http.feed(0, chunk("Old three. "))) << "the older transfer is gone";
    // The newer question is request 1, and its sentences must get through although the older ones
    // were discarded.
    EXPECT_EQ(rig.spokenAfter(1, chunk("New. ")), Strings{"New."});
}

// A stream that fails half-way: what was spoken stays spoken, the failure is said once, and
// what arrived is on the clipboard.
TEST(StreamedAnswer, FailuresHalfWayAreSaidOnceAndKeepWhatArrived) {
    struct Case {
        const char* name;
        std::string more;  // after "One. Tw"
        HttpResult end;
        std::string said;
    };
    // In the last case two failures meet: the bad line is noticed first and stops the transfer,
    // and the HTTP side then reports that stop as an error of its own. The JSON error must be said
    // and the second one kept quiet, as it is merely a consequence.
    const std::vector<Case> cases = {
        {"connection lost",
         "",
         {HttpError{false, "The network connection was lost."}, {}, {}},
         "Connection error: The network connection was lost."},
        {"stalled server",
         "",
         {HttpError{false, "The request timed out."}, {}, {}},
         "Connection error: The request timed out."},
        {"clean end without the last event", "", {std::nullopt, 200, ""}, kAnswerBrokeOff},
        {"a line that is not JSON",
         "data: <html>\n\n",
         {HttpError{false, "The request failed: Failed writing received data."}, {}, {}},
         "Error decoding JSON: "},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        StreamRig rig(Engine::gpt);
        rig.ai->askAboutImage(nullptr);
        rig.http.feed(0, chunk("One. Tw"));
        // True when there is nothing more to feed; otherwise it is what feed() returned, with
        // false meaning that the receiver wants no more data.
        const bool more = test.more.empty() || rig.http.feed(0, test.more);
        EXPECT_EQ(more, test.more.empty()) << "a bad line stops the transfer";
        rig.http.respond(0, test.end);
        rig.mainThread.drain();
        EXPECT_EQ(rig.speech.spoken(), Strings{"One."});
        // One entry is the waiting message and the other the failure. A third would mean that the
        // failure was said twice.
        ASSERT_EQ(rig.speech.synthesized().size(), 2u);
        EXPECT_EQ(rig.speech.synthesized()[1].rfind(test.said, 0), 0u)
            << rig.speech.synthesized()[1];
        // The unfinished "Tw" was never spoken but is kept here, so the user loses nothing that
        // arrived.
        EXPECT_EQ(rig.clipboard.texts, Strings{"One. Tw"});
    }
}

// A model repeats a key token by token: its halves arrive in separate events.
TEST(StreamedAnswer, AKeyQuotedInTheStreamIsStruckWhereverThePiecesAreCut) {
    // The first body holds the key in one event and the second splits it between two. The key
    // therefore has to be struck from the joined text: neither half on its own would match.
    for (const std::string& body : {chunk("Your key is sk-test-key. Done.") + kDone,
                                    chunk("Your key is sk-te") + chunk("st-key. Done.") + kDone})
        for (std::size_t cut = 0; cut <= body.size(); ++cut) {
            SCOPED_TRACE(cut);
            StreamRig rig(Engine::gpt);
            rig.ai->askAboutImage(nullptr);
            rig.http.feed(0, body.substr(0, cut));
            rig.http.feed(0, body.substr(cut));
            rig.http.respond(0, HttpResult{std::nullopt, 200, ""});
            rig.mainThread.drain();
            EXPECT_EQ(rig.speech.spoken(), (Strings{"Your key is [API key].", "Done."}));
            EXPECT_EQ(rig.clipboard.texts, Strings{"Your key is [API key]. Done."});
            // The log is checked as well, since a raw piece of the stream written there would give
            // the key away even if speech and clipboard were clean.
            for (const std::string& line : rig.logger.messages())
                EXPECT_EQ(line.find("sk-test-key"), std::string::npos) << line;
        }
}

// Error messages take another path than the answer's text, so the key has to be struck there too.
// The normal end that follows must not add a second failure.
TEST(StreamedAnswer, AKeyQuotedInAnErrorEventIsStruck) {
    StreamRig rig(Engine::gpt);
    rig.ai->askAboutImage(nullptr);
    rig.http.feed(0, chunk("Starting. ") + "data: " +
                         json{{"error", {{"message", "Bad key sk-test-key"}}}}.dump() + "\n\n");
    rig.http.respond(0, HttpResult{std::nullopt, 200, ""});
    rig.mainThread.drain();
    ASSERT_EQ(rig.speech.synthesized().size(), 2u);
    EXPECT_EQ(rig.speech.synthesized()[1], "The server reported an error: Bad key [API key]");
}

TEST(StreamedAnswer, AnErrorStatusIsSaidAsWithoutStreaming) {
    StreamRig rig(Engine::gpt);
    rig.ai->askAboutImage(nullptr);
    // No piece was fed, so the whole reply is in the result. The status alone is said, not the
    // server's message, and the clipboard stays untouched because no answer arrived.
    rig.http.respond(0, HttpResult{std::nullopt, 401, R"({"error":{"message":"bad key"}})"});
    rig.mainThread.drain();
    EXPECT_EQ(rig.speech.synthesized(), (Strings{"Getting response from GPT... Please wait...",
                                                 "HTTP Error: Status code 401"}));
    EXPECT_TRUE(rig.clipboard.texts.empty());
}

TEST(StreamedAnswer, OllamaStreamsJsonLines) {
    StreamRig rig(Engine::ollama);
    rig.ai->askAboutImage(nullptr);
    // The first question serves to settle the model: the list names llava, and the 404 to the
    // request after it does not undo that choice. The next question then needs a single request,
    // number 2.
    rig.http.respondOk(
        0, json{{"models", {{{"name", "llava"}, {"details", {{"families", {"clip"}}}}}}}}.dump());
    rig.mainThread.drain();
    rig.http.respond(1, HttpResult{std::nullopt, 404, ""});
    rig.mainThread.drain();
    ASSERT_EQ(rig.ai->ollama().model(), "llava");

    rig.ai->askAboutImage(nullptr);
    ASSERT_EQ(rig.http.sent.size(), 3u);
    EXPECT_EQ(rig.body(2)["stream"], true);
    // Here an event is one JSON object on a line of its own, without a "data:" prefix or an empty
    // line. The end is marked by the done field.
    auto line = [](const std::string& text, bool done = false) {
        return json{{"model", "llava"}, {"response", text}, {"done", done}}.dump() + "\n";
    };
    EXPECT_EQ(rig.spokenAfter(2, line(" A dog") + line(" sleeps.")), Strings{});
    // The blank that proves the end of "sleeps." is the first character of this piece. It is
    // dropped from speech, but the clipboard below keeps it, as it does the one before "A dog".
    EXPECT_EQ(rig.spokenAfter(2, line(" Quietly")), Strings{"A dog sleeps."});
    rig.spokenAfter(2, line("", true));
    rig.http.respond(2, HttpResult{std::nullopt, 200, ""});
    rig.mainThread.drain();
    EXPECT_EQ(rig.speech.spoken(), (Strings{"A dog sleeps.", "Quietly"}));
    EXPECT_EQ(rig.clipboard.texts, Strings{" A dog sleeps. Quietly"});

    // The server's own error line.
    rig.ai->askAboutImage(nullptr);
    // The error is said as soon as its line is complete; the transfer has not been ended at this
    // point.
    rig.http.feed(3, "{\"error\":\"model requires more system memory\"}\n");
    rig.mainThread.drain();
    EXPECT_EQ(rig.speech.synthesized().back(),
              std::string(kServerReportedError) + "model requires more system memory");
}

TEST(StreamedAnswer, LlamaCppChatStreamsAndARefusedPictureIsSaidAsNoVision) {
    StreamRig rig(Engine::llamaCpp);
    rig.ai->askAboutImage(nullptr);
    const json vision = {{"modalities", {{"vision", true}}}};
    // Answers the two requests that come before a question and returns the index of the chat
    // request that follows. The index is taken anew for the second question, which probes again.
    std::size_t sent =
        rig.answerLlamaProbes({std::nullopt, 200, vision.dump()}, {std::nullopt, 404, ""});
    EXPECT_EQ(rig.http.request(sent).url, "http://llama.test/v1/chat/completions");
    EXPECT_EQ(rig.body(sent)["stream"], true);
    rig.spokenAfter(sent, chunk("A tree. ") + chunk("Green") + kFinish + kDone);
    rig.http.respond(sent, HttpResult{std::nullopt, 200, ""});
    rig.mainThread.drain();
    EXPECT_EQ(rig.speech.spoken(), (Strings{"A tree.", "Green"}));
    EXPECT_EQ(rig.clipboard.texts, Strings{"A tree. Green"});

    rig.ai->askAboutImage(nullptr);
    // This reply says nothing about vision, so the picture is sent all the same. The refusal then
    // comes as status 500, and its message is turned into the no-vision text instead of a plain
    // status error.
    sent = rig.answerLlamaProbes({std::nullopt, 200, json{{"chat_template", "x"}}.dump()},
                                 {std::nullopt, 404, ""});
    rig.http.respond(sent, HttpResult{std::nullopt, 500,
                                      R"({"error":{"message":"image input is not supported"}})"});
    rig.mainThread.drain();
    EXPECT_EQ(rig.speech.synthesized().back(), kLlamaCppNoVision);
}

TEST(StreamedAnswer, ExploreNeverStreams) {
    StreamRig rig(Engine::gpt);
    rig.target.image = std::make_shared<const Image>(Image::blank(64, 48));
    rig.ai->explore();
    ASSERT_EQ(rig.http.sent.size(), 1u);
    // Speaking while answering is switched on in this rig, yet the key must be absent altogether.
    EXPECT_FALSE(rig.body(0).contains("stream"));
}

}  // namespace
}  // namespace orlo
