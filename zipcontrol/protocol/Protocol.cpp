/*
 * Turns the host's option strings into compression and extraction jobs, or into a Result of code,
 * text and refused key, and supplies the texts of both result tables. Each validator cuts the
 * string at its first NUL, tests its length, checks required keys on a folded copy, appends
 * default tags, compares delimiter counts and then reads each value with findKey in a fixed order,
 * so the first failing test decides the answer. Folder keys pass checkFolderSyntax, then
 * createFolder, which makes every folder along the path and probes that a file can be created
 * there, so a refused job may still have made folders.
 */
#include "Protocol.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace protocol {

namespace zipresult = qzcontract::zipresult;
namespace unzipresult = qzcontract::unzipresult;

namespace {

// ---------------------------------------------------------------------------
// Texts. Each is exact to the byte, trailing blanks and line feeds included.
namespace text {

constexpr std::string_view kTooLong =
    "The size of the command is too large , it is limited to 999 characters";
constexpr std::string_view kDelimitersMissing =
    "Delimiters < or > are missing in the command string\n";
constexpr std::string_view kDelimiterCount =
    "A different number of command delimiters < and > was found \n";

constexpr std::string_view kZipSelectionMissing =
    "The <files-selection> command and argument are missing , this is an obligatory "
    "command in any call to the zip function";
constexpr std::string_view kZipDestinationMissing =
    "The <destination-directory> command and argument are missing , this is an obligatory "
    "command in any call to the zip function";
constexpr std::string_view kZipZipfileMissing =
    "The <destination-zipfile> command and argument are missing , this is an obligatory "
    "command in any call to the zip function";
constexpr std::string_view kZipModeMissing =
    "The <zip-compression-mode> command and argument are missing ";
constexpr std::string_view kZipDirectoryMissing =
    "The <directory-with-the-files-to-compress> command and argument are missing ";

constexpr std::string_view kUnzipZipfileMissing =
    "The <zipfile> command and argument are missing , this is an obligatory command in "
    "any call to the unzip function";
constexpr std::string_view kUnzipSelectionMissing =
    "The <files-selection> command and argument are missing , this is an obligatory "
    "command in any call to the unzip function";
constexpr std::string_view kUnzipDestinationMissing =
    "The <destination-path> command and argument are missing , this is an obligatory "
    "command when the option <test-zipfile> is not used";

// Shared by both validators, for a <password> tag that is present but has nothing after it.
constexpr std::string_view kBadPassword =
    "Invalid argument option to <password> , you need to provide a password , like this "
    ": <password=my password>\n";
constexpr std::string_view kBadZipMode =
    "Invalid argument option to <zip-compression-mode> , it need to be "
    "update-entries-if-newer , create-new-zipfile , add-to-zipfile or freshen-files ";
constexpr std::string_view kBadLevel =
    "Invalid argument option to <compression-level> , it need to be a compression level "
    "ranging from 0 to 9 ";
constexpr std::string_view kBadExtractionMode =
    "Invalid argument option to <file-extraction-mode> , it need to be overwrite , "
    "don't-overwrite , or freshen-files ";
constexpr std::string_view kZipSelectionEmpty =
    "Invalid argument option to <files-selection> ,  the string is empty ";
constexpr std::string_view kUnzipSelectionEmpty =
    "Invalid argument option to <files-selection> , it need to be a valid file selection "
    ", like this : <files-selection=*.*> ";
constexpr std::string_view kZipfileNameEmpty =
    "Invalid argument option to <destination-zipfile> ,  the string is empty ";
constexpr std::string_view kZipfileNameChars =
    "Invalid argument option to <destination-zipfile> , the file name has invalid "
    "characters | \\ \" > < ?\t* / or : ";
constexpr std::string_view kSourceMissing =
    "Invalid argument option to <directory-with-the-files-to-compress> , the path don't "
    "exist";
// Used for an empty <zipfile> value; a value that does not start with '/' gets the longer syntax
// text below.
constexpr std::string_view kZipfileEmpty =
    "Invalid argument option to <zipfile> , it need to be a valid path with a destination "
    "zip file , like this : <zipfile=c:\\my path\\my zip.zip> ";
constexpr std::string_view kZipfileSyntax =
    "Invalid argument option to <zipfile> , it need to be a valid path with a destination "
    "zip file , like this : <zipfile=c:\\my path\\my zip.zip> or a UNC path like this "
    "<zipfile=\\\\qora\\path\\zip.zip> ";
constexpr std::string_view kZipfileChars =
    "Invalid argument option to <zipfile> , the zip file name has invalid characters : < > "
    "\" ? / or *  ";
constexpr std::string_view kZipfileAbsent =
    "Invalid argument option to <zipfile> , the file don't exist ";

}  // namespace text

// The long text of a folder key whose value fails the path syntax test.
std::string folderSyntaxText(std::string_view key)
{
    std::string k(key);
    // The key appears three times, each time exactly as given, and the text ends in a blank like
    // the fixed texts above.
    return "Invalid argument option to <" + k + "> , it need to be a valid path , like this : <" +
           k + "=c:\\my path> or a UNC path like this <" + k + "=\\\\qora\\path> ";
}

// The text of a folder key whose folder could not be made ready.
std::string folderCreationText(std::string_view key, const std::string& reason)
{
    // `reason` is one of createFolder's texts, so a read-only folder reads "Invalid argument
    // option to <key> , Path is read only ".
    return "Invalid argument option to <" + std::string(key) + "> , " + reason;
}

using namespace key;

// ---------------------------------------------------------------------------
// Small text helpers. Case folding is ASCII only: keys and enumerated values
// are ASCII, and bytes of other characters must stay as they are.

char lowerAscii(char c)
{
    // Only A to Z change; every other byte, each byte of a UTF-8 character included, comes back as
    // it was.
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowered(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = lowerAscii(c);
    return out;
}

bool equalsIgnoringCase(std::string_view a, std::string_view b)
{
    // Different lengths never match, so a key cannot match a longer or shorter piece of text.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

// Only the blank character is trimmed; tabs and line feeds stay part of the text.
std::string_view trimSpaces(std::string_view s)
{
    while (!s.empty() && s.front() == ' ')
        s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ')
        s.remove_suffix(1);
    return s;
}

// The option string as a C string sees it: up to its first NUL byte.
std::string_view cutAtNul(std::string_view s)
{
    // Example: "<a=1>", a NUL and "<b=2>" is seen as "<a=1>" alone, and the length limit counts
    // only those five bytes.
    const auto nul = s.find('\0');
    return nul == std::string_view::npos ? s : s.substr(0, nul);
}

// The copy on which the required-key tests run: no spaces, lower case, so
// that "< Files-Selection" counts as "<files-selection".
class PresenceIndex {
public:
    explicit PresenceIndex(std::string_view options)
    {
        // Every blank goes, inside values too, so this copy serves presence tests only and never
        // yields a value.
        for (char c : options)
            if (c != ' ')
                folded_ += lowerAscii(c);
    }
    bool has(std::string_view key) const
    {
        // A substring test: "<files-selection" is found in "<files-selectionx>" and also inside
        // another tag's value. `key` must itself be lower case and without blanks to be found.
        std::string needle = "<";
        needle += key;
        return folded_.find(needle) != std::string::npos;
    }
    // The tag is folded but its blanks are kept; the default tags appended through appendDefault
    // contain none.
    void append(std::string_view tag) { folded_ += lowered(tag); }

private:
    std::string folded_;
};

// Appends a default tag to the working string and to the presence index.
void appendDefault(std::string& work, PresenceIndex& index, std::string_view tag)
{
    // Appended with no separator after the host's last tag; the working string is what findKey
    // reads later.
    work += tag;
    index.append(tag);
}

// Drops the outer spaces of the working string and compares the delimiter
// counts. The counts are taken on the host's string: the appended defaults
// are whole tags and change no difference, but they would hide a string
// without any ">" behind their own.
std::optional<Result> checkDelimiters(std::string_view hostOptions, std::string& work,
                                      int missingCode, int countCode)
{
    // Only the working string is trimmed; the counts below look at delimiters only, so blanks make
    // no difference to them.
    work = std::string(trimSpaces(work));
    std::size_t opens = 0, closes = 0;
    // Example: "<a=1><b" has two '<' and one '>' and fails the count test; "a=1" has neither and
    // fails the missing test.
    for (char c : hostOptions) {
        if (c == '<')
            ++opens;
        if (c == '>')
            ++closes;
    }
    // A string lacking either delimiter gets the missing text even when the counts also differ.
    if (opens == 0 || closes == 0)
        return Result{missingCode, std::string(text::kDelimitersMissing), {}};
    if (opens != closes)
        return Result{countCode, std::string(text::kDelimiterCount), {}};
    return std::nullopt;
}

bool isDirectory(const std::string& path)
{
    // stat follows symbolic links, so a link to a folder counts as a folder.
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool exists(const std::string& path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Creates and removes a uniquely named file in `folder`.
bool canWriteIn(const std::string& folder)
{
    // `folder` must not be empty, since back() on an empty string is undefined; createFolder only
    // passes a path starting with '/'.
    std::string name = folder;
    if (name.back() != '/')
        name += '/';
    name += ".qzprobe-XXXXXX";
    // mkostemp replaces the six X characters and creates the file exclusively, so no existing file
    // is opened or removed; O_CLOEXEC keeps the descriptor out of any child process.
    const int fd = ::mkostemp(name.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    ::close(fd);
    ::unlink(name.c_str());
    // True only says a file could be created there, not that the job's data will fit.
    return true;
}

bool isValidZipMode(const std::string& v, CompressionMode& mode)
{
    // Case-insensitive; `mode` is left unchanged when the value is refused.
    const std::string l = lowered(v);
    if (l == "add-to-zipfile")
        mode = CompressionMode::AddToZipfile;
    else if (l == "create-new-zipfile")
        mode = CompressionMode::CreateNewZipfile;
    else if (l == "update-entries-if-newer")
        mode = CompressionMode::UpdateEntriesIfNewer;
    else if (l == "freshen-files")
        mode = CompressionMode::FreshenFiles;
    else
        return false;
    return true;
}

bool isValidExtractionMode(const std::string& v, ExtractionMode& mode)
{
    // The middle value contains an apostrophe, which must match byte for byte.
    const std::string l = lowered(v);
    if (l == "overwrite")
        mode = ExtractionMode::Overwrite;
    else if (l == "don't-overwrite")
        mode = ExtractionMode::DontOverwrite;
    else if (l == "freshen-files")
        mode = ExtractionMode::FreshenFiles;
    else
        return false;
    return true;
}

// Syntax test and folder creation of a folder key; fills `folder` on success.
std::optional<Result> readyFolder(std::string_view key, const std::string& value, int failCode,
                                  std::string& folder)
{
    // Syntax first, so an empty or relative value never reaches mkdir; each failure carries `key`
    // as the refused key.
    const auto tested = checkFolderSyntax(value);
    if (!tested)
        return Result{failCode, folderSyntaxText(key), key};
    if (auto reason = createFolder(*tested))
        return Result{failCode, folderCreationText(key, *reason), key};
    // Set only on success, with the trailing '/' that checkFolderSyntax adds.
    folder = *tested;
    return std::nullopt;
}

}  // namespace

// ---------------------------------------------------------------------------

std::optional<std::string> findKey(std::string_view options, std::string_view key)
{
    // Each pass resumes one byte after the '<' it looked at, so the first whole tag with the key
    // wins and later duplicates are ignored.
    std::size_t from = 0;
    while (true) {
        const std::size_t open = options.find('<', from);
        if (open == std::string_view::npos)
            return std::nullopt;
        from = open + 1;
        std::size_t at = open + 1;
        // Blanks after '<' are skipped, so "< zipfile=/a.zip>" matches the key zipfile; blanks
        // inside the key are not.
        while (at < options.size() && options[at] == ' ')
            ++at;
        // Fewer bytes than the key remain, so this '<' cannot start it; the search goes on from
        // the next byte.
        if (options.size() - at < key.size() ||
            !equalsIgnoringCase(options.substr(at, key.size()), key))
            continue;
        const std::size_t end = at + key.size();
        const std::size_t close = options.find('>', end);
        // No ">" after the key: neither this tag nor any later one is whole.
        if (close == std::string_view::npos)
            return std::nullopt;
        // Example: "<test-zipfile>" leaves an empty text and answers an empty value, meaning
        // present without one; "<password = x >" leaves "= x", which gives "x" below.
        std::string_view text = trimSpaces(options.substr(end, close - end));
        if (text.empty())
            return std::string();
        if (text.front() != '=')
            continue;  // a longer key with the same beginning
        text.remove_prefix(1);
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        // One quote is dropped at each end independently: a value quoted on both sides loses both
        // quotes, a lone opening quote is dropped too, and blanks inside the quotes stay.
        if (!text.empty() && text.front() == '"')
            text.remove_prefix(1);
        if (!text.empty() && text.back() == '"')
            text.remove_suffix(1);
        // A value ends at the first '>', so it can never contain one.
        return std::string(text);
    }
}

std::string systemTempFolder()
{
    const char* env = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp; either way the answer ends in '/'.
    std::string folder = (env && *env) ? env : "/tmp";
    if (folder.back() != '/')
        folder += '/';
    return folder;
}

std::optional<std::string> checkFolderSyntax(std::string_view value)
{
    // Examples: "" and "data" are refused, "/" stays "/", "/data" becomes "/data/". Only absolute
    // paths pass, and nothing on disk is looked at.
    if (value.empty())
        return std::nullopt;
    std::string tested(value);
    if (tested.size() > 1 && tested.back() != '/')
        tested += '/';
    if (tested.front() != '/')
        return std::nullopt;
    return tested;
}

PathCharacterFault checkPathCharacters(std::string_view path)
{
    // One colon is allowed; a second one is reported before any other forbidden character.
    std::size_t colons = 0;
    for (char c : path)
        colons += (c == ':');
    if (colons > 1)
        return {PathCharacterFault::TooManyColons, ':'};
    // Tested in this order, so "/a?b*" reports '*' although '?' comes first in the path.
    for (char c : {'*', '?', '<', '>', '"', '|'}) {
        if (path.find(c) != std::string_view::npos)
            return {PathCharacterFault::Forbidden, c};
    }
    return {};
}

bool isExtractionTemporaryName(std::string_view name)
{
    // The name must be exactly the prefix followed by kExtractionTemporaryLetters characters.
    if (name.size() != kExtractionTemporaryPrefix.size() + kExtractionTemporaryLetters ||
        !name.starts_with(kExtractionTemporaryPrefix))
        return false;
    // Each character after the prefix must be a digit or a lowercase ASCII letter; a single
    // uppercase letter refuses the name.
    for (char c : name.substr(kExtractionTemporaryPrefix.size())) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z')))
            return false;
    }
    return true;
}

std::optional<std::string> createFolder(std::string_view folder)
{
    // Every text test runs before anything is created, so a refused path makes no folder.
    if (folder.empty())
        return std::string("Path is empty");
    // A single character passes only when it is "/".
    if (folder.size() < 2 && folder != "/")
        return std::string("You need at least two characters to a path like this a: ");

    switch (const PathCharacterFault fault = checkPathCharacters(folder); fault.kind) {
    case PathCharacterFault::TooManyColons:
        return std::string("Too many characters : on the path ");
    case PathCharacterFault::Forbidden:
        // Example: "/a|b" answers "Invalid character | on the path ".
        return std::string("Invalid character ") + fault.character + " on the path ";
    case PathCharacterFault::None:
        break;
    }

    std::string path(folder);
    // The trailing '/' goes, except for "/" itself, so mkdir gets the bare path.
    if (path.size() > 1 && path.back() == '/')
        path.pop_back();
    // A relative path is refused here even though it passed the character tests.
    if (path.front() != '/')
        return std::string("Path has invalid characters");

    // Every folder along the path, then the path itself. A single creation
    // may fail (the folder exists, or the user may not look into a parent);
    // only the end result counts.
    for (std::size_t i = 1; i < path.size(); ++i) {
        // Example: "/a/b/c" calls mkdir on "/a" and "/a/b" in the loop, then on "/a/b/c" below;
        // the umask trims mode 0777 and every result is ignored.
        if (path[i] == '/')
            ::mkdir(path.substr(0, i).c_str(), 0777);
    }
    ::mkdir(path.c_str(), 0777);

    // A link to a folder passes, as isDirectory follows links; anything else already at the path
    // gets the file text.
    if (!isDirectory(path)) {
        if (exists(path))
            return std::string(
                "The path is a file , thus it cannot be created in the destination as a path");
        return std::string(
            "Unable to create the destination directory , possible drive invalid or read only ");
    }
    // A folder that exists but refuses a new file is reported as read only.
    if (!canWriteIn(path))
        return std::string("Path is read only ");
    return std::nullopt;
}

// ---------------------------------------------------------------------------

std::variant<CompressionJob, Result> validateCompression(std::string_view input)
{
    // Cut at the NUL before the length test, so only the bytes a C string shows are counted.
    const std::string_view options = cutAtNul(input);
    if (options.size() > kMaxOptionLength)
        return Result{zipresult::kTooLong, std::string(text::kTooLong), {}};

    std::string work(options);
    // Built from the host's text before any default is appended.
    PresenceIndex index(work);
    // The order of these tests decides which text the host sees when several keys are missing:
    // selection, then destination, zipfile name, mode and source.
    if (!index.has(kSelection))
        return Result{zipresult::kKeyMissing, std::string(text::kZipSelectionMissing), {}};
    // The default "-1" is turned into the system temporary folder further down.
    if (!index.has(kTempPath))
        appendDefault(work, index, "<set-zip-temp-path=-1>");
    // With no exclusion tag, the appended include tag makes includeSystemAndHidden true later; an
    // exclusion tag always wins over an include tag.
    if (!index.has(kExclude))
        appendDefault(work, index, "<include-system-and-hidden-files>");
    if (!index.has(kDestination))
        return Result{zipresult::kKeyMissing, std::string(text::kZipDestinationMissing), {}};
    if (!index.has(kZipfileName))
        return Result{zipresult::kZipfileMissing, std::string(text::kZipZipfileMissing), {}};
    // A delete-entries job needs neither a mode nor a source folder.
    if (!index.has(kDeleteEntries)) {
        if (!index.has(kZipMode))
            return Result{zipresult::kModeMissing, std::string(text::kZipModeMissing), {}};
        if (!index.has(kSource))
            return Result{
                zipresult::kDirectoryMissing, std::string(text::kZipDirectoryMissing), {}};
    }

    // Runs after the presence tests, so a missing key is reported even in a string whose
    // delimiters do not balance.
    if (auto failure = checkDelimiters(options, work, zipresult::kDelimiterMissing,
                                       zipresult::kDelimiterCount))
        return *failure;

    CompressionJob job;
    // The job keeps the trimmed working string, defaults included.
    job.options = work;

    // A required key that passed the presence test but whose tag is not a
    // whole tag of its own (such as "<files-selectionX>") has no value and
    // fails like an empty one.
    auto valueOf = [&work](std::string_view key) {
        return findKey(work, key).value_or(std::string());
    };

    // A tag present without a value gives "" rather than "-1" and then fails the syntax test in
    // readyFolder.
    std::string temp = findKey(work, kTempPath).value_or("-1");
    if (temp == "-1")
        temp = systemTempFolder();
    // Checked first among the values, so the temporary folder is created and probed even when a
    // later value refuses the job.
    if (auto failure = readyFolder(kTempPath, temp, zipresult::kBadValue, job.tempFolder))
        return *failure;

    // Only presence counts; any value after the key is ignored.
    job.deleteEntries = findKey(work, kDeleteEntries).has_value();

    if (auto password = findKey(work, kPassword)) {
        // An explicit empty password is refused; without the tag, job.password keeps whatever it
        // was constructed with.
        if (password->empty())
            return Result{zipresult::kBadValue, std::string(text::kBadPassword), kPassword};
        job.password = std::move(*password);
    }

    if (!job.deleteEntries) {
        job.recurseSubfolders = findKey(work, kRecurse).has_value();
        const bool include = findKey(work, kInclude).has_value();
        const bool exclude = findKey(work, kExclude).has_value();
        // Example: include present and exclude absent gives true; both present gives false.
        job.includeSystemAndHidden = include && !exclude;

        // A missing or malformed mode tag yields "" through valueOf and is refused like an unknown
        // mode.
        if (!isValidZipMode(valueOf(kZipMode), job.mode))
            return Result{zipresult::kBadValue, std::string(text::kBadZipMode), kZipMode};

        if (auto level = findKey(work, kLevel)) {
            // Exactly one digit: "10", "" and "a" are all refused; without the tag, job.level is
            // left as constructed.
            if (level->size() != 1 || (*level)[0] < '0' || (*level)[0] > '9')
                return Result{zipresult::kBadValue, std::string(text::kBadLevel), kLevel};
            job.level = (*level)[0] - '0';
        }
    }

    const auto source = findKey(work, kSource);
    // For a delete job the source is tested only when given; for any other job it is required.
    // Unlike the other folders, it must already exist and is never created.
    if (source || !job.deleteEntries) {
        const auto tested = checkFolderSyntax(source.value_or(std::string()));
        if (!tested)
            return Result{zipresult::kBadValue, folderSyntaxText(kSource), kSource};
        if (!isDirectory(*tested))
            return Result{zipresult::kBadValue, std::string(text::kSourceMissing), kSource};
        job.sourceFolder = *tested;
    }

    // The destination folder is created if needed and must accept a new file.
    if (auto failure = readyFolder(kDestination, valueOf(kDestination), zipresult::kBadValue,
                                   job.destinationFolder))
        return *failure;

    job.destinationZipfile = valueOf(kZipfileName);
    if (job.destinationZipfile.empty())
        return Result{zipresult::kBadValue, std::string(text::kZipfileNameEmpty), kZipfileName};
    // Example: "a/b.zip" or "c:x.zip" is refused, so only a plain file name gets through.
    if (job.destinationZipfile.find_first_of(":/*?<>\"\\|") != std::string::npos)
        return Result{zipresult::kBadValue, std::string(text::kZipfileNameChars), kZipfileName};
    // destinationFolder always ends in '/', so "/out/" and "x.zip" give "/out/x.zip".
    job.archivePath = job.destinationFolder + job.destinationZipfile;

    // The selection is the last value tested; dropArchiveOfRejectedNewJob takes a refused
    // selection as proof that every other value passed.
    job.filesSelection = valueOf(kSelection);
    if (job.filesSelection.empty())
        return Result{zipresult::kBadValue, std::string(text::kZipSelectionEmpty), kSelection};

    return job;
}

std::variant<ExtractionJob, Result> validateExtraction(std::string_view input)
{
    const std::string_view options = cutAtNul(input);
    if (options.size() > kMaxOptionLength)
        return Result{unzipresult::kTooLong, std::string(text::kTooLong), {}};

    std::string work(options);
    PresenceIndex index(work);
    // Missing keys are reported in this order: zipfile, selection, destination.
    if (!index.has(kZipfile))
        return Result{unzipresult::kZipfileMissing, std::string(text::kUnzipZipfileMissing), {}};
    if (!index.has(kSelection))
        return Result{
            unzipresult::kSelectionMissing, std::string(text::kUnzipSelectionMissing), {}};
    // A test job needs no destination path.
    if (!index.has(kTestZipfile) && !index.has(kDestinationPath))
        return Result{
            unzipresult::kDestinationMissing, std::string(text::kUnzipDestinationMissing), {}};
    // The appended tag is what findKey reads below, so an absent mode means overwrite.
    if (!index.has(kExtractionMode))
        appendDefault(work, index, "<file-extraction-mode=overwrite>");
    if (!index.has(kPassword))
        appendDefault(work, index, "<password=vemu4>");

    // As in compression, the delimiter counts use the host's string without the defaults.
    if (auto failure = checkDelimiters(options, work, unzipresult::kDelimiterMissing,
                                       unzipresult::kDelimiterCount))
        return *failure;

    ExtractionJob job;
    job.options = work;
    auto valueOf = [&work](std::string_view key) {
        return findKey(work, key).value_or(std::string());
    };

    // A password is always present: a string whose only password-like tag is
    // another key (such as "<password-hint=...>") gets the built-in one too.
    if (auto password = findKey(work, kPassword)) {
        // An explicit empty password is refused with its own code.
        if (password->empty())
            return Result{unzipresult::kBadPasswordValue, std::string(text::kBadPassword),
                          kPassword};
        job.password = std::move(*password);
    } else {
        job.password = std::string(kDefaultExtractionPassword);
    }

    // Only presence counts; a test job skips both the mode check and the destination.
    job.testOnly = findKey(work, kTestZipfile).has_value();

    if (!job.testOnly) {
        // In a test job the mode is not checked at all; a tag that findKey cannot read leaves
        // job.mode unchanged.
        if (auto mode = findKey(work, kExtractionMode)) {
            if (!isValidExtractionMode(*mode, job.mode))
                return Result{unzipresult::kBadMode, std::string(text::kBadExtractionMode),
                              kExtractionMode};
        }
    }

    job.zipfile = valueOf(kZipfile);
    if (job.zipfile.empty())
        return Result{unzipresult::kBadZipfile, std::string(text::kZipfileEmpty), kZipfile};
    // Only an absolute path is accepted.
    if (job.zipfile.front() != '/')
        return Result{unzipresult::kBadZipfile, std::string(text::kZipfileSyntax), kZipfile};
    {
        // Only a regular file is an archive: a folder cannot be read as one,
        // and a pipe or a device would block the worker for good.
        struct stat st {};
        // stat follows links, so a link to a regular file is accepted. The character test only
        // picks which text a path that is not a usable file gets.
        if (::stat(job.zipfile.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
            if (checkPathCharacters(job.zipfile).kind != PathCharacterFault::None)
                return Result{unzipresult::kBadZipfile, std::string(text::kZipfileChars), kZipfile};
            return Result{unzipresult::kBadZipfile, std::string(text::kZipfileAbsent), kZipfile};
        }
        // The size is recorded at validation time.
        job.zipfileSize = static_cast<std::uint64_t>(st.st_size);
    }

    job.filesSelection = valueOf(kSelection);
    if (job.filesSelection.empty())
        return Result{unzipresult::kBadSelection, std::string(text::kUnzipSelectionEmpty),
                      kSelection};
    if (job.filesSelection == "*.*")
        job.filesSelection = "*";
    else if (job.filesSelection.size() > 3 && job.filesSelection.ends_with("*.*"))
        job.filesSelection.resize(job.filesSelection.size() - 2);

    // The destination is made ready last and only for extraction, so a test job creates no
    // destination folder.
    if (!job.testOnly) {
        if (auto failure = readyFolder(kDestinationPath, valueOf(kDestinationPath),
                                       unzipresult::kBadDestination, job.destinationPath))
            return *failure;
    }
    return job;
}

// ---------------------------------------------------------------------------

std::string_view compressionResultText(int code)
{
    // Each text is a literal, so the view stays valid and its data() is NUL-terminated, which
    // textOf in the engines relies on.
    switch (code) {
    case zipresult::kNormal:
        return "Normal; no errors or warnings detected.";
    case zipresult::kUnexpectedEnd:
        return "unexpected end of zip file";
    case zipresult::kGenericFormat:
        return "a generic error in the zipfile format was detected, processing may have completed "
               "successfully anyway; some broken zipfiles created by other archivers have simple "
               "workarounds";
    case zipresult::kInitMemory:
        return "zip was unable to allocate memory for one or more buffers during program "
               "initialization.";
    case zipresult::kSevereFormat:
        return "a severe error in the zipfile format was detected , processing probably failed "
               "immediately";
    case zipresult::kSplitTooLarge:
        return "entry too large to be split with zipsplit";
    case zipresult::kBadComment:
        return "invalid comment format";
    case zipresult::kOutOfMemory:
        return "zip failed or out of memory";
    case zipresult::kAbortedByUser:
        return "the user aborted zip prematurely";
    case zipresult::kTempFile:
        return "zip encountered an error while using a temp file";
    case zipresult::kReadSeek:
        return "read or seek error";
    case zipresult::kNothingToDo:
        return "zip has nothing to do";
    case zipresult::kMissingOrEmpty:
        return "missing or empty zip file";
    case zipresult::kWrite:
        return "error writing to a file";
    case zipresult::kCreate:
        return "zip was unable to create a file to write to";
    case zipresult::kBadParameters:
        return "bad command line parameters";
    case zipresult::kOpenSource:
        return "zip could not open a specified file to read";
    case zipresult::kUserAbort:
        return "user abort";
    // Any code that no case names gets this text.
    default:
        return "unexpected internal zip error";
    }
}

std::string_view extractionResultText(int code)
{
    // The same rules as compressionResultText apply: literals only, with a catch-all text for
    // unknown codes.
    switch (code) {
    case unzipresult::kNormal:
        return "Normal; no errors or warnings detected.";
    case unzipresult::kWarning:
        return "One or more warning errors were encountered,but processing completed successfully "
               "anyway. This includes zipfiles where one or more files was skipped due to "
               "unsupported "
               "compression method or encryption with an unknown password.";
    case unzipresult::kFormat:
        return "A generic error in the zipfile format was detected. Processing may have completed "
               "successfully anyway; some broken zipfiles created by other archivers have simple "
               "workarounds.";
    case unzipresult::kSevereFormat:
        return "A severe error in the zipfile format was detected. Processing probably failed "
               "immediately.";
    case unzipresult::kInitMemory:
        return "Unzip was unable to allocate memory for one or more buffers during program "
               "initialization.";
    case unzipresult::kPasswordMemory:
        return "Unzip was unable to allocate memory or unable to obtain a tty to read the "
               "decryption "
               "password(s).";
    case unzipresult::kOutOfMemory:
        return "Unzip was unable to allocate memory during decompression to disk.";
    case unzipresult::kInMemoryMemory:
        return "Unzip was unable to allocate memory during in-memory decompression.";
    case unzipresult::kNoArchive:
        return "The specified zipfiles were not found or invalid or damaged zip file";
    case unzipresult::kBadOptions:
        return "Invalid options were specified on the command line.";
    case unzipresult::kNoMatch:
        return "No matching files were found.";
    case unzipresult::kCannotWrite:
        return "The disk is (or was) full during extraction , or the destination path is a file or "
               "in "
               "the destination some files are open and cannot be overwritten.";
    case unzipresult::kPrematureEnd:
        return "The end of the ZIP archive was encountered prematurely.";
    case unzipresult::kAbortedByUser:
        return "The user aborted unzip prematurely";
    case unzipresult::kUnsupported:
        return "Testing or extraction of one or more files failed due to unsupported compression "
               "methods "
               "or unsupported decryption.";
    case unzipresult::kBadPassword:
        return "No files were found due to bad decryption password(s). If even one file is "
               "successfully "
               "processed, however, the exit status is 1";
    case unzipresult::kUserAbort:
        return "User abort";
    default:
        return "Unexpected internal unzip error";
    }
}

}  // namespace protocol
