#include "linux/recognition/forked_reading.hpp"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <exception>
#include <new>
#include <string>

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "linux/process/descriptor.hpp"
#include "linux/recognition/phrase_records.hpp"

namespace orlo::linux_backend {
namespace {

constexpr int kPipeBytes = 1 << 20;

using JobCounter = std::atomic<std::size_t>;
static_assert(JobCounter::is_always_lock_free, "the counter is shared between processes");

// The next job to take, in memory the copies share with this process.
class SharedJobCounter {
  public:
    SharedJobCounter() {
        void* memory = mmap(nullptr, sizeof(JobCounter), PROT_READ | PROT_WRITE,
                            MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (memory != MAP_FAILED) counter_ = new (memory) JobCounter(0);
    }
    ~SharedJobCounter() {
        if (counter_) munmap(counter_, sizeof(JobCounter));
    }
    SharedJobCounter(const SharedJobCounter&) = delete;
    SharedJobCounter& operator=(const SharedJobCounter&) = delete;

    bool valid() const { return counter_ != nullptr; }
    std::size_t take() { return counter_->fetch_add(1); }

  private:
    JobCounter* counter_ = nullptr;
};

std::optional<std::vector<ReadPhrase>> runJob(const ReadJob& job, TesseractEngine& engine,
                                              std::size_t index) {
    try {
        return job(engine, index);
    } catch (const std::exception&) {
        // A run OpenCV or Tesseract cannot handle is left out; the others still count.
        return std::nullopt;
    }
}

// Appends what the pipe holds now (all of it, to its end, when it blocks); false at its end.
bool readAvailable(int fd, std::string& bytes) {
    char buffer[65536];
    while (true) {
        const ssize_t step = read(fd, buffer, sizeof buffer);
        if (step < 0 && errno == EINTR) continue;
        if (step <= 0) return step < 0 && errno == EAGAIN;
        bytes.append(buffer, static_cast<std::size_t>(step));
    }
}

// A copy with a full pipe waits instead of reading; the parent empties it between its own jobs.
struct Copy {
    pid_t pid;
    Descriptor input;
    std::string received;
};

// A copy's life: take jobs until none are left, hand each over, end without running this
// process's exit handlers or flushing its buffers (the parent owns those).
[[noreturn]] void serveAsCopy(pid_t parent, int output, SharedJobCounter& counter,
                              TesseractEngine& engine, std::size_t jobs, const ReadJob& job) {
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(1);
    for (std::size_t index = counter.take(); index < jobs; index = counter.take()) {
        const auto phrases = runJob(job, engine, index);
        if (phrases && !writeAll(output, phraseRecord(index, *phrases))) _exit(1);
    }
    _exit(0);
}

}  // namespace

std::vector<std::optional<std::vector<ReadPhrase>>> readInForkedCopies(TesseractEngine& engine,
                                                                       std::size_t jobs,
                                                                       const ReadJob& job,
                                                                       std::size_t copies) {
    std::vector<std::optional<std::vector<ReadPhrase>>> read(jobs);
    SharedJobCounter counter;
    std::vector<Copy> started;
    if (counter.valid() && jobs > 1) {
        const pid_t parent = getpid();
        for (std::size_t copy = 0; copy < copies; ++copy) {
            Descriptor input;
            Descriptor output;
            if (!makePipe(input, output)) break;
            const pid_t child = fork();
            if (child == 0) serveAsCopy(parent, output.get(), counter, engine, jobs, job);
            if (child < 0) break;
            // Room for a busy window's records, where the system allows it.
            fcntl(input.get(), F_SETPIPE_SZ, kPipeBytes);
            fcntl(input.get(), F_SETFL, O_NONBLOCK);
            started.push_back({child, std::move(input), {}});
        }
    }
    // This process reads too; without a counter it reads alone.
    std::size_t alone = 0;
    const auto take = [&] { return counter.valid() ? counter.take() : alone++; };
    for (std::size_t index = take(); index < jobs; index = take()) {
        read[index] = runJob(job, engine, index);
        for (Copy& copy : started) readAvailable(copy.input.get(), copy.received);
    }
    for (Copy& copy : started) {
        fcntl(copy.input.get(), F_SETFL, 0);
        readAvailable(copy.input.get(), copy.received);
        takePhraseRecords(copy.received, read);
        int status = 0;
        while (waitpid(copy.pid, &status, 0) < 0 && errno == EINTR) {
        }
    }
    return read;
}

}  // namespace orlo::linux_backend
