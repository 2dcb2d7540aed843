#include "Listing.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace qzjob {

using namespace qzcontract::listing;

namespace {

void clearCounters(ListingRecord& r)
{
    r.NumberOfEntries = r.NumFolders = r.NumFiles = 0;
}

void copyText(char* to, const std::string& text, std::size_t limit)
{
    if (!to)
        return;
    const std::size_t size = std::min(text.size(), limit);
    std::memcpy(to, text.data(), size);
    to[size] = '\0';
}

// The record's size fields are 32 bits wide: a size that does not fit reads
// 0xFFFFFFFF (-1 as a signed field), the value that also marks such a size
// in a ZIP header. The ratio is computed from the full sizes.
uint32_t narrowSize(uint64_t size)
{
    return size >= 0xffffffffu ? 0xffffffffu : uint32_t(size);
}

// Everything of one entry goes into the record; a header cut short leaves
// zeros and empty texts rather than the values of the entry before it. The
// counters move only when the entry was counted.
void fill(ListingRecord& r, const qzcore::ListedEntry& e)
{
    copyText(r.entryName, e.name, kListingNameMax);
    copyText(r.crcText, e.crcText, 8);
    r.Version = int32_t(e.version);
    r.flags = int32_t(e.flags);
    r.method = int32_t(e.method);
    r.wYear = int32_t(e.year);
    r.wMonth = int32_t(e.month);
    r.wDayOfWeek = int32_t(e.dayOfWeek);
    r.wDay = int32_t(e.day);
    r.wHour = int32_t(e.hour);
    r.wMinute = int32_t(e.minute);
    r.wSecond = int32_t(e.second);
    r.wMilliseconds = 0;
    r.crc32Long = int32_t(e.crc32);
    r.Compressedsize = int32_t(narrowSize(e.compressedSize));
    r.Uncompressedsize = int32_t(narrowSize(e.uncompressedSize));
    r.reserved = 0;
    r.isFolder = e.isFolder ? 1 : 0;
    if (e.numberOfEntries != 0) {
        r.NumberOfEntries = int32_t(e.numberOfEntries);
        r.NumFolders = int32_t(e.numFolders);
        r.NumFiles = int32_t(e.numFiles);
    }
    r.Ratio = int32_t(e.ratio);
    r.IsEncrypted = e.isEncrypted ? 1 : 0;
    r.ZipCompressionMethod = int32_t(e.deflateSetting);
}

}  // namespace

int32_t Listing::open(ListingRecord& record)
{
    clearCounters(record);
    scanner_.close();
    ended_ = true;
    if (!record.archiveName)
        return kCannotOpen;
    const int32_t result = scanner_.open(record.archiveName);
    ended_ = result != kOk;
    if (ended_)
        scanner_.close();
    return result;
}

int32_t Listing::next(ListingRecord& record)
{
    qzcore::ListedEntry entry;
    if (ended_) {
        fill(record, entry);
        return kNoEntry;
    }
    const int32_t result = scanner_.next(entry);
    fill(record, entry);
    if (result != kOk) {
        ended_ = true;
        scanner_.close();
    }
    return result;
}

int32_t Listing::close(ListingRecord& record)
{
    clearCounters(record);
    scanner_.close();
    ended_ = true;
    return kOk;
}

int32_t Listing::command(intptr_t phase, intptr_t recordAddress)
{
    auto* record = reinterpret_cast<ListingRecord*>(recordAddress);
    switch (phase) {
    case kPhaseOpen:
        if (!record) {
            scanner_.close();
            ended_ = true;
            return kCannotOpen;
        }
        return open(*record);
    case kPhaseNext:
        return record ? next(*record) : kNoEntry;
    case kPhaseClose:
        if (record)
            return close(*record);
        scanner_.close();
        ended_ = true;
        return 0;
    default:
        return 0;
    }
}

}  // namespace qzjob
