#include "core/ai/ollama_engine.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

namespace orlo {
namespace {

using nlohmann::json;

[[noreturn]] void reject(const json& value, const std::string& what) {
    throw json::type_error::create(302, what + ", found " + value.type_name(), &value);
}

const json& member(const json& object, const char* key) {
    if (!object.is_object()) reject(object, std::string("expected an object with \"") + key + "\"");
    return object.at(key);
}

}  // namespace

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

std::string OllamaEngine::requestBody(const std::string& model, const std::string& prompt,
                                      const std::string& jpegBase64) {
    const json body = {
        {"model", model},
        {"prompt", prompt},
        {"stream", false},
        {"images", json::array({jpegBase64})},
    };
    return body.dump(-1, ' ', false, json::error_handler_t::replace);
}

void OllamaEngine::ask(const Image& image, const std::string&, const std::string& prompt,
                       AnswerCompletion completion) {
    if (!model_) {
        s_.speech.speakWithSynthesizer(kChooseModelFirst);
        return;
    }
    const auto image64 = jpegBase64(image, s_.encoder, s_.speech);
    if (!image64) return;
    HttpRequest request;
    request.url = address_ + "/api/generate";
    request.body = requestBody(*model_, prompt, *image64);
    s_.exchange.performRequest(
        std::move(request), "POST", *model_,
        [this, completion = std::move(completion)](const Reply& reply, std::string body) {
            handleAnswer(reply, body, completion);
        });
}

void OllamaEngine::handleAnswer(const Reply& reply, const std::string& body,
                                const AnswerCompletion& completion) {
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
    request.url = address_ + "/api/tags";
    s_.exchange.performRequest(
        std::move(request), "GET", std::nullopt,
        [this](const Reply& reply, std::string body) { handleModelList(reply, body); });
}

void OllamaEngine::handleModelList(const Reply& reply, const std::string& body) {
    s_.logger.log("Ollama models: " + bodyLogText(body));
    std::vector<std::string> names;
    try {
        names = imageModelNames(decodeOllamaModels(body));
    } catch (const json::exception& error) {
        reply.speakWithSynthesizer(kErrorDecodingJson + std::string(error.what()));
        return;
    }
    if (names.empty()) return;
    // The model is read on the main thread when a request is built, so it is written there.
    reply.post([this, names = std::move(names)] {
        if (names.size() == 1) {
            model_ = names.front();
        } else {
            chooseModel(names);
        }
    });
}

void OllamaEngine::chooseModel(const std::vector<std::string>& names) {
    AlertSpec alert;
    alert.style = AlertStyle::informational;
    alert.message = kChooseAModel;
    alert.buttons = names;
    const AlertResponse response = s_.dialogs.runAlert(alert);
    s_.dialogs.returnFocus();
    const int index = response.button - kFirstButton;
    if (index >= 0 && static_cast<std::size_t>(index) < names.size()) model_ = names[index];
}

}  // namespace orlo
