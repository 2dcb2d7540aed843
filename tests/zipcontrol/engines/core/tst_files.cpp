// What the engines do with the files around an archive: source files that
// vanish or cannot be read, archive paths that are no regular file or are
// reached through a symbolic link, symbolic-link entries and folder times on
// extraction.
#include "CoreTesting.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>

#include <functional>
#include <mutex>
#include <set>

using namespace coretest;
namespace code = qzcore::code;

// ---------------------------------------------------------------------------
// Source files

// Removes the victims at the first checkpoint after the job counts as
// compressing, that is after the walk found them and before they are read.
// The job checks from two threads: one of them removes them, once, and the
// other waits at its checkpoint until they are gone.
struct VanishingHooks : RecordingHooks {
    std::vector<fs::path> victims;
    std::once_flag removed;
    bool checkpoint() override
    {
        if (compressing)
            std::call_once(removed, [this] {
                for (const auto& v : victims)
                    fs::remove_all(v);
            });
        return RecordingHooks::checkpoint();
    }
};

struct SourceCase {
    const char* label;
    qzcore::CompressionMode mode;
    bool password;
    bool existing;  // the archive already holds every file
};

class VanishedSources : public ::testing::TestWithParam<SourceCase> {};

// A file found by the walk and gone when it is read is skipped: the job
// succeeds with everything else, and an entry it would have replaced stays.
TEST_P(VanishedSources, AreSkippedAndTheJobSucceeds)
{
    const SourceCase c = GetParam();
    TempDir src, work;
    writeFile(src / "stays.txt", textBytes(30000, 1));
    writeFile(src / "big/stays.bin", randomBytes(6 << 20, 2));  // streamed by the worker itself
    writeFile(src / "goes.txt", "goes");
    writeFile(src / "big/goes.bin", randomBytes(5 << 20, 3));
    writeFile(src / "sub/inner.txt", "inner");
    const fs::path archive = work / "v.zip";
    auto job = zipJob(src, archive);
    if (c.password)
        job.password = "pw";
    std::map<std::string, std::string> before;
    if (c.existing) {
        ASSERT_EQ(compress(job), 0);
        before = {{"goes.txt", "goes"}, {"big/goes.bin", readFile(src / "big/goes.bin")}};
        for (auto& [name, bytes] : before)
            setMtime(src / name, mtimeOf(src / name) + 10);
    }
    job.mode = c.mode;
    VanishingHooks hooks;
    hooks.victims = {src / "goes.txt", src / "big/goes.bin", src / "sub"};
    ASSERT_EQ(qzcore::compress(job, hooks), code::ok);

    TempDir dest;
    auto x = unzipJob(archive, dest);
    x.password = "pw";
    ASSERT_EQ(extract(x), code::ok);
    auto expected = std::map<std::string, std::string>{{"stays.txt", textBytes(30000, 1)},
                                                       {"big/stays.bin", randomBytes(6 << 20, 2)}};
    if (c.existing) {
        expected.merge(before);
        expected["sub/inner.txt"] = "inner";
    }
    EXPECT_EQ(snapshot(dest.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, VanishedSources,
    ::testing::Values(SourceCase{"newArchive", qzcore::CompressionMode::createNew, false, false},
                      SourceCase{"newEncrypted", qzcore::CompressionMode::createNew, true, false},
                      SourceCase{"addOverExisting", qzcore::CompressionMode::add, false, true},
                      SourceCase{"updateEncrypted", qzcore::CompressionMode::updateIfNewer, true,
                                 true}),
    [](const auto& info) { return std::string(info.param.label); });

namespace {

// Folders below `root` whose names end far past PATH_MAX, made and read a
// folder at a time, since no single call takes such a path.
struct DeepTree {
    std::vector<std::string> segments;
    std::string relative() const
    {
        std::string r;
        for (const auto& s : segments)
            r += s + "/";
        return r;
    }
    // The open innermost folder below `root`; made on the way when `make`.
    int open(const fs::path& root, bool make) const
    {
        int dir = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
        for (const auto& s : segments) {
            if (make)
                mkdirat(dir, s.c_str(), 0755);
            const int next = openat(dir, s.c_str(), O_RDONLY | O_DIRECTORY);
            ::close(dir);
            if (next < 0)
                return -1;
            dir = next;
        }
        return dir;
    }
    void write(const fs::path& root, const std::string& leaf, const std::string& bytes) const
    {
        const int dir = open(root, true);
        ASSERT_GE(dir, 0);
        const int fd = openat(dir, leaf.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_EQ(::write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        ::close(fd);
        ::close(dir);
    }
    std::string read(const fs::path& root, const std::string& leaf) const
    {
        const int dir = open(root, false);
        const int fd = dir < 0 ? -1 : openat(dir, leaf.c_str(), O_RDONLY);
        std::string bytes;
        char buf[65536];
        for (ssize_t n; fd >= 0 && (n = ::read(fd, buf, sizeof buf)) > 0;)
            bytes.append(buf, size_t(n));
        if (fd >= 0)
            ::close(fd);
        if (dir >= 0)
            ::close(dir);
        return bytes;
    }
};

}  // namespace

// Files whose names below the source folder are longer than PATH_MAX are
// stored under their whole names (also as the single selection), and come
// out where they were; a new archive in place of an old one keeps the old
// one until it is complete.
TEST(DeepSources, NamesLongerThanPathMaxAreStoredAndExtracted)
{
    TempDir src, work;
    DeepTree tree;
    for (int i = 0; i < 20; ++i)
        tree.segments.push_back(std::to_string(i) + std::string(240, char('a' + i % 26)));
    ASSERT_GT(tree.relative().size(), size_t(PATH_MAX));
    const std::string big = textBytes(3 << 20, 31);  // deflated in pieces
    tree.write(src.path(), "deep.txt", "deep");
    tree.write(src.path(), "big.txt", big);
    writeFile(src / "top.txt", "top");
    const fs::path archive = work / "deep.zip";
    writeFile(archive, "an old archive, not a zip");
    for (const auto mode : {qzcore::CompressionMode::createNew, qzcore::CompressionMode::add}) {
        auto job = zipJob(src, archive);
        job.mode = mode;
        job.password = "pw";
        ASSERT_EQ(compress(job), code::ok);
    }
    std::string names;
    ASSERT_EQ(run("python3 -c " +
                      quote("import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1])\n"
                            "z.setpassword(b'pw')\nprint(z.testzip())\n"
                            "print(sorted(len(n) for n in z.namelist()))") +
                      " " + quote(archive.string()),
                  &names),
              0)
        << names;
    const size_t deepName = tree.relative().size() + 8;
    EXPECT_NE(names.find("None\n"), std::string::npos) << names;
    EXPECT_NE(names.find(", " + std::to_string(deepName) + "]"), std::string::npos) << names;
    TempDir dest;
    auto x = unzipJob(archive, dest);
    x.password = "pw";
    ASSERT_EQ(extract(x), code::ok);
    EXPECT_EQ(tree.read(dest.path(), "deep.txt"), "deep");
    EXPECT_EQ(tree.read(dest.path(), "big.txt"), big);
    EXPECT_EQ(readFile(dest / "top.txt"), "top");
}

// A file that exists but cannot be read still fails the job, which leaves the
// archive as it was.
TEST(UnreadableSources, FailTheJob)
{
    TempDir src, work;
    writeFile(src / "a.txt", "a");
    const fs::path archive = work / "u.zip";
    ASSERT_EQ(compress(zipJob(src, archive)), 0);
    const std::string before = readFile(archive);
    auto job = zipJob(src, archive);
    if (geteuid() == 0) {
        // Root reads any file whatever its mode; this one exists, is regular
        // and answers every read with an error.
        job.selection = "/proc/self/mem";
        job.recurse = false;
    } else {
        writeFile(src / "locked.txt", "locked");
        fs::permissions(src / "locked.txt", fs::perms::none);
    }
    EXPECT_EQ(compress(job), code::zipOpenSource);
    EXPECT_EQ(readFile(archive), before);
}

// ---------------------------------------------------------------------------
// The archive path

namespace {

enum class Kind { fifo, socket, folder, device };

struct PathCase {
    const char* label;
    Kind kind;
};

// Makes a thing of `kind` at `p`; false when this machine does not allow it.
bool makeThing(Kind kind, const fs::path& p)
{
    switch (kind) {
    case Kind::fifo:
        return mkfifo(p.c_str(), 0644) == 0;
    case Kind::folder:
        return fs::create_directory(p);
    case Kind::device:
        return mknod(p.c_str(), S_IFCHR | 0644, makedev(1, 3)) == 0;  // a null device
    case Kind::socket: {
        const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un a{};
        a.sun_family = AF_UNIX;
        std::snprintf(a.sun_path, sizeof a.sun_path, "%s", p.c_str());
        const bool ok = s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        if (s >= 0)
            ::close(s);
        return ok;
    }
    }
    return false;
}

struct Identity {
    dev_t dev;
    ino_t ino;
    mode_t mode;
    bool operator==(const Identity&) const = default;
};

Identity identity(const fs::path& p)
{
    struct stat st {};
    lstat(p.c_str(), &st);
    return {st.st_dev, st.st_ino, st.st_mode};
}

}  // namespace

class ArchivePaths : public ::testing::TestWithParam<PathCase> {};

// Only a regular file is read, replaced or deleted: anything else at the
// archive path ends every job and listing at once, and is left as it was.
TEST_P(ArchivePaths, OnlyARegularFileIsTouched)
{
    TempDir src, work, temp, dest;
    writeFile(src / "a.txt", "a");
    const fs::path thing = work / "a.zip";
    if (!makeThing(GetParam().kind, thing))
        GTEST_SKIP() << "cannot make this kind of file here";
    const Identity before = identity(thing);

    struct ModeCase {
        const char* label;
        qzcore::CompressionMode mode;
        bool deleteEntries;
        int expected;
    };
    const ModeCase modes[] = {
        {"create-new", qzcore::CompressionMode::createNew, false, code::zipCreate},
        {"add", qzcore::CompressionMode::add, false, code::zipReadSeek},
        {"update", qzcore::CompressionMode::updateIfNewer, false, code::zipReadSeek},
        {"freshen", qzcore::CompressionMode::freshen, false, code::zipReadSeek},
        {"delete", qzcore::CompressionMode::add, true, code::zipReadSeek},
    };
    for (const auto& m : modes) {
        auto job = zipJob(src, thing);
        job.tempFolder = temp.slash();
        job.mode = m.mode;
        job.deleteEntries = m.deleteEntries;
        EXPECT_EQ(compress(job), m.expected) << m.label;
        EXPECT_EQ(identity(thing), before) << m.label;
        EXPECT_TRUE(fs::is_empty(temp.path())) << m.label;
    }
    auto x = unzipJob(thing, dest);
    EXPECT_EQ(extract(x), code::unzipNoArchive);
    x.test = true;
    EXPECT_EQ(extract(x), code::unzipNoArchive);
    qzcore::LocalHeaderScanner scanner;
    EXPECT_EQ(scanner.open(thing.string()), 1);
    EXPECT_EQ(identity(thing), before);
    EXPECT_TRUE(fs::is_empty(dest.path()));
}

INSTANTIATE_TEST_SUITE_P(Kinds, ArchivePaths,
                         ::testing::Values(PathCase{"namedPipe", Kind::fifo},
                                           PathCase{"socket", Kind::socket},
                                           PathCase{"folder", Kind::folder},
                                           PathCase{"device", Kind::device}),
                         [](const auto& info) { return std::string(info.param.label); });

// A named pipe among the source files is neither read nor stored.
TEST(ArchiveFiles, APipeAmongTheSourcesIsPassedOver)
{
    TempDir src, work;
    writeFile(src / "a.txt", "a");
    ASSERT_EQ(mkfifo((src / "pipe").c_str(), 0644), 0);
    const fs::path archive = work / "p.zip";
    ASSERT_EQ(compress(zipJob(src, archive)), code::ok);
    auto pick = zipJob(src, archive, "pipe");
    EXPECT_EQ(compress(pick), code::zipNothingToDo);
    TempDir dest;
    ASSERT_EQ(extract(unzipJob(archive, dest)), code::ok);
    EXPECT_EQ(snapshot(dest.path()), (std::map<std::string, std::string>{{"a.txt", "a"}}));
}

// An archive reached through a symbolic link (also a chain of links, and a
// link to an archive not yet made) is written at its target; the link stays.
TEST(ArchiveFiles, ALinkedArchiveIsUpdatedAtItsTarget)
{
    TempDir src, work, other;
    writeFile(src / "a.txt", "first");
    const fs::path real = other / "real.zip";
    fs::create_symlink(real, work / "hop.zip");
    fs::create_symlink("hop.zip", work / "link.zip");  // relative, through a second link
    for (const auto mode : {qzcore::CompressionMode::add, qzcore::CompressionMode::createNew,
                            qzcore::CompressionMode::updateIfNewer}) {
        fs::remove(real);
        auto job = zipJob(src, work / "link.zip");
        job.mode = mode;
        ASSERT_EQ(compress(job), code::ok);
        writeFile(src / "b.txt", "second");
        job.mode = qzcore::CompressionMode::add;
        ASSERT_EQ(compress(job), code::ok);
        fs::remove(src / "b.txt");
        EXPECT_TRUE(fs::is_symlink(work / "link.zip"));
        EXPECT_TRUE(fs::is_symlink(work / "hop.zip"));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(real)));
        TempDir dest;
        ASSERT_EQ(extract(unzipJob(work / "link.zip", dest)), code::ok);
        EXPECT_EQ(snapshot(dest.path()),
                  (std::map<std::string, std::string>{{"a.txt", "first"}, {"b.txt", "second"}}));
    }
    qzcore::CompressOptions del;
    del.deleteEntries = true;
    del.tempFolder = work.slash();
    del.archivePath = (work / "link.zip").string();
    del.selection = "b.txt";
    ASSERT_EQ(compress(del), code::ok);
    EXPECT_TRUE(fs::is_symlink(work / "link.zip"));
    TempDir dest;
    ASSERT_EQ(extract(unzipJob(real, dest)), code::ok);
    EXPECT_EQ(snapshot(dest.path()), (std::map<std::string, std::string>{{"a.txt", "first"}}));
}

// ---------------------------------------------------------------------------
// Extraction: symbolic-link entries and folder times

namespace {

// A Python bytes or text literal of any bytes.
std::string quotePy(const std::string& s)
{
    std::string q = "b'";
    char buf[8];
    for (unsigned char c : s) {
        std::snprintf(buf, sizeof buf, "\\x%02x", c);
        q += buf;
    }
    return q + "'";
}

// An archive written by Python's zipfile with entries of the given Unix modes
// (type and permission bits) and data.
void peerArchive(
    const fs::path& archive,
    const std::vector<std::pair<std::string, std::pair<unsigned, std::string>>>& entries)
{
    std::string script = "import zipfile,sys\nz=zipfile.ZipFile(sys.argv[1],'w')\n";
    for (const auto& [name, e] : entries) {
        script += "i=zipfile.ZipInfo(" + quotePy(name) +
                  ".decode(),(2024,3,3,14,0,0))\ni.create_system=3\n";
        script += "i.external_attr=" + std::to_string(e.first) + "<<16\n";
        script += "z.writestr(i," + quotePy(e.second) + ")\n";
    }
    script += "z.close()\n";
    ASSERT_EQ(run("python3 -c " + quote(script) + " " + quote(archive.string())), 0);
}

}  // namespace

struct LinkCase {
    const char* label;
    unsigned mode;
    std::string target;
};

class LinkEntries : public ::testing::TestWithParam<LinkCase> {};

// A symbolic-link entry (and any entry of another special kind) is never
// followed and never made as a link, a device or a pipe: it becomes a plain
// file holding the entry's data, with the mode of a new file under the umask.
TEST_P(LinkEntries, BecomePlainFilesHoldingTheLinkText)
{
    const LinkCase c = GetParam();
    TempDir work, dest;
    writeFile(work / "outside/target.txt", "precious");
    const fs::path archive = work / "links.zip";
    peerArchive(archive, {{"link", {c.mode, c.target}}, {"plain.sh", {0100755, "#!/bin/sh\n"}}});
    const mode_t old = umask(027);
    const int result = extract(unzipJob(archive, dest));
    umask(old);
    ASSERT_EQ(result, code::ok);
    const fs::path link = dest / "link";
    ASSERT_TRUE(fs::is_regular_file(fs::symlink_status(link)));
    EXPECT_EQ(readFile(link), c.target);
    struct stat st {};
    ASSERT_EQ(lstat(link.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    ASSERT_EQ(lstat((dest / "plain.sh").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0755u);  // a regular entry keeps its mode
    EXPECT_EQ(readFile(work / "outside/target.txt"), "precious");
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, LinkEntries,
    ::testing::Values(LinkCase{"linkOutside", 0120777, "../outside/target.txt"},
                      LinkCase{"linkAbsolute", 0120777, "/etc/passwd"},
                      LinkCase{"linkInside", 0120755, "plain.sh"},
                      LinkCase{"setuidLink", 0124777, "x"}, LinkCase{"device", 0020666, "dev"},
                      LinkCase{"pipe", 0010777, "fifo"}),
    [](const auto& info) { return std::string(info.param.label); });

// Folder times are restored after the folders' contents have been written,
// also for nested folders, with and without a password.
TEST(FolderTimes, AreRestoredAfterTheirContents)
{
    const time_t T0 = 1600000000, T1 = T0 + 7200, T2 = T1 + 7200;
    TempDir src, work;
    writeFile(src / "d/e/g.txt", "g");
    writeFile(src / "d/f.txt", "f");
    writeFile(src / "d/empty/.keep", "");
    setMtime(src / "d/e/g.txt", T2);
    setMtime(src / "d/e", T0);
    setMtime(src / "d/empty", T1);
    setMtime(src / "d", T1);
    for (const bool encrypted : {false, true}) {
        auto job = zipJob(src, work / "t.zip");
        job.mode = qzcore::CompressionMode::createNew;
        if (encrypted)
            job.password = "pw";
        ASSERT_EQ(compress(job), code::ok);
        TempDir dest;
        auto x = unzipJob(work / "t.zip", dest);
        x.password = "pw";
        ASSERT_EQ(extract(x), code::ok);
        EXPECT_EQ(mtimeOf(dest / "d"), T1);
        EXPECT_EQ(mtimeOf(dest / "d/e"), T0);
        EXPECT_EQ(mtimeOf(dest / "d/empty"), T1);
        EXPECT_EQ(mtimeOf(dest / "d/e/g.txt"), T2);
    }
}

// ---------------------------------------------------------------------------
// Temporary files of dead and running jobs

namespace {

// Hooks that kill the whole process at the first checkpoint from `at` on,
// when the job's temporary file exists: a job that never ends its work.
struct KillingHooks : RecordingHooks {
    int at = 0;
    bool checkpoint() override
    {
        if (RecordingHooks::checkpoint() && checkpoints >= at)
            kill(getpid(), SIGKILL);
        return true;
    }
};

// Runs `job` in a child process that is killed in the middle of it.
template <typename Job>
void killedInTheMiddle(Job job)
{
    const pid_t child = fork();
    if (child == 0) {
        job();
        _exit(0);  // not reached when the kill came
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

std::vector<std::string> namesIn(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder))
        names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

// A killed job leaves its temporary file (locked by nobody now); the next job
// in that folder removes it, together with every other dead job's file there,
// and leaves files of other names and of running jobs alone.
TEST(TemporaryFiles, ADeadJobsAreClearedByTheNextJob)
{
    TempDir src, work, temp, dest;
    writeFile(src / "big.bin", textBytes(6 << 20, 41));
    writeFile(src / "sub/small.txt", "small");
    writeFile(temp / "qoratmp-mine", "a user's file");
    writeFile(temp / "qoratmpABC", "a user's file");
    const fs::path archive = work / "k.zip";
    auto job = zipJob(src, archive);
    job.tempFolder = temp.slash();
    writeFile(temp / "qoratmpXyz123", "left by a job long gone");
    killedInTheMiddle([&] {
        KillingHooks hooks;
        hooks.at = 5;
        qzcore::compress(job, hooks);
    });
    // The killed job itself cleared the older file.
    ASSERT_EQ(namesIn(temp.path()).size(), 3u) << "the file of the killed job";
    ASSERT_FALSE(fs::exists(archive));
    ASSERT_EQ(compress(job), code::ok);
    EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"qoratmp-mine", "qoratmpABC"}));

    // Extraction: a killed job's file beside the entry it was writing.
    writeFile(dest / "sub/.qorakalsin", "a user's file");
    killedInTheMiddle([&] {
        KillingHooks hooks;
        hooks.at = 20;
        qzcore::extract(unzipJob(archive, dest), hooks);
    });
    std::vector<std::string> left = namesIn(dest.path());
    ASSERT_EQ(left.size(), 2u);
    EXPECT_TRUE(left[0].rfind(".qora", 0) == 0 && left[0].size() == 13) << left[0];
    ASSERT_EQ(extract(unzipJob(archive, dest)), code::ok);
    EXPECT_EQ(namesIn(dest.path()), (std::vector<std::string>{"big.bin", "sub"}));
    EXPECT_EQ(namesIn(dest / "sub"), (std::vector<std::string>{".qorakalsin", "small.txt"}));
}

// A job held in the middle of its work while another job runs in the same
// folders: the second leaves the first one's temporary files alone, and both
// end well.
TEST(TemporaryFiles, ARunningJobsFilesStay)
{
    TempDir src, other, work, temp, dest;
    writeFile(src / "big.bin", textBytes(6 << 20, 42));
    writeFile(other / "o.txt", "other");
    auto first = zipJob(src, work / "first.zip");
    first.tempFolder = temp.slash();
    auto second = zipJob(other, work / "second.zip");
    second.tempFolder = temp.slash();
    // Runs `inner` once, at the first checkpoint at which the job's own
    // temporary file exists (a file starting with `prefix` in `folder`).
    struct Nested : RecordingHooks {
        std::function<void()> inner;
        fs::path folder;
        std::string prefix;
        std::once_flag once;
        bool checkpoint() override
        {
            for (const auto& e : fs::directory_iterator(folder))
                if (e.path().filename().string().rfind(prefix, 0) == 0)
                    std::call_once(once, inner);
            return RecordingHooks::checkpoint();
        }
    };
    Nested hooks;
    hooks.folder = temp.path();
    hooks.prefix = "qoratmp";
    int inner = -1;
    hooks.inner = [&] { inner = compress(second); };
    ASSERT_EQ(qzcore::compress(first, hooks), code::ok);
    EXPECT_EQ(inner, code::ok);
    EXPECT_TRUE(fs::is_empty(temp.path()));

    Nested unzipHooks;
    unzipHooks.folder = dest.path();
    unzipHooks.prefix = ".qora";
    unzipHooks.inner = [&] { inner = extract(unzipJob(work / "second.zip", dest)); };
    inner = -1;
    ASSERT_EQ(qzcore::extract(unzipJob(work / "first.zip", dest), unzipHooks), code::ok);
    EXPECT_EQ(inner, code::ok);
    EXPECT_EQ(readFile(dest / "big.bin"), textBytes(6 << 20, 42));
    EXPECT_EQ(namesIn(dest.path()), (std::vector<std::string>{"big.bin", "o.txt"}));
}

// Writes that fail (here past the process's file size limit) end the
// extraction with 50, for small entries done on one thread and for large
// ones alike, and leave no temporary file behind.
TEST(TemporaryFiles, FailedWritesLeaveNothingHalfWritten)
{
    TempDir src, work;
    for (int i = 0; i < 6; ++i)
        writeFile(src / ("s" + std::to_string(i) + ".txt"), textBytes(150000, unsigned(50 + i)));
    writeFile(src / "large.txt", textBytes(3 << 20, 57));
    const fs::path archive = work / "w.zip";
    ASSERT_EQ(compress(zipJob(src, archive)), code::ok);
    for (const char* selection : {"s*", "large.txt"}) {
        TempDir dest;
        const pid_t child = fork();
        if (child == 0) {
            signal(SIGXFSZ, SIG_IGN);
            const struct rlimit limit {
                100000, 100000
            };
            setrlimit(RLIMIT_FSIZE, &limit);
            _exit(extract(unzipJob(archive, dest, selection)));
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), code::unzipCannotWrite) << selection;
        EXPECT_TRUE(fs::is_empty(dest.path())) << selection;
    }
}
