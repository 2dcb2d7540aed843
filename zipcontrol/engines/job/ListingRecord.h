#pragma once
// The listing record that a host hands to "listzip" by address. The field
// order is fixed: three text addresses, then 32-bit integers.
#include "contract/ListingResults.h"

#include <cstdint>

namespace qzjob {

struct ListingRecord {
    const char* archiveName;  // path of the archive, NUL-terminated (host)
    char* entryName;          // buffer of 260 bytes (host), name written by the engine
    char* crcText;            // buffer of 260 bytes (host), 8 lowercase hex digits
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
    int32_t Compressedsize;  // sizes of 4 GiB - 1 and more read 0xFFFFFFFF (-1)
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

// Longest entry name written into entryName, without its NUL.
inline constexpr int kListingNameMax = qzcontract::listing::kNameMax;

}  // namespace qzjob

static_assert(sizeof(qzjob::ListingRecord) == 3 * sizeof(void*) + 22 * sizeof(int32_t),
              "the listing record is three addresses and 22 integers, without padding");
