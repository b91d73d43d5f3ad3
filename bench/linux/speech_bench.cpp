// What speaking costs the caller, run inside scripts/headless-session.sh (speech-dispatcher is
// autospawned, Orca is a stand-in): speak through the synthesizer, the two screen-reader
// hand-overs, the Orca presence check, and for comparison the start of a helper process,
// which is what an executable "say" resource would add to every navigation key.

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <thread>

#include "core/feedback/speech.hpp"
#include "core/support/file_logger.hpp"
#include "linux/speech/orca_presence.hpp"
#include "linux/speech/orca_say.hpp"
#include "linux/speech/session_bus.hpp"
#include "linux/speech/speech_dispatcher_client.hpp"
#include "linux/speech/speech_dispatcher_synthesizer.hpp"
#include "linux/support/fake_process.hpp"
#include "linux/support/orca_service_stand_in.hpp"

namespace {

using namespace orlo;
using namespace orlo::linux_backend;
using std::chrono::milliseconds;

// The application's logger with its console on /dev/null: its cost is part of speak.
struct QuietLogger {
    std::FILE* console = std::fopen("/dev/null", "w");
    FileLogger logger{std::nullopt, [] { return false; }, console};
    ~QuietLogger() { std::fclose(console); }
};

void speakThroughSynthesizer(benchmark::State& state) {
    QuietLogger log;
    SessionBus bus;
    SpeechDispatcherClient client(log.logger);
    OrcaPresence presence(&bus);
    OrcaSay say(bus, client);
    SpeechDispatcherSynthesizer synthesizer(client);
    Speech speech(presence, say, synthesizer, log.logger);
    // Open the connection (and start the daemon) before timing.
    client.sayAndWait("ready", Announcement::interruptible, milliseconds(20000));
    for (auto _ : state) speech.speak("Item", Announcement::interruptible);
}

void handOverToSpeechDispatcher(benchmark::State& state) {
    QuietLogger log;
    SessionBus bus;
    SpeechDispatcherClient client(log.logger);
    OrcaSay say(bus, client, milliseconds(5000));
    client.sayAndWait("ready", Announcement::interruptible, milliseconds(20000));
    for (auto _ : state) benchmark::DoNotOptimize(say.speak("Item", Announcement::interruptible));
}

void handOverToOrcaService(benchmark::State& state) {
    QuietLogger log;
    SessionBus bus;
    SpeechDispatcherClient client(log.logger);
    OrcaSay say(bus, client);
    orlo::testing::OrcaServiceStandIn orca;
    if (!orca.owned()) state.SkipWithError("could not own Orca's name");
    for (auto _ : state) benchmark::DoNotOptimize(say.speak("Item", Announcement::interruptible));
}

void orcaPresenceWhileOrcaRuns(benchmark::State& state) {
    orlo::testing::FakeProcess orca("orca");
    OrcaPresence presence(nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(presence.isRunning());
}

void orcaPresenceFullSearch(benchmark::State& state) {
    SessionBus bus;
    OrcaPresence presence(&bus, "/proc", milliseconds(0));  // no remembered absence
    for (auto _ : state) benchmark::DoNotOptimize(presence.isRunning());
}

void orcaPresenceRememberedAbsence(benchmark::State& state) {
    OrcaPresence presence(nullptr);
    for (auto _ : state) benchmark::DoNotOptimize(presence.isRunning());
}

void startHelperProcess(benchmark::State& state) {
    for (auto _ : state) {
        pid_t pid = 0;
        const char* argv[] = {"true", nullptr};
        posix_spawn(&pid, "/bin/true", nullptr, nullptr, const_cast<char**>(argv), environ);
        waitpid(pid, nullptr, 0);
    }
}

}  // namespace

BENCHMARK(speakThroughSynthesizer)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(handOverToSpeechDispatcher)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(100)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(handOverToOrcaService)
    ->Unit(benchmark::kMicrosecond)
    ->Iterations(200)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);
BENCHMARK(orcaPresenceWhileOrcaRuns)->Unit(benchmark::kMicrosecond);
BENCHMARK(orcaPresenceFullSearch)->Unit(benchmark::kMicrosecond);
BENCHMARK(orcaPresenceRememberedAbsence)->Unit(benchmark::kMicrosecond);
BENCHMARK(startHelperProcess)->Unit(benchmark::kMicrosecond);
