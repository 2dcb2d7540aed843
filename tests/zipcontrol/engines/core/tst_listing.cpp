// The local-header scanner: entry fields, counts, ratio, deflate setting,
// DOS time, the results of the open phase, and resynchronisation after data
// descriptors, junk and over-long names.
#include "CoreTesting.h"

using namespace coretest;
using qzcore::ListedEntry;
using qzcore::LocalHeaderScanner;

namespace {

// Opens the archive, then calls next() until it returns nonzero. The entry filled by that last
// call is kept as well, and the tests count it as the archive's last item. On a failed open the
// list is empty and close() is not called.
std::vector<ListedEntry> listAll(const fs::path& archive, int* openResult = nullptr)
{
    LocalHeaderScanner s;
    std::vector<ListedEntry> out;
    const int r = s.open(archive.string());
    if (openResult)
        *openResult = r;
    if (r != 0)
        return out;
    // The guard bounds the loop at 1000 calls should next() never report an end.
    for (int guard = 0; guard < 1000; ++guard) {
        ListedEntry e;
        const int n = s.next(e);
        out.push_back(e);
        if (n != 0)
            break;
    }
    s.close();
    return out;
}

TEST(Listing, EntriesCountsAndFields)
{
    TempDir src, work;
    writeFile(src / "a.txt", textBytes(1000, 1));
    writeFile(src / "dir/b.txt", "");
    struct tm tm {};
    // tm_year counts from 1900 and tm_mon from 0, so this is 3 March 2004, 14:31:07 local time.
    tm.tm_year = 104;
    tm.tm_mon = 2;
    tm.tm_mday = 3;
    tm.tm_hour = 14;
    tm.tm_min = 31;
    tm.tm_sec = 7;
    tm.tm_isdst = -1;
    setMtime(src / "a.txt", mktime(&tm));
    const fs::path archive = work / "l.zip";
    auto job = zipJob(src, archive);
    job.password = "pw";
    ASSERT_EQ(compress(job), 0);

    const auto list = listAll(archive);
    // The folder entry "dir/" is listed between the two files.
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[0].name, "a.txt");
    EXPECT_EQ(list[1].name, "dir/");
    EXPECT_EQ(list[2].name, "dir/b.txt");
    // The counts are running totals after each entry. After a.txt there is 1 entry, 0 folders and
    // 1 file; after dir/ there are 2, 1, 1; after dir/b.txt there are 3, 1, 2.
    const uint32_t counts[3][3] = {{1, 0, 1}, {2, 1, 1}, {3, 1, 2}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(list[i].numberOfEntries, counts[i][0]);
        EXPECT_EQ(list[i].numFolders, counts[i][1]);
        EXPECT_EQ(list[i].numFiles, counts[i][2]);
    }
    EXPECT_TRUE(list[1].isFolder);
    const ListedEntry& a = list[0];
    EXPECT_EQ(a.crcText.size(), 8u);
    char crc[9];
    std::snprintf(crc, sizeof crc, "%08x", a.crc32);
    EXPECT_EQ(a.crcText, crc);
    EXPECT_TRUE(a.isEncrypted);
    EXPECT_FALSE(list[1].isEncrypted);
    EXPECT_EQ(a.uncompressedSize, 1000u);
    // The ratio is the saving in whole percent of the uncompressed size, rounded down.
    EXPECT_EQ(a.ratio, (1000 - a.compressedSize) * 100 / 1000);
    EXPECT_EQ(list[2].ratio, 0u);  // empty file
    // DOS time keeps even seconds, so 7 becomes 6. 3 March 2004 was a Wednesday, day 3 when
    // counting from Sunday as 0.
    EXPECT_EQ(
        (std::vector<uint32_t>{a.year, a.month, a.day, a.hour, a.minute, a.second, a.dayOfWeek}),
        (std::vector<uint32_t>{2004, 3, 3, 14, 31, 6, 3}));
}

TEST(Listing, DeflateSettingFollowsTheLevel)
{
    // Levels 0, 1, 2, 6 and 9 map to settings 0 through 4.
    const std::pair<int, uint32_t> cases[] = {{0, 0}, {1, 1}, {2, 2}, {6, 3}, {9, 4}};
    for (auto [level, setting] : cases) {
        TempDir src, work;
        writeFile(src / "t.txt", textBytes(5000, 2));
        auto job = zipJob(src, work / "d.zip");
        job.level = level;
        ASSERT_EQ(compress(job), 0);
        const auto list = listAll(work / "d.zip");
        ASSERT_EQ(list.size(), 1u);
        EXPECT_EQ(list[0].deflateSetting, setting) << level;
        if (level == 0) {
            EXPECT_EQ(list[0].ratio, 0u);
        }
    }
}

TEST(Listing, OpenPhaseResults)
{
    TempDir work;
    writeFile(work / "ten", "0123456789");
    writeFile(work / "hundred", textBytes(100, 1));
    writeFile(work / "central-only", std::string("PK\x01\x02", 4) + std::string(40, 'x'));
    // The codes are 1 for a missing path and for a folder, and 2 for a ten-byte file. They are 3
    // for 100 bytes of text and for a 44-byte file that starts with a central-directory signature
    // but holds no local header.
    const std::pair<std::string, int> cases[] = {{(work / "missing.zip").string(), 1},
                                                 {(work / "ten").string(), 2},
                                                 {(work / "hundred").string(), 3},
                                                 {(work / "central-only").string(), 3},
                                                 {work.path().string(), 1}};
    for (const auto& [path, expected] : cases) {
        int r = -1;
        listAll(path, &r);
        EXPECT_EQ(r, expected) << path;
    }
}

TEST(Listing, ResynchronisesAfterDescriptorsJunkAndLongNames)
{
    TempDir work;
    // Python's zipfile writes data descriptors (sizes 0 in the local header)
    // when it streams into a pipe.
    const std::string script = "import zipfile,sys\n"
                               "z=zipfile.ZipFile(sys.stdout.buffer,'w',zipfile.ZIP_DEFLATED)\n"
                               "for n in ['one.txt','two.txt','three.txt']:\n"
                               "  with z.open(n,'w') as f: f.write(n.encode()*500)\n"
                               "z.close()\n";
    // Piping through cat makes zipfile's output unseekable, so it writes data descriptors instead
    // of sizes in the local headers.
    ASSERT_EQ(run("python3 -c " + quote(script) + " | cat > " + quote((work / "dd.zip").string())),
              0);
    auto list = listAll(work / "dd.zip");
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].name, "three.txt");
    EXPECT_EQ(list[2].numberOfEntries, 3u);

    const std::string longName(300, 'n');
    std::string bytes = craftZip({{"first.txt", "1"}, {longName, "2"}, {"last.txt", "3"}});
    // The search starts at 10 to skip the first signature at 0, so the junk lands just before the
    // second entry's local header.
    bytes.insert(bytes.find("PK\x03\x04", 10), "junk between entries");
    writeFile(work / "junk.zip", bytes);
    list = listAll(work / "junk.zip");
    ASSERT_EQ(list.size(), 3u);
    // The scanner keeps only the first 259 bytes of the 300-byte name, yet still finds the
    // following entry.
    EXPECT_EQ(list[1].name, longName.substr(0, 259));
    EXPECT_EQ(list[2].name, "last.txt");

    // Ratios from the header fields: 333 of 1000 is 66 (not 67), more than
    // the whole is 0.
    writeFile(work / "ratio.zip",
              craftZip({{"r1", std::string(333, 'r'), 1000}, {"r2", std::string(20, 'r'), 10}}));
    // r1 has 333 stored bytes against a declared 1000, giving 66700 / 1000 = 66. r2 has 20 stored
    // bytes against a declared 10, more than the whole, so its ratio is 0.
    list = listAll(work / "ratio.zip");
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].ratio, 66u);
    EXPECT_EQ(list[1].ratio, 0u);

    // Cut inside the second header: the listing ends there.
    writeFile(work / "cut.zip", bytes.substr(0, bytes.find("PK\x03\x04", 10) + 12));
    list = listAll(work / "cut.zip");
    // The two items are first.txt and the item from the call that reached the cut.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].name, "first.txt");
}

}  // namespace
