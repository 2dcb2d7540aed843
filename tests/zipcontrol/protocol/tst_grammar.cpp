// The pieces of the option-string grammar: key lookup, the folder syntax
// test, the folder-creation procedure and the result texts of the engines.
#include "ProtocolTesting.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

using namespace protocol_testing;
using protocol::findKey;

// The table pins the rules of findKey: the key matches regardless of case, spaces around the key
// and around "=" are dropped, then at most one leading and one trailing quote are stripped from
// the value, and the first tag whose whole key matches wins.
TEST(KeyLookup, FindsTheValueOfTheFirstWholeTag)
{
    // An expected nullopt means the key was not found, while an empty string means the tag is
    // there with no value, as "<recurse-on-subfolders>" gives "".
    struct Case {
        const char* options;
        const char* key;
        std::optional<std::string> value;
    };
    // Worked quote cases: in "<password=\"\"x\"\">" only the outer pair goes, leaving "x" in
    // quotes; in "<password=\">" the lone quote counts as the leading one and the value is empty.
    const Case cases[] = {
        // Capitals, spaces around "=", a quoted value with a space.
        {R"(<PASSWORD = "my secret" >)", "password", "my secret"},
        {R"(<  Password="a b"><recurse-on-subfolders>)", "password", "a b"},
        // Only the quotes go: spaces inside them stay.
        {R"(<password=  "  x  "  >)", "password", "  x  "},
        // One leading and one trailing quote, independently.
        {R"(<password="abc>)", "password", "abc"},
        {R"(<password=abc">)", "password", "abc"},
        {R"(<password=""x"">)", "password", "\"x\""},
        {R"(<password=a"b>)", "password", "a\"b"},
        {R"(<password=">)", "password", ""},
        // The first tag with the key wins.
        {"<password=one><password=two>", "password", "one"},
        // A longer key that begins with the same letters is another key.
        {"<zipfile-name=a.zip><zipfile=/b.zip>", "zipfile", "/b.zip"},
        {"<zipfilex=/a.zip>", "zipfile", std::nullopt},
        {"<test-zipfile><zipfile=/b.zip>", "zipfile", "/b.zip"},
        // A tag with no value, with spaces, and a flag with a value.
        {"<recurse-on-subfolders>", "recurse-on-subfolders", ""},
        {"<  recurse-on-subfolders   >", "recurse-on-subfolders", ""},
        {"<recurse-on-subfolders=yes>", "recurse-on-subfolders", "yes"},
        {"<password=>", "password", ""},
        {"<password=   >", "password", ""},
        // The value runs to the next ">", whatever it holds.
        {"<password=a<b>", "password", "a<b"},
        // Text outside tags is ignored.
        {"password=1 <password=2>", "password", "2"},
        // A tag whose key has no ">" after it does not count.
        {"<password=abc", "password", std::nullopt},
        {"<files-selection=*.*><password", "password", std::nullopt},
        {"<recurse-on-subfolders>", "password", std::nullopt},
        {"", "password", std::nullopt},
        {"<", "password", std::nullopt},
        {"< ", "password", std::nullopt},
    };
    for (const auto& c : cases) {
        // Labels any failing expectation with its options string, so the failing row can be found
        // in the table.
        SCOPED_TRACE(c.options);
        EXPECT_EQ(findKey(c.options, c.key), c.value);
    }
}

// checkFolderSyntax accepts only values that begin with "/" and adds a trailing "/" when it is
// missing. An empty value, a relative path, a drive path or a backslash path gives nullopt.
// "//srv/share" becomes "//srv/share/", so a doubled leading slash is kept.
TEST(FolderSyntax, DemandsAnAbsolutePathAndAppendsTheSlash)
{
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"", std::nullopt},
        {"/", "/"},
        {"/a", "/a/"},
        {"/a/b/", "/a/b/"},
        {"//srv/share", "//srv/share/"},
        {"a", std::nullopt},
        {"a/b", std::nullopt},
        {"./x", std::nullopt},
        {"c:\\my path", std::nullopt},
        {"\\\\qora\\path", std::nullopt},
        {"-1", std::nullopt},
    };
    for (const auto& [value, expected] : cases) {
        SCOPED_TRACE(value);
        EXPECT_EQ(protocol::checkFolderSyntax(value), expected);
    }
}

TEST(FolderCreation, RejectsCharactersInTheirOrder)
{
    const std::pair<const char*, const char*> cases[] = {
        {"", "Path is empty"},
        {"a", "You need at least two characters to a path like this a: "},
        {"/a:b:c/", "Too many characters : on the path "},
        {"/a:b:*/", "Too many characters : on the path "},
        {"/a*?/", "Invalid character * on the path "},
        {"/a?</", "Invalid character ? on the path "},
        {"/a<>/", "Invalid character < on the path "},
        {"/a>|/", "Invalid character > on the path "},
        {"/a\"|/", "Invalid character \" on the path "},
        {"/a|/", "Invalid character | on the path "},
        {"relative/x", "Path has invalid characters"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        EXPECT_EQ(protocol::createFolder(path), std::optional<std::string>(reason));
    }
}

// The deepest folder, reached through two folders that do not exist yet and one name with a space,
// must exist and be empty after the call.
TEST(FolderCreation, CreatesEveryFolderAlongThePathAndLeavesNoProbe)
{
    TempFolder tmp;
    const auto deep = tmp.path() / "a" / "b b" / "c";
    EXPECT_EQ(protocol::createFolder(deep.string() + "/"), std::nullopt);
    EXPECT_TRUE(isEmptyFolder(deep));
    // An existing folder passes again, with or without the slash, and a
    // single colon is an ordinary character.
    EXPECT_EQ(protocol::createFolder(deep.string()), std::nullopt);
    // A single colon passes, unlike "/a:b:c/" in the table above, and the folder named "x:y" is
    // really made.
    EXPECT_EQ(protocol::createFolder(tmp.str() + "/x:y/"), std::nullopt);
    EXPECT_TRUE(isEmptyFolder(tmp.path() / "x:y"));
}

// The two failures give different texts: the path itself is a regular file, or a file sits
// half-way along the path so the folders below it cannot be made.
TEST(FolderCreation, TellsAFileFromAFolderThatCannotBeMade)
{
    TempFolder tmp;
    tmp.file("plain");
    EXPECT_EQ(protocol::createFolder(tmp.str() + "/plain/"),
              std::optional<std::string>(
                  "The path is a file , thus it cannot be created in the destination as a path"));
    // A file half-way along the path: the folder cannot be made below it.
    EXPECT_EQ(
        protocol::createFolder(tmp.str() + "/plain/sub/"),
        std::optional<std::string>(
            "Unable to create the destination directory , possible drive invalid or read only "));
}

// Runs `check` in a child process that cannot write where its owner can:
// as root the child becomes the user "nobody", otherwise it runs as it is.
// Returns the text the check produced, or nothing when rights cannot be
// dropped here.
static std::optional<std::string> inUnprivilegedChild(const std::function<std::string()>& check)
{
    // The pipe carries the child's answer back to the parent; without it there is no way to run
    // the check, so the test is skipped.
    int fds[2];
    if (::pipe(fds) != 0)
        return std::nullopt;
    // The child ends with _exit, so it does not run the parent's exit handlers or flush the copied
    // test state a second time.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string answer;
        // The group is changed before the user, because after setuid the process may no longer
        // change its group. The "\x01" marker tells the parent that rights could not be dropped.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            answer = "\x01";
        else
            answer = check();
        (void)!::write(fds[1], answer.data(), answer.size());
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string answer;
    char buf[512];
    // The parent has closed its copy of the write end, so read returns 0 once the child has
    // written and exited, and the loop collects the whole answer.
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
        answer.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // waitpid reaps the child so no zombie is left; its status is not examined.
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (answer == "\x01")
        return std::nullopt;
    return answer;
}

// Three calls run as a user who cannot write in "locked": on the existing folder, on a missing
// folder below it, and an extraction whose destination is below it. Their texts are joined with
// "|" so that one comparison checks all three.
TEST(FolderCreation, ReportsAFolderThatIsNotWritable)
{
    TempFolder tmp;
    const auto locked = tmp.folder("locked");
    // The temporary folder stays enterable by group and others, so an unprivileged child can reach
    // "locked".
    fs::permissions(tmp.path(), fs::perms::owner_all | fs::perms::group_read |
                                    fs::perms::group_exec | fs::perms::others_read |
                                    fs::perms::others_exec);
    // No one, not even the owner, may write in "locked". The rights are denied whether the child
    // dropped root or runs as the owner.
    fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                                fs::perms::group_exec | fs::perms::others_read |
                                fs::perms::others_exec);
    const std::string lockedPath = locked.string();
    // The archive file exists, so validation gets past the zipfile key and fails on
    // destination-path, as the expected text shows.
    const std::string archive = tmp.file("a.zip").string();

    const auto answer = inUnprivilegedChild([&] {
        const auto existing = protocol::createFolder(lockedPath + "/");
        const auto missing = protocol::createFolder(lockedPath + "/new/");
        auto extraction = outcome(protocol::validateExtraction(
            "<zipfile=" + archive + "><files-selection=*.*><destination-path=" + lockedPath +
            "/sub>"));
        // "ok" stands for a nullopt result, so a call that wrongly succeeds shows up in the joined
        // answer.
        return existing.value_or("ok") + "|" + missing.value_or("ok") + "|" + extraction.text;
    });
    if (!answer)
        GTEST_SKIP() << "cannot drop root rights to a user who may not write";
    EXPECT_EQ(*answer,
              "Path is read only |"
              "Unable to create the destination directory , possible drive invalid or read only |"
              "Invalid argument option to <destination-path> , Unable to create the destination "
              "directory , possible drive invalid or read only ");

    // A temporary folder that cannot be written makes compression validation fail with code 606,
    // the bad-value code, naming the set-zip-temp-path key.
    const auto compression = inUnprivilegedChild([&] {
        const auto r = outcome(protocol::validateCompression(
            "<set-zip-temp-path=" + lockedPath +
            "><files-selection=*.*><destination-directory=/x>"
            "<destination-zipfile=a.zip><delete-entries-on-zipfile>"));
        return std::to_string(r.code) + " " + r.text;
    });
    // The first child has already shown that rights can be dropped here, so a missing answer now
    // is a failure, not a reason to skip.
    ASSERT_TRUE(compression);
    EXPECT_EQ(*compression,
              "606 Invalid argument option to <set-zip-temp-path> , Path is read only ");
}

// systemTempFolder uses TMPDIR with a "/" added when it lacks one, and "/tmp/" when TMPDIR is
// empty or unset.
TEST(SystemTempFolder, FollowsTmpdirAndEndsInASlash)
{
    const char* saved = std::getenv("TMPDIR");
    // The value is copied because the pointer getenv returned may be invalidated by the setenv
    // calls below.
    const std::string restore = saved ? saved : "";
    const std::pair<const char*, const char*> cases[] = {
        {"/var/tmp", "/var/tmp/"}, {"/var/tmp/", "/var/tmp/"}, {"", "/tmp/"}, {nullptr, "/tmp/"}};
    for (const auto& [env, expected] : cases) {
        if (env)
            ::setenv("TMPDIR", env, 1);
        else
            ::unsetenv("TMPDIR");
        EXPECT_EQ(protocol::systemTempFolder(), expected) << (env ? env : "(unset)");
    }
    // Puts TMPDIR back as it was, so later tests see the same environment.
    if (saved)
        ::setenv("TMPDIR", restore.c_str(), 1);
    else
        ::unsetenv("TMPDIR");
}

// Every code without a text of its own gets the generic text. That covers gaps such as 1 and 17,
// negative codes, and validation codes such as 606.
TEST(ResultTexts, CompressionEngine)
{
    const std::pair<int, const char*> cases[] = {
        {0, "Normal; no errors or warnings detected."},
        {2, "unexpected end of zip file"},
        {3, "a generic error in the zipfile format was detected, processing may have completed "
            "successfully "
            "anyway; some broken zipfiles created by other archivers have simple workarounds"},
        {4, "zip was unable to allocate memory for one or more buffers during program "
            "initialization."},
        {5, "a severe error in the zipfile format was detected , processing probably failed "
            "immediately"},
        {6, "entry too large to be split with zipsplit"},
        {7, "invalid comment format"},
        {8, "zip failed or out of memory"},
        {9, "the user aborted zip prematurely"},
        {10, "zip encountered an error while using a temp file"},
        {11, "read or seek error"},
        {12, "zip has nothing to do"},
        {13, "missing or empty zip file"},
        {14, "error writing to a file"},
        {15, "zip was unable to create a file to write to"},
        {16, "bad command line parameters"},
        {18, "zip could not open a specified file to read"},
        {83, "user abort"},
        {1, "unexpected internal zip error"},
        {17, "unexpected internal zip error"},
        {19, "unexpected internal zip error"},
        {-1, "unexpected internal zip error"},
        {606, "unexpected internal zip error"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(protocol::compressionResultText(code), text) << code;
}

// Codes 8 and 12 lie between defined entries and still get the generic text, as do negative and
// large codes.
TEST(ResultTexts, ExtractionEngine)
{
    const std::pair<int, const char*> cases[] = {
        {0, "Normal; no errors or warnings detected."},
        {1, "One or more warning errors were encountered,but processing completed successfully "
            "anyway. This "
            "includes zipfiles where one or more files was skipped due to unsupported compression "
            "method or "
            "encryption with an unknown password."},
        {2, "A generic error in the zipfile format was detected. Processing may have completed "
            "successfully "
            "anyway; some broken zipfiles created by other archivers have simple workarounds."},
        {3, "A severe error in the zipfile format was detected. Processing probably failed "
            "immediately."},
        {4, "Unzip was unable to allocate memory for one or more buffers during program "
            "initialization."},
        {5, "Unzip was unable to allocate memory or unable to obtain a tty to read the decryption "
            "password(s)."},
        {6, "Unzip was unable to allocate memory during decompression to disk."},
        {7, "Unzip was unable to allocate memory during in-memory decompression."},
        {9, "The specified zipfiles were not found or invalid or damaged zip file"},
        {10, "Invalid options were specified on the command line."},
        {11, "No matching files were found."},
        {50, "The disk is (or was) full during extraction , or the destination path is a file or "
             "in the "
             "destination some files are open and cannot be overwritten."},
        {51, "The end of the ZIP archive was encountered prematurely."},
        {80, "The user aborted unzip prematurely"},
        {81, "Testing or extraction of one or more files failed due to unsupported compression "
             "methods or "
             "unsupported decryption."},
        {82,
         "No files were found due to bad decryption password(s). If even one file is successfully "
         "processed, however, the exit status is 1"},
        {83, "User abort"},
        {8, "Unexpected internal unzip error"},
        {12, "Unexpected internal unzip error"},
        {-5, "Unexpected internal unzip error"},
        {209, "Unexpected internal unzip error"},
    };
    for (const auto& [code, text] : cases)
        EXPECT_EQ(protocol::extractionResultText(code), text) << code;
}

// The loop runs through the engine codes and the validation range up to 699. Keeping each text
// under 300 bytes leaves a margin below the 500-byte buffers.
TEST(ResultTexts, FitTheControlsBuffers)
{
    // The control reads result texts into 500-byte buffers.
    for (int code = -1; code < 700; ++code) {
        EXPECT_LT(protocol::compressionResultText(code).size(), 300u);
        EXPECT_LT(protocol::extractionResultText(code).size(), 300u);
        // The views refer to NUL-terminated text the engines copy as it is.
        EXPECT_EQ(protocol::compressionResultText(code)
                      .data()[protocol::compressionResultText(code).size()],
                  '\0');
    }
}

// checkPathCharacters gives the kind of fault and the offending character, or None with 0. One
// colon is allowed, and a second one wins over forbidden characters, as in "/a<b>:c:d". In
// "/a|b*c" it is "*" that is named, following the same fixed order as createFolder. Non-ASCII
// letters pass.
TEST(PathCharacters, OneRuleForEveryPathValue)
{
    using Fault = protocol::PathCharacterFault;
    const struct {
        const char* path;
        Fault::Kind kind;
        char character;
    } cases[] = {
        {"/a/b c/ç", Fault::None, 0},          {"/a:b", Fault::None, 0},
        {"/a:b:c", Fault::TooManyColons, ':'}, {"/a|b*c", Fault::Forbidden, '*'},
        {"/a\"b", Fault::Forbidden, '"'},      {"/a<b>:c:d", Fault::TooManyColons, ':'},
    };
    for (const auto& c : cases) {
        const Fault f = protocol::checkPathCharacters(c.path);
        EXPECT_EQ(f.kind, c.kind) << c.path;
        EXPECT_EQ(f.character, c.character) << c.path;
    }
}

// A name counts only if it is exactly ".qora" followed by eight digits or lowercase letters ("z"
// included). Names that are one character short or long, have capitals, lack the dot, carry
// another prefix or include "-" are rejected.
TEST(TemporaryNames, OnlyTheExtractionsOwnName)
{
    for (const char* name : {".qoraab12cd34", ".qora00000000", ".qorazzzzzzzz"})
        EXPECT_TRUE(protocol::isExtractionTemporaryName(name)) << name;
    for (const char* name : {".qoraab12cd3", ".qoraab12cd345", ".qoraAB12cd34", "qoraab12cd34x",
                             ".qorb00000000", ".qoraab12cd3-", ""})
        EXPECT_FALSE(protocol::isExtractionTemporaryName(name)) << name;
}
