// The option-string protocol of the two zip engines.
//
// A host describes a compression or an extraction job by an option string, a
// run of tags such as "<files-selection=*.*>" or "<recurse-on-subfolders>".
// The engines hand their own copy of that string to validateCompression() or
// validateExtraction() on the job's worker thread and get back either the
// parsed job or the result code and text of the first failure.
//
// Everything here is plain C++20 and POSIX, keeps no global state and is safe
// to call from several threads at once. Validation touches the file system
// only as the folder keys demand: it creates missing destination and
// temporary folders and writes (and at once removes) a probe file in each.
//
// Texts are exact: hosts compare them, and the control cuts a result text at
// its first line feed before it reports it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "contract/CompressionResults.h"
#include "contract/ExtractionResults.h"

namespace protocol {

// Longest option string an engine accepts, in bytes.
inline constexpr std::size_t kMaxOptionLength = 999;

// Built-in password of an extraction job that names none.
inline constexpr std::string_view kDefaultExtractionPassword = "vemu4";

// The keys of the option strings.
namespace key {
inline constexpr std::string_view kTempPath = "set-zip-temp-path";
inline constexpr std::string_view kDeleteEntries = "delete-entries-on-zipfile";
inline constexpr std::string_view kPassword = "password";
inline constexpr std::string_view kRecurse = "recurse-on-subfolders";
inline constexpr std::string_view kInclude = "include-system-and-hidden-files";
inline constexpr std::string_view kExclude = "exclude-system-and-hidden-files";
inline constexpr std::string_view kZipMode = "zip-compression-mode";
inline constexpr std::string_view kLevel = "compression-level";
inline constexpr std::string_view kSource = "directory-with-the-files-to-compress";
inline constexpr std::string_view kDestination = "destination-directory";
inline constexpr std::string_view kZipfileName = "destination-zipfile";
inline constexpr std::string_view kSelection = "files-selection";
inline constexpr std::string_view kTestZipfile = "test-zipfile";
inline constexpr std::string_view kExtractionMode = "file-extraction-mode";
inline constexpr std::string_view kZipfile = "zipfile";
inline constexpr std::string_view kDestinationPath = "destination-path";
}  // namespace key

// The outcome of a job: a code of the engine's result table
// (contract/CompressionResults.h, contract/ExtractionResults.h) and its text
// (the text may end in a line feed).
struct Result {
    int code = 0;
    std::string text;
    // Validation only: the key (one of protocol::key) whose value was
    // refused; empty when the failure is a missing key, the length of the
    // string or its delimiters. For the engines' own decisions, never shown.
    std::string_view refusedKey;

    // Two results are the same outcome when code and text agree: that is all
    // a host ever sees.
    friend bool operator==(const Result& a, const Result& b)
    {
        return a.code == b.code && a.text == b.text;
    }
};

enum class CompressionMode { AddToZipfile, CreateNewZipfile, UpdateEntriesIfNewer, FreshenFiles };
enum class ExtractionMode { Overwrite, DontOverwrite, FreshenFiles };

// A valid compression job. Folder values are absolute POSIX paths that end
// in "/"; the destination and temporary folders exist and were writable when
// the job was validated.
struct CompressionJob {
    // The working option string: trimmed, with the appended defaults.
    std::string options;

    // set-zip-temp-path; "-1" (the default) is the system temporary folder.
    std::string tempFolder;
    // delete-entries-on-zipfile. While set, recurseSubfolders,
    // includeSystemAndHidden, mode and level keep their defaults, because
    // the job ignores those keys.
    bool deleteEntries = false;
    // password; absent when the string names none. Never empty when present.
    std::optional<std::string> password;
    bool recurseSubfolders = false;
    // include-system-and-hidden-files, unless exclude-system-and-hidden-files
    // is present, which wins.
    bool includeSystemAndHidden = true;
    CompressionMode mode = CompressionMode::AddToZipfile;
    int level = 6;  // 0 to 9
    // directory-with-the-files-to-compress, an existing folder. Empty only
    // when deleteEntries is set and the string names no source folder.
    std::string sourceFolder;
    std::string destinationFolder;   // destination-directory
    std::string destinationZipfile;  // destination-zipfile, a bare file name
    std::string archivePath;         // destinationFolder + destinationZipfile
    // files-selection as written (not empty). "*.*" is left as it stands.
    std::string filesSelection;
};

// A valid extraction job.
struct ExtractionJob {
    std::string options;  // the working option string, as for compression

    // password; kDefaultExtractionPassword when the string names none.
    std::string password;
    bool testOnly = false;  // test-zipfile
    // file-extraction-mode; Overwrite (the default) while testOnly is set.
    ExtractionMode mode = ExtractionMode::Overwrite;
    std::string zipfile;            // an existing file, absolute path
    std::uint64_t zipfileSize = 0;  // its size when it was validated
    // files-selection, not empty: "*.*" became "*", and a longer value ending
    // in "*.*" lost its final ".*" (so "docs/*.*" is "docs/*").
    std::string filesSelection;
    // destination-path, an existing writable folder ending in "/"; empty
    // while testOnly is set.
    std::string destinationPath;
};

// Validates the option string of a compression job (steps in the order the
// compression engine runs them). The string ends at its first NUL byte.
std::variant<CompressionJob, Result> validateCompression(std::string_view options);

// Validates the option string of an extraction job.
std::variant<ExtractionJob, Result> validateExtraction(std::string_view options);

// The text of a result code of the archive work of each engine: the codes
// of the engine's result table, "user abort" / "User abort" for 83, and the
// "unexpected internal ... error" text for every other code. The views refer
// to NUL-terminated static text. (Validation codes carry the texts that
// validation returns with them.)
std::string_view compressionResultText(int code);
std::string_view extractionResultText(int code);

// ---------------------------------------------------------------------------
// The pieces of the grammar, for the engines and for tests.

// The value of `key` in `options`, or nothing when no tag carries the key.
// Keys compare without regard to case and may follow spaces after the "<";
// the first matching tag wins; a longer key that begins with the same
// letters is another key; a tag with no ">" after the key does not count.
// A value written after "=" loses the spaces around it and one leading and
// one trailing double quote. A tag without "=" has the empty value.
std::optional<std::string> findKey(std::string_view options, std::string_view key);

// The user's temporary folder: $TMPDIR when set and not empty, else /tmp;
// always ending in "/".
std::string systemTempFolder();

// The path syntax test of folder values: an empty value fails, a value of
// more than one character gets a trailing "/", and a value that does not
// begin with "/" fails. Returns the tested value, or nothing on failure.
std::optional<std::string> checkFolderSyntax(std::string_view value);

// The characters a path value may not hold: more than one ":", or any of
// * ? < > " | (looked for in that order).
struct PathCharacterFault {
    enum Kind { None, TooManyColons, Forbidden };
    Kind kind = None;
    char character = 0;  // the forbidden character found (Forbidden)
};
PathCharacterFault checkPathCharacters(std::string_view path);

// The name under which the extraction writes a file before it takes its own
// name: ".qora" and eight lower-case letters or digits. One still there is
// what an interrupted extraction left, never a file of the user's.
inline constexpr std::string_view kExtractionTemporaryPrefix = ".qora";
inline constexpr std::size_t kExtractionTemporaryLetters = 8;
bool isExtractionTemporaryName(std::string_view name);

// The folder-creation procedure: creates `folder` and every folder above it
// and proves that a file can be written in it. Returns nothing on success,
// else the reason text (such as "Path is read only ").
std::optional<std::string> createFolder(std::string_view folder);

}  // namespace protocol
