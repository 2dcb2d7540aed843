// The archive work of the two engines: compressing a folder selection into a
// ZIP archive and extracting or testing an archive, plus the local-header
// scanner behind "listzip". Plain C++20 over zlib and POSIX; no Qt, since this
// goes into the engine libraries.
//
// The engine's worker thread calls compress() or extract() after the option
// string has been validated, and turns the returned code into the result text.
// Everything the engine's job state needs (pause/cancel checkpoints, progress
// counters) flows through WorkHooks.
#pragma once

#include "contract/CompressionResults.h"
#include "contract/ExtractionResults.h"
#include "contract/ListingResults.h"

#include <cstdint>
#include <string>

namespace protocol {
struct CompressionJob;
struct ExtractionJob;
}  // namespace protocol

namespace qzcore {

// Result codes the archive work returns: the core's names for codes of the
// engines' result tables (contract/CompressionResults.h and
// contract/ExtractionResults.h); the engine maps a code to its text.
namespace code {
inline constexpr int ok = qzcontract::zipresult::kNormal;
inline constexpr int cancelled = qzcontract::zipresult::kUserAbort;
static_assert(qzcontract::zipresult::kUserAbort == qzcontract::unzipresult::kUserAbort);
// compression engine
inline constexpr int zipUnexpectedEnd = qzcontract::zipresult::kUnexpectedEnd;
inline constexpr int zipSevereFormat = qzcontract::zipresult::kSevereFormat;
inline constexpr int zipOutOfMemory = qzcontract::zipresult::kOutOfMemory;
inline constexpr int zipTempFile = qzcontract::zipresult::kTempFile;
inline constexpr int zipReadSeek = qzcontract::zipresult::kReadSeek;
inline constexpr int zipNothingToDo = qzcontract::zipresult::kNothingToDo;
inline constexpr int zipMissingOrEmpty = qzcontract::zipresult::kMissingOrEmpty;
inline constexpr int zipWrite = qzcontract::zipresult::kWrite;
inline constexpr int zipCreate = qzcontract::zipresult::kCreate;
inline constexpr int zipOpenSource = qzcontract::zipresult::kOpenSource;
// extraction engine
inline constexpr int unzipWarning = qzcontract::unzipresult::kWarning;
inline constexpr int unzipFormat = qzcontract::unzipresult::kFormat;
inline constexpr int unzipSevereFormat = qzcontract::unzipresult::kSevereFormat;
inline constexpr int unzipNoArchive = qzcontract::unzipresult::kNoArchive;
// local records disagree with the directory or overlap
inline constexpr int unzipDamaged = qzcontract::unzipresult::kNoArchive;
inline constexpr int unzipNoMatch = qzcontract::unzipresult::kNoMatch;
inline constexpr int unzipOutOfMemory = qzcontract::unzipresult::kOutOfMemory;
inline constexpr int unzipCannotWrite = qzcontract::unzipresult::kCannotWrite;
inline constexpr int unzipPrematureEnd = qzcontract::unzipresult::kPrematureEnd;
inline constexpr int unzipUnsupported = qzcontract::unzipresult::kUnsupported;
inline constexpr int unzipBadPassword = qzcontract::unzipresult::kBadPassword;
}  // namespace code

// What the archive work reports to the engine's job state. Called on the
// worker thread, except checkpoint() (see there).
struct WorkHooks {
    virtual ~WorkHooks() = default;
    // A pause/cancel checkpoint. The engine sleeps in 50 ms steps while its
    // pause flag is set; returns false when the job was cancelled and the work
    // must stop now. Compression and extraction also call it from a second
    // thread of the job, at the same time as the worker thread.
    virtual bool checkpoint() = 0;
    // Compression: the number of files the job will compress is known; from
    // now on the job counts as compressing.
    virtual void compressionBegins(uint32_t totalFiles) = 0;
    // Compression: the compression of one more file begins.
    virtual void fileBegins() = 0;
    // Extraction: the size of the archive file in bytes.
    virtual void archiveSize(uint64_t bytes) = 0;
    // Extraction: the read position in the archive after a read.
    virtual void readPosition(uint64_t bytes) = 0;
};

// Hooks that never pause, never cancel and ignore progress.
struct NoHooks : WorkHooks {
    bool checkpoint() override { return true; }
    void compressionBegins(uint32_t) override {}
    void fileBegins() override {}
    void archiveSize(uint64_t) override {}
    void readPosition(uint64_t) override {}
};

enum class CompressionMode { add, createNew, updateIfNewer, freshen };

// A validated compression job. Folders are absolute and end in "/".
struct CompressOptions {
    std::string tempFolder;      // where the new archive is built
    bool deleteEntries = false;  // remove matching entries instead of adding
    std::string password;        // empty: entries are not encrypted
    bool recurse = false;
    bool includeHidden = true;  // names (or folders on the path) starting with "."
    CompressionMode mode = CompressionMode::add;
    int level = 6;             // 0 stores
    std::string sourceFolder;  // unused when deleteEntries
    std::string archivePath;   // destination folder + archive name
    std::string selection;     // "*.*", "*.txt", "sub/*", "/abs/path/x*"
};

enum class ExtractionMode { overwrite, dontOverwrite, freshen };

// A validated extraction job. destination is absolute and ends in "/".
struct ExtractOptions {
    std::string password;  // used for encrypted entries
    bool test = false;     // CRC check only, nothing written
    ExtractionMode mode = ExtractionMode::overwrite;
    std::string archivePath;
    std::string selection;  // case-insensitive, "*" and "?"; "*" crosses "/"
    std::string destination;
};

int compress(const CompressOptions& job, WorkHooks& hooks);
int extract(const ExtractOptions& job, WorkHooks& hooks);

// The same, taking the jobs that the protocol library produces.
int compress(const protocol::CompressionJob& job, WorkHooks& hooks);
int extract(const protocol::ExtractionJob& job, WorkHooks& hooks);

// One entry as the local-header scanner reads it.
struct ListedEntry {
    std::string name;     // at most qzcontract::listing::kNameMax bytes
    std::string crcText;  // 8 lowercase hexadecimal digits
    uint32_t version = 0, flags = 0, method = 0;
    uint32_t year = 0, month = 0, dayOfWeek = 0, day = 0;  // dayOfWeek 0 = Sunday
    uint32_t hour = 0, minute = 0, second = 0;
    uint32_t crc32 = 0;
    uint64_t compressedSize = 0,
             uncompressedSize = 0;  // from the ZIP64 record where the header has one
    bool isFolder = false;
    uint32_t numberOfEntries = 0, numFolders = 0, numFiles = 0;  // so far, this one included
    uint32_t ratio = 0;                                          // whole percent
    bool isEncrypted = false;
    uint32_t deflateSetting = 0;  // 1 super fast, 2 fast, 3 normal, 4 maximum; 0 not deflate
};

// Walks an archive's local headers one by one ("listzip" phases 0, 1, 2),
// resynchronising on the next signature after anything it does not expect.
class LocalHeaderScanner {
public:
    LocalHeaderScanner() = default;
    ~LocalHeaderScanner();
    LocalHeaderScanner(const LocalHeaderScanner&) = delete;
    LocalHeaderScanner& operator=(const LocalHeaderScanner&) = delete;

    // qzcontract::listing: kOk positioned at the first entry; kCannotOpen;
    // kTooShort shorter than 22 bytes; kNoEntry no local header found.
    int open(const std::string& archivePath);
    // Reads the entry at the current position into `entry` and moves on.
    // kOk another entry follows; kNoEntry this was the last one, or the
    // archive ended.
    int next(ListedEntry& entry);
    // Forgets the counts and closes the archive.
    void close();

private:
    int fd_ = -1;
    uint64_t size_ = 0;
    uint64_t pos_ = 0;
    uint32_t entries_ = 0, folders_ = 0, files_ = 0;
};

}  // namespace qzcore
