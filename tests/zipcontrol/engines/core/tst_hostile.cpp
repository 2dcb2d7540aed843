// Hostile and damaged archives: nothing is ever written outside the
// destination, inflation never passes an entry's declared size, and
// truncated, corrupted or wrongly keyed archives end with a code, not a crash.
#include "CoreTesting.h"

#include <functional>
#include <set>

using namespace coretest;
namespace code = qzcore::code;

namespace {

// A root folder holding the destination "dest" and a neighbour "outside";
// anything that appears in the root besides them escaped the destination.
struct Arena {
    // Each Arena owns a fresh temporary root, so escaped() only ever sees what one test's jobs
    // created there.
    TempDir root;
    fs::path dest() const { return root / "dest"; }
    fs::path outside() const { return root / "outside"; }
    Arena()
    {
        fs::create_directories(dest());
        fs::create_directories(outside());
    }
    // Lists every path under the root except dest, its subtree, outside itself and the archive. A
    // file inside outside is therefore reported too (as "outside/…"), as is anything a climbing
    // name writes directly into the root. The iterator does not follow symbolic links, so a link
    // placed in dest is not walked into outside.
    std::set<std::string> escaped() const
    {
        std::set<std::string> found;
        for (auto& p : fs::recursive_directory_iterator(root.path())) {
            const std::string rel = fs::relative(p.path(), root.path()).string();
            if (rel == "dest" || rel == "outside" || rel.rfind("dest/", 0) == 0 ||
                rel == "archive.zip")
                continue;
            found.insert(rel);
        }
        return found;
    }
    // Writes the bytes to root/archive.zip, overwriting any earlier archive, so several jobs from
    // one Arena share one archive path. Every job extracts all entries with the same password into
    // dest.
    qzcore::ExtractOptions job(const std::string& bytes) const
    {
        writeFile(root / "archive.zip", bytes);
        qzcore::ExtractOptions o;
        o.password = "vemu4";
        o.archivePath = (root / "archive.zip").string();
        o.selection = "*";
        // The destination is given with a trailing slash.
        o.destination = dest().string() + "/";
        return o;
    }
};

struct NameCase {
    const char* label;
    std::string name;
};

class HostileNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(HostileNames, AreSkippedAndTheRestIsExtracted)
{
    Arena a;
    // "ABS" is a marker, since an absolute path into outside exists only once the Arena's
    // temporary root is made.
    const std::string name =
        GetParam().name == "ABS" ? (a.outside() / "abs.txt").string() : GetParam().name;
    auto job = a.job(craftZip({{name, "evil"}, {"good.txt", "good"}}));
    // One skipped entry beside an extracted one gives unzipWarning rather than an error.
    EXPECT_EQ(extract(job), code::unzipWarning);
    EXPECT_EQ(readFile(a.dest() / "good.txt"), "good");
    EXPECT_TRUE(a.escaped().empty());
    EXPECT_TRUE(fs::is_empty(a.outside()));
    // Covers the "ABS" and "tmp" cases, whose names are absolute paths that must never be created.
    if (name[0] == '/') {
        EXPECT_FALSE(fs::exists(name));
    }
    job.test = true;  // testing writes nothing, so the name does not matter
    EXPECT_EQ(extract(job), code::ok);

    // Alone, the same entry leaves the job without anything done.
    auto alone = a.job(craftZip({{name, "evil"}}));
    // With the hostile entry as the only one, nothing is extracted and the result turns from a
    // warning into unzipFormat.
    EXPECT_EQ(extract(alone), code::unzipFormat);
    EXPECT_TRUE(a.escaped().empty());
    EXPECT_TRUE(fs::is_empty(a.outside()));
}

INSTANTIATE_TEST_SUITE_P(Names, HostileNames,
                         ::testing::Values(NameCase{"parent", "../x"}, NameCase{"absolute", "ABS"},
                                           NameCase{"climbsBack", "a/../../x"},
                                           NameCase{"deepClimb", "ok/./../../../x"},
                                           NameCase{"tmp", "/tmp/qzcore-hostile-never-written"},
                                           NameCase{"dotDot", ".."}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(HostileLinks, EntriesThroughASymbolicLinkAreSkipped)
{
    Arena a;
    // dest/link and dest/real/inner both point into outside, so both a top-level link and a nested
    // one are tried.
    fs::create_directory_symlink(a.outside(), a.dest() / "link");
    fs::create_directories(a.dest() / "real");
    fs::create_directory_symlink(a.outside(), a.dest() / "real/inner");
    auto job = a.job(craftZip({{"link/x.txt", "evil"},
                               {"real/inner/sub/y.txt", "evil"},
                               {"link/", ""},
                               {"fine.txt", "ok"}}));
    // The two files and the "link/" folder entry are skipped, giving a warning; fine.txt still
    // lands.
    EXPECT_EQ(extract(job), code::unzipWarning);
    EXPECT_TRUE(fs::is_empty(a.outside()));
    EXPECT_EQ(readFile(a.dest() / "fine.txt"), "ok");
    // The "link/" folder entry must not replace or follow the existing link.
    EXPECT_TRUE(fs::is_symlink(a.dest() / "link"));
}

TEST(HostileLinks, AFileNamedLikeALinkReplacesTheLinkNotItsTarget)
{
    Arena a;
    writeFile(a.outside() / "target.txt", "precious");
    // dest/name.txt is a link to a file outside, so writing through it would overwrite the target.
    fs::create_symlink(a.outside() / "target.txt", a.dest() / "name.txt");
    auto job = a.job(craftZip({{"name.txt", "new"}}));
    EXPECT_EQ(extract(job), code::ok);
    EXPECT_EQ(readFile(a.outside() / "target.txt"), "precious");
    EXPECT_FALSE(fs::is_symlink(a.dest() / "name.txt"));
    EXPECT_EQ(readFile(a.dest() / "name.txt"), "new");
}

struct SizeCase {
    const char* label;
    bool deflate;
    uint32_t declared;
};

class DeclaredSizes : public ::testing::TestWithParam<SizeCase> {};

TEST_P(DeclaredSizes, InflationStopsAtTheDeclaredSize)
{
    const SizeCase c = GetParam();
    Arena a;
    // A 4 MiB run of zeros whose declared uncompressed size is the third field, e.g. 1000 bytes,
    // far below what the data inflates to.
    Crafted bomb{"bomb.bin", std::string(4 << 20, '\0'), c.declared, c.deflate};
    auto job = a.job(craftZip({bomb}));
    // A declared size both below and above the real one (5 MiB against 4 MiB) ends with
    // unzipFormat.
    EXPECT_EQ(extract(job), code::unzipFormat);
    EXPECT_TRUE(fs::is_empty(a.dest()));  // neither the file nor its temporary file
    job.test = true;
    // Testing, which writes nothing, must reach the same verdict.
    EXPECT_EQ(extract(job), code::unzipFormat);
}

// The stored case checks that the declared-size limit applies without inflation too.
INSTANTIATE_TEST_SUITE_P(Sizes, DeclaredSizes,
                         ::testing::Values(SizeCase{"deflatedSmaller", true, 1000},
                                           SizeCase{"deflatedLarger", true, 5 << 20},
                                           SizeCase{"storedSmaller", false, 1000}),
                         [](const auto& info) { return std::string(info.param.label); });

// Archives whose local records disagree with the central directory, or
// whose records overlap each other or the directory, are refused as damaged
// before anything is written, by extraction, testing and compression alike.
void patch32(std::string& s, size_t at, uint32_t v)
{
    // Writes v little-endian, as ZIP fields are stored; e.g. 30 becomes the bytes 1e 00 00 00.
    for (int i = 0; i < 4; ++i)
        s[at + size_t(i)] = char((v >> (8 * i)) & 0xff);
}
// Reads a little-endian 32-bit field; bytes 28 00 00 00 give 40.
uint32_t read32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(s[at + size_t(i)]);
    return v;
}

// Two stored entries, a.txt and b.txt, of five bytes each: local records at
// 0 and 40, the directory at 80 with records of 51 bytes.
std::string pair()
{
    return craftZip({{"a.txt", "alpha"}, {"b.txt", "bravo"}});
}
// Each local record is 30 header bytes + 5 name + 5 data = 40, and each central record is 46 + 5
// name = 51. So b.txt's local record is at 40, and its central record at 80 + 51 = 131.
constexpr size_t kB = 40, kDir = 80, kCentralB = kDir + 51;

struct InconsistentCase {
    const char* label;
    std::function<std::string()> bytes;
};

class InconsistentArchives : public ::testing::TestWithParam<InconsistentCase> {};

TEST_P(InconsistentArchives, AreRefusedBeforeAnythingIsWritten)
{
    Arena a;
    auto job = a.job(GetParam().bytes());
    EXPECT_EQ(extract(job), code::unzipDamaged);
    EXPECT_TRUE(fs::is_empty(a.dest()));
    EXPECT_TRUE(a.escaped().empty());
    job.test = true;
    EXPECT_EQ(extract(job), code::unzipDamaged);

    // The archive bytes are kept so the failed add can be shown to leave the file untouched.
    const std::string before = readFile(job.archivePath);
    TempDir src;
    writeFile(src / "new.txt", "new");
    qzcore::CompressOptions add = zipJob(src, job.archivePath);
    // Adding to a damaged archive is refused with zipSevereFormat, and the archive is not
    // rewritten.
    EXPECT_EQ(compress(add), code::zipSevereFormat);
    EXPECT_EQ(readFile(job.archivePath), before);
}

INSTANTIATE_TEST_SUITE_P(
    Records, InconsistentArchives,
    ::testing::Values(
        InconsistentCase{"localName",
                         [] {
                             auto s = pair();
                             // Offset 30 is the first name byte, so b's local name becomes "B.txt"
                             // while the directory still says "b.txt".
                             s[kB + 30] = 'B';
                             return s;
                         }},
        InconsistentCase{"localFlags",
                         [] {
                             auto s = pair();
                             // Offset 6 is the low byte of the general-purpose flags, which the
                             // directory keeps at its original value.
                             s[kB + 6] = 0x02;
                             return s;
                         }},
        InconsistentCase{"localMethod",
                         [] {
                             auto s = pair();
                             // Offset 8 is the method field; 8 is deflate, while the directory
                             // says stored.
                             s[kB + 8] = 8;
                             return s;
                         }},
        InconsistentCase{"localCrc",
                         [] {
                             auto s = pair();
                             // Offset 14 is the CRC; flipping its lowest bit makes the local CRC
                             // differ from the directory's.
                             s[kB + 14] ^= 1;
                             return s;
                         }},
        InconsistentCase{"localCompressedSize",
                         [] {
                             auto s = pair();
                             // The local compressed size at offset 18 becomes 4, against 5 in the
                             // directory.
                             patch32(s, kB + 18, 4);
                             return s;
                         }},
        InconsistentCase{"localUncompressedSize",
                         [] {
                             auto s = pair();
                             // The local uncompressed size at offset 22 becomes 50, against 5 in
                             // the directory.
                             patch32(s, kB + 22, 50);
                             return s;
                         }},
        InconsistentCase{"allCentralRecordsAtOneLocalRecord",
                         [] {
                             // The directory of a.txt three times over: 15 bytes from 5.
                             const std::string one = craftZip({{"a.txt", "alpha"}});
                             // A one-entry archive has its local record at 0–39, its central
                             // record at 40–90 and the end record from 91.
                             const std::string local = one.substr(0, 40),
                                               central = one.substr(40, 51);
                             std::string s = local + central + central + central;
                             std::string end = one.substr(91);
                             // The end record's entry counts at offsets 8 and 10 become 3, and its
                             // directory size at 12 becomes 3 × 51 = 153. The directory offset
                             // stays 40, so the three identical records all point at one local
                             // record.
                             end[8] = end[10] = 3;
                             patch32(end, 12, 153);
                             return s + end;
                         }},
        InconsistentCase{
            "recordInsideAnotherEntrysData",
            [] {
                // b.txt's local record is also the stored data of a.txt.
                const std::string bLocal = craftZip({{"b.txt", "bravo"}}).substr(0, 40);
                // a.txt's local record is at 0 with data at 35 and 40 bytes long, so b.txt's local
                // record is at 75 and the directory at 115.
                std::string s = craftZip({{"a.txt", bLocal}, {"b.txt", "bravo"}});
                // 80 + 35 = 115 is the directory start; +51 skips a's central record; +42 is the
                // local-offset field in b's. It is set to 35, the start of a.txt's data.
                patch32(s, kDir + 35 + 51 + 42, 35);
                return s;
            }},
        InconsistentCase{"dataRunsIntoTheDirectory",
                         [] {
                             auto s = pair();
                             // b.txt's data starts at 40 + 35 = 75. Declaring 30 bytes in both its
                             // local and central sizes makes it run to 105, past the directory at
                             // 80.
                             for (size_t at : {kB + 18, kB + 22, kCentralB + 20, kCentralB + 24})
                                 patch32(s, at, 30);
                             return s;
                         }},
        InconsistentCase{"localRecordAfterTheDirectory",
                         [] {
                             auto s = pair();
                             // b.txt's central local-offset field goes from 40 to 240, past the
                             // directory start at 80.
                             patch32(s, kCentralB + 42, read32(s, kCentralB + 42) + 200);
                             return s;
                         }}),
    [](const auto& info) { return std::string(info.param.label); });

// Every truncation and many single-byte corruptions of real archives (with
// and without a password) end with a code from the table, write nothing
// outside the destination and leave no temporary file.
TEST(DamagedArchives, EndWithACodeAndNeverEscape)
{
    TempDir src, work;
    writeFile(src / "t.txt", textBytes(20000, 1));
    writeFile(src / "d/r.bin", randomBytes(3000, 2));
    writeFile(src / "d/e.txt", "");
    const std::set<int> allowed = {code::ok,
                                   code::unzipWarning,
                                   code::unzipFormat,
                                   code::unzipSevereFormat,
                                   code::unzipNoArchive,
                                   code::unzipPrematureEnd,
                                   code::unzipUnsupported,
                                   code::unzipBadPassword,
                                   code::unzipNoMatch};
    // Each variant set is made from one plain and one encrypted archive of the same tree.
    for (const bool encrypted : {false, true}) {
        auto zjob = zipJob(src, work / "good.zip");
        if (encrypted)
            zjob.password = "vemu4";
        ASSERT_EQ(compress(zjob), 0);
        const std::string good = readFile(work / "good.zip");
        std::vector<std::string> variants;
        // Prefixes of every 97th length, starting with the empty file, so the cut falls in
        // headers, data and the directory alike.
        for (size_t len = 0; len < good.size(); len += 97)
            variants.push_back(good.substr(0, len));
        // A fixed seed makes the 300 corruptions the same on every run.
        std::mt19937 g(7);
        for (int i = 0; i < 300; ++i) {
            std::string bad = good;
            // XOR with 1..255 never leaves the chosen byte unchanged.
            bad[g() % bad.size()] ^= char(1 + g() % 255);
            variants.push_back(bad);
        }
        for (const auto& bytes : variants) {
            Arena a;
            auto job = a.job(bytes);
            const int result = extract(job);
            // The returned code is printed when it is not in the allowed set.
            EXPECT_TRUE(allowed.count(result)) << result;
            job.test = true;
            EXPECT_TRUE(allowed.count(extract(job)));
            EXPECT_TRUE(a.escaped().empty());
            // Temporary files begin with ".qora", and none may be left in dest after any job.
            for (auto& p : fs::recursive_directory_iterator(a.dest()))
                ASSERT_EQ(p.path().filename().string().rfind(".qora", 0), std::string::npos)
                    << p.path();
        }
    }
}

TEST(DamagedArchives, TruncatedOrForeignFilesHaveTheirOwnCodes)
{
    TempDir src, work;
    writeFile(src / "t.txt", textBytes(20000, 1));
    ASSERT_EQ(compress(zipJob(src, work / "good.zip")), 0);
    const std::string good = readFile(work / "good.zip");
    // The end record intact but the data cut short.
    std::string cut = good;
    // Removing 200 bytes from offset 100 leaves the end record readable but shifts everything
    // after the cut.
    cut.erase(100, 200);
    struct Case {
        const char* label;
        std::string bytes;
        int expected;
    };
    // Losing the last 10 bytes breaks the end record, so the file is not recognised as an archive
    // at all. Cutting the middle is instead reported as a premature end.
    const Case cases[] = {
        {"empty", "", code::unzipNoArchive},
        {"tail cut", good.substr(0, good.size() - 10), code::unzipNoArchive},
        {"middle cut", cut, code::unzipPrematureEnd},
        {"text", textBytes(1000, 3), code::unzipNoArchive},
    };
    for (const auto& c : cases) {
        Arena a;
        EXPECT_EQ(extract(a.job(c.bytes)), c.expected) << c.label;
    }
}

}  // namespace
