#include "Engine.h"

#include "core/ArchiveWork.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <new>
#include <thread>

namespace qzjob {

namespace {

// Both result tables give the user abort the same code.
constexpr int32_t kUserAbort = qzcore::code::cancelled;
constexpr auto kPauseStep = std::chrono::milliseconds(50);

}  // namespace

bool applyWorkerPriority(int32_t level)
{
    if (level == 1) {
        sched_param param{};
        param.sched_priority = 0;
        return pthread_setschedparam(pthread_self(), SCHED_IDLE, &param) == 0;
    }
    if (level >= 2 && level <= 7) {
        static const int kNice[6] = {19, 10, 0, -5, -10, -20};
        // On Linux the nice value of one thread is set through its thread id.
        const pid_t tid = pid_t(syscall(SYS_gettid));
        return setpriority(PRIO_PROCESS, id_t(tid), kNice[level - 2]) == 0;
    }
    return true;
}

// The archive work's view of the job state: checkpoints and counters.
class JobHooks final : public qzcore::WorkHooks {
public:
    explicit JobHooks(Engine& engine) : e_(engine) {}

    bool checkpoint() override
    {
        while (e_.pauseRequested_.load(std::memory_order_relaxed) &&
               !e_.cancelRequested_.load(std::memory_order_relaxed))
            std::this_thread::sleep_for(kPauseStep);
        return !e_.cancelRequested_.load(std::memory_order_relaxed);
    }

    void compressionBegins(uint32_t totalFiles) override
    {
        e_.progressDone_.store(0, std::memory_order_relaxed);
        e_.progressTotal_.store(totalFiles, std::memory_order_relaxed);
        e_.compressing_.store(1, std::memory_order_release);
    }

    void fileBegins() override { e_.progressDone_.fetch_add(1, std::memory_order_release); }

    void archiveSize(uint64_t bytes) override
    {
        e_.progressTotal_.store(int64_t(bytes), std::memory_order_release);
    }

    void readPosition(uint64_t bytes) override
    {
        e_.progressDone_.store(int64_t(bytes), std::memory_order_release);
    }

private:
    Engine& e_;
};

int32_t Engine::start(const char* options)
{
    // A refused start still clears the warning value, so a priority warning
    // of the running job is lost. Its result code is left alone: the worker
    // may have stored its final code already and be about to clear the
    // running flag, and clearing the code then would report a failed job as
    // a normal one. While a job runs its code reads as 0 anyway.
    warningValue_.store(0, std::memory_order_relaxed);
    if (running_.load(std::memory_order_acquire))
        return 1;
    resultCode_.store(0, std::memory_order_relaxed);

    // No worker exists now, so everything may be set up plainly.
    pauseRequested_.store(0, std::memory_order_relaxed);
    cancelRequested_.store(0, std::memory_order_relaxed);
    baselineSet_ = false;
    baseline_ = 0;
    compressing_.store(0, std::memory_order_relaxed);
    progressTotal_.store(0, std::memory_order_relaxed);
    progressDone_.store(0, std::memory_order_relaxed);
    resultText_.clear();
    // The level set for this job is used by it; a level set while it runs
    // is kept for the job after it.
    jobPriority_ = priorityLevel_.exchange(0, std::memory_order_relaxed);

    try {
        options_ = options ? std::string(options) : std::string();
        running_.store(1, std::memory_order_release);
        std::thread(&Engine::work, this).detach();
    } catch (const std::bad_alloc&) {
        fail(runner_.outOfMemoryCode);
    } catch (...) {
        // No thread could be started.
        fail(runner_.internalFaultCode);
    }
    return 0;
}

void Engine::work()
{
    int32_t code = 0;
    std::string text;
    bool worked = false;
    try {
        if (jobPriority_ != 0 && !applyWorkerPriority(jobPriority_))
            warningValue_.store(1, std::memory_order_relaxed);
        compressing_.store(0, std::memory_order_relaxed);
        JobHooks hooks(*this);
        code = runner_.run(options_, hooks, text, worked);
    } catch (const std::bad_alloc&) {
        code = runner_.outOfMemoryCode;
        text.clear();
    } catch (...) {
        code = runner_.internalFaultCode;
        text.clear();
    }
    // A job cancelled once its work began ends as a user abort, whatever the
    // work returned, a fault included. A validation failure keeps its code.
    if (worked && cancelRequested_.load(std::memory_order_relaxed)) {
        code = kUserAbort;
        text.clear();
    }
    try {
        if (text.empty())
            text = runner_.textOf(code);
    } catch (...) {
        // Out of memory for the text itself: the code still tells.
    }
    finish(code, std::move(text));
}

void Engine::finish(int32_t code, std::string text)
{
    resultText_ = std::move(text);
    resultCode_.store(code, std::memory_order_relaxed);
    // The last act of the job: from here on the host owns the state.
    running_.store(0, std::memory_order_release);
}

void Engine::fail(int32_t code) noexcept
{
    try {
        resultText_ = runner_.textOf(code);
    } catch (...) {
        resultText_.clear();
    }
    resultCode_.store(code, std::memory_order_relaxed);
    running_.store(0, std::memory_order_release);
}

int32_t Engine::status() const
{
    if (!running_.load(std::memory_order_acquire))
        return 0;
    if (runner_.kind == EngineKind::Extraction)
        return 1;
    return compressing_.load(std::memory_order_acquire) ? 2 : 1;
}

int32_t Engine::errorString(char* out) const
{
    // While a job runs its code is 0 and its text empty; the worker owns
    // the text until it clears the running flag.
    const bool busy = running_.load(std::memory_order_acquire) != 0;
    const int32_t code = busy ? 0 : resultCode_.load(std::memory_order_relaxed);
    if (out) {
        const std::size_t size = busy ? 0 : resultText_.size();
        if (size)
            std::memcpy(out, resultText_.data(), size);
        out[size] = '\0';
    }
    return code;
}

int32_t Engine::pause()
{
    pauseRequested_.store(1, std::memory_order_relaxed);
    return 1;
}

int32_t Engine::resume()
{
    pauseRequested_.store(0, std::memory_order_relaxed);
    return 0;
}

int32_t Engine::cancel()
{
    if (running_.load(std::memory_order_acquire))
        cancelRequested_.store(1, std::memory_order_relaxed);
    return 0;
}

int32_t Engine::progress()
{
    if (!baselineSet_) {
        baselineSet_ = true;
        baseline_ = 0;
    }
    if (runner_.kind == EngineKind::Compression && !compressing_.load(std::memory_order_acquire))
        return 0;
    const int64_t total = progressTotal_.load(std::memory_order_acquire);
    const int64_t done = progressDone_.load(std::memory_order_acquire);
    if (total <= 0)
        return 0;
    if (done >= total)
        return runner_.kind == EngineKind::Compression ? 99 : 0;
    const auto percent = int32_t(std::trunc(double(done) * 100.0 / double(total)));
    const int32_t answer = percent < baseline_ ? percent : baseline_;
    baseline_ = percent;
    return answer;
}

int32_t Engine::setPriority(intptr_t level)
{
    priorityLevel_.store(level >= 0 && level <= 7 ? int32_t(level) : 0, std::memory_order_relaxed);
    return 0;
}

int32_t Engine::warningValue() const
{
    return warningValue_.load(std::memory_order_relaxed);
}

}  // namespace qzjob
