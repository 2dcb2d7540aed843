// Validation of the option string of an extraction job.
#include "ProtocolTesting.h"

#include <functional>

using namespace protocol_testing;
using protocol::ExtractionJob;
using protocol::ExtractionMode;
using protocol::validateExtraction;

namespace {

// The string the backup utility writes for a restore, in its order.
const std::string kRestore =
    "<zipfile={root}/a.zip><files-selection=*.*><password=pw><destination-path={root}/out/>"
    "<file-extraction-mode=overwrite>";

// Holds only the three required keys. The mode and password are missing, so their defaults get
// appended to the options.
const std::string kMinimal =
    "<zipfile={root}/a.zip><files-selection=*.*><destination-path={root}/out>";

// The validator accepts this content even though it is not a real archive. Its byte count is what
// zipfileSize must equal.
const std::string kArchiveContent = "PK\x05\x06 not really an archive";

// Same as in the compression tests. It edits the unfilled template, and it throws if `from` is
// absent, so that a case whose edit misses fails loudly.
std::string with(std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    if (at == std::string::npos)
        throw std::logic_error("no " + from);
    return text.replace(at, from.size(), to);
}

// Expected for a relative or missing destination path.
const std::string kDestinationSyntax =
    "Invalid argument option to <destination-path> , it need to be a valid path , like this : "
    "<destination-path=c:\\my path> or a UNC path like this <destination-path=\\\\qora\\path> ";
// An empty value, or a key that only begins with "zipfile", gets this shorter text.
const std::string kZipfileEmpty = "Invalid argument option to <zipfile> , it need to be a valid "
                                  "path with a destination zip file , like this : "
                                  "<zipfile=c:\\my path\\my zip.zip> ";
// A relative path, or a drive-letter path like the one in the message itself, gets the empty-value
// text followed by a UNC hint.
const std::string kZipfileSyntax =
    kZipfileEmpty + "or a UNC path like this <zipfile=\\\\qora\\path\\zip.zip> ";
// The text ends in two spaces, which the comparison includes.
const std::string kZipfileChars = "Invalid argument option to <zipfile> , the zip file name has "
                                  "invalid characters : < > \" ? / or *  ";
// Also given for "folder.zip", which exists but is a folder, and for a path with a single colon
// that does not exist.
const std::string kZipfileAbsent = "Invalid argument option to <zipfile> , the file don't exist ";
// The text ends in a newline, which the comparison includes.
const std::string kBadPassword = "Invalid argument option to <password> , you need to provide a "
                                 "password , like this : <password=my password>\n";
// "dont-overwrite" without the apostrophe is rejected with this text.
const std::string kBadMode = "Invalid argument option to <file-extraction-mode> , it need to be "
                             "overwrite , don't-overwrite , or "
                             "freshen-files ";
const std::string kBadSelection = "Invalid argument option to <files-selection> , it need to be a "
                                  "valid file selection , like this : "
                                  "<files-selection=*.*> ";

// SetUp creates two archives with the same content. "x:y.zip" shows that one colon is allowed in
// an archive path. "plain" is a regular file to use where a folder is wanted, and "folder.zip" is
// a folder whose name looks like an archive.
class ExtractionValidation : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The zipfile value of the valid strings points here, so it must exist as a regular file.
        tmp_.file("a.zip", kArchiveContent);
        tmp_.file("x:y.zip", kArchiveContent);
        tmp_.file("plain");
        // A folder, so an existence check on the path succeeds while the regular-file requirement
        // fails.
        tmp_.folder("folder.zip");
    }
    std::string root() const { return tmp_.str(); }
    std::string f(const std::string& options) const { return fill(options, root()); }

    TempFolder tmp_;
};

// Each rejected string must yield the code and text of its first failing check, in the validator's
// order.
TEST_F(ExtractionValidation, RejectsWithTheCodeAndTextOfTheFirstFailure)
{
    struct Case {
        std::string options;
        int code;
        std::string text;
    };
    const std::string tooLong =
        "The size of the command is too large , it is limited to 999 characters";
    // A 1000-byte string of '<' gets code 104 before any delimiter or key check. The padding case
    // measures kRestore after filling, because "{root}" expands. Where two values are bad, the
    // earlier one in the check order (password, mode, zipfile, selection, destination) decides the
    // result.
    const Case cases[] = {
        {std::string(1000, '<'), 104, tooLong},
        {kRestore + std::string(1000 - f(kRestore).size(), ' '), 104, tooLong},
        // Required keys, in their order.
        {"", 101,
         "The <zipfile> command and argument are missing , this is an obligatory command in any "
         "call to the "
         "unzip function"},
        {"<files-selection=*.*><test-zipfile>", 101,
         "The <zipfile> command and argument are missing , this is an obligatory command in any "
         "call to the "
         "unzip function"},
        {"<zipfile=/a.zip>", 102,
         "The <files-selection> command and argument are missing , this is an obligatory command "
         "in any call to "
         "the unzip function"},
        {"<zipfile=/a.zip><files-selection=*>", 103,
         "The <destination-path> command and argument are missing , this is an obligatory command "
         "when the "
         "option <test-zipfile> is not used"},
        // Delimiters.
        {"<zipfile=/a.zip<files-selection=*<destination-path=/x", 302,
         "Delimiters < or > are missing in the command string\n"},
        {"<zipfile=/a.zip><files-selection=*><test-zipfile", 301,
         "A different number of command delimiters < and > was found \n"},
        {kMinimal + ">", 301, "A different number of command delimiters < and > was found \n"},
        // password.
        {with(kRestore, "=pw", "="), 206, kBadPassword},
        {with(kRestore, "=pw", ""), 206, kBadPassword},
        // file-extraction-mode.
        {with(kRestore, "=overwrite", "=replace"), 208, kBadMode},
        {with(kRestore, "=overwrite", ""), 208, kBadMode},
        {with(kRestore, "=overwrite", "=dont-overwrite"), 208, kBadMode},
        // zipfile.
        {with(kMinimal, "={root}/a.zip", "="), 209, kZipfileEmpty},
        {with(kMinimal, "<zipfile={root}/a.zip>", "<zipfile-x={root}/a.zip>"), 209, kZipfileEmpty},
        {with(kMinimal, "{root}/a.zip", "a.zip"), 209, kZipfileSyntax},
        {with(kMinimal, "{root}/a.zip", "c:\\my path\\my zip.zip"), 209, kZipfileSyntax},
        {with(kMinimal, "{root}/a.zip", "{root}/none.zip"), 209, kZipfileAbsent},
        {with(kMinimal, "{root}/a.zip", "{root}/q:none.zip"), 209, kZipfileAbsent},
        {with(kMinimal, "{root}/a.zip", "{root}/folder.zip"), 209, kZipfileAbsent},
        {with(kMinimal, "{root}/a.zip", "{root}/a:b:c.zip"), 209, kZipfileChars},
        {with(kMinimal, "{root}/a.zip", "{root}/*.zip"), 209, kZipfileChars},
        {with(kMinimal, "{root}/a.zip", "{root}/a?.zip"), 209, kZipfileChars},
        {with(kMinimal, "{root}/a.zip", "{root}/a|.zip"), 209, kZipfileChars},
        {with(kMinimal, "{root}/a.zip", "\"{root}/a\"b.zip\""), 209, kZipfileChars},
        {with(kMinimal, "{root}/a.zip>", "{root}/a<.zip>>"), 209, kZipfileChars},
        // files-selection.
        {with(kMinimal, "=*.*", "="), 210, kBadSelection},
        {with(kMinimal, "=*.*", "=\"\""), 210, kBadSelection},
        // destination-path.
        {with(kMinimal, "{root}/out", "out"), 211, kDestinationSyntax},
        {with(kMinimal, "={root}/out", ""), 211, kDestinationSyntax},
        {with(kMinimal, "{root}/out", "{root}/plain"), 211,
         "Invalid argument option to <destination-path> , The path is a file , thus it cannot be "
         "created in the "
         "destination as a path"},
        {with(kMinimal, "{root}/out", "{root}/o*t"), 211,
         "Invalid argument option to <destination-path> , Invalid character * on the path "},
        {with(kMinimal, "{root}/out", "{root}/a:b:c"), 211,
         "Invalid argument option to <destination-path> , Too many characters : on the path "},
        // Values are checked in the table's order.
        {with(with(kRestore, "=pw", "="), "=overwrite", "=x"), 206, kBadPassword},
        {with(with(kRestore, "=overwrite", "=x"), "{root}/a.zip", "a.zip"), 208, kBadMode},
        {with(with(kRestore, "{root}/a.zip", "a.zip"), "=*.*", "="), 209, kZipfileSyntax},
        {with(with(kRestore, "=*.*", "="), "{root}/out/", "out"), 210, kBadSelection},
    };
    // Every case runs, and each failure carries its filled string in the trace.
    for (const auto& c : cases) {
        const std::string options = f(c.options);
        SCOPED_TRACE(options);
        // A wrong acceptance appears as {-1, "valid"} against the expected code and text.
        EXPECT_EQ(outcome(validateExtraction(options)), (protocol::Result{c.code, c.text, {}}));
    }
    EXPECT_FALSE(
        fs::exists(tmp_.path() / "out"));  // every case failed before the destination was made
}

// The full restore string must be accepted, with every field of the job set.
TEST_F(ExtractionValidation, TheRestoreStringYieldsTheWholeJob)
{
    const auto job = jobOf(validateExtraction(f(kRestore)));
    EXPECT_EQ(job.password, "pw");
    EXPECT_FALSE(job.testOnly);
    EXPECT_EQ(job.mode, ExtractionMode::Overwrite);
    EXPECT_EQ(job.zipfile, root() + "/a.zip");
    // Equals the number of bytes SetUp wrote to a.zip.
    EXPECT_EQ(job.zipfileSize, kArchiveContent.size());
    // "*.*" is shortened to "*"; see EveryFileSelectionBecomesASingleStar.
    EXPECT_EQ(job.filesSelection, "*");
    // The value already ends in a slash, and no second slash is added.
    EXPECT_EQ(job.destinationPath, root() + "/out/");
    EXPECT_TRUE(isEmptyFolder(root() + "/out"));
    // The mode and password are both present, so no default is appended and the options stay
    // exactly as given.
    EXPECT_EQ(job.options, f(kRestore));
}

// Each case pairs an accepted string with a lambda that checks only the fields that case is about.
TEST_F(ExtractionValidation, AcceptsTheVariantsOfEachKey)
{
    struct Case {
        std::string options;
        std::function<void(const ExtractionJob&)> check;
    };
    // The lambdas capture r by reference. They run in the loop below while r is still alive.
    const auto r = root();
    const Case cases[] = {
        // Defaults, appended in their order.
        {kMinimal,
         [&](const ExtractionJob& j) {
             // With no password tag, the job takes the built-in default value, the same one the
             // appended tag carries.
             EXPECT_EQ(j.password, "vemu4");
             EXPECT_EQ(j.mode, ExtractionMode::Overwrite);
             // The defaults are appended with the mode first and the password second.
             EXPECT_EQ(j.options,
                       fill(kMinimal, r) + "<file-extraction-mode=overwrite><password=vemu4>");
         }},
        // A test needs no destination, and its mode is not examined.
        {"<zipfile={root}/a.zip><files-selection=*.*><test-zipfile><file-extraction-mode=bogus>",
         [](const ExtractionJob& j) {
             // A test-only job needs no destination. A bogus mode is not checked, and it leaves
             // the mode at Overwrite.
             EXPECT_TRUE(j.testOnly);
             EXPECT_EQ(j.destinationPath, "");
             EXPECT_EQ(j.mode, ExtractionMode::Overwrite);
         }},
        {"<TEST-ZIPFILE=yes><zipfile={root}/a.zip><files-selection=*.*><destination-path=relative>",
         [&](const ExtractionJob& j) {
             // The key is found despite its capitals and the "=yes" value after it.
             EXPECT_TRUE(j.testOnly);
             EXPECT_EQ(j.destinationPath, "");
             // A relative destination is neither validated nor created when the job only tests the
             // archive.
             EXPECT_FALSE(fs::exists(r + "/relative"));
         }},
        // Modes in any case.
        {kMinimal + "<file-extraction-mode=DON'T-OVERWRITE>",
         [](const ExtractionJob& j) { EXPECT_EQ(j.mode, ExtractionMode::DontOverwrite); }},
        {kMinimal + "<file-extraction-mode = \"Freshen-Files\">",
         [](const ExtractionJob& j) { EXPECT_EQ(j.mode, ExtractionMode::FreshenFiles); }},
        // A longer key that begins with "zipfile" is skipped, and the
        // zipfile tag after it is found; the first zipfile tag wins.
        {"<zipfile-name=/nowhere.zip>" + kMinimal + "<zipfile=/later.zip>",
         [&](const ExtractionJob& j) { EXPECT_EQ(j.zipfile, r + "/a.zip"); }},
        // An archive path may hold one colon.
        {with(kMinimal, "a.zip", "x:y.zip"),
         [&](const ExtractionJob& j) { EXPECT_EQ(j.zipfile, r + "/x:y.zip"); }},
        // Capitals, spaces around "=", a quoted value with a space.
        {kMinimal + "< PASSWORD =  \"my secret\" >",
         [](const ExtractionJob& j) { EXPECT_EQ(j.password, "my secret"); }},
        // A tag that only begins like the key gets no default appended, and
        // the job still has the built-in password.
        {kMinimal + "<password-hint=none>",
         [](const ExtractionJob& j) {
             // A tag that only begins like the key is not the key, so the built-in password still
             // applies.
             EXPECT_EQ(j.password, "vemu4");
             // Even so, the presence test counts "password-hint" as the key, so no default tag is
             // appended.
             EXPECT_EQ(j.options.find("<password=vemu4>"), std::string::npos);
         }},
        // The destination is created along its whole path.
        {with(kMinimal, "{root}/out", "{root}/deep/er/out"),
         [&](const ExtractionJob& j) {
             // The missing "deep" and "er" folders are created, and the path gets a trailing
             // slash.
             EXPECT_EQ(j.destinationPath, r + "/deep/er/out/");
             EXPECT_TRUE(isEmptyFolder(r + "/deep/er/out"));
         }},
        // Exactly 999 bytes pass the length test.
        {kMinimal + std::string(999 - fill(kMinimal, r).size(), '-'),
         [](const ExtractionJob& j) { EXPECT_EQ(j.filesSelection, "*"); }},
    };
    for (const auto& c : cases) {
        const std::string options = f(c.options);
        SCOPED_TRACE(options);
        c.check(jobOf(validateExtraction(options)));
    }
}

// A selection that ends in "*.*" loses its last ".*" once: "x.*.*" becomes "x.*". Selections
// without that ending, such as "*.*x" or ".*", stay as given.
TEST_F(ExtractionValidation, EveryFileSelectionBecomesASingleStar)
{
    const std::pair<const char*, const char*> cases[] = {
        {"*.*", "*"},
        {"docs/*.*", "docs/*"},
        {"a*.*", "a*"},
        {"x.*.*", "x.*"},
        {"*.*.*", "*.*"},  // the rule is applied once
        {"*", "*"},
        {"*.txt", "*.txt"},
        {"*.*x", "*.*x"},
        {".*", ".*"},
        {"Docs/Read?e.TXT", "Docs/Read?e.TXT"},
    };
    // Each pair puts a selection into the minimal string in place of "*.*" and compares the job's
    // selection with the expected one.
    for (const auto& [given, taken] : cases) {
        const auto job = jobOf(validateExtraction(f(with(kMinimal, "*.*", given))));
        EXPECT_EQ(job.filesSelection, taken) << given;
    }
}

}  // namespace
