/*
 * Provides the ZIP format work the engines share: DOS date stamps, the classic stream cipher,
 * whole reads and writes at descriptors, the central directory and its cross-check against the
 * local records, the headers of a new archive, and wildcard matching of names.
 * readCentralDirectory finds the end record and any ZIP64 end record, parses every central header
 * once, and keeps the directory as raw bytes together with each header's start offset.
 * Directory::entry and Directory::name later reparse or slice those bytes, and checkLocalRecords
 * walks them to place each entry's data. localHeader, centralHeader and endRecords write the same
 * structures back.
 */
#include "ZipFormat.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <locale.h>
#include <unistd.h>
#include <vector>
#include <wctype.h>

namespace qzcore::zip {

namespace {

const z_crc_t* crcTable()
{
    static const z_crc_t* table = get_crc_table();
    return table;
}

// Counts days from the Unix epoch to a proleptic Gregorian date, with years starting in March so
// the leap day ends one. For 1970-01-01: y = 1969, era 4, yoe 369, doy 306, doe 135080, and 584388
// + 135080 - 719468 = 0.
int64_t daysFromCivil(int y, unsigned m, unsigned d)
{
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int daysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0))
        return 29;
    return days[month - 1];
}

}  // namespace

// Packs local time as hour, minute and halved seconds at bits 11, 5 and 0 of time, and year -
// 1980, month and day at bits 9, 5 and 0 of date. For example, 10:30:45 gives (10 << 11) | (30 <<
// 5) | 22 = 21462. Earlier or unconvertible times become 1980 January 1 at midnight, and times
// after 2107 become its last day at 23:59:58.
DosTime toDos(time_t t)
{
    struct tm tm {};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80)
        return DosTime{0, (0 << 9) | (1 << 5) | 1};
    if (tm.tm_year > 207)
        return DosTime{uint16_t((23 << 11) | (59 << 5) | 29),
                       uint16_t((127 << 9) | (12 << 5) | 31)};
    DosTime d;
    d.time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    d.date = uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    return d;
}

// Rejects what no calendar holds: month 0 or above 12, day 0 or past the month's end (30
// February), hour above 23, minute above 59, or a seconds field of 30 or 31. dayOfWeek counts from
// Sunday as 0, and adding 7 keeps the remainder non-negative.
bool toCalendar(DosTime d, Calendar& c)
{
    c.year = 1980 + (d.date >> 9);
    c.month = (d.date >> 5) & 0x0f;
    c.day = d.date & 0x1f;
    c.hour = d.time >> 11;
    c.minute = (d.time >> 5) & 0x3f;
    c.second = (d.time & 0x1f) * 2;
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > daysInMonth(c.year, c.month))
        return false;
    if (c.hour > 23 || c.minute > 59 || c.second > 59)
        return false;
    const int64_t days = daysFromCivil(c.year, unsigned(c.month), unsigned(c.day));
    c.dayOfWeek = int(((days % 7) + 7 + 4) % 7);  // 1 January 1970 was a Thursday
    return true;
}

// Returns -1 for an invalid stamp; otherwise mktime reads the fields as local time, and tm_isdst =
// -1 lets it settle daylight saving.
time_t fromDos(DosTime d)
{
    Calendar c;
    if (!toCalendar(d, c))
        return -1;
    struct tm tm {};
    tm.tm_year = c.year - 1900;
    tm.tm_mon = c.month - 1;
    tm.tm_mday = c.day;
    tm.tm_hour = c.hour;
    tm.tm_min = c.minute;
    tm.tm_sec = c.second;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

Cipher::Cipher(const std::string& password)
{
    for (unsigned char c : password)
        update(c);
}

// Feeds one plaintext byte into the three keys; Keys below repeats the same steps inside the
// buffer loops.
void Cipher::update(unsigned char plain)
{
    const z_crc_t* t = crcTable();
    k0_ = (k0_ >> 8) ^ uint32_t(t[(k0_ ^ plain) & 0xff]);
    k1_ = (k1_ + (k0_ & 0xff)) * 134775813u + 1;
    k2_ = (k2_ >> 8) ^ uint32_t(t[(k2_ ^ (k1_ >> 24)) & 0xff]);
}

// The keys live in locals while a buffer is processed: written through
// `data`, which may alias anything, members would be reloaded every byte.
namespace {
struct Keys {
    uint32_t k0, k1, k2;
    const z_crc_t* t;
    unsigned char stream() const
    {
        const uint32_t x = (k2 | 2) & 0xffff;
        return static_cast<unsigned char>(((x * (x ^ 1)) >> 8) & 0xff);
    }
    void update(unsigned char plain)
    {
        k0 = (k0 >> 8) ^ uint32_t(t[(k0 ^ plain) & 0xff]);
        k1 = (k1 + (k0 & 0xff)) * 134775813u + 1;
        k2 = (k2 >> 8) ^ uint32_t(t[(k2 ^ (k1 >> 24)) & 0xff]);
    }
};
}  // namespace

// The keys take each plaintext byte after it is used and are written back at the end, so one
// Cipher can process a stream over several calls.
void Cipher::encrypt(unsigned char* data, size_t n)
{
    Keys k{k0_, k1_, k2_, crcTable()};
    for (size_t i = 0; i < n; ++i) {
        const unsigned char plain = data[i];
        data[i] = plain ^ k.stream();
        k.update(plain);
    }
    k0_ = k.k0;
    k1_ = k.k1;
    k2_ = k.k2;
}

void Cipher::decrypt(unsigned char* data, size_t n)
{
    Keys k{k0_, k1_, k2_, crcTable()};
    for (size_t i = 0; i < n; ++i) {
        // The plaintext is recovered first because the keys must be updated with it, not with the
        // ciphertext.
        const unsigned char plain = data[i] ^ k.stream();
        data[i] = plain;
        k.update(plain);
    }
    k0_ = k.k0;
    k1_ = k.k1;
    k2_ = k.k2;
}

// Reads exactly n bytes at `offset` with pread, leaving the descriptor's file position where it
// was. Short reads continue and EINTR retries; an error, or end of file before n bytes, returns
// false.
bool readAt(int fd, void* buf, size_t n, uint64_t offset)
{
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t r = pread(fd, p, n, off_t(offset));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        p += r;
        n -= size_t(r);
        offset += uint64_t(r);
    }
    return true;
}

// Resumes after short writes and retries EINTR; returns false on an error or a zero-byte write.
bool writeAll(int fd, const void* buf, size_t n)
{
    auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

namespace {

// The data of the first extra-field record with this tag.
bool findExtra(const std::string& extra, uint16_t tag, std::string& data)
{
    // Each record is a 2-byte tag, a 2-byte length and that many bytes; a record running past the
    // end stops the search with false.
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
    size_t at = 0;
    while (extra.size() - at >= 4) {
        const size_t len = get16(p + at + 2);
        if (extra.size() - at - 4 < len)
            return false;
        if (get16(p + at) == tag) {
            data.assign(extra, at + 4, len);
            return true;
        }
        at += 4 + len;
    }
    return false;
}

// The extra field without its records of this tag; bytes that do not parse
// as records are kept as they are.
std::string withoutExtra(const std::string& extra, uint16_t tag)
{
    // From the first record that runs past the end, all remaining bytes are kept unchanged.
    const auto* p = reinterpret_cast<const unsigned char*>(extra.data());
    std::string kept;
    size_t at = 0;
    while (extra.size() - at >= 4) {
        const size_t len = get16(p + at + 2);
        if (extra.size() - at - 4 < len)
            break;
        if (get16(p + at) != tag)
            kept.append(extra, at, 4 + len);
        at += 4 + len;
    }
    kept.append(extra, at, std::string::npos);
    return kept;
}

// One central header at `pos` of the directory's bytes, into `c`; `pos`
// moves past it.
DirectoryStatus parseCentral(const unsigned char* cd, size_t size, size_t& pos, CentralEntry& c)
{
    if (size - pos < centralHeaderSize)
        return DirectoryStatus::damaged;
    const unsigned char* h = cd + pos;
    if (get32(h) != centralSignature)
        return DirectoryStatus::damaged;
    c.madeBy = get16(h + 4);
    c.needed = get16(h + 6);
    c.flags = get16(h + 8);
    c.method = get16(h + 10);
    c.stamp.time = get16(h + 12);
    c.stamp.date = get16(h + 14);
    c.crc = get32(h + 16);
    const uint32_t compressed = get32(h + 20), uncompressed = get32(h + 24);
    const size_t nameLen = get16(h + 28), extraLen = get16(h + 30), commentLen = get16(h + 32);
    uint32_t diskStart = get16(h + 34);
    c.internalAttributes = get16(h + 36);
    c.externalAttributes = get32(h + 38);
    const uint32_t offset = get32(h + 42);
    c.zip64Local = false;
    pos += centralHeaderSize;
    if (size - pos < nameLen + extraLen + commentLen)
        return DirectoryStatus::damaged;
    const char* v = reinterpret_cast<const char*>(cd + pos);
    c.name.assign(v, nameLen);
    c.extra.assign(v + nameLen, extraLen);
    c.comment.assign(v + nameLen + extraLen, commentLen);
    pos += nameLen + extraLen + commentLen;
    // The ZIP64 record holds, in this order, each value whose classic
    // field is all ones. Without the record such a field is taken as it
    // stands, as writers without ZIP64 stored a size of exactly 4 GiB - 1.
    std::string z;
    const bool has64 = findExtra(c.extra, zip64ExtraTag, z);
    size_t zp = 0;
    // For example, with the uncompressed size and the offset both all ones, the record holds the
    // size at 0 and the offset at 8, in the order of the calls below. A record too short for a
    // value it must hold makes the header damaged.
    auto wide = [&](uint32_t classic, uint64_t& value) {
        value = classic;
        if (classic != classicMax32 || !has64)
            return true;
        if (z.size() - zp < 8)
            return false;
        value = get64(reinterpret_cast<const unsigned char*>(z.data()) + zp);
        zp += 8;
        return true;
    };
    if (!wide(uncompressed, c.uncompressedSize) || !wide(compressed, c.compressedSize) ||
        !wide(offset, c.localOffset))
        return DirectoryStatus::damaged;
    // The start disk follows as four bytes only when its 16-bit field is all ones; any nonzero
    // start disk gives unsupported.
    if (diskStart == classicMax16 && has64 && z.size() - zp >= 4)
        diskStart = get32(reinterpret_cast<const unsigned char*>(z.data()) + zp);
    if (diskStart != 0)
        return DirectoryStatus::unsupported;
    return DirectoryStatus::ok;
}

}  // namespace

// On ok, dir.bytes holds the whole central directory, dir.starts one offset per entry, and
// dir.comment the archive comment. Otherwise the result is notZip without an end record,
// unsupported for more than one disk, truncated when the directory lies outside its bounds or
// cannot be read, and damaged when counts or headers do not add up.
DirectoryStatus readCentralDirectory(int fd, uint64_t fileSize, Directory& dir)
{
    dir = Directory{};
    if (fileSize < endRecordSize)
        return DirectoryStatus::notZip;
    // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
    const uint64_t tailSize = std::min<uint64_t>(fileSize, endRecordSize + 0xffff);
    std::vector<unsigned char> tail(tailSize);
    const uint64_t tailStart = fileSize - tailSize;
    if (!readAt(fd, tail.data(), tail.size(), tailStart))
        return DirectoryStatus::notZip;
    int64_t at = -1;
    for (int64_t i = int64_t(tailSize - endRecordSize); i >= 0; --i) {
        const unsigned char* p = tail.data() + i;
        if (get32(p) != endSignature)
            continue;
        // Prefer a record whose comment ends where the file ends; else the last one found.
        if (uint64_t(i) + endRecordSize + get16(p + 20) == tailSize) {
            at = i;
            break;
        }
        if (at < 0)
            at = i;
    }
    if (at < 0)
        return DirectoryStatus::notZip;
    const unsigned char* e = tail.data() + at;
    const uint64_t endPos = tailStart + uint64_t(at);
    const size_t commentLen =
        std::min<size_t>(get16(e + 20), size_t(tailSize - uint64_t(at) - endRecordSize));
    dir.comment.assign(reinterpret_cast<const char*>(e + endRecordSize), commentLen);
    uint64_t disk = get16(e + 4), cdDisk = get16(e + 6);
    uint64_t onDisk = get16(e + 8), total = get16(e + 10);
    uint64_t cdSize = get32(e + 12), cdOffset = get32(e + 16);
    uint64_t dirLimit = endPos;  // the central directory ends at or before this
    // All-ones fields mean the true values live in a ZIP64 end record, which must then be found.
    const bool saturated = disk == classicMax16 || cdDisk == classicMax16 ||
                           onDisk == classicMax16 || total == classicMax16 ||
                           cdSize == classicMax32 || cdOffset == classicMax32;
    unsigned char loc[zip64LocatorSize];
    // The locator sits right before the end record, and its offset 8 points at the ZIP64 end
    // record, which must fit wholly before the locator.
    if (endPos >= zip64LocatorSize && readAt(fd, loc, sizeof loc, endPos - zip64LocatorSize) &&
        get32(loc) == zip64LocatorSignature) {
        // The ZIP64 end record holds the values that do not fit the classic one.
        const uint64_t at64 = get64(loc + 8);
        unsigned char z[zip64EndSize];
        const bool found = at64 <= endPos - zip64LocatorSize &&
                           endPos - zip64LocatorSize - at64 >= zip64EndSize &&
                           readAt(fd, z, sizeof z, at64) && get32(z) == zip64EndSignature;
        if (found) {
            // Locator offset 4 names the disk holding that record and offset 16 gives the disk
            // count; only disk 0 of a single disk is read.
            if (get32(loc + 4) != 0 || get32(loc + 16) > 1)
                return DirectoryStatus::unsupported;
            disk = get32(z + 16);
            cdDisk = get32(z + 20);
            onDisk = get64(z + 24);
            total = get64(z + 32);
            cdSize = get64(z + 40);
            cdOffset = get64(z + 48);
            // The central directory must then end before the ZIP64 end record, not just before the
            // classic one.
            dirLimit = at64;
        } else if (saturated) {
            return DirectoryStatus::damaged;
        }
        // Else four bytes of the last central record looked like a locator.
    }
    if (disk != 0 || cdDisk != 0 || onDisk != total)
        return DirectoryStatus::unsupported;
    if (cdOffset > dirLimit || cdSize > dirLimit - cdOffset)
        return DirectoryStatus::truncated;
    // Every central header needs at least centralHeaderSize bytes, so a count above cdSize /
    // centralHeaderSize cannot fit. Checking this first keeps the reserve below from sizing for an
    // impossible count.
    if (total > cdSize / centralHeaderSize)
        return DirectoryStatus::damaged;
    dir.offset = cdOffset;
    dir.bytes.assign(size_t(cdSize), '\0');
    if (cdSize > 0 && !readAt(fd, dir.bytes.data(), dir.bytes.size(), cdOffset))
        return DirectoryStatus::truncated;
    const auto* cd = reinterpret_cast<const unsigned char*>(dir.bytes.data());
    size_t pos = 0;
    dir.starts.reserve(total);
    CentralEntry c;
    // Each header is parsed once here, so entry() can parse any of them again later without
    // further checks.
    for (uint64_t i = 0; i < total; ++i) {
        const size_t start = pos;
        const DirectoryStatus status = parseCentral(cd, dir.bytes.size(), pos, c);
        if (status != DirectoryStatus::ok)
            return status;
        dir.starts.push_back(start);
    }
    return DirectoryStatus::ok;
}

void Directory::entry(size_t i, CentralEntry& out) const
{
    size_t pos = size_t(starts[i]);
    // The header parsed when the directory was read, so it parses again.
    parseCentral(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), pos, out);
}

// Returns a view into bytes that stays valid while the Directory lives unchanged. The length is
// the 16-bit field at header offset 28, and the name follows the fixed header.
std::string_view Directory::name(size_t i) const
{
    const auto* h = reinterpret_cast<const unsigned char*>(bytes.data()) + starts[i];
    return std::string_view(bytes.data() + starts[i] + centralHeaderSize, get16(h + 28));
}

// `h` is a whole local header, signature included, with the sizes at 18 and 22. Returns false only
// when a ZIP64 record exists but is too short for the values it must hold; without a record,
// all-ones sizes are kept as they are.
bool localSizes(const unsigned char* h, const std::string& extra, uint64_t& compressed,
                uint64_t& uncompressed)
{
    compressed = get32(h + 18);
    uncompressed = get32(h + 22);
    if (compressed != classicMax32 && uncompressed != classicMax32)
        return true;
    std::string z;
    if (!findExtra(extra, zip64ExtraTag, z))
        return true;
    const auto* p = reinterpret_cast<const unsigned char*>(z.data());
    // A record of 16 bytes or more is read by position; a shorter one holds just the all-ones
    // values, in the same order. For example, with only compressed all ones and an 8-byte record,
    // compressed comes from offset 0.
    if (z.size() >= 16) {  // the local record holds both sizes, uncompressed first
        if (uncompressed == classicMax32)
            uncompressed = get64(p);
        if (compressed == classicMax32)
            compressed = get64(p + 8);
        return true;
    }
    size_t zp = 0;
    for (uint64_t* v : {&uncompressed, &compressed}) {
        if (*v != classicMax32)
            continue;
        if (z.size() - zp < 8)
            return false;
        *v = get64(p + zp);
        zp += 8;
    }
    return true;
}

// Checks each entry's local header against its central one and records where the entry's data
// begins and where its record ends. keepGoing, when set, is asked after entries 4095, 8191 and so
// on, and false stops the check with stopped. A mismatch gives inconsistent, and an unreadable
// record gives truncated.
DirectoryStatus checkLocalRecords(int fd, uint64_t fileSize, const Directory& dir,
                                  std::vector<LocalRecord>& records,
                                  const std::function<bool()>& keepGoing)
{
    records.assign(dir.size(), LocalRecord{});
    std::vector<std::pair<uint64_t, uint64_t>> spans;
    spans.reserve(dir.size());
    std::string bytes;
    const uint64_t limit = std::min(dir.offset, fileSize);
    CentralEntry e;
    for (size_t i = 0; i < dir.size(); ++i) {
        if (i % 4096 == 4095 && keepGoing && !keepGoing())
            return DirectoryStatus::stopped;
        dir.entry(i, e);
        // Every local record lies before the central directory.
        if (e.localOffset > limit || limit - e.localOffset < localHeaderSize)
            return DirectoryStatus::inconsistent;
        unsigned char h[localHeaderSize];
        if (!readAt(fd, h, sizeof h, e.localOffset))
            return DirectoryStatus::truncated;
        if (get32(h) != localSignature)
            return DirectoryStatus::inconsistent;
        const size_t nameLen = get16(h + 26), extraLen = get16(h + 28);
        const uint64_t dataOffset = e.localOffset + localHeaderSize + nameLen + extraLen;
        if (dataOffset > limit)
            return DirectoryStatus::inconsistent;
        bytes.resize(nameLen + extraLen);
        if (!bytes.empty() &&
            !readAt(fd, bytes.data(), bytes.size(), e.localOffset + localHeaderSize))
            return DirectoryStatus::truncated;
        if (bytes.compare(0, nameLen, e.name) != 0)
            return DirectoryStatus::inconsistent;
        if (get16(h + 6) != e.flags || get16(h + 8) != e.method)
            return DirectoryStatus::inconsistent;
        const std::string extra = bytes.substr(nameLen);
        uint64_t compressed = 0, uncompressed = 0;
        if (!localSizes(h, extra, compressed, uncompressed))
            return DirectoryStatus::inconsistent;
        // With a data descriptor the local header may leave the values zero.
        const bool later = e.flags & flagDescriptor;
        const uint32_t crc = get32(h + 14);
        // With the descriptor flag, a zero CRC or size in the local header is accepted; any other
        // difference is inconsistent.
        if ((crc != e.crc && !(later && crc == 0)) ||
            (compressed != e.compressedSize && !(later && compressed == 0)) ||
            (uncompressed != e.uncompressedSize && !(later && uncompressed == 0)))
            return DirectoryStatus::inconsistent;
        if (e.compressedSize > limit - dataOffset)
            return DirectoryStatus::inconsistent;
        uint64_t end = dataOffset + e.compressedSize;
        if (later) {
            // CRC and two sizes, eight bytes each when the local header has a
            // ZIP64 record, after an optional signature.
            std::string z;
            // The descriptor is a CRC plus two sizes: 12 bytes, or 20 with 8-byte sizes when the
            // local header carries a ZIP64 record, plus 4 when the optional signature is present.
            uint64_t length = findExtra(extra, zip64ExtraTag, z) ? 20 : 12;
            unsigned char sig[4];
            if (limit - end >= 4 && readAt(fd, sig, 4, end) && get32(sig) == descriptorSignature)
                length += 4;
            if (limit - end < length)
                return DirectoryStatus::inconsistent;
            end += length;
        }
        records[i] = LocalRecord{dataOffset, end};
        spans.emplace_back(e.localOffset, end);
    }
    // After sorting by start, each record must begin at or after the end of the one before; [0,
    // 100) followed by [90, 200) is inconsistent.
    std::sort(spans.begin(), spans.end());
    for (size_t i = 1; i < spans.size(); ++i)
        if (spans[i].first < spans[i - 1].second)
            return DirectoryStatus::inconsistent;
    return DirectoryStatus::ok;
}

// With zip64Local, both sizes are written as all ones and placed in a 20-byte extra field (tag,
// length 16, uncompressed then compressed); otherwise the sizes are cut to 32 bits. The entry's
// own extra field is never written here.
std::string localHeader(const CentralEntry& e)
{
    std::string h;
    h.reserve(localHeaderSize + e.name.size() + 20);
    put32(h, localSignature);
    put16(h, e.zip64Local ? std::max(e.needed, versionZip64) : e.needed);
    put16(h, e.flags);
    put16(h, e.method);
    put16(h, e.stamp.time);
    put16(h, e.stamp.date);
    put32(h, e.crc);
    put32(h, e.zip64Local ? uint32_t(classicMax32) : uint32_t(e.compressedSize));
    put32(h, e.zip64Local ? uint32_t(classicMax32) : uint32_t(e.uncompressedSize));
    put16(h, uint16_t(e.name.size()));
    put16(h, e.zip64Local ? 20 : 0);
    h += e.name;
    if (e.zip64Local) {
        put16(h, zip64ExtraTag);
        put16(h, 16);
        put64(h, e.uncompressedSize);
        put64(h, e.compressedSize);
    }
    return h;
}

std::string centralHeader(const CentralEntry& e)
{
    std::string z;
    // Each value needing 64 bits is appended to the ZIP64 record and written as all ones. The
    // calls below run uncompressed, compressed, offset: the order parseCentral reads them in.
    auto narrow = [&z](uint64_t v) {
        if (!needsZip64(v))
            return uint32_t(v);
        put64(z, v);
        return uint32_t(classicMax32);
    };
    const uint32_t uncompressed = narrow(e.uncompressedSize);
    const uint32_t compressed = narrow(e.compressedSize);
    const uint32_t offset = narrow(e.localOffset);
    // Any old ZIP64 record is dropped and a fresh one appended; if the field would pass 65535
    // bytes, the other records are dropped to make room.
    std::string extra = withoutExtra(e.extra, zip64ExtraTag);
    if (!z.empty()) {
        if (extra.size() + 4 + z.size() > 0xffff)
            extra.clear();
        put16(extra, zip64ExtraTag);
        put16(extra, uint16_t(z.size()));
        extra += z;
    }
    std::string h;
    h.reserve(centralHeaderSize + e.name.size() + extra.size() + e.comment.size());
    put32(h, centralSignature);
    put16(h, e.madeBy);
    // The version needed rises to at least versionZip64 when this header or the local one uses
    // ZIP64.
    put16(h, z.empty() && !e.zip64Local ? e.needed : std::max(e.needed, versionZip64));
    put16(h, e.flags);
    put16(h, e.method);
    put16(h, e.stamp.time);
    put16(h, e.stamp.date);
    put32(h, e.crc);
    put32(h, compressed);
    put32(h, uncompressed);
    put16(h, uint16_t(e.name.size()));
    put16(h, uint16_t(extra.size()));
    put16(h, uint16_t(e.comment.size()));
    put16(h, 0);
    put16(h, e.internalAttributes);
    put32(h, e.externalAttributes);
    put32(h, offset);
    h += e.name;
    h += extra;
    h += e.comment;
    return h;
}

// Builds an archive's tail: a ZIP64 end record and locator when needed, then the classic end
// record with saturated fields and a comment of at most 65535 bytes.
std::string endRecords(uint64_t entries, uint64_t directorySize, uint64_t directoryOffset,
                       const std::string& comment)
{
    std::string h;
    // A count of exactly 65535 already needs ZIP64, since that value in a classic field marks the
    // real count as stored elsewhere.
    const bool zip64 =
        entries >= classicMax16 || needsZip64(directorySize) || needsZip64(directoryOffset);
    if (zip64) {
        // The ZIP64 end record is written right after the directory, so the locator points at
        // directoryOffset + directorySize.
        const uint64_t at = directoryOffset + directorySize;
        put32(h, zip64EndSignature);
        // The size field counts the record without its 4-byte signature and without this 8-byte
        // field.
        put64(h, zip64EndSize - 12);
        put16(h, (hostUnix << 8) | versionZip64);
        put16(h, versionZip64);
        put32(h, 0);
        put32(h, 0);
        put64(h, entries);
        put64(h, entries);
        put64(h, directorySize);
        put64(h, directoryOffset);
        put32(h, zip64LocatorSignature);
        put32(h, 0);
        put64(h, at);
        put32(h, 1);
    }
    const uint16_t count = uint16_t(std::min<uint64_t>(entries, classicMax16));
    put32(h, endSignature);
    put16(h, 0);
    put16(h, 0);
    put16(h, count);
    put16(h, count);
    put32(h, uint32_t(std::min<uint64_t>(directorySize, classicMax32)));
    put32(h, uint32_t(std::min<uint64_t>(directoryOffset, classicMax32)));
    const size_t commentLen = std::min<size_t>(comment.size(), 0xffff);
    put16(h, uint16_t(commentLen));
    h.append(comment, 0, commentLen);
    return h;
}

namespace {

// The characters of a name: UTF-8 sequences as their code points, and each
// byte that is not part of one as a code of its own (0xDC00 plus the byte,
// which no decoded character can be), so that any bytes are matched.
void characters(const std::string& s, std::vector<char32_t>& out)
{
    // For example, the bytes C3 A9 give 0xE9, while a lone E9 gives 0xDCE9. The overlong C0 80
    // fails the minimum check and gives 0xDCC0 and then 0xDC80.
    out.clear();
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned char b = p[i];
        size_t length = 0;
        char32_t code = 0, min = 0;
        if (b < 0x80)
            length = 1, code = b;
        else if ((b & 0xe0) == 0xc0)
            length = 2, code = b & 0x1f, min = 0x80;
        else if ((b & 0xf0) == 0xe0)
            length = 3, code = b & 0x0f, min = 0x800;
        else if ((b & 0xf8) == 0xf0)
            length = 4, code = b & 0x07, min = 0x10000;
        bool valid = length > 0 && i + length <= n;
        for (size_t k = 1; valid && k < length; ++k) {
            valid = (p[i + k] & 0xc0) == 0x80;
            code = (code << 6) | (p[i + k] & 0x3f);
        }
        valid = valid && code >= min && code <= 0x10ffff && !(code >= 0xd800 && code <= 0xdfff);
        if (!valid) {
            out.push_back(char32_t(0xdc00 + b));
            ++i;
            continue;
        }
        out.push_back(code);
        i += length;
    }
}

// A character with its case folded: the Unicode case mappings of the C
// library's UTF-8 locale, taken up and down again so that the variants of a
// letter meet (final and medial sigma, long s, the Kelvin sign). The four
// letters of the Turkish and Latin i (I, ı, İ, i) all fold to "i", so that a
// selection typed either way finds a name written either way.
char32_t foldCase(char32_t c)
{
    if (c < 0x80)
        return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c;
    if (c == 0x130 || c == 0x131)
        return 'i';
    // The locale is created once. Without it, and for any code from 0xD800 up (the raw-byte codes
    // among them), the character stays as it is.
    static const locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(nullptr));
    if (!utf8 || c >= 0xd800)
        return c;
    return char32_t(towlower_l(towupper_l(wint_t(c), utf8), utf8));
}

}  // namespace

// '*' matches any run of characters, '?' matches exactly one, and every other character matches
// itself; there is no escape. Matching works on code points, so '?' takes one whole multi-byte
// character.
bool wildcardMatch(const std::string& pattern, const std::string& text, bool ignoreCase)
{
    if (pattern == "*")
        return true;
    thread_local std::vector<char32_t> pat, txt;
    characters(pattern, pat);
    characters(text, txt);
    if (ignoreCase) {
        for (auto& c : pat)
            c = foldCase(c);
        for (auto& c : txt)
            c = foldCase(c);
    }
    // This is a greedy scan with a single backtrack point: after a mismatch, the last '*' absorbs
    // one more text character. For example, "a*c" on "abcbc" first matches c at text 2; text then
    // remains after the pattern ends, so the star grows until c meets the final character.
    size_t p = 0, t = 0, starP = SIZE_MAX, starT = 0;
    while (t < txt.size()) {
        if (p < pat.size() && (pat[p] == '?' || (pat[p] != '*' && pat[p] == txt[t]))) {
            ++p;
            ++t;
        } else if (p < pat.size() && pat[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != SIZE_MAX) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "abc*" matches "abc".
    while (p < pat.size() && pat[p] == '*')
        ++p;
    return p == pat.size();
}

// Takes the umask from the Umask line of /proc/self/status, because umask() can only read it by
// setting it for the whole process. Falls back to 022 when the file or the line is missing.
unsigned currentUmask()
{
    unsigned mask = 022;
    if (FILE* f = std::fopen("/proc/self/status", "r")) {
        char line[256];
        while (std::fgets(line, sizeof line, f)) {
            unsigned m;
            if (std::sscanf(line, "Umask: %o", &m) == 1) {
                mask = m & 0777;
                break;
            }
        }
        std::fclose(f);
    }
    return mask;
}

bool isPlainAscii(const std::string& s)
{
    return std::all_of(s.begin(), s.end(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Accepts only strict UTF-8. Lead bytes C0, C1 and F5 up are refused, as are overlong 3- and
// 4-byte forms, code points above 0x10FFFF and surrogates: ED A0 80 decodes to 0xD800 and fails.
// The empty string is valid.
bool isValidUtf8(const std::string& s)
{
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        uint32_t cp;
        if (c >= 0xc2 && c <= 0xdf)
            len = 2, cp = c & 0x1f;
        else if (c >= 0xe0 && c <= 0xef)
            len = 3, cp = c & 0x0f;
        else if (c >= 0xf0 && c <= 0xf4)
            len = 4, cp = c & 0x07;
        else
            return false;
        if (n - i < len)
            return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xc0) != 0x80)
                return false;
            cp = (cp << 6) | (p[i + k] & 0x3f);
        }
        if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10ffff)) ||
            (cp >= 0xd800 && cp <= 0xdfff))
            return false;
        i += len;
    }
    return true;
}

}  // namespace qzcore::zip
