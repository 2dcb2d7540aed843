// Every compression and extraction mode and key, the progress reports, and
// the rule that a failed or cancelled compression leaves the archive as it was.
#include "CoreTesting.h"

#include <functional>
#include <set>
#include <sstream>

using namespace coretest;
using qzcore::CompressionMode;
using qzcore::ExtractionMode;
namespace code = qzcore::code;

namespace {

// The gaps between these times are far wider than the two-second step of zip timestamps, so
// "newer" and "older" between a disk file and its entry can never be mixed up. Because T0 is even,
// T1 and T2 are even too, and T1 + 1 falls into the same two-second step as T1.
const time_t T0 = 1600000000;  // even seconds, two hours apart
const time_t T1 = T0 + 7200;
const time_t T2 = T1 + 7200;

// name -> bytes of every file entry, as Python's zipfile reads the archive.
std::map<std::string, std::string> entries(const fs::path& archive,
                                           const std::string& password = "")
{
    std::string out;
    // Each entry is printed as its name, a NUL and its bytes in hex, so newlines or NULs inside a
    // file's content cannot break the line split below. The password argument falls back to None
    // when it is empty.
    const std::string script =
        "import zipfile,sys\n"
        "z=zipfile.ZipFile(sys.argv[1])\n"
        "pw=sys.argv[2].encode() or None\n"
        "for i in z.infolist():\n"
        "  sys.stdout.write(i.filename+'\\0'+z.read(i,pwd=pw).hex()+'\\n')\n";
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions that
    // return void. Python's output is printed when the run fails.
    EXPECT_EQ(
        run("python3 -c " + quote(script) + " " + quote(archive.string()) + " " + quote(password),
            &out),
        0)
        << out;
    std::map<std::string, std::string> result;
    std::istringstream lines(out);
    // Folder entries such as "sub/" read as no bytes, so they appear in the map with empty
    // content; that is why name sets in the tests below include them.
    for (std::string line; std::getline(lines, line);) {
        const size_t nul = line.find('\0');
        // Lines without a NUL are not entry lines and are skipped.
        if (nul == std::string::npos)
            continue;
        std::string bytes;
        // Decodes two hex digits per byte, so "6162" becomes "ab"; a trailing odd digit, such as
        // the newline's leftover, is ignored by the i + 1 bound.
        for (size_t i = nul + 1; i + 1 < line.size(); i += 2)
            bytes += char(std::stoi(line.substr(i, 2), nullptr, 16));
        // If two entries share a name, the later one overwrites the earlier one in the map.
        result[line.substr(0, nul)] = bytes;
    }
    return result;
}

// Keeps only the entry names, for tests that check which entries exist but not what they hold.
std::set<std::string> names(const std::map<std::string, std::string>& m)
{
    std::set<std::string> s;
    for (auto& [k, v] : m)
        s.insert(k);
    return s;
}

void writeAt(const fs::path& p, const std::string& bytes, time_t t)
{
    writeFile(p, bytes);
    // The time is set after the write, because writing the file would reset it.
    setMtime(p, t);
}

struct ModeCase {
    const char* name;
    CompressionMode mode;
    // The full name-to-content map the archive must hold afterwards, including entries the job
    // left alone.
    std::map<std::string, std::string> expected;
    // How many files the job actually compresses; the test checks it against both the announced
    // total and the number of files begun.
    uint32_t filesCompressed;
};

class CompressionModes : public ::testing::TestWithParam<ModeCase> {};

// The archive starts as a.txt, same.txt and older.txt from an older state, plus x.txt, which has
// no file on disk. The source folder then holds one file newer than its entry, one in the same
// timestamp step, one older, and one with no entry, so each mode's rule shows in which contents
// survive.
TEST_P(CompressionModes, MeetTheExistingArchive)
{
    const ModeCase c = GetParam();
    TempDir before, src, work;
    writeAt(before / "a.txt", "old a", T0);
    writeAt(before / "same.txt", "arch same", T1);
    writeAt(before / "older.txt", "arch older", T1);
    writeAt(before / "x.txt", "x", T0);
    const fs::path archive = work / "a.zip";
    ASSERT_EQ(compress(zipJob(before, archive)), 0);

    writeAt(src / "a.txt", "new a", T1);             // newer than its entry
    // T1 + 1 rounds to the same stored time as T1, so the update and freshen modes treat it as not
    // newer.
    writeAt(src / "same.txt", "disk same", T1 + 1);  // the same two-second step
    writeAt(src / "older.txt", "disk older", T0);    // older than its entry
    writeAt(src / "b.txt", "b", T0);                 // no entry yet
    auto job = zipJob(src, archive);
    job.mode = c.mode;
    RecordingHooks hooks;
    // The hooks overload is called directly so that the progress counts can be read afterwards.
    ASSERT_EQ(qzcore::compress(job, hooks), 0);
    EXPECT_EQ(entries(archive), c.expected);
    EXPECT_EQ(hooks.total, c.filesCompressed);
    EXPECT_EQ(hooks.filesBegun, c.filesCompressed);
}

// add replaces all four disk files and keeps x.txt (4 compressed). update takes only the newer
// a.txt and the new b.txt (2). freshen takes only a.txt and never adds b.txt (1). createNew builds
// the archive from the disk alone, so x.txt is gone (4).
INSTANTIATE_TEST_SUITE_P(Modes, CompressionModes,
                         ::testing::Values(ModeCase{"add",
                                                    CompressionMode::add,
                                                    {{"a.txt", "new a"},
                                                     {"same.txt", "disk same"},
                                                     {"older.txt", "disk older"},
                                                     {"x.txt", "x"},
                                                     {"b.txt", "b"}},
                                                    4},
                                           ModeCase{"update",
                                                    CompressionMode::updateIfNewer,
                                                    {{"a.txt", "new a"},
                                                     {"same.txt", "arch same"},
                                                     {"older.txt", "arch older"},
                                                     {"x.txt", "x"},
                                                     {"b.txt", "b"}},
                                                    2},
                                           ModeCase{"freshen",
                                                    CompressionMode::freshen,
                                                    {{"a.txt", "new a"},
                                                     {"same.txt", "arch same"},
                                                     {"older.txt", "arch older"},
                                                     {"x.txt", "x"}},
                                                    1},
                                           ModeCase{"createNew",
                                                    CompressionMode::createNew,
                                                    {{"a.txt", "new a"},
                                                     {"same.txt", "disk same"},
                                                     {"older.txt", "disk older"},
                                                     {"b.txt", "b"}},
                                                    4}),
                         [](const auto& info) { return std::string(info.param.name); });

struct SelectionCase {
    const char* name;
    bool recurse, includeHidden;
    // A wildcard pattern, possibly with a folder part, matched against paths below the source
    // folder.
    std::string selection;
    // Folder entries appear only for folders on the path of a stored file; in the subfolder case
    // ".hdir/" is not stored because nothing in it matches.
    std::set<std::string> expected;
};

class Selections : public ::testing::TestWithParam<SelectionCase> {};

TEST_P(Selections, PickFilesAndFolders)
{
    const SelectionCase c = GetParam();
    TempDir src, work, outside;
    // The tree holds a hidden file, a hidden folder, a name in upper case, and links to a file and
    // to a folder outside the source, so each key's effect can be seen.
    writeFile(src / "top.txt", "t");
    writeFile(src / ".hid.txt", "h");
    writeFile(src / "sub/in.txt", "i");
    writeFile(src / "sub/x.dat", "d");
    writeFile(src / "sub/Up.TXT", "u");
    writeFile(src / ".hdir/z.txt", "z");
    writeFile(outside / "secret.txt", "s");
    fs::create_symlink(outside / "secret.txt", src / "link.txt");  // links are never stored
    // The folder link is not followed either: no case expects anything from outside.
    fs::create_directory_symlink(outside.path(), src / "linkdir");
    auto job = zipJob(src, work / "s.zip", c.selection);
    job.recurse = c.recurse;
    job.includeHidden = c.includeHidden;
    ASSERT_EQ(compress(job), 0);
    EXPECT_EQ(names(entries(work / "s.zip")), c.expected);
}

// In the flat case "*.*" stays at the top level; in recurse, "*.txt" leaves out sub/x.dat and
// sub/Up.TXT; in noHidden both the dot file and the dot folder go; caseSensitive shows that
// "*.TXT" matches Up.TXT only.
INSTANTIATE_TEST_SUITE_P(
    Keys, Selections,
    ::testing::Values(SelectionCase{"flat", false, true, "*.*", {"top.txt", ".hid.txt"}},
                      SelectionCase{
                          "recurse",
                          true,
                          true,
                          "*.txt",
                          {"top.txt", ".hid.txt", "sub/", "sub/in.txt", ".hdir/", ".hdir/z.txt"}},
                      SelectionCase{"noHidden",
                                    true,
                                    false,
                                    "*.*",
                                    {"top.txt", "sub/", "sub/in.txt", "sub/x.dat", "sub/Up.TXT"}},
                      SelectionCase{"subfolder", true, true, "sub/*.dat", {"sub/", "sub/x.dat"}},
                      SelectionCase{"caseSensitive", true, true, "*.TXT", {"sub/", "sub/Up.TXT"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A selection that climbs out of the source folder with "..", or that names an absolute path,
// still stores only the file's own name, without "../" or the leading folders.
TEST(CompressionKeys, SelectionOutsideTheSourceFolderStoresNoClimbingNames)
{
    TempDir top, work;
    writeFile(top / "src/in.txt", "i");
    writeFile(top / "other/x1.txt", "x");
    auto job = zipJob(top, work / "o.zip", "../other/x*");
    // The source folder is moved down to src, so "../other" points at a sibling folder.
    job.sourceFolder = (top / "src").string() + "/";
    ASSERT_EQ(compress(job), 0);
    // The same job is run again with an absolute selection into a second archive.
    job.selection = (top / "other/x*").string();
    job.archivePath = (work / "abs.zip").string();
    ASSERT_EQ(compress(job), 0);
    for (const char* name : {"o.zip", "abs.zip"})
        EXPECT_EQ(entries(work / name), (std::map<std::string, std::string>{{"x1.txt", "x"}}))
            << name;
}

// A selection that matches nothing ends with zipNothingToDo and does not create the archive.
TEST(CompressionKeys, EmptySelectionHasNothingToDo)
{
    TempDir src, work;
    writeFile(src / "a.txt", "a");
    const fs::path archive = work / "e.zip";
    auto job = zipJob(src, archive, "*.nothing");
    EXPECT_EQ(compress(job), code::zipNothingToDo);
    EXPECT_FALSE(fs::exists(archive));
}

TEST(CompressionKeys, DeleteEntriesRemovesMatchesOnly)
{
    TempDir src, work;
    writeFile(src / "keep.txt", "k");
    writeFile(src / "sub/drop.log", "d1");
    writeFile(src / "drop.log", "d2");
    const fs::path archive = work / "d.zip";
    ASSERT_EQ(compress(zipJob(src, archive)), 0);
    // A delete job is built from default options; it needs no source folder, only the archive, the
    // temp folder and the pattern.
    qzcore::CompressOptions del;
    del.deleteEntries = true;
    del.tempFolder = work.slash();
    del.archivePath = archive.string();
    // The pattern also matches sub/drop.log in a subfolder, but the "sub/" folder entry stays.
    del.selection = "*.log";
    ASSERT_EQ(compress(del), 0);
    EXPECT_EQ(names(entries(archive)), (std::set<std::string>{"keep.txt", "sub/"}));
    // A second delete finds no matches, so it must leave the archive byte for byte as it was.
    const std::string bytes = readFile(archive);
    EXPECT_EQ(compress(del), code::zipNothingToDo);
    EXPECT_EQ(readFile(archive), bytes);
    del.archivePath = (work / "none.zip").string();
    // A delete job whose archive does not exist ends with 13.
    EXPECT_EQ(compress(del), 13);
}

// first.txt is stored encrypted with p1; second.txt is then added by a job without a password and
// stays unencrypted. Python reads both with p1, because zipfile ignores the password for
// unencrypted entries.
TEST(CompressionKeys, PasswordCoversOnlyTheEntriesWrittenByTheJob)
{
    TempDir src, work, dest;
    writeFile(src / "first.txt", "first");
    const fs::path archive = work / "p.zip";
    auto job = zipJob(src, archive);
    job.password = "p1";
    ASSERT_EQ(compress(job), 0);
    writeFile(src / "second.txt", "second");
    job.password.clear();
    job.selection = "second.txt";
    ASSERT_EQ(compress(job), 0);
    EXPECT_EQ(entries(archive, "p1"), (std::map<std::string, std::string>{
                                          {"first.txt", "first"}, {"second.txt", "second"}}));

    // With a wrong password only the unencrypted entry is extracted, so the job ends with a
    // warning instead of failing.
    auto x = unzipJob(archive, dest);
    x.password = "wrong";
    EXPECT_EQ(extract(x), code::unzipWarning);  // second.txt done, first.txt refused
    EXPECT_EQ(snapshot(dest.path()),
              (std::map<std::string, std::string>{{"second.txt", "second"}}));
    x.password = "p1";
    EXPECT_EQ(extract(x), code::ok);
}

// The archive comment survives every change of the archive; an archive
// without one gets none.
struct CommentCase {
    const char* name;
    CompressionMode mode;
    bool deleteEntries;
    // An empty string means the archive gets no comment at all.
    std::string comment;
};

class ArchiveComments : public ::testing::TestWithParam<CommentCase> {};

TEST_P(ArchiveComments, SurviveEveryChange)
{
    const CommentCase c = GetParam();
    TempDir src, work;
    writeAt(src / "a.txt", "old a", T0);
    writeAt(src / "b.txt", "b", T0);
    const fs::path archive = work / "c.zip";
    ASSERT_EQ(compress(zipJob(src, archive)), 0);
    const std::string setComment = "import zipfile,sys\n"
                                   "z=zipfile.ZipFile(sys.argv[1],'a')\n"
                                   "z.comment=sys.argv[2].encode()\n"
                                   "z.close()\n";
    std::string out;
    // Python's zipfile in append mode writes the comment into the archive's end record; it is
    // skipped for the "none" case.
    if (!c.comment.empty()) {
        ASSERT_EQ(run("python3 -c " + quote(setComment) + " " + quote(archive.string()) + " " +
                          quote(c.comment),
                      &out),
                  0)
            << out;
    }
    // a.txt becomes newer than its entry, so add, update and freshen all replace it; c.txt is new.
    writeAt(src / "a.txt", "new a", T1);
    writeAt(src / "c.txt", "c", T1);
    // The delete case removes only b.txt, so a.txt keeps its old content.
    auto job = zipJob(src, archive, c.deleteEntries ? "b.txt" : "*.*");
    job.mode = c.mode;
    job.deleteEntries = c.deleteEntries;
    ASSERT_EQ(compress(job), 0);
    EXPECT_EQ(entries(archive)["a.txt"], c.deleteEntries ? "old a" : "new a");
    const std::string readComment =
        "import zipfile,sys\nsys.stdout.write(zipfile.ZipFile(sys.argv[1]).comment.decode())\n";
    ASSERT_EQ(run("python3 -c " + quote(readComment) + " " + quote(archive.string()), &out), 0)
        << out;
    // The comment must come back unchanged, including non-ASCII letters and a CR LF pair.
    EXPECT_EQ(out, c.comment);
    // 7-Zip tests the rewritten archive, so the comment and the entries that were carried over
    // stay consistent.
    ASSERT_EQ(run("7z t " + quote(archive.string()), &out), 0) << out;
}

INSTANTIATE_TEST_SUITE_P(Changes, ArchiveComments,
                         ::testing::Values(CommentCase{"add", CompressionMode::add, false,
                                                       "Yedek açıklaması: 12.12.2026"},
                                           CommentCase{"update", CompressionMode::updateIfNewer,
                                                       false, "güncelle"},
                                           CommentCase{"freshen", CompressionMode::freshen, false,
                                                       "tazele\r\nikinci satır"},
                                           CommentCase{"delete", CompressionMode::add, true, "sil"},
                                           CommentCase{"none", CompressionMode::add, false, ""}),
                         [](const auto& info) { return std::string(info.param.name); });

// A compression that fails or is cancelled leaves the archive byte for byte
// and no temporary archive behind.
struct FailureCase {
    const char* name;
    // Changes the job, or the files, before the run; most cases only change the job.
    std::function<void(qzcore::CompressOptions&, const TempDir& src, const TempDir& work)> prepare;
    int cancelAt;  // checkpoint that cancels, -1 none
    int expected;
};

class CompressionFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(CompressionFailures, LeaveTheArchiveAsItWas)
{
    const FailureCase c = GetParam();
    // A separate temp folder is used so that any temporary archive left behind can be seen.
    TempDir src, work, temp;
    for (int i = 0; i < 4; ++i)
        writeFile(src / ("f" + std::to_string(i) + ".txt"), textBytes(50000, unsigned(i)));
    const fs::path archive = work / "keep.zip";
    ASSERT_EQ(compress(zipJob(src, archive)), 0);
    const std::string before = readFile(archive);
    // A new file gives the second job something to add.
    writeFile(src / "new.txt", "new");
    auto job = zipJob(src, archive);
    job.tempFolder = temp.slash();
    RecordingHooks hooks;
    hooks.cancelAtCheckpoint = c.cancelAt;
    c.prepare(job, src, work);
    EXPECT_EQ(qzcore::compress(job, hooks), c.expected);
    EXPECT_EQ(readFile(archive), before);
    // The temp folder may be removed, but if it is still there it must hold nothing.
    if (fs::exists(temp.path())) {
        EXPECT_TRUE(fs::is_empty(temp.path()));
    }
}

// Cancels land at the first checkpoint or at the sixth; createNew is checked too, so an archive
// being replaced survives a cancel. A source that cannot be read, a temp folder that does not
// exist, and an archive with no zip structure each end with their own code.
INSTANTIATE_TEST_SUITE_P(
    Failures, CompressionFailures,
    ::testing::Values(
        FailureCase{"cancelWhileWalking", [](auto&, auto&, auto&) {}, 1, code::cancelled},
        FailureCase{"cancelBeforeLastFile", [](auto&, auto&, auto&) {}, 6, code::cancelled},
        FailureCase{"newArchiveCancelled",
                    [](auto& job, auto&, auto&) { job.mode = CompressionMode::createNew; }, 6,
                    code::cancelled},
        FailureCase{"newArchiveUnreadableSource",
                    [](auto& job, auto&, auto&) {
                        job.mode = CompressionMode::createNew;
                        // Recurse is off, so the job takes only this single path.
                        job.selection = "/proc/self/mem";
                        job.recurse = false;
                    },
                    -1, code::zipOpenSource},
        FailureCase{"tempFolderMissing",
                    [](auto& job, auto&, auto&) { job.tempFolder = "/nonexistent/qz/"; }, -1,
                    code::zipTempFile},
        FailureCase{"damagedArchive",
                    [](auto& job, auto&, const TempDir& work) {
                        // 3000 filler bytes with no zip records in them.
                        writeFile(work / "bad.zip", std::string(3000, 'Z'));
                        job.archivePath = (work / "bad.zip").string();
                    },
                    -1, code::zipSevereFormat}),
    [](const auto& info) { return std::string(info.param.name); });

// Four one-byte files: the total must already be 4 when the first file begins, not grow as the
// files are found.
TEST(CompressionProgress, FourFilesAreAnnouncedThenCountedOneByOne)
{
    TempDir src, work;
    for (int i = 0; i < 4; ++i)
        writeFile(src / ("f" + std::to_string(i)), "x");
    struct Hooks : RecordingHooks {
        std::vector<uint32_t> seen;
        void fileBegins() override
        {
            RecordingHooks::fileBegins();
            // Records the announced total at each file start, after the base class has counted the
            // file.
            seen.push_back(total);
        }
    } hooks;
    ASSERT_EQ(qzcore::compress(zipJob(src, work / "p.zip"), hooks), 0);
    EXPECT_EQ(hooks.seen, (std::vector<uint32_t>{4, 4, 4, 4}));
    // At least one checkpoint per file.
    EXPECT_GE(hooks.checkpoints, 4);
}

// ---------------------------------------------------------------------------

struct ExtractModeCase {
    const char* name;
    ExtractionMode mode;
    std::map<std::string, std::string> expected;
};

class ExtractionModes : public ::testing::TestWithParam<ExtractModeCase> {};

// In dest, f1.txt is older than its entry, f2.txt is newer, and sub/f3.txt does not exist.
// overwrite replaces both; dontOverwrite keeps both and writes only f3; freshen replaces only the
// older f1 and creates nothing new.
TEST_P(ExtractionModes, TreatExistingFiles)
{
    const ExtractModeCase c = GetParam();
    TempDir src, work, dest;
    writeAt(src / "f1.txt", "new1", T1);
    writeAt(src / "f2.txt", "new2", T1);
    writeAt(src / "sub/f3.txt", "new3", T1);
    // A mode other than the default, to check that extraction restores it.
    fs::permissions(src / "f1.txt", fs::perms(0640));
    const fs::path archive = work / "x.zip";
    ASSERT_EQ(compress(zipJob(src, archive)), 0);
    writeAt(dest / "f1.txt", "old1", T0);  // older than its entry
    writeAt(dest / "f2.txt", "cur2", T2);  // newer than its entry
    auto job = unzipJob(archive, dest);
    job.mode = c.mode;
    ASSERT_EQ(extract(job), 0);
    EXPECT_EQ(snapshot(dest.path()), c.expected);
    // The time and the mode are checked only when f1.txt was actually written from the archive.
    if (c.expected.at("f1.txt") == "new1") {
        EXPECT_EQ(mtimeOf(dest / "f1.txt"), T1);
        EXPECT_EQ(fs::status(dest / "f1.txt").permissions(), fs::perms(0640));
    }
    // No file whose name starts with ".qora" may remain anywhere in the destination.
    for (auto& p : fs::recursive_directory_iterator(dest.path()))
        EXPECT_EQ(p.path().filename().string().rfind(".qora", 0), std::string::npos) << p.path();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ExtractionModes,
    ::testing::Values(
        ExtractModeCase{"overwrite",
                        ExtractionMode::overwrite,
                        {{"f1.txt", "new1"}, {"f2.txt", "new2"}, {"sub/f3.txt", "new3"}}},
        ExtractModeCase{"dontOverwrite",
                        ExtractionMode::dontOverwrite,
                        {{"f1.txt", "old1"}, {"f2.txt", "cur2"}, {"sub/f3.txt", "new3"}}},
        ExtractModeCase{
            "freshen", ExtractionMode::freshen, {{"f1.txt", "new1"}, {"f2.txt", "cur2"}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ExtractionKeys, SelectionIgnoresCaseAndTestWritesNothing)
{
    TempDir src, work, dest;
    writeFile(src / "Sub/Data.TXT", "d");
    writeFile(src / "other.txt", "o");
    const fs::path archive = work / "c.zip";
    auto job = zipJob(src, archive);
    job.password = "pw";
    ASSERT_EQ(compress(job), 0);
    // "sub/d*" matches the entry "Sub/Data.TXT" regardless of case, and leaves other.txt out.
    auto x = unzipJob(archive, dest, "sub/d*");
    x.password = "pw";
    ASSERT_EQ(extract(x), 0);
    EXPECT_EQ(snapshot(dest.path()), (std::map<std::string, std::string>{{"Sub/Data.TXT", "d"}}));
    TempDir empty;
    auto t = unzipJob(archive, empty);
    t.password = "pw";
    t.test = true;
    // A test run with no destination decrypts and checks the entries but writes no files.
    t.destination.clear();
    EXPECT_EQ(extract(t), 0);
    EXPECT_TRUE(fs::is_empty(empty.path()));
    x.selection = "nothing*";
    EXPECT_EQ(extract(x), code::unzipNoMatch);
}

// Extraction selects without regard to case by Unicode's case mappings (the
// Turkish i's included), and "?" stands for one character of a UTF-8 name
// on both engines; compression keeps the case of its selection.
TEST(ExtractionKeys, SelectionFoldsCaseAndCountsCharacters)
{
    TempDir src, work;
    const std::vector<std::string> names{"çizelge.txt", "IŞIK.TXT", "ışık.txt", "İl.txt",
                                         "σοφός.txt",   "ğü.txt",   "a.txt",    "ab.txt"};
    for (const auto& n : names)
        writeFile(src / n, n);
    const fs::path archive = work / "tr.zip";
    ASSERT_EQ(compress(zipJob(src, archive)), code::ok);
    struct Case {
        std::string selection;
        std::set<std::string> extracted;
    };
    const Case cases[] = {
        {"ÇİZELGE.TXT", {"çizelge.txt"}},
        {"ÇIZELGE.txt", {"çizelge.txt"}},
        {"ışık.txt", {"IŞIK.TXT", "ışık.txt"}},
        {"IŞIK.txt", {"IŞIK.TXT", "ışık.txt"}},
        {"il.TXT", {"İl.txt"}},
        {"ΣΟΦΌΣ.TXT", {"σοφός.txt"}},
        {"?izelge.txt", {"çizelge.txt"}},
        {"??.txt", {"ğü.txt", "ab.txt", "İl.txt"}},
        {"?.txt", {"a.txt"}},
        {"?????.txt", {"σοφός.txt"}},
    };
    for (const auto& c : cases) {
        TempDir dest;
        ASSERT_EQ(extract(unzipJob(archive, dest, c.selection)), code::ok) << c.selection;
        std::set<std::string> got;
        for (const auto& [name, bytes] : snapshot(dest.path()))
            got.insert(name);
        EXPECT_EQ(got, c.extracted) << c.selection;
    }
    // Compression: "?" is one character there too, and case counts.
    for (const auto& [selection, expected] :
         std::vector<std::pair<std::string, std::set<std::string>>>{
             {"?izelge.txt", {"çizelge.txt"}},
             {"??.txt", {"ğü.txt", "ab.txt", "İl.txt"}},
             {"ÇİZELGE.TXT", {}}}) {
        // The archive is removed before each run, so entries from the previous selection cannot
        // carry over.
        const fs::path picked = work / "picked.zip";
        fs::remove(picked);
        // "ÇİZELGE.TXT" finds nothing here, because compression matches case exactly.
        const int result = compress(zipJob(src, picked, selection));
        if (expected.empty()) {
            EXPECT_EQ(result, code::zipNothingToDo) << selection;
            continue;
        }
        ASSERT_EQ(result, code::ok) << selection;
        TempDir dest;
        ASSERT_EQ(extract(unzipJob(picked, dest)), code::ok);
        std::set<std::string> got;
        for (const auto& [name, bytes] : snapshot(dest.path()))
            got.insert(name);
        EXPECT_EQ(got, expected) << selection;
    }
}

TEST(ExtractionKeys, FailuresEndWithTheirCodes)
{
    TempDir src, work, dest;
    writeFile(src / "a/b.txt", "b");
    const fs::path archive = work / "f.zip";
    ASSERT_EQ(compress(zipJob(src, archive)), 0);
    writeFile(work / "text.zip", textBytes(5000, 9));
    // The cases run in order against the same dest folder; only the last one prepares it.
    struct Case {
        std::string archive;
        std::function<void()> prepare;
        int expected;
    };
    // A missing file, a plain text file and a folder are all reported as no archive.
    const Case cases[] = {
        {(work / "missing.zip").string(), [] {}, code::unzipNoArchive},
        {(work / "text.zip").string(), [] {}, code::unzipNoArchive},
        {work.path().string(), [] {}, code::unzipNoArchive},
        // A file stands where a folder must go.
        {archive.string(), [&] { writeFile(dest / "a", "file"); }, code::unzipCannotWrite},
    };
    for (const auto& c : cases) {
        c.prepare();
        auto x = unzipJob(c.archive, dest);
        EXPECT_EQ(extract(x), c.expected) << c.archive;
    }
    // The file that blocked the folder keeps its content.
    EXPECT_EQ(readFile(dest / "a"), "file");
}

// Entries that land on the same path: the last one wins, as in 7-Zip and
// Python's zipfile, however the two threads share the entries out.
TEST(ExtractionKeys, DuplicateNamesTheLastOneWins)
{
    TempDir work;
    std::vector<Crafted> entries;
    // Forty padding entries give both threads work, so the duplicates may be handed to different
    // threads.
    for (int round = 0; round < 40; ++round)
        entries.push_back({"pad" + std::to_string(round) + ".txt", textBytes(20000, round)});
    // Each duplicate name starts with a large entry followed by a small one, so the earlier entry
    // takes longer to write than the later one.
    entries.push_back({"d.txt", textBytes(300000, 1), UINT32_MAX, true});
    entries.push_back({"d.txt", "second"});
    entries.push_back({"x/d.txt", "one"});
    // "x/./d.txt" and "x//d.txt" resolve to the same path as "x/d.txt".
    entries.push_back({"x/./d.txt", textBytes(200000, 2), UINT32_MAX, true});
    entries.push_back({"x//d.txt", "three"});
    entries.push_back({"y.txt", textBytes(400000, 3), UINT32_MAX, true});
    entries.push_back({"y.txt", "last"});
    const fs::path archive = work / "dup.zip";
    writeFile(archive, craftZip(entries));
    std::string peer;
    // Python confirms that a peer reader also sees the last y.txt.
    ASSERT_EQ(python("import zipfile,sys\nz=zipfile.ZipFile(" + quote(archive.string()) +
                         ")\nprint(z.read('y.txt').decode())",
                     &peer),
              0)
        << peer;
    ASSERT_EQ(peer, "last\n");
    for (const auto mode : {ExtractionMode::overwrite, ExtractionMode::dontOverwrite}) {
        // Five runs per mode vary how the threads interleave. dontOverwrite must also give the
        // last entry, so a duplicate written earlier in the same job does not count as an existing
        // file.
        for (int run = 0; run < 5; ++run) {
            TempDir dest;
            auto x = unzipJob(archive, dest);
            x.mode = mode;
            ASSERT_EQ(extract(x), code::ok);
            const auto got = snapshot(dest.path());
            EXPECT_EQ(got.at("d.txt"), "second");
            EXPECT_EQ(got.at("x/d.txt"), "three");
            EXPECT_EQ(got.at("y.txt"), "last");
            // 40 padding files plus d.txt, x/d.txt and y.txt make 43.
            EXPECT_EQ(got.size(), 43u);
        }
    }
    TempDir none;
    auto t = unzipJob(archive, none);
    t.test = true;
    RecordingHooks hooks;
    EXPECT_EQ(qzcore::extract(t, hooks), code::ok);
    EXPECT_TRUE(fs::is_empty(none.path()));
}

// Extraction shares the entries between two threads: many entries come out
// whole, and a cancel stops both threads without leaving temporary files.
TEST(ExtractionThreads, ManyEntriesWholeAndCancelledCleanly)
{
    TempDir src, work;
    // 300 files spread over seven folders; every third file is random bytes and the others are
    // text, with sizes growing by index, so file 0 is empty.
    for (int i = 0; i < 300; ++i)
        writeFile(src / ("d" + std::to_string(i % 7)) / ("f" + std::to_string(i)),
                  i % 3 ? textBytes(size_t(i) * 97, unsigned(i))
                        : randomBytes(size_t(i) * 31, unsigned(i)));
    const fs::path archive = work / "many.zip";
    auto job = zipJob(src, archive);
    job.password = "pw";
    ASSERT_EQ(compress(job), 0);
    TempDir dest;
    auto x = unzipJob(archive, dest);
    x.password = "pw";
    ASSERT_EQ(extract(x), 0);
    EXPECT_EQ(snapshot(dest.path()), snapshot(src.path()));

    // Cancels come early, in the middle, and late among the 300 entries.
    for (int cancelAt : {2, 40, 150}) {
        TempDir partial;
        auto y = unzipJob(archive, partial);
        y.password = "pw";
        RecordingHooks hooks;
        hooks.cancelAtCheckpoint = cancelAt;
        EXPECT_EQ(qzcore::extract(y, hooks), code::cancelled);
        for (auto& p : fs::recursive_directory_iterator(partial.path()))
            EXPECT_EQ(p.path().filename().string().rfind(".qora", 0), std::string::npos)
                << p.path();
        // Any file left behind by a cancel must match its source completely.
        for (const auto& [name, bytes] : snapshot(partial.path()))
            EXPECT_EQ(bytes, readFile(src / name)) << name;
    }
}

TEST(ExtractionProgress, ReportsTheArchiveSizeAndCancels)
{
    TempDir src, work, dest;
    writeFile(src / "big.bin", randomBytes(200000, 5));
    const fs::path archive = work / "g.zip";
    ASSERT_EQ(compress(zipJob(src, archive)), 0);
    RecordingHooks hooks;
    ASSERT_EQ(qzcore::extract(unzipJob(archive, dest), hooks), 0);
    // The reported size is the archive's size on disk, not the total size of the entries.
    EXPECT_EQ(hooks.size, fs::file_size(archive));
    EXPECT_TRUE(hooks.positionsIncrease);
    // 200000 / 8192 is 24 in integer math, so at least 25 checkpoints are needed, meaning roughly
    // one per 8 KiB or finer.
    EXPECT_GT(hooks.checkpoints, 200000 / 8192);

    TempDir dest2;
    RecordingHooks cancel;
    cancel.cancelAtCheckpoint = 5;
    EXPECT_EQ(qzcore::extract(unzipJob(archive, dest2), cancel), code::cancelled);
    // Cancelling at the fifth checkpoint, before the only file is complete, must leave dest2
    // empty.
    EXPECT_TRUE(fs::is_empty(dest2.path()));  // no half-written file, no temporary file
}

}  // namespace
