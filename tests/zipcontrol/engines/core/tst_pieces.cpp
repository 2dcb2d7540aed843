// Large files are deflated in pieces on two threads and joined into one
// deflate stream: 7-Zip and Python's zipfile read every such entry, across
// many piece boundaries, at every level, with and without a password, and a
// file that changes while it is read is still stored whole and right.
#include "CoreTesting.h"

#include <fcntl.h>

#include <mutex>
#include <sstream>

using namespace coretest;
namespace code = qzcore::code;

namespace {

constexpr size_t piece = 1024 * 1024;

// name -> SHA-1 of every file entry, as a peer reads the archive.
std::map<std::string, std::string> pythonView(const fs::path& archive, const std::string& password)
{
    std::string out;
    const std::string script =
        "import zipfile,sys,hashlib\n"
        "z=zipfile.ZipFile(sys.argv[1])\n"
        "for i in z.infolist():\n"
        "  if not i.is_dir(): print(i.filename, hashlib.sha1(z.read(i,pwd=sys.argv[2].encode() or "
        "None)).hexdigest())\n";
    EXPECT_EQ(
        run("python3 -c " + quote(script) + " " + quote(archive.string()) + " " + quote(password),
            &out),
        0)
        << out;
    std::map<std::string, std::string> view;
    std::istringstream lines(out);
    for (std::string name, sha; lines >> name >> sha;)
        view[name] = sha;
    return view;
}

std::map<std::string, std::string> sevenZipView(const fs::path& archive,
                                                const std::string& password)
{
    TempDir into;
    std::string out;
    EXPECT_EQ(run("7z x -y -p" + quote(password) + " -o" + quote(into.path().string()) + " " +
                      quote(archive.string()),
                  &out),
              0)
        << out;
    std::map<std::string, std::string> view;
    for (const auto& [name, bytes] : snapshot(into.path())) {
        std::string sha;
        run("sha1sum " + quote((into / name).string()) + " | cut -c1-40", &sha);
        view[name] = sha.substr(0, 40);
    }
    return view;
}

std::map<std::string, std::string> sourceView(const fs::path& root)
{
    std::map<std::string, std::string> view;
    for (const auto& [name, bytes] : snapshot(root)) {
        std::string sha;
        run("sha1sum " + quote((root / name).string()) + " | cut -c1-40", &sha);
        view[name] = sha.substr(0, 40);
    }
    return view;
}

}  // namespace

struct PieceCase {
    const char* label;
    int level;
    const char* password;
};

class Pieces : public ::testing::TestWithParam<PieceCase> {};

TEST_P(Pieces, JoinIntoOneStreamThatPeersRead)
{
    const PieceCase c = GetParam();
    TempDir src, work;
    // Text whose repeats reach back across piece boundaries, random bytes,
    // and sizes on and around a piece.
    writeFile(src / "text.txt", textBytes(5 * piece + 12345, 1));
    writeFile(src / "random.bin", randomBytes(3 * piece + 7, 2));
    writeFile(src / "mixed.bin",
              textBytes(piece, 3) + randomBytes(piece / 2, 4) + textBytes(piece + 1, 5));
    writeFile(src / "one.txt", textBytes(piece, 6));
    writeFile(src / "oneplus.txt", textBytes(piece + 1, 7));
    writeFile(src / "two.txt", textBytes(2 * piece, 8));
    writeFile(src / "small.txt", textBytes(1000, 9));
    writeFile(src / "empty.txt", "");
    const fs::path archive = work / "pieces.zip";
    auto job = zipJob(src, archive);
    job.level = c.level;
    job.password = c.password;
    ASSERT_EQ(compress(job), code::ok);
    const auto expected = sourceView(src.path());
    EXPECT_EQ(pythonView(archive, c.password), expected);
    EXPECT_EQ(sevenZipView(archive, c.password), expected);
    TempDir dest;
    auto x = unzipJob(archive, dest);
    x.password = c.password;
    ASSERT_EQ(extract(x), code::ok);
    EXPECT_EQ(sourceView(dest.path()), expected);
}

INSTANTIATE_TEST_SUITE_P(Levels, Pieces,
                         ::testing::Values(PieceCase{"stored", 0, ""}, PieceCase{"fastest", 1, ""},
                                           PieceCase{"normal", 6, ""},
                                           PieceCase{"normalPassword", 6, "gizli söz"},
                                           PieceCase{"most", 9, ""}),
                         [](const auto& info) { return std::string(info.param.label); });

// A file rewritten while it is compressed is stored as one of its states,
// whole: its CRC, its size and its data agree, with a password too.
TEST(ChangingFiles, AFileThatChangesWhileReadIsStoredWhole)
{
    TempDir src, work;
    const std::string first = textBytes(6 * piece, 11), second = textBytes(6 * piece, 12);
    writeFile(src / "a.txt", first);
    writeFile(src / "b.txt", first);
    struct Changing : RecordingHooks {
        fs::path victim;
        std::string bytes;
        bool checkpoint() override
        {
            if (compressing && checkpoints == 3) {
                // Rewritten in place, the same size, so only the CRC tells.
                FILE* f = std::fopen(victim.c_str(), "r+b");
                std::fwrite(bytes.data(), 1, bytes.size(), f);
                std::fclose(f);
            }
            return RecordingHooks::checkpoint();
        }
    };
    for (const char* password : {"", "pw"}) {
        writeFile(src / "b.txt", first);
        Changing hooks;
        hooks.victim = src / "b.txt";
        hooks.bytes = second;
        auto job = zipJob(src, work / "c.zip");
        job.mode = qzcore::CompressionMode::createNew;
        job.password = password;
        ASSERT_EQ(qzcore::compress(job, hooks), code::ok);
        TempDir dest;
        auto x = unzipJob(work / "c.zip", dest);
        x.password = password;
        ASSERT_EQ(extract(x), code::ok) << password;  // every CRC and size holds
        const std::string b = readFile(dest / "b.txt");
        EXPECT_EQ(b.size(), first.size());
        EXPECT_EQ(readFile(dest / "a.txt"), first);
        if (*password) {
            EXPECT_TRUE(b == first || b == second)
                << "an encrypted entry is read again until it is whole";
        }
    }
}

// Another program rewrites a large source in place, a block at a time, while
// the job reads it: each of the job's own checkpoints (on either thread)
// lets the writer put one more block of new bytes across a piece boundary,
// until it has written `writes` blocks. The job either ends with 0 and an
// archive whose every entry both peers test as sound, or fails and leaves the
// archive as it was.
struct RewriteCase {
    const char* label;
    int level;
    const char* password;
    int writes;
};

class RewrittenSources : public ::testing::TestWithParam<RewriteCase> {};

TEST_P(RewrittenSources, NeverLeaveAnEntryThatFailsItsTest)
{
    const RewriteCase c = GetParam();
    TempDir src, work;
    const size_t size = 9 * piece + 4321;
    writeFile(src / "db.bin", textBytes(size, 21));
    writeFile(src / "other.txt", textBytes(3 * piece, 22));
    const fs::path archive = work / "r.zip";
    auto job = zipJob(src, archive);
    job.level = c.level;
    job.password = c.password;
    ASSERT_EQ(compress(job), code::ok);
    const std::string before = readFile(archive);

    struct Writer : RecordingHooks {
        fs::path victim;
        int left = 0;
        size_t size = 0;
        std::mutex m;
        std::mt19937 g{5};
        bool checkpoint() override
        {
            if (compressing) {
                std::lock_guard lock(m);
                if (left > 0) {
                    // Text (so that the next piece's matches reach into it)
                    // across a piece boundary, a boundary further each time.
                    --left;
                    const size_t block = 48 * 1024;
                    const size_t at = (1 + size_t(left) % (size / piece)) * piece - 40 * 1024;
                    const std::string bytes = textBytes(block, g());
                    const int fd = ::open(victim.c_str(), O_WRONLY);
                    EXPECT_EQ(pwrite(fd, bytes.data(), block, off_t(at)), ssize_t(block));
                    ::close(fd);
                }
            }
            return RecordingHooks::checkpoint();
        }
    } hooks;
    hooks.victim = src / "db.bin";
    hooks.left = c.writes;
    hooks.size = size;
    setMtime(src / "db.bin", mtimeOf(src / "db.bin") + 10);  // replaced by the job
    const int result = qzcore::compress(job, hooks);
    if (result != code::ok) {
        EXPECT_EQ(result, code::zipOpenSource);
        EXPECT_EQ(readFile(archive), before);
        return;
    }
    std::string out;
    const std::string pw = *c.password ? std::string(" -p") + quote(c.password) : " -p-";
    EXPECT_EQ(run("7z t" + pw + " " + quote(archive.string()), &out), 0) << out;
    const std::string script = "import zipfile,sys\n"
                               "z=zipfile.ZipFile(sys.argv[1])\n"
                               "z.setpassword(sys.argv[2].encode())\n"
                               "print(z.testzip())\n";
    ASSERT_EQ(
        run("python3 -c " + quote(script) + " " + quote(archive.string()) + " " + quote(c.password),
            &out),
        0)
        << out;
    EXPECT_EQ(out, "None\n");
}

INSTANTIATE_TEST_SUITE_P(Writers, RewrittenSources,
                         ::testing::Values(RewriteCase{"fewWrites", 6, "", 4},
                                           RewriteCase{"manyWrites", 6, "", 40},
                                           RewriteCase{"endlessWrites", 6, "", 1 << 30},
                                           RewriteCase{"passwordFew", 6, "gizli", 4},
                                           RewriteCase{"passwordMany", 6, "gizli", 40},
                                           RewriteCase{"storedMany", 0, "", 40},
                                           RewriteCase{"fastestMany", 1, "", 40}),
                         [](const auto& info) { return std::string(info.param.label); });
