#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/script_runner.hpp"

namespace orlo::fakes {

// Script resources that answer what the test put in; records the names run.
class FakeScriptRunner final : public ScriptRunner {
  public:
    std::optional<std::string> locate(std::string_view name) override {
        if (!scripts.count(std::string(name))) return std::nullopt;
        return "file:///resources/" + std::string(name);
    }
    ScriptRun run(std::string_view name) override {
        ran.emplace_back(name);
        const auto it = scripts.find(std::string(name));
        if (it == scripts.end()) return {};
        return it->second;
    }
    // The script answers the text, as a successful run.
    void answer(const std::string& name, std::string output) {
        scripts[name] = ScriptRun{true, std::move(output), std::nullopt};
    }

    std::map<std::string, ScriptRun> scripts;
    std::vector<std::string> ran;
};

}  // namespace orlo::fakes
