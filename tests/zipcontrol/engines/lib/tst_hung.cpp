// No engine call waits for ever: a named pipe at the archive path or among
// the sources ends every job and listing at once, and a cancel ends a job in
// the middle of one large file. Each call that could block runs in a child
// process, so that a call that never returns fails the test instead of
// hanging it.
#include "EngineLib.h"

#include "job/ListingRecord.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>

using namespace enginetest;
using namespace std::chrono_literals;

namespace {

// Runs `work` in a child process and returns its exit status, or -1 when it
// has not ended within a generous limit (it is then killed).
template <typename F>
int inChild(F work)
{
    const pid_t pid = fork();
    if (pid == 0)
        _exit(work());
    const auto end = std::chrono::steady_clock::now() + 60s;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(1ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Starts a job and waits for its end; its result code.
int32_t runJob(const EngineLib& lib, const char* word, const char* status, const char* error,
               const std::string& options)
{
    if (lib.start(word, options) != 0)
        return -1;
    while (lib.call(status) != 0)
        std::this_thread::sleep_for(1ms);
    return lib.text(error).first;
}

std::string zipOptions(const std::string& source, const std::string& folder,
                       const std::string& name, const std::string& mode,
                       const std::string& extra = "")
{
    return "<recurse-on-subfolders><zip-compression-mode=" + mode + ">" + extra +
           "<directory-with-the-files-to-compress=" + source + "><destination-directory=" + folder +
           "><destination-zipfile=" + name + "><files-selection=*.*>";
}

bool isFifo(const fs::path& p)
{
    struct stat st {};
    return lstat(p.c_str(), &st) == 0 && S_ISFIFO(st.st_mode);
}

}  // namespace

TEST(HungReaders, APipeAtTheArchivePathEndsEveryJobAndListing)
{
    TempDir dir;
    const std::string source = (dir.path() / "source").string() + "/";
    writeFile(fs::path(source) / "a.txt", "a");
    const fs::path pipe = dir.path() / "pipe.zip";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);

    struct Case {
        const char* mode;
        const char* extra;
        int expected;
    };
    const Case cases[] = {{"create-new-zipfile", "", 15},
                          {"add-to-zipfile", "", 11},
                          {"update-entries-if-newer", "", 11},
                          {"freshen-files", "", 11},
                          {"add-to-zipfile", "<delete-entries-on-zipfile>", 11}};
    for (const Case& c : cases) {
        const std::string options = zipOptions(source, dir.slash(), "pipe.zip", c.mode, c.extra);
        EXPECT_EQ(inChild([&] {
                      return runJob(zipEngine(), "qorazip", "zipstatus", "ziperrorstring", options);
                  }),
                  c.expected)
            << c.mode << c.extra;
        EXPECT_TRUE(isFifo(pipe)) << c.mode;
    }
    // The extraction engine refuses it when it checks its options.
    const std::string unzip = "<zipfile=" + pipe.string() +
                              "><files-selection=*.*><destination-path=" + dir.slash() + "out/>";
    EXPECT_EQ(inChild([&] {
                  return runJob(unzipEngine(), "qoraunzip", "unzipstatus", "unziperrorstring",
                                unzip);
              }),
              209);
    EXPECT_EQ(inChild([&] {
                  const std::string unzipTest =
                      "<zipfile=" + pipe.string() + "><files-selection=*.*><test-zipfile>";
                  return runJob(unzipEngine(), "qoraunzip", "unzipstatus", "unziperrorstring",
                                unzipTest);
              }),
              209);
    // "listzip" runs on the host's thread: it answers 1 at once.
    EXPECT_EQ(inChild([&] {
                  std::string name(260, ' '), crc(260, ' ');
                  qzjob::ListingRecord record{};
                  record.archiveName = pipe.c_str();
                  record.entryName = name.data();
                  record.crcText = crc.data();
                  const int32_t opened =
                      zipEngine().call("listzip", 0, reinterpret_cast<intptr_t>(&record));
                  zipEngine().call("listzip", 2, reinterpret_cast<intptr_t>(&record));
                  return opened;
              }),
              1);
    EXPECT_TRUE(isFifo(pipe));
}

TEST(HungReaders, APipeAmongTheSourcesIsPassedOver)
{
    TempDir dir;
    const fs::path source = dir.path() / "source";
    writeFile(source / "a.txt", "a");
    ASSERT_EQ(mkfifo((source / "pipe").c_str(), 0644), 0);
    const std::string options =
        zipOptions(source.string() + "/", dir.slash(), "p.zip", "create-new-zipfile");
    EXPECT_EQ(inChild([&] {
                  return runJob(zipEngine(), "qorazip", "zipstatus", "ziperrorstring", options);
              }),
              0);
}

// A cancel reaches a job inside one large file: the compression of a file
// that takes seconds, and the extraction of that file.
TEST(HungReaders, CancelEndsAJobInsideOneLargeFile)
{
    TempDir dir;
    const fs::path source = dir.path() / "source";
    writeFile(source / "large.bin", randomBytes(96u << 20, 5));
    const std::string out = dir.slash() + "out/";
    for (const char* password : {"", "<password=gizli>"}) {
        const std::string options =
            zipOptions(source.string() + "/", dir.slash(), "large.zip", "create-new-zipfile",
                       std::string(password) + "<compression-level=9>");
        const int code = inChild([&] {
            const EngineLib& lib = zipEngine();
            if (lib.start("qorazip", options) != 0)
                return 1;
            while (lib.call("zipstatus") == 1)  // until the file's compression begins
                std::this_thread::sleep_for(1ms);
            lib.call("cancel");
            const auto cancelled = std::chrono::steady_clock::now();
            while (lib.call("zipstatus") != 0)
                std::this_thread::sleep_for(1ms);
            std::printf(
                "compression ended %lld ms after the cancel\n",
                static_cast<long long>((std::chrono::steady_clock::now() - cancelled) / 1ms));
            std::fflush(stdout);
            return int(lib.text("ziperrorstring").first);
        });
        EXPECT_EQ(code, 83) << password;
        EXPECT_FALSE(fs::exists(dir.path() / "large.zip"));
    }

    ASSERT_EQ(inChild([&] {
                  return runJob(zipEngine(), "qorazip", "zipstatus", "ziperrorstring",
                                zipOptions(source.string() + "/", dir.slash(), "large.zip",
                                           "create-new-zipfile",
                                           "<password=gizli><compression-level=0>"));
              }),
              0);
    const int code = inChild([&] {
        const EngineLib& lib = unzipEngine();
        if (lib.start("qoraunzip", "<zipfile=" + dir.slash() +
                                       "large.zip><files-selection=*.*><password=gizli>"
                                       "<destination-path=" +
                                       out + ">") != 0)
            return 1;
        // Once the archive is read past its directory, the entry is being written.
        while (lib.call("unzipstatus") != 0 && lib.call("progress") == 0 &&
               lib.call("progress") == 0)
            std::this_thread::sleep_for(100us);
        lib.call("cancel");
        const auto cancelled = std::chrono::steady_clock::now();
        while (lib.call("unzipstatus") != 0)
            std::this_thread::sleep_for(1ms);
        std::printf("extraction ended %lld ms after the cancel\n",
                    static_cast<long long>((std::chrono::steady_clock::now() - cancelled) / 1ms));
        std::fflush(stdout);
        return int(lib.text("unziperrorstring").first);
    });
    EXPECT_EQ(code, 83);
    EXPECT_FALSE(fs::exists(fs::path(out) / "large.bin"));
}
