// "listzip" on the compression engine: the listing record filled from the
// local headers of hand-built archives, the answers of the three phases and
// the resynchronisation after what a header walk does not expect.
#include "EngineLib.h"

#include "job/ListingRecord.h"

#include <sys/wait.h>

#include <cstring>

using namespace enginetest;
using qzjob::ListingRecord;

namespace {

// Appends the low 16 bits of v little-endian, low byte first, so 0x0201 adds the bytes 01 02; any
// higher bits of v are dropped.
void put16(std::string& s, uint32_t v)
{
    s.push_back(char(v & 0xff));
    s.push_back(char((v >> 8) & 0xff));
}

// Writes the low half first, so the local header signature 0x04034b50 lands in the file as 50 4b
// 03 04, the byte order ZIP readers look for.
void put32(std::string& s, uint32_t v)
{
    put16(s, v & 0xffff);
    put16(s, v >> 16);
}

// MS-DOS packing: hour in bits 11 to 15, minute in bits 5 to 10, seconds halved in bits 0 to 4. An
// odd second loses one, so 14:31:07 stores 3 and reads back as second 6. No range check, so an
// hour of 24 can be built on purpose.
constexpr uint16_t dosTime(int h, int m, int s)
{
    return uint16_t((h << 11) | (m << 5) | (s / 2));
}
// Year as an offset from 1980 in bits 9 to 15, month in bits 5 to 8, day in bits 0 to 4. Nothing
// is validated, which lets the tests write month 0, month 13 or February 30. Year 2107 packs to
// 127, the largest value the seven bits hold.
constexpr uint16_t dosDate(int y, int mo, int d)
{
    return uint16_t(((y - 1980) << 9) | (mo << 5) | d);
}

// One local header and the bytes after it. The sizes are written as given and not taken from data,
// so a test can make a header disagree with what follows it.
struct Entry {
    std::string name;
    uint16_t flags = 0;
    uint16_t method = 0;
    uint32_t crc = 0;
    uint32_t compressed = 0;  // as the header says
    uint32_t uncompressed = 0;
    std::string data;  // bytes that follow the header
    uint16_t time = dosTime(14, 31, 7);
    uint16_t date = dosDate(2004, 3, 3);
    std::string extra;
    uint16_t version = 20;
};

// Lays out the 30-byte fixed local header (signature, version, flags, method, time, date, CRC, two
// sizes, two lengths), then the name, the extra field and the data, all little-endian.
std::string localHeader(const Entry& e)
{
    std::string s;
    put32(s, 0x04034b50);
    put16(s, e.version);
    put16(s, e.flags);
    put16(s, e.method);
    put16(s, e.time);
    put16(s, e.date);
    put32(s, e.crc);
    put32(s, e.compressed);
    put32(s, e.uncompressed);
    // The length is cast to 16 bits. The longest name used here, 304 bytes, fits.
    put16(s, uint16_t(e.name.size()));
    put16(s, uint16_t(e.extra.size()));
    s += e.name;
    s += e.extra;
    s += e.data;
    return s;
}

// The local entries, then a central directory (one header is enough for the
// walk, which stops at the first) and the end record.
std::string archive(const std::vector<Entry>& entries)
{
    std::string s;
    for (const Entry& e : entries)
        s += localHeader(e);
    std::string central;
    // A central directory header is 46 bytes: the signature and 42 zero bytes. The walk only has
    // to meet the signature, so every field can stay zero.
    put32(central, 0x02014b50);
    central += std::string(42, '\0');
    s += central;
    // A 22-byte end record with only its signature set, the smallest end of central directory a
    // reader can find.
    put32(s, 0x06054b50);
    s += std::string(18, '\0');
    return s;
}

// Method 0 with both sizes equal to the data length. The listing takes the CRC from the header, so
// the default value need not match the data.
Entry stored(std::string name, std::string data, uint32_t crc = 0x1234abcd)
{
    Entry e;
    e.name = std::move(name);
    e.crc = crc;
    e.compressed = e.uncompressed = uint32_t(data.size());
    e.data = std::move(data);
    return e;
}

// Compressed bytes that hold no header signature.
std::string filler(std::size_t size)
{
    // Uses the letter x only, so no 0x50 byte can start a PK signature that the walk would take
    // for a header.
    return std::string(size, 'x');
}

// One listing through the entry point: the record owned by the test as a
// host owns it, with buffers of 260 bytes.
class Lister {
public:
    // Zeroes the record, then points its three text fields into this object: the path string and
    // the two 260-byte buffers. The record stays usable only while this Lister lives where it was
    // built.
    explicit Lister(const std::string& path) : path_(path)
    {
        std::memset(&record_, 0, sizeof record_);
        record_.archiveName = path_.c_str();
        record_.entryName = name_;
        record_.crcText = crc_;
    }
    // Phase 0 opens, 1 steps to the next entry and 2 closes, as the tests use them. The record's
    // address goes to the engine as an integer argument, and the engine's answer comes back
    // unchanged.
    int32_t phase(int p)
    {
        // Both buffers are refilled with 259 spaces before every call. A step that writes no name
        // or CRC then shows up as spaces, not as the text of the previous entry.
        std::memset(name_, ' ', 259);
        name_[259] = '\0';
        std::memset(crc_, ' ', 259);
        crc_[259] = '\0';
        return zipEngine().call("listzip", p, reinterpret_cast<intptr_t>(&record_));
    }
    const ListingRecord& record() const { return record_; }
    // Read up to the first NUL the engine wrote. If it wrote none, this is the 259 spaces.
    std::string name() const { return name_; }
    std::string crc() const { return crc_; }

    // Runs the whole listing as the control does; every entry's record.
    struct Seen {
        // name and crc are copied as strings because the copied record still points at the live
        // buffers, which the next phase call overwrites.
        std::string name, crc;
        ListingRecord record;
        int32_t answer;
    };
    // The open must answer 0. Each step is kept, including the first nonzero answer, which ends
    // the loop. The close must answer 0 as well.
    std::vector<Seen> all()
    {
        std::vector<Seen> seen;
        EXPECT_EQ(phase(0), 0);
        // Caps the walk at 1000 steps, so a listing that never answers nonzero fails the test
        // instead of hanging it.
        for (int guard = 0; guard < 1000; ++guard) {
            const int32_t answer = phase(1);
            seen.push_back({name(), crc(), record_, answer});
            if (answer != 0)
                break;
        }
        EXPECT_EQ(phase(2), 0);
        return seen;
    }

private:
    std::string path_;
    ListingRecord record_{};
    char name_[260];
    char crc_[260];
};

// make writes the bytes into a temporary directory under the given file name and returns the full
// path the Lister needs.
class ListingTest : public ::testing::Test {
protected:
    std::string make(const std::string& bytes, const char* name = "a.zip")
    {
        const fs::path path = dir_.path() / name;
        writeFile(path, bytes);
        return path.string();
    }
    TempDir dir_;
};

TEST_F(ListingTest, EntriesAndFoldersAreCountedInArchiveOrder)
{
    Entry folder = stored("dir/", "");
    Entry deflated;
    deflated.name = "dir/b.txt";
    deflated.method = 8;
    deflated.flags = 2;  // maximum
    deflated.crc = 0x8badf00d;
    deflated.compressed = 250;
    deflated.uncompressed = 1000;
    deflated.data = filler(250);
    // Three entries: a stored file of 10 bytes, a folder with no data, and a deflated entry whose
    // 250 bytes of filler match its compressed size.
    Lister lister(make(archive({stored("a.txt", "0123456789", 0x0000beef), folder, deflated})));
    const auto seen = lister.all();
    ASSERT_EQ(seen.size(), 3u);

    EXPECT_EQ(seen[0].answer, 0);
    EXPECT_EQ(seen[0].name, "a.txt");
    EXPECT_EQ(seen[0].crc, "0000beef");
    EXPECT_EQ(seen[0].record.isFolder, 0);
    EXPECT_EQ(seen[0].record.Compressedsize, 10);
    EXPECT_EQ(seen[0].record.Uncompressedsize, 10);
    // Equal sizes give 0: 100 - 10*100/10.
    EXPECT_EQ(seen[0].record.Ratio, 0);
    EXPECT_EQ(seen[0].record.ZipCompressionMethod, 0);
    EXPECT_EQ(seen[0].record.Version, 20);
    EXPECT_EQ(seen[0].record.reserved, 0);
    // The counters run on across steps: after the first entry, 1 entry, 0 folders and 1 file.
    EXPECT_EQ((std::vector<int>{seen[0].record.NumberOfEntries, seen[0].record.NumFolders,
                                seen[0].record.NumFiles}),
              (std::vector<int>{1, 0, 1}));

    EXPECT_EQ(seen[1].answer, 0);
    EXPECT_EQ(seen[1].name, "dir/");
    // The name ends in a slash, and the entry is counted among the folders, not the files.
    EXPECT_EQ(seen[1].record.isFolder, 1);
    EXPECT_EQ((std::vector<int>{seen[1].record.NumberOfEntries, seen[1].record.NumFolders,
                                seen[1].record.NumFiles}),
              (std::vector<int>{2, 1, 1}));

    // The last entry comes with the answer 3, and is not lost.
    EXPECT_EQ(seen[2].answer, 3);
    EXPECT_EQ(seen[2].name, "dir/b.txt");
    EXPECT_EQ(seen[2].crc, "8badf00d");
    EXPECT_EQ(seen[2].record.crc32Long, int32_t(0x8badf00d));
    EXPECT_EQ(seen[2].record.method, 8);
    EXPECT_EQ(seen[2].record.flags, 2);
    // 100 - 250*100/1000 = 75.
    EXPECT_EQ(seen[2].record.Ratio, 75);
    // 4 is the setting for deflate with flag bit 1 set, the same mapping the case table in
    // RatioAndDeflateSetting checks.
    EXPECT_EQ(seen[2].record.ZipCompressionMethod, 4);
    EXPECT_EQ(seen[2].record.IsEncrypted, 0);
    EXPECT_EQ((std::vector<int>{seen[2].record.NumberOfEntries, seen[2].record.NumFolders,
                                seen[2].record.NumFiles}),
              (std::vector<int>{3, 1, 2}));

    // Closing clears the counters.
    EXPECT_EQ(lister.record().NumberOfEntries, 0);
    EXPECT_EQ(lister.record().NumFolders, 0);
    EXPECT_EQ(lister.record().NumFiles, 0);
}

TEST_F(ListingTest, RatioAndDeflateSetting)
{
    struct Case {
        uint16_t method, flags;
        uint32_t compressed, uncompressed;
        int ratio, setting;
    };
    // Ratio is 100 - compressed*100/uncompressed, truncated, and 0 when nothing was uncompressed
    // or the entry grew. The setting reads flag bits 1 and 2 only for method 8: none gives 3, bit
    // 1 gives 4, bit 2 gives 2, both give 1. Any other method gives 0.
    const Case cases[] = {
        {8, 0, 250, 1000, 75, 3},  // normal
        {8, 2, 250, 1000, 75, 4},  // bit 1: maximum
        {8, 4, 250, 1000, 75, 2},  // bit 2: fast
        {8, 6, 250, 1000, 75, 1},  // both: super fast
        {8, 0, 333, 1000, 66, 3},  // 100 - 33.3, truncated as a whole
        {0, 6, 100, 100, 0, 0},    // stored: no deflate setting whatever the bits
        {0, 0, 0, 0, 0, 0},        // empty file
        {8, 0, 120, 100, 0, 3},    // grew: never negative
        {12, 2, 10, 100, 90, 0},   // another method
        {8, 9, 20, 100, 80, 3},    // bits 0 and 3 do not count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "method " << c.method << " flags " << c.flags
                                        << " sizes " << c.compressed << "/" << c.uncompressed);
        Entry e;
        e.name = "f";
        e.method = c.method;
        e.flags = c.flags;
        e.compressed = c.compressed;
        e.uncompressed = c.uncompressed;
        // The data length matches the header's compressed size, so the walk lands exactly on the
        // central directory.
        e.data = filler(c.compressed);
        Lister lister(make(archive({e})));
        const auto seen = lister.all();
        ASSERT_EQ(seen.size(), 1u);
        EXPECT_EQ(seen[0].record.Ratio, c.ratio);
        EXPECT_EQ(seen[0].record.ZipCompressionMethod, c.setting);
        // Only bit 0 counts, so flags 9 still list as encrypted.
        EXPECT_EQ(seen[0].record.IsEncrypted, c.flags & 1);
    }
}

TEST_F(ListingTest, DosTimeIsTakenAsWrittenWhateverTheTimeZone)
{
    struct Case {
        uint16_t time, date;
        std::vector<int> expected;  // year month dayOfWeek day hour minute second ms
    };
    // The day of week counts from Sunday as 0, so 2004-03-03 is 3 and 2021-03-28 is 0. Seconds
    // come back doubled from the halved field: 7 is stored as 3 and read as 6.
    const Case cases[] = {
        {dosTime(14, 31, 7), dosDate(2004, 3, 3), {2004, 3, 3, 3, 14, 31, 6, 0}},
        {dosTime(0, 0, 0), dosDate(1980, 1, 1), {1980, 1, 2, 1, 0, 0, 0, 0}},
        {dosTime(23, 59, 58), dosDate(2000, 2, 29), {2000, 2, 2, 29, 23, 59, 58, 0}},
        // An hour that the clock change of Central Europe skipped.
        {dosTime(2, 30, 0), dosDate(2021, 3, 28), {2021, 3, 0, 28, 2, 30, 0, 0}},
        {dosTime(12, 0, 0), dosDate(2107, 12, 31), {2107, 12, 6, 31, 12, 0, 0, 0}},
    };
    // The same expected values serve UTC, a zone with a skipped hour and a zone with a 45-minute
    // offset. The packed fields must be copied, not passed through local-time conversion.
    for (const char* zone : {"UTC", "Europe/Berlin", "Asia/Kathmandu"}) {
        // setenv alone does not change the zone the C library uses; tzset makes later local-time
        // calls in this process read the new TZ.
        setenv("TZ", zone, 1);
        tzset();
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << zone << " date " << c.date << " time " << c.time);
            Entry e = stored("t.txt", "x");
            e.time = c.time;
            e.date = c.date;
            Lister lister(make(archive({e})));
            const auto seen = lister.all();
            ASSERT_EQ(seen.size(), 1u);
            const ListingRecord& r = seen[0].record;
            EXPECT_EQ((std::vector<int>{r.wYear, r.wMonth, r.wDayOfWeek, r.wDay, r.wHour, r.wMinute,
                                        r.wSecond, r.wMilliseconds}),
                      c.expected);
        }
    }
    unsetenv("TZ");
    tzset();
}

TEST_F(ListingTest, DateThatIsNoDateEndsTheListing)
{
    // Month 0, month 13, February 30, February 29 of the non-leap 2003, and day 0.
    for (uint16_t date : {dosDate(2004, 0, 3), dosDate(2004, 13, 3), dosDate(2004, 2, 30),
                          dosDate(2003, 2, 29), uint16_t(dosDate(2004, 3, 0))}) {
        SCOPED_TRACE(date);
        Entry bad = stored("bad", "x");
        bad.date = date;
        Lister lister(make(archive({stored("good", "y"), bad, stored("after", "z")})));
        const auto seen = lister.all();
        // The bad entry comes back with answer 3 and is not counted, so NumberOfEntries stays at 1
        // and "after" is never reached.
        ASSERT_EQ(seen.size(), 2u);
        EXPECT_EQ(seen[0].answer, 0);
        EXPECT_EQ(seen[1].answer, 3);
        EXPECT_EQ(seen[1].record.NumberOfEntries, 1);
    }
    Entry badTime = stored("bad", "x");
    // Hour 24 with minute and second 0, one past the largest valid hour.
    badTime.time = uint16_t((24 << 11));
    Lister lister(make(archive({badTime})));
    EXPECT_EQ(lister.all().back().answer, 3);
}

TEST_F(ListingTest, OpenAnswersForWhatIsNoArchive)
{
    const std::string tenBytes = make("0123456789", "ten.zip");
    const std::string text = make(std::string(100, 'a'), "text.zip");
    std::string endRecordOnly;
    put32(endRecordOnly, 0x06054b50);
    endRecordOnly += std::string(18, '\0');
    const std::string empty = make(endRecordOnly, "empty.zip");
    const std::string folder = (dir_.path() / "folder").string();
    fs::create_directory(folder);
    const std::string missing = (dir_.path() / "missing.zip").string();

    struct Case {
        std::string path;
        int32_t answer;
    };
    // A missing path and a directory answer 1. Ten bytes, shorter than the 22-byte end record,
    // answer 2. Text with no signature, and an archive with an end record but no entries, answer
    // 3.
    for (const Case& c :
         {Case{missing, 1}, Case{folder, 1}, Case{tenBytes, 2}, Case{text, 3}, Case{empty, 3}}) {
        SCOPED_TRACE(c.path);
        Lister lister(c.path);
        EXPECT_EQ(lister.phase(0), c.answer);
        // Nothing is open after a failed open: the next step finds no entry.
        EXPECT_EQ(lister.phase(1), 3);
        EXPECT_EQ(lister.record().NumberOfEntries, 0);
        EXPECT_EQ(lister.phase(2), 0);
    }
}

TEST_F(ListingTest, UnreadableArchiveAnswersOne)
{
    const std::string path = make(archive({stored("a", "b")}));
    // The directory stays searchable, so the child reaches the file and fails only on the file's
    // own mode 0.
    chmod(dir_.path().c_str(), 0755);
    chmod(path.c_str(), 0);
    zipEngine();  // loaded before the rights are dropped
    // In a child that holds no rights over the file (root reads anything).
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // When run as root, the child switches to an unprivileged uid first. Exit status 10 marks
        // a failed switch, and the parent's expectation of 1 then fails.
        if (geteuid() == 0 && setuid(65534) != 0)
            _exit(10);
        Lister lister(path);
        const int32_t answer = lister.phase(0);
        lister.phase(2);
        // The answer travels as the exit status. _exit skips atexit handlers and static
        // destructors, so the child leaves without running the parent's test teardown.
        _exit(answer);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
}

TEST_F(ListingTest, WalkResynchronisesOnTheNextSignature)
{
    // Written with a data descriptor: sizes unknown in the header.
    Entry streamed;
    streamed.name = "streamed.txt";
    streamed.method = 8;
    streamed.flags = 8;
    // Flag bit 3 leaves CRC and sizes zero in the header. They follow the 40 bytes of data in a
    // descriptor that starts with its own signature, which the walk has to step over.
    streamed.data = filler(40);
    put32(streamed.data, 0x08074b50);
    put32(streamed.data, 0x11223344);
    put32(streamed.data, 40);
    put32(streamed.data, 90);

    // A name longer than the record holds.
    Entry longName = stored(std::string(300, 'n') + ".txt", "abc");

    // A header whose sizes point into the middle of the next entry's data.
    Entry lying = stored("lying", "q");
    // The header claims no data while one byte, q, still follows. The walk lands on a byte that is
    // no signature and has to search forward.
    lying.compressed = 0;

    // Junk comes before the first header and between the second and third, so the walk must scan
    // for a signature at both places.
    std::string bytes = "leading junk before the first header";
    bytes += localHeader(streamed) + localHeader(longName);
    bytes += "garbage between entries";
    // archive adds last.txt, then the central directory and the end record.
    bytes += localHeader(lying) + archive({stored("last.txt", "last")});

    Lister lister(make(bytes));
    const auto seen = lister.all();
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0].name, "streamed.txt");
    // The CRC and size come from the local header, which holds zeros, not from the data
    // descriptor.
    EXPECT_EQ(seen[0].crc, "00000000");
    EXPECT_EQ(seen[0].record.Compressedsize, 0);
    // The 304-byte name is cut to the 259 characters that a 260-byte buffer holds with its
    // terminator.
    EXPECT_EQ(seen[1].name, std::string(259, 'n'));
    EXPECT_EQ(seen[2].name, "lying");
    EXPECT_EQ(seen[3].name, "last.txt");
    EXPECT_EQ(seen[3].answer, 3);
    // Four entries, all files: the leading junk and the gaps between headers add no entries.
    EXPECT_EQ(seen[3].record.NumberOfEntries, 4);
    EXPECT_EQ(seen[3].record.NumFiles, 4);
}

TEST_F(ListingTest, ArchiveEndingInsideAnEntryAnswersThree)
{
    const std::string whole =
        localHeader(stored("one", "1111")) + localHeader(stored("two.txt", "2222"));
    // 37 bytes: 30 of header, 3 of name and 4 of data. The second entry's name covers offsets 30
    // to 36 past this point and its data 37 to 40, so cuts at +32 and +38 fall inside them. At +4
    // only the second header's signature remains.
    const std::size_t secondStart = localHeader(stored("one", "1111")).size();
    // Cut inside the second header, inside its name, inside its data, and
    // right after the first entry's data.
    for (std::size_t cut :
         {secondStart + 10, secondStart + 32, secondStart + 38, secondStart + 4}) {
        SCOPED_TRACE(cut);
        // The file holds no central directory or end record, yet the open is expected to answer 0
        // and the first entry still to list.
        Lister lister(make(whole.substr(0, cut) + std::string(cut < 22 ? 22 - cut : 0, '\0')));
        EXPECT_EQ(lister.phase(0), 0);
        EXPECT_EQ(lister.phase(1), 0);
        EXPECT_EQ(lister.name(), "one");
        EXPECT_EQ(lister.phase(1), 3);
        // A second step after the end answers 3 again instead of reading on.
        EXPECT_EQ(lister.phase(1), 3);
        lister.phase(2);
    }
}

TEST_F(ListingTest, EncryptedEntryIsListedWithoutPassword)
{
    Entry secret = stored("secret.txt", filler(24));
    secret.flags = 1;
    secret.method = 8;
    // 24 compressed bytes against 100 uncompressed: 100 - 24 = 76.
    secret.uncompressed = 100;
    Lister lister(make(archive({secret})));
    const auto seen = lister.all();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "secret.txt");
    EXPECT_EQ(seen[0].record.IsEncrypted, 1);
    EXPECT_EQ(seen[0].record.Ratio, 76);
}

TEST_F(ListingTest, NewOpenForgetsAnInterruptedListing)
{
    // This listing is opened and stepped once but never closed.
    Lister first(
        make(archive({stored("a", "1"), stored("b", "2"), stored("c", "3")}), "first.zip"));
    EXPECT_EQ(first.phase(0), 0);
    EXPECT_EQ(first.phase(1), 0);
    EXPECT_EQ(first.record().NumberOfEntries, 1);

    Lister second(make(archive({stored("x", "1")}), "second.zip"));
    // The second open starts fresh, so the count begins again at 1 and no entry of first.zip
    // appears.
    const auto seen = second.all();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, "x");
    EXPECT_EQ(seen[0].record.NumberOfEntries, 1);
}

TEST_F(ListingTest, NamesAreCopiedAsBytes)
{
    const std::string turkish =
        "\xc3\x87\x61\x6c\xc4\xb1\xc5\x9f\x6d\x61/\xc4\xb0\x7a\x6d\x69r.txt";  // Çalışma/İzmir.txt
    Entry e = stored(turkish, "x");
    // Bit 11 is the ZIP flag for UTF-8 names. The name must still come back byte for byte,
    // unchanged.
    e.flags = 0x800;
    Lister lister(make(archive({e})));
    const auto seen = lister.all();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].name, turkish);
}

// ZIP64 local headers: sizes of all ones, the real ones in the extra field.
// The walk skips the real compressed size to the next entry; a size that
// does not fit the record's 32 bits reads 0xFFFFFFFF (-1), and the ratio
// comes from the real sizes.
TEST_F(ListingTest, Zip64SizesComeFromTheExtraField)
{
    struct Case {
        uint64_t uncompressed;
        int32_t recorded;
        int32_t ratio;
    };
    // 0xfffffffe fits 32 bits and reads as -2; 0xffffffff and 0x140000000 read -1. A ratio of 99
    // is 100 minus 40*100 divided by about four billion, truncated.
    for (const Case c : {Case{40, 40, 0}, Case{0xfffffffeull, -2, 99}, Case{0xffffffffull, -1, 99},
                         Case{0x140000000ull, -1, 99}}) {
        Entry big = stored("big.bin", filler(40));
        // The 40-byte case is stored, with sizes equal and a ratio of 0; the larger sizes are
        // labelled deflated.
        big.method = c.uncompressed == 40 ? 0 : 8;
        big.compressed = big.uncompressed = 0xffffffff;
        // ZIP64 extra block: tag 1, length 16, then the 8-byte uncompressed size and the 8-byte
        // compressed size, in that order.
        put16(big.extra, 1);
        put16(big.extra, 16);
        put32(big.extra, uint32_t(c.uncompressed));
        put32(big.extra, uint32_t(c.uncompressed >> 32));
        put32(big.extra, 40);
        put32(big.extra, 0);
        // Written as the header's version field, the value used for ZIP64 entries.
        big.version = 45;
        Lister lister(make(archive({big, stored("next.txt", "y")})));
        const auto seen = lister.all();
        ASSERT_EQ(seen.size(), 2u) << c.uncompressed;
        EXPECT_EQ(seen[0].answer, 0);
        EXPECT_EQ(seen[0].record.Compressedsize, 40);
        EXPECT_EQ(seen[0].record.Uncompressedsize, c.recorded) << c.uncompressed;
        EXPECT_EQ(seen[0].record.Ratio, c.ratio) << c.uncompressed;
        EXPECT_EQ(seen[1].name, "next.txt");
    }
}

// A real archive, written by the compression engine with a password: the
// listing agrees with what Python's zipfile reads from its central directory.
TEST_F(ListingTest, ArchiveWrittenByTheEngineListsAsPythonReadsIt)
{
    const fs::path source = dir_.path() / "source";
    // One file of 1000 identical bytes that compresses well, 3000 random bytes from seed 7, and an
    // empty file in a subfolder.
    writeFile(source / "a.txt", std::string(1000, 'a'));
    writeFile(source / "dir" / "b.txt", randomBytes(3000, 7));
    writeFile(source / "dir" / "empty.txt", "");
    const std::string options =
        "<password=pw><recurse-on-subfolders><zip-compression-mode=add-to-zipfile>"
        "<compression-level=9><directory-with-the-files-to-compress=" +
        source.string() + "><destination-directory=" + dir_.path().string() +
        "><destination-zipfile=engine.zip><files-selection=*.*>";
    // The job runs asynchronously: it must start with 0, reach idle, and report error code 0
    // before the archive is read.
    ASSERT_EQ(zipEngine().start("qorazip", options), 0);
    ASSERT_TRUE(zipEngine().waitIdle("zipstatus"));
    ASSERT_EQ(zipEngine().text("ziperrorstring").first, 0);
    const std::string archivePath = (dir_.path() / "engine.zip").string();

    // zipfile reads the central directory and prints one line per entry: name, flag bits, method,
    // CRC, both sizes and the six date and time fields.
    const std::string script =
        "import sys,zipfile\n"
        "for i in zipfile.ZipFile(sys.argv[1]).infolist():\n"
        "  print(i.filename, i.flag_bits, i.compress_type, i.CRC, i.compress_size,"
        " i.file_size, *i.date_time)\n";
    // The script contains no single quote, so it survives the shell quoting. The path must not
    // contain one either.
    FILE* pipe = popen(("python3 -c '" + script + "' '" + archivePath + "'").c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string expected;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe))
        expected += line;
    ASSERT_EQ(pclose(pipe), 0);

    Lister lister(archivePath);
    std::string listed;
    for (const auto& seen : lister.all()) {
        const ListingRecord& r = seen.record;
        // Built in the same field order and spacing as the Python output, so the whole string
        // compare also checks entry order. The CRC goes through uint32_t because Python prints it
        // unsigned.
        listed += seen.name + " " + std::to_string(r.flags) + " " + std::to_string(r.method) + " " +
                  std::to_string(uint32_t(r.crc32Long)) + " " + std::to_string(r.Compressedsize) +
                  " " + std::to_string(r.Uncompressedsize) + " " + std::to_string(r.wYear) + " " +
                  std::to_string(r.wMonth) + " " + std::to_string(r.wDay) + " " +
                  std::to_string(r.wHour) + " " + std::to_string(r.wMinute) + " " +
                  std::to_string(r.wSecond) + "\n";
        if (!r.isFolder) {
            EXPECT_EQ(r.IsEncrypted, 1) << seen.name;
        }
        if (seen.name == "a.txt") {
            // Compressed at level 9, so if the engine chose deflate the setting must read 4; a
            // stored entry has none.
            EXPECT_EQ(r.ZipCompressionMethod, r.method == 8 ? 4 : 0);
            EXPECT_GT(r.Ratio, 90);
        }
    }
    EXPECT_EQ(listed, expected);
}

}  // namespace
