/*
 * Talks to an Ollama server over HTTP in two separate flows that meet in model_. Choosing a model
 * goes from "/api/tags" through one "/api/show" query per listed model to settleModel, which sets
 * model_ directly or after a dialog. Asking posts the prompt and the picture to "/api/generate"
 * and needs model_ to be set already; the answer comes back whole through handleAnswer or line by
 * line through readGenerationLine. Answers are decoded on the network thread, while model_ is
 * touched on the main thread only, so the model flow posts back between its steps.
 */
#include "core/ai/ollama_engine.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace orlo {
namespace {

using nlohmann::json;

// Throws the library's own kind of type error, so the handlers' single catch of json::exception
// covers these shape checks together with parse errors and missing keys.
[[noreturn]] void reject(const json& value, const std::string& what) {
    throw json::type_error::create(302, what + ", found " + value.type_name(), &value);
}

// A missing key throws too, from at(). The result refers into the object, so the parsed answer
// must outlive it.
const json& member(const json& object, const char* key) {
    if (!object.is_object()) reject(object, std::string("expected an object with \"") + key + "\"");
    return object.at(key);
}

bool contains(const json& list, const char* entry) {
    if (!list.is_array()) return false;
    return std::any_of(list.begin(), list.end(),
                       [entry](const json& item) { return item.is_string() && item == entry; });
}

// One line of a streamed generation: {"response": "...", "done": false}, the last with
// "done": true, or {"error": "..."}.
StreamEvent readGenerationLine(const json& line) {
    if (!line.is_object()) reject(line, "a line of the answer must be an object");
    StreamEvent event;
    // A null "error" counts as none. An error that isn't a string is passed on as its JSON text,
    // and the event then carries neither text nor the end mark.
    if (const auto error = line.find("error"); error != line.end() && !error->is_null()) {
        event.error = error->is_string() ? error->get<std::string>() : error->dump();
        return event;
    }
    if (const auto text = line.find("response"); text != line.end() && text->is_string()) {
        event.text = text->get<std::string>();
    }
    // A missing or non-boolean "done" reads as false, so the text of such a line still counts. A
    // last line may carry text as well: both fields are read from each line without an error.
    const auto done = line.find("done");
    event.last = done != line.end() && done->is_boolean() && done->get<bool>();
    return event;
}

}  // namespace

// All or nothing: one entry without a "details" object or a string "name" throws, and the entries
// decoded before it are lost with the result.
std::vector<OllamaModel> decodeOllamaModels(const std::string& body) {
    const json answer = json::parse(body);
    const json& models = member(answer, "models");
    if (!models.is_array()) reject(models, "\"models\" must be an array");
    std::vector<OllamaModel> result;
    for (const json& entry : models) {
        OllamaModel model;
        const json& details = member(entry, "details");
        if (!details.is_object()) reject(details, "\"details\" must be an object");
        const json& name = member(entry, "name");
        if (!name.is_string()) reject(name, "\"name\" must be a string");
        model.name = name.get<std::string>();
        const auto families = details.find("families");
        // Missing or null families leave the optional empty, while an empty array gives an empty
        // vector. Neither contains kImageFamily, so both count as no sign of vision.
        if (families != details.end() && !families->is_null()) {
            if (!families->is_array()) reject(*families, "\"families\" must be an array");
            model.families.emplace();
            for (const json& family : *families) {
                if (!family.is_string()) reject(family, "a family must be a string");
                model.families->push_back(family.get<std::string>());
            }
        }
        result.push_back(std::move(model));
    }
    return result;
}

std::vector<std::string> imageModelNames(const std::vector<OllamaModel>& models) {
    std::vector<std::string> names;
    for (const OllamaModel& model : models) {
        if (model.families && std::find(model.families->begin(), model.families->end(),
                                        kImageFamily) != model.families->end()) {
            names.push_back(model.name);
        }
    }
    return names;
}

// Takes the strongest evidence first. With capabilities ["completion"] the answer is false even if
// the list names "clip"; with no capabilities, "clip" in either place is enough.
bool readsPictures(const OllamaModel& listed, const HttpResult& shown) {
    const bool hasClip = [&] {
        return listed.families && std::find(listed.families->begin(), listed.families->end(),
                                            kImageFamily) != listed.families->end();
    }();
    if (shown.error || shown.status != 200) return hasClip;
    // Parsing without exceptions turns a malformed body into a discarded value, which is no
    // object, so it falls back to the model list like an error status does.
    const json answer = json::parse(shown.body, nullptr, false);
    if (!answer.is_object()) return hasClip;
    if (const auto capabilities = answer.find("capabilities");
        capabilities != answer.end() && capabilities->is_array()) {
        return contains(*capabilities, kVisionCapability);
    }
    // The object check has to come before value(), which throws on other types. Absent families
    // become null, which contains() answers with false.
    if (const auto details = answer.find("details");
        details != answer.end() && details->is_object() &&
        contains(details->value("families", json()), kImageFamily)) {
        return true;
    }
    return hasClip;
}

std::string OllamaEngine::requestBody(const std::string& model, const std::string& prompt,
                                      const std::string& jpegBase64, bool stream) {
    const json body = {
        {"model", model},
        {"prompt", prompt},
        {"stream", stream},
        {"images", json::array({jpegBase64})},
    };
    // Invalid UTF-8 in the prompt or the model name is replaced, since dump() would throw on it by
    // default.
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

// Without a chosen model or an encoded picture the ask ends here: no request goes out and the
// completion isn't called.
void OllamaEngine::ask(const Image& image, const std::string&, const std::string& prompt,
                       AnswerCompletion completion, SentenceHandler sentences) {
    if (!model_) {
        s_.speech.speakWithSynthesizer(kChooseModelFirst);
        return;
    }
    const auto image64 = jpegBase64(image, s_.encoder, s_.speech);
    if (!image64) return;
    HttpRequest request;
    request.url = serviceUrl(s_.settings.ollamaAddress, "/api/generate");
    // The "stream" flag follows the sentence handler, so the server's answer has the form that the
    // branch taken below can read: JSON lines with a handler, one object without.
    request.body = requestBody(*model_, prompt, *image64, sentences != nullptr);
    if (sentences) {
        StreamedAnswer how;
        how.format = StreamFormat::jsonLines;
        how.reader = readGenerationLine;
        how.logName = "Ollama: ";
        streamAnswer(s_, std::move(request), *model_, std::move(how), std::move(sentences),
                     std::move(completion));
        return;
    }
    s_.exchange.performRequest(
        std::move(request), "POST", *model_,
        [this, completion = std::move(completion)](const Reply& reply, std::string body) {
            handleAnswer(reply, body, completion);
        });
}

void OllamaEngine::handleAnswer(const Reply& reply, const std::string& body,
                                const AnswerCompletion& completion) {
    // Logged before parsing, so that an answer that can't be decoded is in the log too.
    s_.logger.log("Ollama: " + bodyLogText(body));
    std::string response;
    try {
        const json answer = json::parse(body);
        const json& text = member(answer, "response");
        if (!text.is_string()) reject(text, "\"response\" must be a string");
        response = text.get<std::string>();
    } catch (const json::exception& error) {
        reportUndecodable(reply, error.what(), completion);
        return;
    }
    deliverAnswer(reply, s_.clipboard, std::move(response), completion);
}

void OllamaEngine::requestModelList() {
    HttpRequest request;
    request.url = serviceUrl(s_.settings.ollamaAddress, "/api/tags");
    s_.exchange.performRequest(
        std::move(request), "GET", std::nullopt,
        [this](const Reply& reply, std::string body) { handleModelList(reply, body); });
}

void OllamaEngine::handleModelList(const Reply& reply, const std::string& body) {
    s_.logger.log("Ollama models: " + bodyLogText(body));
    // Shared, because the list has to outlive this handler: the posted task and each later
    // "/api/show" callback hold on to it.
    auto models = std::make_shared<std::vector<OllamaModel>>();
    try {
        *models = decodeOllamaModels(body);
    } catch (const json::exception& error) {
        reply.speakWithSynthesizer(kErrorDecodingJson + std::string(error.what()));
        return;
    }
    // The model is read on the main thread when a request is built, so it is written there.
    reply.post([this, models] { showModels(models, 0, {}); });
}

// Works as a loop spread over callbacks: each answer posts the call for next + 1, so one query
// runs at a time and the names keep the server's order. Two models mean calls with next 0, 1 and
// 2, the last of which settles. An empty list settles at once, with no names.
void OllamaEngine::showModels(std::shared_ptr<const std::vector<OllamaModel>> models,
                              std::size_t next, std::vector<std::string> found) {
    if (next == models->size()) {
        settleModel(found);
        return;
    }
    HttpRequest request;
    request.url = serviceUrl(s_.settings.ollamaAddress, "/api/show");
    request.body =
        json{{"model", (*models)[next].name}}.dump(-1, ' ', false, json::error_handler_t::replace);
    s_.exchange.performQuery(
        std::move(request), "POST", std::nullopt,
        [this, models, next, found = std::move(found)](const Reply& reply,
                                                       HttpResult result) mutable {
            // A server that cannot be reached any more is said so; one that does not know the
            // question is judged by the model list alone.
            if (result.error) {
                reply.speakWithSynthesizer(*HttpExchange::failureText(result));
                return;
            }
            if (readsPictures((*models)[next], result)) found.push_back((*models)[next].name);
            reply.post([this, models, next, found = std::move(found)]() mutable {
                showModels(models, next + 1, std::move(found));
            });
        });
}

// With no names an earlier choice stays in model_, as nothing here clears it.
void OllamaEngine::settleModel(const std::vector<std::string>& names) {
    if (names.empty()) {
        s_.speech.speakWithSynthesizer(kNoOllamaPictureModel);
    } else if (names.size() == 1) {
        model_ = names.front();
    } else {
        chooseModel(names);
    }
}

void OllamaEngine::chooseModel(const std::vector<std::string>& names) {
    AlertSpec alert;
    alert.style = AlertStyle::informational;
    alert.message = kChooseAModel;
    // The buttons are the names in the same order, which lets the pressed button be turned back
    // into an index: kFirstButton gives names[0], kFirstButton + 1 gives names[1].
    alert.buttons = names;
    const AlertResponse response = s_.dialogs.runAlert(alert);
    s_.dialogs.returnFocus();
    const int index = response.button - kFirstButton;
    // A response outside the list leaves the earlier choice, if there was one, in place.
    if (index >= 0 && static_cast<std::size_t>(index) < names.size()) model_ = names[index];
}

}  // namespace orlo
