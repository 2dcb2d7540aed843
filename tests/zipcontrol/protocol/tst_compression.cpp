// Validation of the option string of a compression job.
#include "ProtocolTesting.h"

#include <cstdlib>
#include <functional>

using namespace protocol_testing;
using protocol::CompressionJob;
using protocol::CompressionMode;
using protocol::validateCompression;

namespace {

// The string the backup utility writes, with its tags in its order.
const std::string kBackup =
    "<password=pw><recurse-on-subfolders><include-system-and-hidden-files>"
    "<zip-compression-mode=add-to-zipfile><compression-level=6>"
    "<directory-with-the-files-to-compress={root}/src><destination-directory={root}/dst>"
    "<destination-zipfile=backup.vmd><files-selection=*.*>";

// The shortest valid string.
const std::string kMinimal =
    "<zip-compression-mode=add-to-zipfile><directory-with-the-files-to-compress={root}/src>"
    "<destination-directory={root}/dst><destination-zipfile=a.zip><files-selection=*>";

// Builds the expected rejection text for a path-valued key whose value is relative, missing or
// empty. The key appears three times, so longText("destination-directory") begins "Invalid
// argument option to <destination-directory> , it need to be a valid path". The trailing space is
// part of the text, because results are compared byte for byte.
std::string longText(const std::string& key)
{
    return "Invalid argument option to <" + key + "> , it need to be a valid path , like this : <" +
           key + "=c:\\my path> or a UNC path like this <" + key + "=\\\\qora\\path> ";
}
// Joins the common "Invalid argument option to <key> , " prefix to a reason. It is used for the
// is-a-file and bad-character rejections, whose reasons are shared by several keys.
std::string prefixed(const std::string& key, const std::string& reason)
{
    return "Invalid argument option to <" + key + "> , " + reason;
}

// The reason given when a folder-valued key names an existing regular file, such as the "plain"
// file made in SetUp.
const std::string kIsFile =
    "The path is a file , thus it cannot be created in the destination as a path";
// Expected for any mode value other than the four listed words: a shortened word, a missing
// "=value", or a right word with a suffix all give this text.
const std::string kBadMode =
    "Invalid argument option to <zip-compression-mode> , it need to be update-entries-if-newer , "
    "create-new-zipfile , add-to-zipfile or freshen-files ";
// Expected for any level other than a single digit 0 to 9. Two digits, a leading zero, a sign, a
// letter, an empty value and a missing value are all rejected with it.
const std::string kBadLevel = "Invalid argument option to <compression-level> , it need to be a "
                              "compression level ranging from 0 to 9 ";
// The literal holds a tab character between "?" and "*", so a case only matches if the validator's
// text has that exact tab.
const std::string kBadZipName = "Invalid argument option to <destination-zipfile> , the file name "
                                "has invalid characters | \\ \" > < ?\t* / "
                                "or : ";

// Replaces the first occurrence of `from` in `text`.
std::string with(std::string text, const std::string& from, const std::string& to)
{
    // Works on the template before "{root}" is filled, so `from` may contain "{root}". Only the
    // first match is replaced.
    const auto at = text.find(from);
    // A `from` that is not in `text` throws, so a case whose edit misses fails loudly. Otherwise
    // it would quietly test the unchanged, valid string.
    if (at == std::string::npos)
        throw std::logic_error("no " + from);
    return text.replace(at, from.size(), to);
}

// Each test gets a new TempFolder. SetUp puts a source folder "src" and a regular file "plain" in
// it, and points TMPDIR at a "sys" subfolder that does not exist yet. TearDown puts TMPDIR back as
// it was.
class CompressionValidation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // TMPDIR is process-wide state. It is saved here so that later tests in the same process
        // do not inherit a folder that is removed when this fixture ends.
        const char* saved = std::getenv("TMPDIR");
        savedTmpdir_ = saved ? std::optional<std::string>(saved) : std::nullopt;
        // Creating the file also creates "src", which is the folder the valid strings name as the
        // folder with the files to compress.
        tmp_.file("src/one.txt");
        // A regular file, used where a folder is expected, to trigger the is-a-file rejections.
        tmp_.file("plain");
        // The system temporary folder of these jobs, not yet there.
        ::setenv("TMPDIR", (tmp_.str() + "/sys").c_str(), 1);
    }
    // Runs before tmp_ is destroyed. tmp_ was built before SetUp changed TMPDIR, so it lives under
    // the original temporary folder either way.
    void TearDown() override
    {
        if (savedTmpdir_)
            ::setenv("TMPDIR", savedTmpdir_->c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }
    // The absolute path of the temporary folder, without a trailing slash, which the expected job
    // paths extend.
    std::string root() const { return tmp_.str(); }
    // Fills the "{root}" placeholders so that every absolute path in a case points into this
    // test's folder.
    std::string f(const std::string& options) const { return fill(options, root()); }

    // Declared before savedTmpdir_ and constructed with the fixture, that is before SetUp runs, so
    // its location does not depend on the TMPDIR that SetUp sets.
    TempFolder tmp_;
    std::optional<std::string> savedTmpdir_;
};

// Each rejected string must yield exactly one code and text: those of the first check it fails, in
// the validator's order of checks.
TEST_F(CompressionValidation, RejectsWithTheCodeAndTextOfTheFirstFailure)
{
    struct Case {
        std::string options;
        int code;
        std::string text;
    };
    // The missing-key texts differ in wording and trailing space between keys, so each is spelled
    // out as the validator produces it.
    const std::string selectionMissing = "The <files-selection> command and argument are missing , "
                                         "this is an obligatory command in any call to "
                                         "the zip function";
    const std::string destinationMissing = "The <destination-directory> command and argument are "
                                           "missing , this is an obligatory command in any call "
                                           "to the zip function";
    const std::string zipfileMissing = "The <destination-zipfile> command and argument are missing "
                                       ", this is an obligatory command in any call to "
                                       "the zip function";
    // Code 507 comes before every other check. A 1000-byte string of 'x', which has no tags at
    // all, gets it rather than a missing-key code.
    const std::string tooLong =
        "The size of the command is too large , it is limited to 999 characters";
    // The two delimiter texts end in a newline, which the comparison includes.
    const std::string delimitersMissing = "Delimiters < or > are missing in the command string\n";
    const std::string delimiterCount =
        "A different number of command delimiters < and > was found \n";

    // The padding case measures kBackup after filling, because "{root}" expands. If the filled
    // string is 300 bytes, 700 spaces are added to reach exactly 1000 and it is rejected. The
    // 999-byte case in AcceptsTheVariantsOfEachKey passes. Cases built with `with` change one
    // value of an otherwise valid string, so the expected failure is the one for that value alone.
    const Case cases[] = {
        // Length comes before everything else.
        {std::string(1000, 'x'), 507, tooLong},
        {kBackup + std::string(1000 - fill(kBackup, root()).size(), ' '), 507, tooLong},
        // Required keys, in their order.
        {"", 506, selectionMissing},
        {"<destination-directory=/x><destination-zipfile=a>", 506, selectionMissing},
        {"<files-selection=*.*>", 506, destinationMissing},
        {"<files-selection=*.*><destination-directory={root}/dst>", 505, zipfileMissing},
        {"<files-selection=*.*><destination-directory={root}/dst><destination-zipfile=a.zip>", 504,
         "The <zip-compression-mode> command and argument are missing "},
        {"<files-selection=*.*><destination-directory={root}/dst><destination-zipfile=a.zip>"
         "<zip-compression-mode=add-to-zipfile>",
         503, "The <directory-with-the-files-to-compress> command and argument are missing "},
        // Spaces and capitals do not hide a key from the presence test.
        {"< Files-Selection=*.*>< DESTINATION - directory =/x>< destination-zipfile=a>", 504,
         "The <zip-compression-mode> command and argument are missing "},
        // A longer key with the same beginning passes the presence test but
        // is not the key: the value is missing.
        {with(kMinimal, "<files-selection=*>", "<files-selection-x=*>"), 606,
         "Invalid argument option to <files-selection> ,  the string is empty "},
        // Delimiters.
        {"<files-selection=*.*<destination-directory=/"
         "x<destination-zipfile=a<delete-entries-on-zipfile",
         702, delimitersMissing},
        {kBackup + ">", 701, delimiterCount},
        {kBackup + "<", 701, delimiterCount},
        {kBackup + "<unknown-key", 701, delimiterCount},
        // set-zip-temp-path.
        {"<set-zip-temp-path=tmp>" + kBackup, 606, longText("set-zip-temp-path")},
        {"<set-zip-temp-path>" + kBackup, 606, longText("set-zip-temp-path")},
        {"<set-zip-temp-path={root}/plain>" + kBackup, 606, prefixed("set-zip-temp-path", kIsFile)},
        {"<set-zip-temp-path={root}/t*>" + kBackup, 606,
         prefixed("set-zip-temp-path", "Invalid character * on the path ")},
        // password.
        {with(kBackup, "<password=pw>", "<password=>"), 606,
         "Invalid argument option to <password> , you need to provide a password , like this : "
         "<password=my password>\n"},
        {with(kBackup, "<password=pw>", "<password = \"\" >"), 606,
         "Invalid argument option to <password> , you need to provide a password , like this : "
         "<password=my password>\n"},
        // zip-compression-mode.
        {with(kBackup, "add-to-zipfile", "add"), 606, kBadMode},
        {with(kBackup, "=add-to-zipfile", ""), 606, kBadMode},
        {with(kBackup, "add-to-zipfile", "add-to-zipfile2"), 606, kBadMode},
        // compression-level: exactly one digit.
        {with(kBackup, "<compression-level=6>", "<compression-level=10>"), 606, kBadLevel},
        {with(kBackup, "<compression-level=6>", "<compression-level=>"), 606, kBadLevel},
        {with(kBackup, "<compression-level=6>", "<compression-level>"), 606, kBadLevel},
        {with(kBackup, "<compression-level=6>", "<compression-level=a>"), 606, kBadLevel},
        {with(kBackup, "<compression-level=6>", "<compression-level=-1>"), 606, kBadLevel},
        {with(kBackup, "<compression-level=6>", "<compression-level=07>"), 606, kBadLevel},
        // directory-with-the-files-to-compress.
        {with(kBackup, "{root}/src", "src"), 606, longText("directory-with-the-files-to-compress")},
        {with(kBackup, "={root}/src", ""), 606, longText("directory-with-the-files-to-compress")},
        {with(kBackup, "{root}/src", "{root}/nothing"), 606,
         "Invalid argument option to <directory-with-the-files-to-compress> , the path don't "
         "exist"},
        {with(kBackup, "{root}/src", "{root}/plain"), 606,
         "Invalid argument option to <directory-with-the-files-to-compress> , the path don't "
         "exist"},
        // destination-directory.
        {with(kBackup, "{root}/dst", "dst"), 606, longText("destination-directory")},
        {with(kBackup, "{root}/dst", "{root}/plain"), 606,
         prefixed("destination-directory", kIsFile)},
        {with(kBackup, "{root}/dst", "{root}/plain/below"), 606,
         prefixed(
             "destination-directory",
             "Unable to create the destination directory , possible drive invalid or read only ")},
        {with(kBackup, "{root}/dst", "{root}/a:b:c"), 606,
         prefixed("destination-directory", "Too many characters : on the path ")},
        {with(kBackup, "{root}/dst", "{root}/d?st"), 606,
         prefixed("destination-directory", "Invalid character ? on the path ")},
        {with(kBackup, "{root}/dst", "{root}/d\"st"), 606,
         prefixed("destination-directory", "Invalid character \" on the path ")},
        {with(kBackup, "{root}/dst", "{root}/d|st"), 606,
         prefixed("destination-directory", "Invalid character | on the path ")},
        // destination-zipfile.
        {with(kBackup, "backup.vmd", ""), 606,
         "Invalid argument option to <destination-zipfile> ,  the string is empty "},
        {with(kBackup, "backup.vmd", "\"\""), 606,
         "Invalid argument option to <destination-zipfile> ,  the string is empty "},
        {with(kBackup, "backup.vmd", "a:b"), 606, kBadZipName},
        {with(kBackup, "backup.vmd", "sub/a.zip"), 606, kBadZipName},
        {with(kBackup, "backup.vmd", "a*.zip"), 606, kBadZipName},
        {with(kBackup, "backup.vmd", "a?.zip"), 606, kBadZipName},
        {with(kBackup, "backup.vmd", "a\\b.zip"), 606, kBadZipName},
        {with(kBackup, "backup.vmd", "a|b.zip"), 606, kBadZipName},
        {with(kBackup, "backup.vmd", "a\"b.zip"), 606, kBadZipName},
        {with(kBackup, "backup.vmd>", "a<b.zip>>"), 606, kBadZipName},
        // files-selection.
        {with(kBackup, "=*.*", "="), 606,
         "Invalid argument option to <files-selection> ,  the string is empty "},
        {with(kBackup, "=*.*", "=\"\""), 606,
         "Invalid argument option to <files-selection> ,  the string is empty "},
        // Values are checked in the table's order: the first bad one speaks.
        {with(with(kBackup, "=6>", "=x>"), "<password=pw>", "<password=>"), 606,
         "Invalid argument option to <password> , you need to provide a password , like this : "
         "<password=my password>\n"},
        {"<set-zip-temp-path=rel>" + with(kBackup, "=6>", "=x>"), 606,
         longText("set-zip-temp-path")},
        {with(with(kBackup, "=6>", "=x>"), "{root}/src", "rel"), 606, kBadLevel},
        {with(with(kBackup, "{root}/dst", "rel"), "{root}/src", "rel"), 606,
         longText("directory-with-the-files-to-compress")},
        {with(with(kBackup, "=*.*", "="), "backup.vmd", ""), 606,
         "Invalid argument option to <destination-zipfile> ,  the string is empty "},
    };
    // Every case runs even after one fails, because EXPECT_EQ does not stop the loop.
    for (const auto& c : cases) {
        const std::string options = f(c.options);
        // Prints the filled string with any failure, so the failing case can be told apart among
        // the many.
        SCOPED_TRACE(options);
        // outcome turns an acceptance into {-1, "valid"}, so a string that should have been
        // rejected shows up as a readable mismatch. The expected Result has an empty third member.
        EXPECT_EQ(outcome(validateCompression(options)), (protocol::Result{c.code, c.text, {}}));
    }
    // A folder value with a forbidden character creates nothing.
    EXPECT_FALSE(fs::exists(tmp_.path() / "d?st"));
    // "t*" would come from the set-zip-temp-path case, just as "d?st" would come from the
    // destination-directory case.
    EXPECT_FALSE(fs::exists(tmp_.path() / "t*"));
}

// The full string, as the backup utility writes it, must be accepted and turned into a job with
// every field set.
TEST_F(CompressionValidation, TheBackupStringYieldsTheWholeJob)
{
    // On a rejection, jobOf records a failure and returns a default job, so the expectations below
    // still run instead of crashing.
    const auto job = jobOf(validateCompression(f(kBackup)));
    // With no set-zip-temp-path tag, the temporary folder comes from the TMPDIR set in SetUp, and
    // a trailing slash is added.
    EXPECT_EQ(job.tempFolder, root() + "/sys/");
    EXPECT_TRUE(isEmptyFolder(root() + "/sys"));  // created; the probe file is gone
    // The string has no delete-entries-on-zipfile tag.
    EXPECT_FALSE(job.deleteEntries);
    EXPECT_EQ(job.password, std::optional<std::string>("pw"));
    EXPECT_TRUE(job.recurseSubfolders);
    EXPECT_TRUE(job.includeSystemAndHidden);
    EXPECT_EQ(job.mode, CompressionMode::AddToZipfile);
    EXPECT_EQ(job.level, 6);
    // Folder values get a trailing slash. For example, "{root}/src" becomes root + "/src/".
    EXPECT_EQ(job.sourceFolder, root() + "/src/");
    EXPECT_EQ(job.destinationFolder, root() + "/dst/");
    EXPECT_TRUE(isEmptyFolder(root() + "/dst"));
    EXPECT_EQ(job.destinationZipfile, "backup.vmd");
    // The archive path joins the destination folder, with its slash, and the zip name: root +
    // "/dst/" + "backup.vmd".
    EXPECT_EQ(job.archivePath, root() + "/dst/backup.vmd");
    EXPECT_EQ(job.filesSelection, "*.*");
    // The defaults are appended in their order.
    EXPECT_EQ(job.options, f(kBackup) + "<set-zip-temp-path=-1><include-system-and-hidden-files>");
}

// Each case pairs an accepted string with a lambda that checks only the fields that case is about.
TEST_F(CompressionValidation, AcceptsTheVariantsOfEachKey)
{
    struct Case {
        std::string options;
        std::function<void(const CompressionJob&)> check;
    };
    // The lambdas capture r by reference. They run inside the loop below while r is still alive.
    const auto r = root();
    const Case cases[] = {
        // Defaults of the minimal string.
        {kMinimal,
         [&](const CompressionJob& j) {
             // With no set-zip-temp-path tag, the temporary folder falls back to the TMPDIR set in
             // SetUp.
             EXPECT_EQ(j.tempFolder, r + "/sys/");
             EXPECT_EQ(j.password, std::nullopt);
             EXPECT_FALSE(j.recurseSubfolders);
             EXPECT_TRUE(j.includeSystemAndHidden);
             EXPECT_EQ(j.level, 6);
             // The minimal string has neither tag, so both defaults are appended, temporary path
             // first.
             EXPECT_EQ(j.options, fill(kMinimal, r) +
                                      "<set-zip-temp-path=-1><include-system-and-hidden-files>");
         }},
        // Exclude wins over include, and stops the include default.
        {kMinimal + "<exclude-system-and-hidden-files>",
         [&](const CompressionJob& j) {
             // The exclude tag makes the job leave out system and hidden files.
             EXPECT_FALSE(j.includeSystemAndHidden);
             // No include tag is appended as a default when an exclude tag is present.
             EXPECT_EQ(j.options.find("<include-"), std::string::npos);
         }},
        {"<include-system-and-hidden-files>" + kMinimal + "< Exclude-System-And-Hidden-Files >",
         [](const CompressionJob& j) { EXPECT_FALSE(j.includeSystemAndHidden); }},
        // Levels and modes, in any case.
        {with(kMinimal, "<files", "<compression-level=7><files"),
         [](const CompressionJob& j) { EXPECT_EQ(j.level, 7); }},
        {with(kMinimal, "<files", "<compression-level = 0 ><files"),
         [](const CompressionJob& j) { EXPECT_EQ(j.level, 0); }},
        {with(kMinimal, "add-to-zipfile", "ADD-TO-ZIPFILE"),
         [](const CompressionJob& j) { EXPECT_EQ(j.mode, CompressionMode::AddToZipfile); }},
        {with(kMinimal, "add-to-zipfile", "Create-New-Zipfile"),
         [](const CompressionJob& j) { EXPECT_EQ(j.mode, CompressionMode::CreateNewZipfile); }},
        {with(kMinimal, "add-to-zipfile", "update-entries-if-newer"),
         [](const CompressionJob& j) { EXPECT_EQ(j.mode, CompressionMode::UpdateEntriesIfNewer); }},
        {with(kMinimal, "add-to-zipfile", "\"freshen-files\""),
         [](const CompressionJob& j) { EXPECT_EQ(j.mode, CompressionMode::FreshenFiles); }},
        // Delete needs neither mode nor source folder, and ignores the keys
        // it does not use, bad values included.
        {"<delete-entries-on-zipfile><recurse-on-subfolders><exclude-system-and-hidden-files>"
         "<zip-compression-mode=bogus><compression-level=x>"
         "<destination-directory={root}/dst><destination-zipfile=a.zip><files-selection=old/*>",
         [&](const CompressionJob& j) {
             // With the delete tag, the mode and level are not validated. The job keeps
             // AddToZipfile and 6 despite "bogus" and "x", and reports no recursion even though
             // the recurse tag is present.
             EXPECT_TRUE(j.deleteEntries);
             EXPECT_FALSE(j.recurseSubfolders);
             EXPECT_EQ(j.mode, CompressionMode::AddToZipfile);
             EXPECT_EQ(j.level, 6);
             // No source folder key is given, and none is required, so the field stays empty.
             EXPECT_EQ(j.sourceFolder, "");
             EXPECT_EQ(j.archivePath, r + "/dst/a.zip");
             // The selection is taken as written, subfolder part included.
             EXPECT_EQ(j.filesSelection, "old/*");
         }},
        // Capitals, spaces around "=", quotes around a value with a space.
        {with(kMinimal, "<files", "<  PASSWORD  =  \"my secret\"  ><files"),
         [](const CompressionJob& j) {
             // Spaces around the key and "=" are dropped, and so are the quotes. The space inside
             // the value is kept.
             EXPECT_EQ(j.password, std::optional<std::string>("my secret"));
         }},
        // The first tag of a key wins.
        {kMinimal + "<destination-zipfile=second.zip><files-selection=later>",
         [&](const CompressionJob& j) {
             // Only the first destination-zipfile tag is used. A later one is neither an error nor
             // an override.
             EXPECT_EQ(j.archivePath, r + "/dst/a.zip");
             // The same first-tag rule holds for files-selection.
             EXPECT_EQ(j.filesSelection, "*");
         }},
        // An explicit temporary folder is created along its whole path.
        {"<set-zip-temp-path={root}/t/a/b>" + kMinimal,
         [&](const CompressionJob& j) {
             // The folders t, t/a and t/a/b did not exist beforehand. All are created, and the
             // path gets a trailing slash.
             EXPECT_EQ(j.tempFolder, r + "/t/a/b/");
             EXPECT_TRUE(isEmptyFolder(r + "/t/a/b"));
         }},
        // Folder values may carry their slash and quotes; the archive name
        // is put after the folder's slash.
        {with(kMinimal, "{root}/dst>", "\"{root}/new dst/\">"),
         [&](const CompressionJob& j) { EXPECT_EQ(j.archivePath, r + "/new dst/a.zip"); }},
        // Unknown tags and text outside tags are ignored; outer spaces go.
        {"   note <comment=keep> " + kMinimal + " tail   ",
         [](const CompressionJob& j) { EXPECT_EQ(j.options.substr(0, 4), "note"); }},
        // Exactly 999 bytes pass the length test.
        {kMinimal + std::string(999 - fill(kMinimal, r).size(), 'z'),
         [](const CompressionJob& j) { EXPECT_EQ(j.level, 6); }},
        // The string ends at a NUL byte, as the engines' C strings do.
        {kMinimal + std::string("\0<<<", 4),
         [](const CompressionJob& j) { EXPECT_EQ(j.level, 6); }},
    };
    // Each filled string must be accepted, and then its own lambda checks the job.
    for (const auto& c : cases) {
        const std::string options = f(c.options);
        SCOPED_TRACE(options);
        c.check(jobOf(validateCompression(options)));
    }
}

}  // namespace
