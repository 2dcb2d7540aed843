#pragma once
// The job state of one engine library and the commands that act on it: the
// start of a job on a detached worker thread, status, progress, pause,
// resume, cancel, priority and the read-back of the last result.
//
// Host and worker share the state without locks. Every shared field is one
// lock-free word (std::atomic), written by one side only while a worker
// exists; the result text is touched by the host only while no worker runs.
#include <atomic>
#include <cstdint>
#include <string>

namespace qzcore {
struct WorkHooks;
}

namespace qzjob {

enum class EngineKind { Compression, Extraction };

// What the worker of one job does after its priority is set: validate the
// option string and do the archive work. Returns the final code and sets its
// text. A cancel seen after the work turns any code into the user abort.
struct JobRunner {
    EngineKind kind;
    // Validates `options` and runs the work; returns the code and fills
    // `text`. `worked` tells whether the archive work was reached.
    int32_t (*run)(const std::string& options, qzcore::WorkHooks& hooks, std::string& text,
                   bool& worked);
    // The text of a code of the engine's result table.
    const char* (*textOf)(int32_t code);
    // Code of a job whose work ended by a fault that nothing else describes,
    // and of one that ran out of memory.
    int32_t internalFaultCode;
    int32_t outOfMemoryCode;
};

// Scheduling of the worker per priority level: 1 idle, 2 to 7 the nice
// values 19, 10, 0, -5, -10, -20 of the worker thread alone. Returns false
// when the system refuses the level. Level 0 (and anything outside 0 to 7)
// leaves the thread alone.
bool applyWorkerPriority(int32_t level);

class Engine {
public:
    explicit Engine(const JobRunner& runner) : runner_(runner) {}
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // "qorazip" / "qoraunzip": 0 started, 1 busy (nothing started).
    int32_t start(const char* options);
    // "zipstatus": 0 idle, 1 selecting, 2 compressing; "unzipstatus": 0 or 1.
    int32_t status() const;
    // "ziperrorstring" / "unziperrorstring": the last result code; its text
    // goes into `out` with a NUL (nothing is written when `out` is null).
    int32_t errorString(char* out) const;
    int32_t pause();
    int32_t resume();
    int32_t cancel();
    int32_t progress();
    int32_t setPriority(intptr_t level);
    int32_t warningValue() const;

private:
    friend class JobHooks;
    void work();
    void finish(int32_t code, std::string text);
    // Ends a job that could not start, without its worker.
    void fail(int32_t code) noexcept;

    const JobRunner runner_;

    // Written by the host.
    std::atomic<int32_t> pauseRequested_{0};
    std::atomic<int32_t> cancelRequested_{0};
    std::atomic<int32_t> priorityLevel_{0};
    // Host side only: the progress baseline.
    bool baselineSet_ = false;
    int32_t baseline_ = 0;

    // Written by the worker while it runs (and by the start command before).
    std::atomic<int32_t> running_{0};
    std::atomic<int32_t> compressing_{0};
    std::atomic<int64_t> progressTotal_{0};
    std::atomic<int64_t> progressDone_{0};
    std::atomic<int32_t> warningValue_{0};
    std::atomic<int32_t> resultCode_{0};
    std::string resultText_;

    // The job's own copy of the option string and its priority level, taken
    // by the start command.
    std::string options_;
    int32_t jobPriority_ = 0;
};

}  // namespace qzjob
