// The ZIP file format as PKWARE's APPNOTE lays it out, ZIP64 included:
// header layouts, DOS date and time, the traditional PKWARE cipher, the
// reading of an archive's central directory and the checks that its local
// records agree with it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qzcore::zip {

inline constexpr uint32_t localSignature = 0x04034b50;
inline constexpr uint32_t centralSignature = 0x02014b50;
inline constexpr uint32_t endSignature = 0x06054b50;
inline constexpr uint32_t descriptorSignature = 0x08074b50;
inline constexpr uint32_t zip64EndSignature = 0x06064b50;
inline constexpr uint32_t zip64LocatorSignature = 0x07064b50;
inline constexpr uint16_t zip64ExtraTag = 0x0001;
inline constexpr size_t zip64EndSize = 56;
inline constexpr size_t zip64LocatorSize = 20;
inline constexpr size_t localHeaderSize = 30;
inline constexpr size_t centralHeaderSize = 46;
inline constexpr size_t endRecordSize = 22;
inline constexpr size_t encryptionHeaderSize = 12;

inline constexpr uint16_t flagEncrypted = 1u << 0;
inline constexpr uint16_t flagDeflateMax = 1u << 1;
inline constexpr uint16_t flagDeflateFast = 1u << 2;
inline constexpr uint16_t flagDescriptor = 1u << 3;
inline constexpr uint16_t flagUtf8 = 1u << 11;

inline constexpr uint16_t methodStored = 0;
inline constexpr uint16_t methodDeflated = 8;
inline constexpr uint16_t hostUnix = 3;
inline constexpr uint16_t versionNeeded = 20;  // deflate, folders, encryption
inline constexpr uint16_t versionZip64 = 45;
inline constexpr uint16_t versionMadeBy = (hostUnix << 8) | 20;

// A classic field holds values below these; the all-ones value says that
// the ZIP64 record holds the real one.
inline constexpr uint64_t classicMax32 = 0xffffffffull;
inline constexpr uint64_t classicMax16 = 0xffffull;
inline bool needsZip64(uint64_t v)
{
    return v >= classicMax32;
}

inline uint16_t get16(const unsigned char* p)
{
    return uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t get32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put16(std::string& out, uint16_t v)
{
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}
inline uint64_t get64(const unsigned char* p)
{
    return uint64_t(get32(p)) | (uint64_t(get32(p + 4)) << 32);
}
inline void put32(std::string& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back(char((v >> (8 * i)) & 0xff));
}
inline void put64(std::string& out, uint64_t v)
{
    put32(out, uint32_t(v));
    put32(out, uint32_t(v >> 32));
}

// DOS date and time: local time, two-second resolution, 1980 to 2107.
struct DosTime {
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t packed() const { return (uint32_t(date) << 16) | time; }
};
DosTime toDos(time_t t);
// Local time of a DOS stamp, or -1 when the stamp holds no valid date.
time_t fromDos(DosTime d);
// Calendar fields of a DOS stamp; false when it cannot be converted.
struct Calendar {
    int year, month, day, dayOfWeek, hour, minute, second;
};
bool toCalendar(DosTime d, Calendar& out);

// Traditional PKWARE encryption.
class Cipher {
public:
    explicit Cipher(const std::string& password);
    void encrypt(unsigned char* data, size_t n);
    void decrypt(unsigned char* data, size_t n);

private:
    void update(unsigned char plain);
    unsigned char streamByte() const
    {
        uint32_t t = (k2_ | 2) & 0xffff;
        return static_cast<unsigned char>(((t * (t ^ 1)) >> 8) & 0xff);
    }
    uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

// One entry of the central directory, with what extraction and copying need.
struct CentralEntry {
    uint16_t madeBy = 0, needed = 0, flags = 0, method = 0;
    DosTime stamp;
    uint32_t crc = 0;
    uint64_t compressedSize = 0, uncompressedSize = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint64_t localOffset = 0;
    std::string name, extra, comment;  // extra as read; its ZIP64 record is rebuilt on writing
    // Writing: the local header carries a ZIP64 record with both sizes. Set
    // before the data is written, when the sizes may reach the classic limit.
    bool zip64Local = false;

    bool isFolder() const { return !name.empty() && name.back() == '/'; }
    bool encrypted() const { return flags & flagEncrypted; }
    // Unix permission bits when the entry was made on Unix and carries them.
    bool hasUnixMode() const
    {
        return (madeBy >> 8) == hostUnix && (externalAttributes >> 16) != 0;
    }
    uint32_t unixMode() const { return externalAttributes >> 16; }
};

enum class DirectoryStatus {
    ok,
    notZip,        // no end record anywhere
    truncated,     // the directory points past the end of the file
    damaged,       // the directory does not parse
    unsupported,   // a split archive
    inconsistent,  // local records disagree with the directory or overlap
    stopped,       // the caller asked to stop
};

// What the end records and the central directory of an archive hold. The
// directory is kept as the bytes read, with where each entry's header starts
// in them, and an entry is parsed again when asked for: a large archive then
// costs little more memory than its directory's size.
struct Directory {
    std::string bytes;             // the central directory as read
    std::vector<uint64_t> starts;  // where each entry's header starts in `bytes`
    uint64_t offset = 0;           // where the central directory starts
    std::string comment;           // the archive comment

    size_t size() const { return starts.size(); }
    bool empty() const { return starts.empty(); }
    // Entry i, as readCentralDirectory found it; `out`'s strings are reused.
    void entry(size_t i, CentralEntry& out) const;
    CentralEntry entry(size_t i) const
    {
        CentralEntry e;
        entry(i, e);
        return e;
    }
    // The name of entry i, a view into `bytes`.
    std::string_view name(size_t i) const;
};

// Reads the end record (and the ZIP64 end record it leads to) and the
// central directory of an open archive.
DirectoryStatus readCentralDirectory(int fd, uint64_t fileSize, Directory& dir);

// Where an entry's local record lies in the archive.
struct LocalRecord {
    uint64_t dataOffset = 0;  // first byte of the (encrypted) data
    uint64_t end = 0;         // after the data and its data descriptor
};

// Reads every entry's local header and checks it against the directory:
// same name, flags and method, the same sizes and CRC (or zeros, when a data
// descriptor follows), and no record overlapping another record or the
// central directory. `records` follows the order of the entries.
// `keepGoing` is asked every few thousand records; false stops the check.
DirectoryStatus checkLocalRecords(int fd, uint64_t fileSize, const Directory& dir,
                                  std::vector<LocalRecord>& records,
                                  const std::function<bool()>& keepGoing = {});

// The ZIP64 sizes of a local header's extra field, when its classic fields
// say so; false when they say so and the record is missing or short.
bool localSizes(const unsigned char* header, const std::string& extra, uint64_t& compressed,
                uint64_t& uncompressed);

// Local header, central header and end records as bytes. The ZIP64 records
// appear only where a value does not fit its classic field (or, for the
// local header, where zip64Local asks for them).
std::string localHeader(const CentralEntry& e);
std::string centralHeader(const CentralEntry& e);
std::string endRecords(uint64_t entries, uint64_t directorySize, uint64_t directoryOffset,
                       const std::string& comment);

// Whole reads and writes that retry on EINTR; false on error or short read.
bool readAt(int fd, void* buf, size_t n, uint64_t offset);
bool writeAll(int fd, const void* buf, size_t n);

// "*" matches any run of characters (also "/"), "?" any one character (a
// UTF-8 sequence, or a byte that is not part of one). With ignoreCase the
// characters compare with their case folded by Unicode's mappings, the
// Turkish dotted and dotless i meeting the Latin i.
bool wildcardMatch(const std::string& pattern, const std::string& text, bool ignoreCase);

bool isPlainAscii(const std::string& s);
// Well-formed UTF-8: no overlong forms, surrogates or values past U+10FFFF.
bool isValidUtf8(const std::string& s);
// The language-encoding flag (bit 11) for a name: only names that are
// UTF-8 and not plain ASCII carry it; other bytes are stored as they are.
inline uint16_t nameFlags(const std::string& name)
{
    return !isPlainAscii(name) && isValidUtf8(name) ? flagUtf8 : 0;
}

// The process's umask as the kernel reports it, read without changing it
// for other threads; 022 when it cannot be read.
unsigned currentUmask();

}  // namespace qzcore::zip
