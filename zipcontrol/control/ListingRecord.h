#pragma once
// The listing record that the control hands to the compression engine's
// "listzip" by address: three text addresses, then 32-bit integers, in this
// order.

#include <cstddef>
#include <cstdint>

namespace qorazip {

struct ListingRecord {
    const char* archiveName;  // control: path of the archive, NUL-terminated
    char* entryName;          // control: 260-byte buffer; engine: entry name
    char* crcText;            // control: 260-byte buffer; engine: 8 hex digits
    int32_t Version;
    int32_t flags;
    int32_t method;
    int32_t wYear;
    int32_t wMonth;
    int32_t wDayOfWeek;
    int32_t wDay;
    int32_t wHour;
    int32_t wMinute;
    int32_t wSecond;
    int32_t wMilliseconds;
    int32_t crc32Long;
    int32_t Compressedsize;
    int32_t Uncompressedsize;
    int32_t reserved;
    int32_t isFolder;
    int32_t NumberOfEntries;
    int32_t NumFolders;
    int32_t NumFiles;
    int32_t Ratio;
    int32_t IsEncrypted;
    int32_t ZipCompressionMethod;
};

static_assert(offsetof(ListingRecord, Version) == 3 * sizeof(void*));
static_assert(sizeof(ListingRecord) == 3 * sizeof(void*) + 22 * sizeof(int32_t));

// Size of the entry name and CRC text buffers: 259 characters and a NUL.
inline constexpr int kListingBufferSize = 260;

}  // namespace qorazip
