/*
 * Asks a llama.cpp server about a picture, after finding out which request form that server
 * understands. A question runs as a chain of requests: "/props", then "/v1/models", then the
 * question itself, with each step posted back to the main thread. The two probe results are judged
 * together into a form and a model name, and the form picks the endpoint, the body and the
 * decoder. The answer comes back as a stream or in one piece, depending on whether the caller gave
 * a sentence handler. A connection error during a probe ends the chain with a spoken message.
 */
#include "core/ai/llama_cpp_engine.hpp"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

namespace orlo {
namespace {

using nlohmann::json;

constexpr double kTemperature = 0.1;
// Sent as "n_predict" to "/completion" and as "max_tokens" to the chat endpoint, so both forms
// share one limit.
constexpr int kMaxTokens = 4096;

// Gives a discarded value for a transport error, a missing status, a status other than 200 or
// malformed JSON. Such a value fails is_object(), so judgeLlamaCppServer falls through to its next
// source of information without having to catch anything.
json parsedAnswer(const HttpResult& result) {
    if (result.error || result.status != 200) return json(json::value_t::discarded);
    return json::parse(result.body, nullptr, false);
}

// A list that is not an array counts as empty, and entries that are not strings are passed over:
// [1, "image"] still contains "image".
bool contains(const json& list, const char* entry) {
    return list.is_array() && std::any_of(list.begin(), list.end(), [entry](const json& item) {
               return item.is_string() && item == entry;
           });
}

// The first entry of an array member, or null.
json firstOf(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto list = object.find(key);
    if (list == object.end() || !list->is_array() || list->empty()) return nullptr;
    // Returned as a copy, so the result does not depend on the life of the object it was found in.
    return list->front();
}

// One event of a streamed "/completion": {"content": "...", "stop": false}, the last with
// "stop": true.
StreamEvent readCompletionEvent(const json& event) {
    if (!event.is_object()) {
        throw json::type_error::create(
            302, std::string("an event must be an object, found ") + event.type_name(), &event);
    }
    StreamEvent result;
    // The error is looked at before the text, and an explicit null counts as no error. {"error":
    // {"message": "busy"}} gives "busy"; an error of another shape is handed on as its JSON text.
    if (const auto error = event.find("error"); error != event.end() && !error->is_null()) {
        result.error =
            error->is_object() && error->contains("message") && (*error)["message"].is_string()
                ? (*error)["message"].get<std::string>()
                : error->dump();
        return result;
    }
    if (const auto text = event.find("content"); text != event.end() && text->is_string()) {
        result.text = text->get<std::string>();
    }
    // A missing or non-boolean "stop" means that more events follow.
    const auto stop = event.find("stop");
    result.last = stop != event.end() && stop->is_boolean() && stop->get<bool>();
    return result;
}

// The answer's text where `locate` finds it in the decoded body, or nothing after saying
// that the body is not of that shape.
template <typename Locate>
std::optional<std::string> decodedText(const std::string& body, const Reply& reply,
                                       const AnswerCompletion& completion, Locate locate) {
    try {
        // The parsed document is a temporary that dies with this statement, so `locate` has to
        // return a copy. A syntax error, a missing key and a wrong type all end in the catch
        // below.
        const json text = locate(json::parse(body));
        if (!text.is_string()) {
            throw json::type_error::create(302, "\"content\" must be a string", &text);
        }
        return text.get<std::string>();
    } catch (const json::exception& error) {
        reportUndecodable(reply, error.what(), completion);
        return std::nullopt;
    }
}

}  // namespace

// What the chain of requests carries from step to step. It is held by shared_ptr because the
// handlers are stored in std::function, which may copy its captures, and the encoded picture can
// be large.
struct LlamaCppEngine::Question {
    std::string prompt;
    std::string image64;
    AnswerCompletion completion;
    SentenceHandler sentences;
};

// Takes the first source that says anything about pictures: the modalities in `props`, then the
// first model's architecture, then the listed capabilities, then the presence of a chat template.
// If both probes answered 404, nothing matches and the result is the legacy form with an empty
// model name.
LlamaCppServer judgeLlamaCppServer(const HttpResult& props, const HttpResult& models) {
    const json about = parsedAnswer(props);
    const json list = parsedAnswer(models);
    LlamaCppServer server;

    // Read before the form is judged, so that each return below already carries the name.
    const json model = firstOf(list, "data");
    if (model.is_object() && model.contains("id") && model["id"].is_string()) {
        server.model = model["id"].get<std::string>();
    }

    if (about.is_object()) {
        const auto modalities = about.find("modalities");
        if (modalities != about.end() && modalities->is_object()) {
            const auto vision = modalities->find("vision");
            // Once "modalities" is an object it decides alone: {"vision": false}, or no "vision"
            // at all, gives noVision even if the model list mentions "image".
            const bool reads =
                vision != modalities->end() && vision->is_boolean() && vision->get<bool>();
            server.form = reads ? LlamaCppForm::chat : LlamaCppForm::noVision;
            return server;
        }
    }
    if (model.is_object()) {
        const auto architecture = model.find("architecture");
        if (architecture != model.end() && architecture->is_object() &&
            architecture->contains("input_modalities")) {
            server.form = contains((*architecture)["input_modalities"], "image")
                              ? LlamaCppForm::chat
                              : LlamaCppForm::noVision;
            return server;
        }
    }
    // Servers with several models list what each can do.
    const json described = firstOf(list, "models");
    if (described.is_object() && described.contains("capabilities")) {
        server.form = contains(described["capabilities"], "multimodal") ? LlamaCppForm::chat
                                                                        : LlamaCppForm::noVision;
        return server;
    }
    // The chat template came with the chat form; a server without it still reads
    // "image_data" on "/completion".
    server.form = about.is_object() && about.contains("chat_template")
                      ? LlamaCppForm::chat
                      : LlamaCppForm::legacyCompletion;
    return server;
}

// Guesses from the wording of an error answer whether the picture was the trouble. A status 500
// whose body says "Image input" matches through "image" after lowercasing; a 200 answer never
// counts, whatever words it holds.
bool refusesPictures(const HttpResult& result) {
    if (result.error || !result.status || *result.status == 200) return false;
    std::string words = result.body;
    std::transform(words.begin(), words.end(), words.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    for (const char* sign : {"image", "multimodal", "mmproj", "vision"}) {
        if (words.find(sign) != std::string::npos) return true;
    }
    return false;
}

// Builds the legacy form, where the picture is referred to from the prompt text. "What is this?"
// becomes "USER: [img-1]\nWhat is this?\nASSISTANT:", which leaves the model to continue after the
// last colon.
std::string LlamaCppEngine::requestBody(const std::string& prompt, const std::string& jpegBase64,
                                        bool stream) {
    // "[img-1]" refers to the image entry whose "id" is 1.
    json body = {
        {"temperature", kTemperature},
        {"prompt", "USER: [img-1]\n" + prompt + "\nASSISTANT:"},
        {"image_data", json::array({{{"data", jpegBase64}, {"id", 1}}})},
        {"n_predict", kMaxTokens},
    };
    if (stream) body["stream"] = true;
    // With `replace`, stray bytes in the prompt become replacement characters; the default handler
    // would throw on text that is not UTF-8.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Builds one user message with two parts, the prompt and then the picture as a data URL, so no
// second request is needed to fetch it.
std::string LlamaCppEngine::chatRequestBody(const std::string& model, const std::string& prompt,
                                            const std::string& jpegBase64, bool stream) {
    json body = {
        {"messages",
         json::array(
             {{{"role", "user"},
               {"content", json::array({
                               {{"type", "text"}, {"text", prompt}},
                               {{"type", "image_url"},
                                {"image_url", {{"url", "data:image/jpeg;base64," + jpegBase64}}}},
                           })}}})},
        {"temperature", kTemperature},
        {"max_tokens", kMaxTokens},
        {"stream", stream},
    };
    // A server with one model takes any name; one with several needs to be told which.
    if (!model.empty()) body["model"] = model;
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// The system prompt is left unnamed because neither request form sends it. The picture is encoded
// before the first request starts, so the chain does not hold on to `image`. When encoding gives
// nothing, the completion is not called.
void LlamaCppEngine::ask(const Image& image, const std::string&, const std::string& prompt,
                         AnswerCompletion completion, SentenceHandler sentences) {
    const auto image64 = jpegBase64(image, s_.encoder, s_.speech);
    if (!image64) return;
    auto question = std::make_shared<Question>(
        Question{prompt, *image64, std::move(completion), std::move(sentences)});

    // Two quick questions to the server first; each answer moves on from the main thread,
    // where requests start, and a newer request drops the rest of the chain.
    HttpRequest props;
    props.url = serviceUrl(s_.settings.llamaCppAddress, "/props");
    // The probes pass no service name and so run without an announcement. performQuery is used
    // because an error status is useful here: a 404 for "/props" still lets the model list decide.
    s_.exchange.performQuery(
        std::move(props), "GET", std::nullopt,
        [this, question](const Reply& reply, HttpResult aboutServer) {
            s_.logger.log("Llama props: " + std::to_string(aboutServer.status.value_or(0)));
            if (aboutServer.error) {
                reply.speakWithSynthesizer(*HttpExchange::failureText(aboutServer));
                return;
            }
            // The next request must not start inside this handler: starting one destroys the
            // current task, which waits for its running handler to finish. `mutable` lets the
            // result be moved on instead of copied.
            reply.post([this, question, aboutServer = std::move(aboutServer)]() mutable {
                HttpRequest models;
                models.url = serviceUrl(s_.settings.llamaCppAddress, "/v1/models");
                // From here the outer reply is stale, since this request is now the newest and
                // effects posted through the old one are dropped. The inner handler therefore uses
                // its own `reply`.
                s_.exchange.performQuery(
                    std::move(models), "GET", std::nullopt,
                    [this, question, aboutServer = std::move(aboutServer)](const Reply& reply,
                                                                           HttpResult modelList) {
                        if (modelList.error) {
                            reply.speakWithSynthesizer(*HttpExchange::failureText(modelList));
                            return;
                        }
                        const LlamaCppServer server = judgeLlamaCppServer(aboutServer, modelList);
                        reply.post([this, question, server] { send(question, server); });
                    });
            });
        });
}

// Runs on the main thread as the last link of the chain. It empties the picture and moves the
// handlers out of `question`, so it can be called once for each question.
void LlamaCppEngine::send(std::shared_ptr<Question> question, const LlamaCppServer& server) {
    if (server.form == LlamaCppForm::noVision) {
        s_.speech.speakWithSynthesizer(kLlamaCppNoVision);
        return;
    }
    const bool stream = question->sentences != nullptr;
    HttpRequest request;
    const bool chat = server.form == LlamaCppForm::chat;
    request.url =
        serviceUrl(s_.settings.llamaCppAddress, chat ? "/v1/chat/completions" : "/completion");
    request.body = chat ? chatRequestBody(server.model, question->prompt, question->image64, stream)
                        : requestBody(question->prompt, question->image64, stream);
    // The picture is in the body now; the question need not keep a second copy.
    question->image64.clear();
    // clear() alone keeps the capacity; this asks for the memory to be given back.
    question->image64.shrink_to_fit();

    // True means the refusal has been spoken and the caller must stop. It captures nothing, so the
    // streamed and the whole-answer path can each keep a copy.
    auto refused = [](const Reply& reply, const HttpResult& result) {
        if (!refusesPictures(result)) return false;
        reply.speakWithSynthesizer(kLlamaCppNoVision);
        return true;
    };
    if (stream) {
        StreamedAnswer how;
        // The reader follows the same flag as the URL and the body, since the two endpoints send
        // events of different shapes.
        how.reader = chat ? EventReader(readChatEvent) : EventReader(readCompletionEvent);
        how.logName = "Llama: ";
        how.refused = refused;
        streamAnswer(s_, std::move(request), kLlamaCppServiceName, std::move(how),
                     std::move(question->sentences), std::move(question->completion));
        return;
    }
    s_.exchange.performQuery(std::move(request), "POST", kLlamaCppServiceName,
                             [this, chat, refused, completion = std::move(question->completion)](
                                 const Reply& reply, HttpResult result) {
                                 // Has to come before the general check, which would turn the same
                                 // answer into a bare "HTTP Error: Status code 500".
                                 if (refused(reply, result)) return;
                                 if (auto failure = HttpExchange::failureText(result)) {
                                     reply.speakWithSynthesizer(std::move(*failure));
                                     return;
                                 }
                                 if (chat) {
                                     handleChatAnswer(reply, result.body, completion);
                                 } else {
                                     handleAnswer(reply, result.body, completion);
                                 }
                             });
}

// Expects {"content": "..."} at the top level. The body is logged before decoding, so an answer
// that cannot be decoded is in the log too.
void LlamaCppEngine::handleAnswer(const Reply& reply, const std::string& body,
                                  const AnswerCompletion& completion) {
    s_.logger.log("Llama: " + bodyLogText(body));
    auto content = decodedText(body, reply, completion, [](const json& answer) {
        if (!answer.is_object()) {
            throw json::type_error::create(302, "the answer must be an object", &answer);
        }
        return answer.at("content");
    });
    // Without content there is nothing left to do, as decodedText has already reported the
    // problem.
    if (content) deliverAnswer(reply, s_.clipboard, std::move(*content), completion);
}

// Reads the first choice and ignores others: {"choices": [{"message": {"content": "A cat"}}]}
// gives "A cat". An empty list, or a null content, is reported as undecodable.
void LlamaCppEngine::handleChatAnswer(const Reply& reply, const std::string& body,
                                      const AnswerCompletion& completion) {
    s_.logger.log("Llama: " + bodyLogText(body));
    auto content = decodedText(body, reply, completion, [](const json& answer) {
        const json choice = firstOf(answer, "choices");
        if (!choice.is_object()) {
            throw json::type_error::create(302, "the answer holds no choice", &answer);
        }
        return choice.at("message").at("content");
    });
    if (content) deliverAnswer(reply, s_.clipboard, std::move(*content), completion);
}

}  // namespace orlo
