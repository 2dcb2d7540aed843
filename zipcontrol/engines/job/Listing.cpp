#include "Listing.h"

#include <sys/stat.h>

#include <cmath>
#include <cstring>

namespace qzjob {

namespace {

constexpr uint32_t kLocalHeaderSignature = 0x04034b50;
constexpr uint32_t kCentralHeaderSignature = 0x02014b50;
constexpr uint32_t kDataDescriptorSignature = 0x08074b50;

uint16_t le16(const unsigned char* p) { return uint16_t(p[0] | (p[1] << 8)); }
uint32_t le32(const unsigned char* p)
{
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

bool leapYear(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int daysInMonth(int year, int month)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && leapYear(year) ? 29 : days[month - 1];
}

// Day of the week of a Gregorian date, 0 = Sunday (Sakamoto's method).
int dayOfWeek(int year, int month, int day)
{
    static const int offsets[12] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    if (month < 3)
        year -= 1;
    return (year + year / 4 - year / 100 + year / 400 + offsets[month - 1] + day) % 7;
}

// The header's DOS date and time are the writer's local time already, so the
// calendar fields are those of the header; only the day of the week is
// derived. No time-zone arithmetic is done, so an hour that a clock change
// skips still comes back as written.
bool decodeDosDateTime(uint16_t time, uint16_t date, ListingRecord& r)
{
    const int year = 1980 + (date >> 9);
    const int month = (date >> 5) & 0x0f;
    const int day = date & 0x1f;
    const int hour = time >> 11;
    const int minute = (time >> 5) & 0x3f;
    const int second = (time & 0x1f) * 2;
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || hour > 23 || minute > 59
        || second > 59)
        return false;
    r.wYear = year;
    r.wMonth = month;
    r.wDay = day;
    r.wDayOfWeek = dayOfWeek(year, month, day);
    r.wHour = hour;
    r.wMinute = minute;
    r.wSecond = second;
    r.wMilliseconds = 0;
    return true;
}

int32_t deflateSetting(uint16_t method, uint16_t flags)
{
    if (method != 8)
        return 0;
    switch ((flags >> 1) & 3) {
    case 0: return 3;  // normal
    case 1: return 4;  // maximum
    case 2: return 2;  // fast
    default: return 1; // super fast
    }
}

int32_t ratioOf(uint32_t compressed, uint32_t uncompressed)
{
    if (compressed == 0 || uncompressed == 0)
        return 0;
    const double ratio = std::trunc(100.0 - double(compressed) * 100.0 / double(uncompressed));
    return ratio < 0 ? 0 : int32_t(ratio);
}

// Empties what describes one entry, so that a header cut short leaves no
// values of the entry before it in the record.
void clearEntry(ListingRecord& r)
{
    if (r.entryName)
        r.entryName[0] = '\0';
    if (r.crcText)
        r.crcText[0] = '\0';
    r.Version = r.flags = r.method = 0;
    r.wYear = r.wMonth = r.wDayOfWeek = r.wDay = r.wHour = r.wMinute = r.wSecond = r.wMilliseconds = 0;
    r.crc32Long = r.Compressedsize = r.Uncompressedsize = 0;
    r.reserved = 0;
    r.isFolder = 0;
    r.Ratio = r.IsEncrypted = r.ZipCompressionMethod = 0;
}

void clearCounters(ListingRecord& r) { r.NumberOfEntries = r.NumFolders = r.NumFiles = 0; }

}  // namespace

Listing::~Listing() { closeFile(); }

void Listing::closeFile()
{
    if (file_) {
        std::fclose(file_);
        file_ = nullptr;
    }
}

bool Listing::readExact(void* to, size_t size)
{
    return file_ && std::fread(to, 1, size, file_) == size;
}

bool Listing::skip(uint64_t count)
{
    if (!file_)
        return false;
    // Seeking beyond the end succeeds, so the next read is what notices it.
    return fseeko(file_, off_t(count), SEEK_CUR) == 0;
}

Listing::Signature Listing::scanForSignature(uint32_t window, bool windowFull)
{
    int filled = windowFull ? 4 : 0;
    for (;;) {
        if (filled == 4) {
            if (window == kLocalHeaderSignature)
                return Signature::LocalHeader;
            if (window == kCentralHeaderSignature)
                return Signature::CentralHeader;
        }
        const int c = std::getc(file_);
        if (c == EOF)
            return Signature::None;
        window = (window >> 8) | (uint32_t(c) << 24);
        if (filled < 4)
            ++filled;
    }
}

int32_t Listing::open(ListingRecord& record)
{
    clearCounters(record);
    struct stat info {};
    if (!record.archiveName || ::stat(record.archiveName, &info) != 0 || !S_ISREG(info.st_mode)) {
        closeFile();
        return 1;
    }
    if (info.st_size < 22) {
        closeFile();
        return 2;
    }
    closeFile();
    file_ = std::fopen(record.archiveName, "rb");
    if (!file_)
        return 1;
    // Only a local header starts the listing: an archive without entries
    // holds nothing but its end record.
    for (;;) {
        const Signature found = scanForSignature(0, false);
        if (found == Signature::LocalHeader)
            return 0;
        if (found == Signature::None) {
            closeFile();
            return 3;
        }
    }
}

int32_t Listing::next(ListingRecord& record)
{
    const int32_t result = readEntry(record);
    // Once the end is reached the archive is let go, so that a further call
    // cannot take the central directory for an entry.
    if (result != 0)
        closeFile();
    return result;
}

int32_t Listing::readEntry(ListingRecord& record)
{
    clearEntry(record);
    if (!file_)
        return 3;

    unsigned char h[26];
    if (!readExact(h, sizeof h))
        return 3;
    const uint16_t version = le16(h + 0);
    const uint16_t flags = le16(h + 2);
    const uint16_t method = le16(h + 4);
    const uint16_t dosTime = le16(h + 6);
    const uint16_t dosDate = le16(h + 8);
    const uint32_t crc = le32(h + 10);
    const uint32_t compressed = le32(h + 14);
    const uint32_t uncompressed = le32(h + 18);
    const uint16_t nameLength = le16(h + 22);
    const uint16_t extraLength = le16(h + 24);

    record.Version = version;
    record.flags = flags;
    record.method = method;
    if (!decodeDosDateTime(dosTime, dosDate, record))
        return 3;
    record.crc32Long = int32_t(crc);
    record.Compressedsize = int32_t(compressed);
    record.Uncompressedsize = int32_t(uncompressed);
    record.Ratio = ratioOf(compressed, uncompressed);
    record.IsEncrypted = (flags & 1) ? 1 : 0;
    record.ZipCompressionMethod = deflateSetting(method, flags);
    if (record.crcText)
        std::snprintf(record.crcText, 9, "%08x", crc);

    char name[65536];
    if (!readExact(name, nameLength))
        return 3;
    const size_t kept = nameLength < kListingNameMax ? nameLength : size_t(kListingNameMax);
    if (record.entryName) {
        std::memcpy(record.entryName, name, kept);
        record.entryName[kept] = '\0';
    }
    record.isFolder = (nameLength > 0 && name[nameLength - 1] == '/') ? 1 : 0;
    ++record.NumberOfEntries;
    if (record.isFolder)
        ++record.NumFolders;
    else
        ++record.NumFiles;

    if (!skip(uint64_t(extraLength) + compressed))
        return 3;
    unsigned char s[4];
    if (!readExact(s, 4))
        return 3;
    uint32_t window = le32(s);
    if (window == kDataDescriptorSignature) {
        if (!skip(12) || !readExact(s, 4))
            return 3;
        window = le32(s);
    }
    switch (scanForSignature(window, true)) {
    case Signature::LocalHeader: return 0;
    default: return 3;
    }
}

int32_t Listing::close(ListingRecord& record)
{
    clearCounters(record);
    closeFile();
    return 0;
}

int32_t Listing::command(intptr_t phase, intptr_t recordAddress)
{
    auto* record = reinterpret_cast<ListingRecord*>(recordAddress);
    switch (phase) {
    case 0:
        if (!record) {
            closeFile();
            return 1;
        }
        return open(*record);
    case 1:
        return record ? next(*record) : 3;
    case 2:
        if (record)
            return close(*record);
        closeFile();
        return 0;
    default:
        return 0;
    }
}

}  // namespace qzjob
