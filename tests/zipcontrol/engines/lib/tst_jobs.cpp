// Jobs through the entry point: one job at a time, pause and cancel at the
// checkpoints, the progress and status answers, the worker's priority and
// the warning value, the result read back once the engine is idle.
#include "EngineLib.h"

#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <set>
#include <sstream>

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

const std::pair<int32_t, std::string> kNormal{0, "Normal; no errors or warnings detected."};

struct ZipJob {
    std::string source, destination, zipfile = "a.zip", temp, mode = "add-to-zipfile", level = "6";
    std::string selection = "*.*", password, extra;

    std::string options() const
    {
        std::string s;
        if (!temp.empty())
            s += "<set-zip-temp-path=" + temp + ">";
        if (!password.empty())
            s += "<password=" + password + ">";
        s += "<recurse-on-subfolders>" + extra;
        s += "<zip-compression-mode=" + mode + "><compression-level=" + level + ">";
        s += "<directory-with-the-files-to-compress=" + source + ">";
        s += "<destination-directory=" + destination + "><destination-zipfile=" + zipfile + ">";
        s += "<files-selection=" + selection + ">";
        return s;
    }
    std::string archive() const { return destination + zipfile; }
};

std::string unzipOptions(const std::string& zipfile, const std::string& destination,
                         const std::string& extra = "")
{
    return "<zipfile=" + zipfile +
           "><files-selection=*.*><password=secret><destination-path=" + destination + ">" + extra;
}

// A source folder of `count` incompressible files of `size` bytes.
void fillSource(const fs::path& folder, int count, std::size_t size)
{
    for (int i = 0; i < count; ++i)
        writeFile(folder / ("sub" + std::to_string(i % 3)) / ("f" + std::to_string(i) + ".bin"),
                  randomBytes(size, uint32_t(i + 1)));
}

// The names and contents that Python's zipfile reads from an archive,
// decrypted with `password`; empty when it cannot read it.
std::string pythonView(const std::string& archive, const std::string& password)
{
    const std::string script = "import sys,zipfile,hashlib\n"
                               "z=zipfile.ZipFile(sys.argv[1])\n"
                               "z.setpassword(sys.argv[2].encode())\n"
                               "for n in sorted(z.namelist()):\n"
                               "  print(n, hashlib.sha1(z.read(n)).hexdigest())\n";
    const std::string command =
        "python3 -c '" + script + "' '" + archive + "' '" + password + "' 2>/dev/null";
    std::string out;
    FILE* pipe = popen(command.c_str(), "r");
    char buffer[4096];
    while (pipe && std::fgets(buffer, sizeof buffer, pipe))
        out += buffer;
    if (pipe && pclose(pipe) != 0)
        return {};
    return out;
}

std::set<pid_t> threadIds()
{
    std::set<pid_t> ids;
    for (const auto& entry : fs::directory_iterator("/proc/self/task"))
        ids.insert(pid_t(std::stoi(entry.path().filename().string())));
    return ids;
}

// The thread that appears beside `before`, waited for up to a minute.
pid_t newThread(const std::set<pid_t>& before)
{
    const auto deadline = std::chrono::steady_clock::now() + 60s;
    while (std::chrono::steady_clock::now() < deadline) {
        for (pid_t id : threadIds())
            if (!before.count(id))
                return id;
        std::this_thread::sleep_for(1ms);
    }
    return 0;
}

// A job held by "pause" stops at its next checkpoint and stays busy however
// fast the machine is. The pause is sent right after the start, long before
// a job of the sizes used here could end.
void startHeld(const EngineLib& lib, const char* word, const std::string& options)
{
    ASSERT_EQ(lib.start(word, options), 0);
    lib.call("pause");
}

struct Reading {
    int32_t status;  // read just before the progress answer
    int32_t progress;
};

// The progress a held job stands at: the answer trails by one call, so the
// second call shows it.
int32_t heldProgress(const EngineLib& lib)
{
    lib.call("progress");
    return lib.call("progress");
}

// Lets a held job go until its progress moves, then holds it again, so that
// it is inside its work rather than at its start. Returns the progress it is
// held at; false in `moved` when the job ended (or never moved) instead.
int32_t advanceHeld(const EngineLib& lib, const char* statusWord, bool& moved)
{
    const int32_t from = heldProgress(lib);
    lib.call("resume");
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    int32_t now = from;
    while (lib.call(statusWord) != 0 && (now = lib.call("progress")) == from &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50us);
    lib.call("pause");
    moved = now != from && lib.call(statusWord) != 0;
    return heldProgress(lib);
}

// Walks a held job through its work in steps: let go, it runs until its
// progress moves, then it is held again and read twice (the answer trails by
// one call, so the second shows the figure it is held at). After `steps`
// moves the job runs free to its end. Every answer is returned in order.
std::vector<Reading> stepThrough(const EngineLib& lib, const char* statusWord, int steps)
{
    std::vector<Reading> readings;
    auto read = [&] {
        const int32_t status = lib.call(statusWord);
        readings.push_back({status, lib.call("progress")});
        return readings.back();
    };
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    for (int step = 0;; ++step) {
        read();
        const Reading held = read();
        if (held.status == 0)
            break;
        lib.call("resume");
        if (step == steps) {
            while (read().status != 0)
                std::this_thread::sleep_for(100us);
            break;
        }
        for (Reading r = read(); r.status != 0 && r.progress == held.progress; r = read()) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "the job's progress never moved";
                return readings;
            }
            std::this_thread::sleep_for(50us);
        }
        lib.call("pause");
    }
    lib.call("resume");
    return readings;
}

class JobTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        job_.source = (dir_.path() / "source").string() + "/";
        job_.destination = (dir_.path() / "out").string() + "/";
        job_.temp = (dir_.path() / "temp").string() + "/";
        job_.password = "secret";
    }
    // Runs a compression job to its end and returns its result.
    std::pair<int32_t, std::string> runZip(const ZipJob& job)
    {
        EXPECT_EQ(zipEngine().start("qorazip", job.options()), 0);
        EXPECT_TRUE(zipEngine().waitIdle("zipstatus"));
        return zipEngine().text("ziperrorstring");
    }

    TempDir dir_;
    ZipJob job_;
};

TEST_F(JobTest, SecondStartWhileBusyIsRefusedAndTheJobGoesOn)
{
    fillSource(job_.source, 24, 64 * 1024);
    startHeld(zipEngine(), "qorazip", job_.options());
    ASSERT_NE(zipEngine().call("zipstatus"), 0) << "the job ended before it could be held";
    ZipJob other = job_;
    other.zipfile = "b.zip";
    const int32_t held = heldProgress(zipEngine());
    EXPECT_EQ(zipEngine().start("qorazip", other.options()), 1);
    // While it runs the job has no result yet.
    EXPECT_NE(zipEngine().call("zipstatus"), 0);
    EXPECT_EQ(zipEngine().text("ziperrorstring"), (std::pair<int32_t, std::string>{0, ""}));
    // The refused start took nothing from the running job, its pause included:
    // it stands where it was held, and "resume" lets it go on.
    EXPECT_EQ(heldProgress(zipEngine()), held);
    EXPECT_NE(zipEngine().call("zipstatus"), 0);
    zipEngine().call("resume");
    ASSERT_TRUE(zipEngine().waitIdle("zipstatus"));
    EXPECT_EQ(zipEngine().text("ziperrorstring"), kNormal);
    EXPECT_FALSE(fs::exists(other.archive()));
    const std::string view = pythonView(job_.archive(), "secret");
    std::istringstream lines(view);
    std::string name, digest;
    int files = 0;
    while (lines >> name >> digest)
        files += name.back() != '/';
    EXPECT_EQ(files, 24) << view;

    // The extraction engine, at the same time as a compression job.
    ZipJob third = job_;
    third.zipfile = "c.zip";
    startHeld(zipEngine(), "qorazip", third.options());
    const std::string into = (dir_.path() / "extracted").string() + "/";
    startHeld(unzipEngine(), "qoraunzip", unzipOptions(job_.archive(), into));
    ASSERT_NE(unzipEngine().call("unzipstatus"), 0) << "the job ended before it could be held";
    EXPECT_EQ(unzipEngine().start("qoraunzip", unzipOptions(job_.archive(), into + "x/")), 1);
    EXPECT_NE(zipEngine().call("zipstatus"), 0);
    unzipEngine().call("resume");
    zipEngine().call("resume");
    ASSERT_TRUE(unzipEngine().waitIdle("unzipstatus"));
    ASSERT_TRUE(zipEngine().waitIdle("zipstatus"));
    EXPECT_EQ(unzipEngine().text("unziperrorstring").first, 0);
    EXPECT_EQ(zipEngine().text("ziperrorstring"), kNormal);
    EXPECT_FALSE(fs::exists(into + "x"));
    for (int i = 0; i < 24; ++i) {
        const std::string name = "sub" + std::to_string(i % 3) + "/f" + std::to_string(i) + ".bin";
        EXPECT_EQ(readFile(into + name), randomBytes(64 * 1024, uint32_t(i + 1))) << name;
    }
}

TEST_F(JobTest, CancelDuringPauseEndsTheHeldJobAndLeavesTheArchive)
{
    writeFile(fs::path(job_.source) / "old.txt", "the archive as it was");
    ASSERT_EQ(runZip(job_), kNormal);
    const std::string before = readFile(job_.archive());
    ASSERT_FALSE(before.empty());

    fillSource(job_.source, 40, 256 * 1024);
    startHeld(zipEngine(), "qorazip", job_.options());
    ASSERT_NE(zipEngine().call("zipstatus"), 0) << "the job ended before it could be paused";
    // Held in the middle of its work, the job ends on "cancel" alone: the
    // pause stays in force until after the job's end.
    bool moved = false;
    const int32_t held = advanceHeld(zipEngine(), "zipstatus", moved);
    ASSERT_TRUE(moved) << "the job ended before it could be held in its work";
    EXPECT_EQ(heldProgress(zipEngine()), held);
    EXPECT_NE(zipEngine().call("zipstatus"), 0);

    EXPECT_EQ(zipEngine().call("cancel"), 0);
    ASSERT_TRUE(zipEngine().waitIdle("zipstatus")) << "a cancel did not end the paused job";
    EXPECT_EQ(zipEngine().text("ziperrorstring"),
              (std::pair<int32_t, std::string>{83, "user abort"}));
    EXPECT_EQ(readFile(job_.archive()), before);
    EXPECT_TRUE(fs::is_empty(job_.temp)) << "the temporary archive was left behind";
    zipEngine().call("resume");

    // The same on the extraction engine: nothing half-written is left.
    ZipJob full = job_;
    full.zipfile = "full.zip";
    ASSERT_EQ(runZip(full), kNormal);
    const std::string into = (dir_.path() / "extracted").string() + "/";
    startHeld(unzipEngine(), "qoraunzip", unzipOptions(full.archive(), into));
    ASSERT_NE(unzipEngine().call("unzipstatus"), 0);
    advanceHeld(unzipEngine(), "unzipstatus", moved);
    ASSERT_TRUE(moved) << "the job ended before it could be held in its work";
    unzipEngine().call("cancel");
    ASSERT_TRUE(unzipEngine().waitIdle("unzipstatus")) << "a cancel did not end the paused job";
    EXPECT_EQ(unzipEngine().text("unziperrorstring"),
              (std::pair<int32_t, std::string>{83, "User abort"}));
    unzipEngine().call("resume");
    if (fs::exists(into))
        for (const auto& entry : fs::recursive_directory_iterator(into))
            if (entry.is_regular_file()) {
                const std::string relative = fs::relative(entry.path(), into).string();
                EXPECT_EQ(readFile(entry.path()), readFile(fs::path(job_.source) / relative))
                    << relative;
            }
}

TEST_F(JobTest, CancelDuringTheLastFileStillEndsAsUserAbort)
{
    // One file, at the slowest level, small enough that no checkpoint lies
    // inside it: once it has begun, the work runs to its end, and the cancel
    // has to be honoured afterwards.
    writeFile(fs::path(job_.source) / "only.bin", randomBytes(4000000, 99));
    job_.level = "9";
    std::pair<int32_t, std::string> result;
    // A job that ended before the cancel reached it shows nothing, so it is
    // run again; an engine that ignores the cancel fails every time.
    for (int attempt = 0; attempt < 3; ++attempt) {
        fs::remove(job_.archive());
        ASSERT_EQ(zipEngine().start("qorazip", job_.options()), 0);
        // A job of one file answers 99 from the moment that file has begun.
        while (zipEngine().call("progress") != 99 && zipEngine().call("zipstatus") != 0)
            std::this_thread::sleep_for(50us);
        zipEngine().call("cancel");
        ASSERT_TRUE(zipEngine().waitIdle("zipstatus"));
        result = zipEngine().text("ziperrorstring");
        if (result.first != 0)
            break;
    }
    EXPECT_EQ(result, (std::pair<int32_t, std::string>{83, "user abort"}));
}

TEST_F(JobTest, RequestsSentToAnIdleEngineDoNotReachTheNextJob)
{
    writeFile(fs::path(job_.source) / "x.txt", "x");
    for (const char* word : {"pause", "cancel"}) {
        SCOPED_TRACE(word);
        zipEngine().call(word);
        unzipEngine().call(word);
        fs::remove(job_.archive());
        EXPECT_EQ(runZip(job_), kNormal);
        const std::string into = (dir_.path() / word).string() + "/";
        ASSERT_EQ(unzipEngine().start("qoraunzip", unzipOptions(job_.archive(), into)), 0);
        ASSERT_TRUE(unzipEngine().waitIdle("unzipstatus", 10s));
        EXPECT_EQ(unzipEngine().text("unziperrorstring").first, 0);
        EXPECT_EQ(readFile(into + "x.txt"), "x");
    }
    zipEngine().call("resume");
    unzipEngine().call("resume");
}

TEST_F(JobTest, ProgressOfFourFilesStepsByQuartersAndNeverFalls)
{
    // Files above 4 MiB: the worker deflates each itself (smaller ones may
    // be compressed ahead on a second thread and then pass in a moment), so
    // a job held as soon as a file has begun is held before the next one.
    fillSource(job_.source, 4, 5 * 1024 * 1024);
    job_.level = "9";
    startHeld(zipEngine(), "qorazip", job_.options());
    const auto readings = stepThrough(zipEngine(), "zipstatus", 8);
    EXPECT_EQ(zipEngine().text("ziperrorstring"), kNormal);

    std::vector<int32_t> answers;
    for (const Reading& r : readings) {
        EXPECT_TRUE(r.status != 1 || r.progress == 0)
            << "progress " << r.progress << " before compression began";
        answers.push_back(r.progress);
    }
    const std::set<int32_t> allowed{0, 25, 50, 75, 99};
    for (int32_t a : answers)
        EXPECT_TRUE(allowed.count(a)) << a;
    EXPECT_TRUE(std::is_sorted(answers.begin(), answers.end()));
    // Held before each file, the job showed every quarter on its way.
    const std::set<int32_t> seen(answers.begin(), answers.end());
    std::ostringstream trail;
    for (const Reading& r : readings)
        trail << ' ' << r.status << ':' << r.progress;
    for (int32_t quarter : {25, 50, 75})
        EXPECT_TRUE(seen.count(quarter)) << quarter << " missing from" << trail.str();
}

TEST_F(JobTest, ExtractionProgressFollowsTheArchiveRead)
{
    fillSource(job_.source, 8, 2 * 1024 * 1024);
    job_.level = "0";
    ASSERT_EQ(runZip(job_), kNormal);
    const std::string into = (dir_.path() / "extracted").string() + "/";
    startHeld(unzipEngine(), "qoraunzip", unzipOptions(job_.archive(), into));
    const auto readings = stepThrough(unzipEngine(), "unzipstatus", 3);
    EXPECT_EQ(unzipEngine().text("unziperrorstring").first, 0);
    bool midway = false;
    for (const Reading& r : readings) {
        EXPECT_GE(r.progress, 0);
        EXPECT_LE(r.progress, 99);
        midway = midway || (r.status != 0 && r.progress > 0);
    }
    EXPECT_TRUE(midway) << "progress never moved while the job ran";
}

TEST_F(JobTest, PriorityLevelAppliesToOneJobOnly)
{
    fillSource(job_.source, 40, 256 * 1024);
    errno = 0;
    const int ownNice = getpriority(PRIO_PROCESS, 0);
    struct Case {
        int32_t level;
        int policy;
        int nice;
    };
    std::vector<Case> cases{{1, SCHED_IDLE, ownNice}, {2, SCHED_OTHER, 19}, {3, SCHED_OTHER, 10}};
    if (geteuid() == 0)
        cases.insert(cases.end(), {{4, SCHED_OTHER, 0},
                                   {5, SCHED_OTHER, -5},
                                   {6, SCHED_OTHER, -10},
                                   {7, SCHED_OTHER, -20}});
    // Level 0, or no level at all: the worker keeps what it inherits.
    cases.push_back({0, SCHED_OTHER, ownNice});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        if (c.level != 0)
            zipEngine().call("setpriority", c.level);
        const auto before = threadIds();
        fs::remove(job_.archive());
        ASSERT_EQ(zipEngine().start("qorazip", job_.options()), 0);
        zipEngine().call("pause");
        const pid_t worker = newThread(before);
        ASSERT_NE(worker, 0);
        // The worker sets its own scheduling as it begins.
        int policy = -1, nice = 99;
        for (const auto deadline = std::chrono::steady_clock::now() + 30s;
             std::chrono::steady_clock::now() < deadline;) {
            policy = sched_getscheduler(worker);
            errno = 0;
            nice = getpriority(PRIO_PROCESS, id_t(worker));
            if (policy == c.policy && nice == c.nice)
                break;
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_EQ(policy, c.policy);
        EXPECT_EQ(nice, c.nice);
        zipEngine().call("cancel");
        zipEngine().call("resume");
        ASSERT_TRUE(zipEngine().waitIdle("zipstatus"));
        EXPECT_EQ(zipEngine().call("warningvalue"), 0);
    }

    // A level sent while a job runs is kept for the job after it: the
    // running job's end does not take it back.
    auto workerNice = [&](bool setLevelMeanwhile, int expected) {
        const auto before = threadIds();
        fs::remove(job_.archive());
        startHeld(zipEngine(), "qorazip", job_.options());
        const pid_t worker = newThread(before);
        if (setLevelMeanwhile)
            zipEngine().call("setpriority", 3);
        int nice = 99;
        for (const auto deadline = std::chrono::steady_clock::now() + 30s;
             worker && nice != expected && std::chrono::steady_clock::now() < deadline;) {
            std::this_thread::sleep_for(10ms);
            errno = 0;
            nice = getpriority(PRIO_PROCESS, id_t(worker));
        }
        zipEngine().call("cancel");
        zipEngine().call("resume");
        EXPECT_TRUE(zipEngine().waitIdle("zipstatus"));
        return nice;
    };
    EXPECT_EQ(workerNice(true, ownNice), ownNice);
    EXPECT_EQ(workerNice(false, 10), 10);
    EXPECT_EQ(workerNice(false, ownNice), ownNice);
}

// In a child process that may not raise its priority: the refused level
// sets the warning value, and the next job's start clears it.
TEST_F(JobTest, RefusedPriorityLevelSetsTheWarningValue)
{
    const EngineLib& zip = zipEngine();
    const EngineLib& unzip = unzipEngine();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit noRaise{0, 0};
        setrlimit(RLIMIT_NICE, &noRaise);
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(10);
        if (setpriority(PRIO_PROCESS, 0, -20) == 0)
            _exit(11);  // raising would not be refused: nothing to show
        for (const auto* lib : {&zip, &unzip}) {
            const bool isZip = lib == &zip;
            const char* startWord = isZip ? "qorazip" : "qoraunzip";
            const char* statusWord = isZip ? "zipstatus" : "unzipstatus";
            lib->call("setpriority", 7);
            // A job that fails validation: the level is applied before.
            if (lib->start(startWord, "<files-selection=*.*>") != 0 ||
                !lib->waitIdle(statusWord, 10s))
                _exit(12);
            if (lib->call("warningvalue") != 1)
                _exit(13);
            if (lib->start(startWord, "<files-selection=*.*>") != 0)
                _exit(14);
            if (lib->call("warningvalue") != 0)
                _exit(15);
            if (!lib->waitIdle(statusWord, 10s) || lib->call("warningvalue") != 0)
                _exit(16);
        }
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    if (WEXITSTATUS(status) == 11)
        GTEST_SKIP() << "this process may raise its priority even after dropping its rights";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

// In a child that may start no further thread: the job ends at once with a
// code of its own and the engine is free again.
TEST_F(JobTest, JobWhoseWorkerCannotStartLeavesTheEngineFree)
{
    const EngineLib& zip = zipEngine();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // Root may exceed the limit, so the child gives up its rights first.
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(10);
        rlimit before{};
        getrlimit(RLIMIT_NPROC, &before);
        const rlimit none{0, before.rlim_max};
        if (setrlimit(RLIMIT_NPROC, &none) != 0)
            _exit(11);
        if (zip.start("qorazip", "<files-selection=*.*>") != 0)
            _exit(12);
        const bool ended = zip.waitIdle("zipstatus", 5s);
        const auto result = zip.text("ziperrorstring");
        setrlimit(RLIMIT_NPROC, &before);
        if (!ended)
            _exit(13);
        if (result != std::pair<int32_t, std::string>{99, "unexpected internal zip error"})
            _exit(14);
        // The next job runs as usual.
        if (zip.start("qorazip", "<files-selection=*.*>") != 0 || !zip.waitIdle("zipstatus", 5s) ||
            zip.text("ziperrorstring").first != 506)
            _exit(15);
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "the child died of signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST_F(JobTest, ValidationFailureIsReadBackWithItsText)
{
    struct Case {
        const EngineLib* lib;
        const char *start, *status, *result;
        std::string options;
        int32_t code;
        std::string text;
    };
    const Case cases[] = {
        {&zipEngine(), "qorazip", "zipstatus", "ziperrorstring", "files-selection=*.*", 506,
         "The <files-selection> command and argument are missing , this is an obligatory command "
         "in any call to "
         "the zip function"},
        {&unzipEngine(), "qoraunzip", "unzipstatus", "unziperrorstring",
         "<zipfile=/x.zip><files-selection=*.*><test-zipfile", 301,
         "A different number of command delimiters < and > was found \n"},
        {&unzipEngine(), "qoraunzip", "unzipstatus", "unziperrorstring", std::string(1000, ' '),
         104, "The size of the command is too large , it is limited to 999 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        ASSERT_EQ(c.lib->start(c.start, c.options), 0);
        ASSERT_TRUE(c.lib->waitIdle(c.status, 10s));
        EXPECT_EQ(c.lib->text(c.result), (std::pair<int32_t, std::string>{c.code, c.text}));
        // Read again: the result stays until the next job.
        EXPECT_EQ(c.lib->text(c.result).first, c.code);
    }
}

TEST_F(JobTest, NewArchiveJobWithEmptySelectionHasAlreadyDeletedTheArchive)
{
    writeFile(fs::path(job_.source) / "x.txt", "x");
    struct Case {
        std::string mode, zipfile, extra;
        bool deleted;
    };
    const Case cases[] = {
        {"create-new-zipfile", "a.zip", "", true},
        {"CREATE-NEW-ZIPFILE", "a.zip", "", true},
        {"add-to-zipfile", "a.zip", "", false},
        {"create-new-zipfile", "a.zip", "<delete-entries-on-zipfile>", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode + c.extra);
        ZipJob job = job_;
        ASSERT_EQ(runZip(job), kNormal);
        ASSERT_TRUE(fs::exists(job.archive()));
        job.mode = c.mode;
        job.extra = c.extra;
        job.selection = "";
        const auto result = runZip(job);
        EXPECT_EQ(result.first, 606);
        EXPECT_EQ(result.second,
                  "Invalid argument option to <files-selection> ,  the string is empty ");
        EXPECT_EQ(fs::exists(job.archive()), !c.deleted);
    }
}

}  // namespace

// The refused new job removes only a regular file in the archive's place:
// a symbolic link (and the file it points to) and a pipe stay. A refused
// value of another key removes nothing.
TEST(RefusedNewArchiveJob, RemovesOnlyARegularFile)
{
    TempDir dir;
    const fs::path source = dir.path() / "source", out = dir.path() / "out";
    writeFile(source / "x.txt", "x");
    fs::create_directories(out);
    const fs::path target = dir.path() / "elsewhere.zip";
    writeFile(target, "not to be touched");
    fs::create_symlink(target, out / "link.zip");
    ASSERT_EQ(::mkfifo((out / "pipe.zip").c_str(), 0600), 0);
    writeFile(out / "kept.zip", "an archive");

    struct Case {
        std::string zipfile, level, selection;
    };
    const Case cases[] = {{"link.zip", "6", ""}, {"pipe.zip", "6", ""}, {"kept.zip", "x", "*.*"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zipfile);
        ZipJob job;
        job.source = source.string() + "/";
        job.destination = out.string() + "/";
        job.zipfile = c.zipfile;
        job.mode = "create-new-zipfile";
        job.level = c.level;
        job.selection = c.selection;
        ASSERT_EQ(zipEngine().start("qorazip", job.options()), 0);
        ASSERT_TRUE(zipEngine().waitIdle("zipstatus"));
        EXPECT_EQ(zipEngine().text("ziperrorstring").first, 606);
    }
    EXPECT_TRUE(fs::is_symlink(out / "link.zip"));
    EXPECT_EQ(readFile(target), "not to be touched");
    EXPECT_TRUE(fs::is_fifo(out / "pipe.zip"));
    EXPECT_EQ(readFile(out / "kept.zip"), "an archive");
}
