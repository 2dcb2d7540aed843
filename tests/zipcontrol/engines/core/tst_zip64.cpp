// ZIP64 both ways: entries of 4 GiB - 1 bytes and more, local records past
// 4 GiB and more than 65,535 entries are written with ZIP64 records only where
// they are needed, and read back by the core, 7-Zip and Python's zipfile;
// ZIP64 archives those peers write are extracted, tested, listed and added to.
// Large files are sparse, so 4 GiB costs compression time, not disk space.
#include "CoreTesting.h"
#include "ZipFormat.h"

#include <fcntl.h>

#include <sstream>

using namespace coretest;
namespace code = qzcore::code;

namespace {

constexpr uint64_t k4GiB = 0x100000000ull;

void sparseFile(const fs::path& p, uint64_t size)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p).close();
    fs::resize_file(p, size);
}

// Python's view of an archive: one line per entry (name, version needed,
// flags, sizes, offset), then whether ZIP64 end records are present and
// the archive comment. Fails when zipfile refuses the archive.
std::string pythonView(const fs::path& archive, bool test, const std::string& readOne = "-")
{
    const std::string script =
        "import sys,zipfile,os\n"
        "z=zipfile.ZipFile(sys.argv[1])\n"
        "if sys.argv[2]=='1': assert z.testzip() is None\n"
        "if sys.argv[3]!='-': z.read(sys.argv[3])\n"
        "for i in z.infolist():\n"
        "  print(i.filename, i.extract_version, i.flag_bits, i.file_size, i.compress_size, "
        "i.header_offset)\n"
        "f=open(sys.argv[1],'rb'); "
        "f.seek(max(0,os.path.getsize(sys.argv[1])-22-20-len(z.comment))); t=f.read()\n"
        "print('zip64end' if b'PK\\x06\\x07' in t else 'classic', z.comment.decode())\n";
    std::string out;
    EXPECT_EQ(run("python3 -c " + quote(script) + " " + quote(archive.string()) +
                      (test ? " 1 " : " 0 ") + quote(readOne),
                  &out),
              0)
        << out;
    return out;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);)
        out.push_back(l);
    return out;
}

int sevenZipTest(const fs::path& archive)
{
    std::string out;
    const int rc = run("7z t -p " + quote(archive.string()), &out);
    EXPECT_EQ(rc, 0) << out;
    return rc;
}

qzcore::ExtractOptions testJob(const fs::path& archive)
{
    qzcore::ExtractOptions o;
    o.password = "vemu4";
    o.test = true;
    o.archivePath = archive.string();
    o.selection = "*";
    return o;
}

std::vector<qzcore::ListedEntry> listAll(const fs::path& archive)
{
    qzcore::LocalHeaderScanner s;
    std::vector<qzcore::ListedEntry> out;
    if (s.open(archive.string()) != 0)
        return out;
    for (int guard = 0; guard < 100; ++guard) {
        qzcore::ListedEntry e;
        const int n = s.next(e);
        out.push_back(e);
        if (n != 0)
            break;
    }
    return out;
}

struct BigCase {
    const char* label;
    uint64_t size;
    int level;
    bool extract;  // write the whole file back (4 GiB on disk)
    bool peers;    // 7-Zip and Python read the whole entry
};

class BigEntries : public ::testing::TestWithParam<BigCase> {};

// The entry takes a ZIP64 record, its small neighbour and the end records
// stay classic, and the entry comes back whole. A stored file just under the
// limit gets room for ZIP64 sizes in its local header, since it might have
// grown meanwhile; its central record stays classic, and peers accept the pair.
TEST_P(BigEntries, RoundTripWithZip64SizesOnlyWhereNeeded)
{
    const BigCase c = GetParam();
    TempDir src, work;
    sparseFile(src / "big.bin", c.size);
    writeFile(src / "small.txt", "küçük\n");
    const fs::path archive = work / "big.zip";
    auto job = zipJob(src, archive);
    job.level = c.level;
    ASSERT_EQ(compress(job), code::ok);

    const auto view = lines(pythonView(archive, c.peers));
    ASSERT_EQ(view.size(), 3u);
    std::istringstream big(view[0]);
    std::string name;
    int version = 0, flags = 0;
    uint64_t size = 0, compressed = 0;
    big >> name >> version >> flags >> size >> compressed;
    EXPECT_EQ(name, "big.bin");
    EXPECT_EQ(version, 45);
    EXPECT_EQ(size, c.size);
    if (c.level > 0) {
        EXPECT_LT(compressed, c.size / 100);
    } else {
        EXPECT_EQ(compressed, c.size);
    }
    EXPECT_EQ(view[1].substr(0, 13), "small.txt 20 ") << view[1];
    EXPECT_EQ(view[2], "classic ");
    if (c.peers)
        sevenZipTest(archive);

    EXPECT_EQ(extract(testJob(archive)), code::ok);
    const auto listed = listAll(archive);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0].uncompressedSize, c.size);
    EXPECT_EQ(listed[0].compressedSize, compressed);
    EXPECT_EQ(listed[0].ratio, c.level > 0 ? 99u : 0u);
    EXPECT_EQ(listed[1].name, "small.txt");

    if (c.extract) {
        TempDir dest;
        EXPECT_EQ(extract(unzipJob(archive, dest)), code::ok);
        EXPECT_EQ(fs::file_size(dest / "big.bin"), c.size);
        EXPECT_EQ(readFile(dest / "small.txt"), "küçük\n");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, BigEntries,
    ::testing::Values(BigCase{"exactlyFourGiBLessOne", k4GiB - 1, 1, true, false},
                      BigCase{"pastFourGiB", k4GiB + 1, 1, false, true},
                      BigCase{"storedJustUnderTheLimit", k4GiB - 4096, 0, false, true}),
    [](const auto& info) { return std::string(info.param.label); });

// CRC-32 of `n` zero bytes, by doubling.
uint32_t zerosCrc(uint64_t n)
{
    const unsigned char zero = 0;
    uLong block = crc32(0, &zero, 1), crc = crc32(0, nullptr, 0);
    for (z_off_t len = 1; n > 0; len *= 2, n >>= 1) {
        if (n & 1)
            crc = crc32_combine(crc, block, len);
        block = crc32_combine(block, block, len);
    }
    return uint32_t(crc);
}

// An archive built with the core's record writers whose second entry lies
// past 4 GiB, behind a stored entry of zeros (a sparse hole): that entry's
// sizes, the second one's offset and the directory's offset need ZIP64.
// Deleting the large entry moves the
// other to the front, and the archive turns classic again.
TEST(FarRecords, OffsetsPastFourGiB)
{
    using namespace qzcore::zip;
    TempDir work, src;
    const fs::path archive = work / "far.zip";
    auto entry = [](const std::string& name, uint64_t size, uint32_t crc) {
        CentralEntry e;
        e.madeBy = versionMadeBy;
        e.needed = versionNeeded;
        e.method = methodStored;
        e.stamp = toDos(time(nullptr));
        e.crc = crc;
        e.compressedSize = e.uncompressedSize = size;
        e.externalAttributes = uint32_t(0100644) << 16;
        e.name = name;
        return e;
    };
    const uint64_t zerosSize = k4GiB + 3;
    CentralEntry zeros = entry("zeros.bin", zerosSize, zerosCrc(zerosSize));
    zeros.zip64Local = true;
    const std::string data = "uzaktaki kayıt\n";
    CentralEntry far =
        entry("far.txt", data.size(),
              uint32_t(crc32(0, reinterpret_cast<const Bytef*>(data.data()), uInt(data.size()))));
    const std::string zerosHeader = localHeader(zeros);
    far.localOffset = zerosHeader.size() + zerosSize;
    const std::string farRecord = localHeader(far) + data;
    const uint64_t dirOffset = far.localOffset + farRecord.size();
    const std::string central = centralHeader(zeros) + centralHeader(far);
    const std::string tail =
        farRecord + central + endRecords(2, central.size(), dirOffset, "uzak yorum");
    {
        const int fd = open(archive.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(pwrite(fd, zerosHeader.data(), zerosHeader.size(), 0),
                  ssize_t(zerosHeader.size()));
        ASSERT_EQ(pwrite(fd, tail.data(), tail.size(), off_t(far.localOffset)),
                  ssize_t(tail.size()));
        close(fd);
    }
    // Python reads the far entry (and checks its CRC); testing the whole
    // archive would read 4 GiB of zeros, and 7-Zip opens no archive whose
    // entries start with a hole of that size.
    const auto view = lines(pythonView(archive, false, "far.txt"));
    ASSERT_EQ(view.size(), 3u);
    const std::string sizes = std::to_string(data.size()) + " " + std::to_string(data.size());
    EXPECT_EQ(view[0], "zeros.bin 45 0 " + std::to_string(zerosSize) + " " +
                           std::to_string(zerosSize) + " 0");
    EXPECT_EQ(view[1], "far.txt 45 0 " + sizes + " " + std::to_string(far.localOffset));
    EXPECT_EQ(view[2], "zip64end uzak yorum");
    TempDir dest;
    EXPECT_EQ(extract(unzipJob(archive, dest, "far.txt")), code::ok);
    EXPECT_EQ(readFile(dest / "far.txt"), data);

    auto job = zipJob(src, archive, "zeros.bin");
    job.deleteEntries = true;
    ASSERT_EQ(compress(job), code::ok);
    EXPECT_LT(fs::file_size(archive), 1000u);
    const auto after = lines(pythonView(archive, true));
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[0], "far.txt 45 0 " + sizes + " 0");  // the copy keeps its record's values
    EXPECT_EQ(after[1], "classic uzak yorum");
    sevenZipTest(archive);
}

// ---------------------------------------------------------------------------
// More than 65,535 entries.

class ManyEntries : public ::testing::Test {
protected:
    static constexpr int kFiles = 65536;
    static void SetUpTestSuite()
    {
        tree_ = new TempDir;
        for (int d = 0; d < 16; ++d) {
            char name[16];
            std::snprintf(name, sizeof name, "d%02d", d);
            fs::create_directory(tree_->path() / name);
        }
        for (int i = 0; i < kFiles; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "d%02d/f%05d", i % 16, i);
            const int fd = open((tree_->path() / name).c_str(), O_WRONLY | O_CREAT, 0644);
            ASSERT_GE(fd, 0);
            close(fd);
        }
    }
    static void TearDownTestSuite()
    {
        delete tree_;
        tree_ = nullptr;
    }
    static TempDir* tree_;
};
TempDir* ManyEntries::tree_ = nullptr;

TEST_F(ManyEntries, CoreWritesZip64EndRecordsThatPeersRead)
{
    TempDir work;
    const fs::path archive = work / "many.zip";
    ASSERT_EQ(compress(zipJob(*tree_, archive)), code::ok);
    const auto view = lines(pythonView(archive, true));
    ASSERT_EQ(view.size(), size_t(kFiles + 16 + 1));
    EXPECT_EQ(view.back(), "zip64end ");
    sevenZipTest(archive);
    EXPECT_EQ(extract(testJob(archive)), code::ok);
    // Checking that many local records stops at a cancel.
    RecordingHooks hooks;
    hooks.cancelAtCheckpoint = 2;
    EXPECT_EQ(qzcore::extract(testJob(archive), hooks), code::cancelled);
    EXPECT_EQ(hooks.checkpoints, 2);
    TempDir dest;
    EXPECT_EQ(extract(unzipJob(archive, dest, "d07/*")), code::ok);
    EXPECT_EQ(std::distance(fs::directory_iterator(dest / "d07"), fs::directory_iterator()),
              kFiles / 16);

    // An archive with ZIP64 end records is read and rewritten as well.
    auto del = zipJob(*tree_, archive, "d00/f00000");
    del.deleteEntries = true;
    ASSERT_EQ(compress(del), code::ok);
    EXPECT_EQ(lines(pythonView(archive, false)).size(), size_t(kFiles + 16));
}

TEST_F(ManyEntries, PeerArchivesAreTestedAndExtracted)
{
    TempDir work;
    struct Peer {
        const char* label;
        std::string command;
    };
    const Peer peers[] = {
        {"7z", "cd " + quote(tree_->path().string()) + " && 7z a -tzip -mx=1 %A . >/dev/null"},
        {"python", "python3 -c 'import zipfile,sys\n"
                   "z=zipfile.ZipFile(sys.argv[1],\"w\")\n"
                   "for i in range(65536): z.writestr(\"d%02d/f%05d\" % (i % 16, i), b\"\")\n"
                   "z.close()' %A"},
    };
    for (const auto& p : peers) {
        const fs::path archive = work / (std::string(p.label) + ".zip");
        std::string cmd = p.command, out;
        cmd.replace(cmd.find("%A"), 2, quote(archive.string()));
        ASSERT_EQ(run(cmd, &out), 0) << out;
        EXPECT_EQ(lines(pythonView(archive, false)).back().substr(0, 8), "zip64end") << p.label;
        EXPECT_EQ(extract(testJob(archive)), code::ok) << p.label;
        TempDir dest;
        EXPECT_EQ(extract(unzipJob(archive, dest, "d03/*")), code::ok) << p.label;
        EXPECT_EQ(std::distance(fs::directory_iterator(dest / "d03"), fs::directory_iterator()),
                  kFiles / 16)
            << p.label;
    }
}

// ---------------------------------------------------------------------------
// ZIP64 records that Python's zipfile writes for small entries on request,
// into a file (sizes in the local header) and into a stream (sizes in eight-
// byte data descriptors).

struct ForcedCase {
    const char* label;
    bool stream;
};

class ForcedZip64 : public ::testing::TestWithParam<ForcedCase> {};

TEST_P(ForcedZip64, IsExtractedListedAndAddedTo)
{
    const ForcedCase c = GetParam();
    TempDir work, src;
    const fs::path archive = work / "forced.zip";
    const std::string script = "import zipfile,sys\n"
                               "out=open(sys.argv[1],'wb')\n"
                               "class Stream:\n"
                               "  def write(self,b): return out.write(b)\n"
                               "  def flush(self): out.flush()\n"
                               "z=zipfile.ZipFile(Stream() if sys.argv[2]=='1' else "
                               "out,'w',zipfile.ZIP_DEFLATED,allowZip64=True)\n"
                               "z.comment=b'zorla'\n"
                               "for n,d in [('one.txt',b'bir "
                               "'*5000),('sub/two.bin',bytes(range(256))*40),('empty',b'')]:\n"
                               "  with z.open(n,'w',force_zip64=True) as f: f.write(d)\n"
                               "z.close()\n";
    std::string out;
    ASSERT_EQ(run("python3 -c " + quote(script) + " " + quote(archive.string()) +
                      (c.stream ? " 1" : " 0"),
                  &out),
              0)
        << out;
    std::string bir, two;
    for (int i = 0; i < 5000; ++i)
        bir += "bir ";
    for (int i = 0; i < 40; ++i)
        for (int b = 0; b < 256; ++b)
            two += char(b);
    const std::map<std::string, std::string> expected{
        {"one.txt", bir}, {"sub/two.bin", two}, {"empty", ""}};

    EXPECT_EQ(extract(testJob(archive)), code::ok);
    TempDir dest;
    EXPECT_EQ(extract(unzipJob(archive, dest)), code::ok);
    EXPECT_EQ(snapshot(dest.path()), expected);

    const auto listed = listAll(archive);
    ASSERT_EQ(listed.size(), 3u);
    EXPECT_EQ(listed[1].name, "sub/two.bin");
    EXPECT_EQ(listed[1].uncompressedSize, c.stream ? 0u : two.size());

    writeFile(src / "three.txt", "üç\n");
    ASSERT_EQ(compress(zipJob(src, archive)), code::ok);
    const auto view = lines(pythonView(archive, true));
    ASSERT_EQ(view.size(), 5u);
    EXPECT_EQ(view.back(), "classic zorla");
    sevenZipTest(archive);
    TempDir again;
    EXPECT_EQ(extract(unzipJob(archive, again)), code::ok);
    auto withThree = expected;
    withThree["three.txt"] = "üç\n";
    EXPECT_EQ(snapshot(again.path()), withThree);
}

INSTANTIATE_TEST_SUITE_P(Python, ForcedZip64,
                         ::testing::Values(ForcedCase{"file", false}, ForcedCase{"stream", true}),
                         [](const auto& info) { return std::string(info.param.label); });

// 7-Zip's own ZIP64 entry for a file past 4 GiB.
TEST(PeerBigEntries, SevenZipFilePastFourGiB)
{
    TempDir src, work;
    sparseFile(src / "big.bin", k4GiB + 7);
    const fs::path archive = work / "7z.zip";
    std::string out;
    ASSERT_EQ(run("cd " + quote(src.path().string()) + " && 7z a -tzip -mx=0 " +
                      quote(archive.string()) + " big.bin",
                  &out),
              0)
        << out;
    EXPECT_EQ(extract(testJob(archive)), code::ok);
    const auto listed = listAll(archive);
    ASSERT_FALSE(listed.empty());
    EXPECT_EQ(listed[0].name, "big.bin");
}

}  // namespace
