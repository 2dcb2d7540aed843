// The ZIP file format as PKWARE's APPNOTE lays it out (classic format, no
// ZIP64): header layouts, DOS date and time, the traditional PKWARE cipher and
// the reading of an archive's central directory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

namespace qzcore::zip {

inline constexpr uint32_t localSignature = 0x04034b50;
inline constexpr uint32_t centralSignature = 0x02014b50;
inline constexpr uint32_t endSignature = 0x06054b50;
inline constexpr uint32_t descriptorSignature = 0x08074b50;
inline constexpr uint32_t zip64EndSignature = 0x06064b50;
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
inline constexpr uint16_t versionNeeded = 20;   // deflate, folders, encryption
inline constexpr uint16_t versionMadeBy = (hostUnix << 8) | 20;

inline uint16_t get16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline uint32_t get32(const unsigned char* p) {
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}
inline void put16(std::string& out, uint16_t v) {
    out.push_back(char(v & 0xff));
    out.push_back(char(v >> 8));
}
inline void put32(std::string& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(char((v >> (8 * i)) & 0xff));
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
    unsigned char streamByte() const {
        uint32_t t = (k2_ | 2) & 0xffff;
        return static_cast<unsigned char>(((t * (t ^ 1)) >> 8) & 0xff);
    }
    uint32_t k0_ = 0x12345678, k1_ = 0x23456789, k2_ = 0x34567890;
};

// One entry of the central directory, with what extraction and copying need.
struct CentralEntry {
    uint16_t madeBy = 0, needed = 0, flags = 0, method = 0;
    DosTime stamp;
    uint32_t crc = 0, compressedSize = 0, uncompressedSize = 0;
    uint16_t internalAttributes = 0;
    uint32_t externalAttributes = 0;
    uint32_t localOffset = 0;
    std::string name, extra, comment;

    bool isFolder() const { return !name.empty() && name.back() == '/'; }
    bool encrypted() const { return flags & flagEncrypted; }
    // Unix permission bits when the entry was made on Unix and carries them.
    bool hasUnixMode() const { return (madeBy >> 8) == hostUnix && (externalAttributes >> 16) != 0; }
    uint32_t unixMode() const { return externalAttributes >> 16; }
};

enum class DirectoryStatus {
    ok,
    notZip,      // no end record anywhere
    truncated,   // the directory points past the end of the file
    damaged,     // the directory does not parse
    unsupported, // ZIP64 or a split archive
};

// Reads the end record and the central directory of an open archive.
DirectoryStatus readCentralDirectory(int fd, uint64_t fileSize, std::vector<CentralEntry>& entries,
                                     uint64_t& directoryOffset);

// Local header, central header and end record as bytes.
std::string localHeader(const CentralEntry& e);
std::string centralHeader(const CentralEntry& e);
std::string endRecord(uint64_t entries, uint64_t directorySize, uint64_t directoryOffset);

// Whole reads and writes that retry on EINTR; false on error or short read.
bool readAt(int fd, void* buf, size_t n, uint64_t offset);
bool writeAll(int fd, const void* buf, size_t n);

// "*" matches any run of characters (also "/"), "?" any one character.
bool wildcardMatch(const std::string& pattern, const std::string& text, bool ignoreCase);

bool isPlainAscii(const std::string& s);

// The process's umask as the kernel reports it, read without changing it
// for other threads; 022 when it cannot be read.
unsigned currentUmask();

}  // namespace qzcore::zip
