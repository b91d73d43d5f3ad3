#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace orlo::linux_backend {

// A script resource that runs beside Orlo for as long as this object lives: started with one
// argument, its input and output on /dev/null, ended with SIGTERM (SIGKILL after two seconds)
// when destroyed. A missing or unstartable script leaves nothing running.
class ResidentScript {
  public:
    ResidentScript(const std::filesystem::path& script, const std::string& argument);
    ~ResidentScript();
    ResidentScript(const ResidentScript&) = delete;
    ResidentScript& operator=(const ResidentScript&) = delete;

    // Whether the script was started and has not ended yet.
    bool running();

  private:
    pid_t pid_ = 0;
};

}  // namespace orlo::linux_backend
