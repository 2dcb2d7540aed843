// What the engines do with the files around an archive: source files that
// vanish or cannot be read, archive paths that are no regular file or are
// reached through a symbolic link, symbolic-link entries and folder times on
// extraction.
#include "CoreTesting.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <set>

using namespace coretest;
namespace code = qzcore::code;

// ---------------------------------------------------------------------------
// Source files

// Removes a file as soon as the job counts as compressing, that is after the
// walk found it and before it is read.
struct VanishingHooks : RecordingHooks {
    std::vector<fs::path> victims;
    bool checkpoint() override {
        if (compressing)
            for (const auto& v : victims) fs::remove_all(v);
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
TEST_P(VanishedSources, AreSkippedAndTheJobSucceeds) {
    const SourceCase c = GetParam();
    TempDir src, work;
    writeFile(src / "stays.txt", textBytes(30000, 1));
    writeFile(src / "big/stays.bin", randomBytes(6 << 20, 2));  // streamed by the worker itself
    writeFile(src / "goes.txt", "goes");
    writeFile(src / "big/goes.bin", randomBytes(5 << 20, 3));
    writeFile(src / "sub/inner.txt", "inner");
    const fs::path archive = work / "v.zip";
    auto job = zipJob(src, archive);
    if (c.password) job.password = "pw";
    std::map<std::string, std::string> before;
    if (c.existing) {
        ASSERT_EQ(compress(job), 0);
        before = {{"goes.txt", "goes"}, {"big/goes.bin", readFile(src / "big/goes.bin")}};
        for (auto& [name, bytes] : before) setMtime(src / name, mtimeOf(src / name) + 10);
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
                      SourceCase{"updateEncrypted", qzcore::CompressionMode::updateIfNewer, true, true}),
    [](const auto& info) { return std::string(info.param.label); });

// A file that exists but cannot be read still fails the job, which leaves the
// archive as it was.
TEST(UnreadableSources, FailTheJob) {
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
    } else {
        writeFile(src / "locked.txt", "locked");
        fs::permissions(src / "locked.txt", fs::perms::none);
    }
    EXPECT_EQ(compress(job), code::zipOpenSource);
    EXPECT_EQ(readFile(archive), before);
}

