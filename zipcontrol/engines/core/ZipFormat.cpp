#include "ZipFormat.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace qzcore::zip {

namespace {

const z_crc_t* crcTable() {
    static const z_crc_t* table = get_crc_table();
    return table;
}

int64_t daysFromCivil(int y, unsigned m, unsigned d) {
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}

int daysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month == 2 && ((year % 4 == 0 && year % 100 != 0) || year % 400 == 0)) return 29;
    return days[month - 1];
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

}  // namespace

DosTime toDos(time_t t) {
    struct tm tm {};
    if (!localtime_r(&t, &tm) || tm.tm_year < 80) return DosTime{0, (0 << 9) | (1 << 5) | 1};
    if (tm.tm_year > 207) return DosTime{uint16_t((23 << 11) | (59 << 5) | 29), uint16_t((127 << 9) | (12 << 5) | 31)};
    DosTime d;
    d.time = uint16_t((tm.tm_hour << 11) | (tm.tm_min << 5) | (tm.tm_sec / 2));
    d.date = uint16_t(((tm.tm_year - 80) << 9) | ((tm.tm_mon + 1) << 5) | tm.tm_mday);
    return d;
}

bool toCalendar(DosTime d, Calendar& c) {
    c.year = 1980 + (d.date >> 9);
    c.month = (d.date >> 5) & 0x0f;
    c.day = d.date & 0x1f;
    c.hour = d.time >> 11;
    c.minute = (d.time >> 5) & 0x3f;
    c.second = (d.time & 0x1f) * 2;
    if (c.month < 1 || c.month > 12 || c.day < 1 || c.day > daysInMonth(c.year, c.month)) return false;
    if (c.hour > 23 || c.minute > 59 || c.second > 59) return false;
    const int64_t days = daysFromCivil(c.year, unsigned(c.month), unsigned(c.day));
    c.dayOfWeek = int(((days % 7) + 7 + 4) % 7);  // 1 January 1970 was a Thursday
    return true;
}

time_t fromDos(DosTime d) {
    Calendar c;
    if (!toCalendar(d, c)) return -1;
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

Cipher::Cipher(const std::string& password) {
    for (unsigned char c : password) update(c);
}

void Cipher::update(unsigned char plain) {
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
    unsigned char stream() const {
        const uint32_t x = (k2 | 2) & 0xffff;
        return static_cast<unsigned char>(((x * (x ^ 1)) >> 8) & 0xff);
    }
    void update(unsigned char plain) {
        k0 = (k0 >> 8) ^ uint32_t(t[(k0 ^ plain) & 0xff]);
        k1 = (k1 + (k0 & 0xff)) * 134775813u + 1;
        k2 = (k2 >> 8) ^ uint32_t(t[(k2 ^ (k1 >> 24)) & 0xff]);
    }
};
}  // namespace

void Cipher::encrypt(unsigned char* data, size_t n) {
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

void Cipher::decrypt(unsigned char* data, size_t n) {
    Keys k{k0_, k1_, k2_, crcTable()};
    for (size_t i = 0; i < n; ++i) {
        const unsigned char plain = data[i] ^ k.stream();
        data[i] = plain;
        k.update(plain);
    }
    k0_ = k.k0;
    k1_ = k.k1;
    k2_ = k.k2;
}

bool readAt(int fd, void* buf, size_t n, uint64_t offset) {
    auto* p = static_cast<char*>(buf);
    while (n > 0) {
        const ssize_t r = pread(fd, p, n, off_t(offset));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return false;
        p += r;
        n -= size_t(r);
        offset += uint64_t(r);
    }
    return true;
}

bool writeAll(int fd, const void* buf, size_t n) {
    auto* p = static_cast<const char*>(buf);
    while (n > 0) {
        const ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

DirectoryStatus readCentralDirectory(int fd, uint64_t fileSize, std::vector<CentralEntry>& entries,
                                     uint64_t& directoryOffset) {
    entries.clear();
    if (fileSize < endRecordSize) return DirectoryStatus::notZip;
    // The end record sits in the last 22 bytes plus at most a 65535-byte comment.
    const uint64_t tailSize = std::min<uint64_t>(fileSize, endRecordSize + 0xffff);
    std::vector<unsigned char> tail(tailSize);
    const uint64_t tailStart = fileSize - tailSize;
    if (!readAt(fd, tail.data(), tail.size(), tailStart)) return DirectoryStatus::notZip;
    int64_t at = -1;
    for (int64_t i = int64_t(tailSize - endRecordSize); i >= 0; --i) {
        const unsigned char* p = tail.data() + i;
        if (get32(p) != endSignature) continue;
        // Prefer a record whose comment ends where the file ends; else the last one found.
        if (uint64_t(i) + endRecordSize + get16(p + 20) == tailSize) { at = i; break; }
        if (at < 0) at = i;
    }
    if (at < 0) return DirectoryStatus::notZip;
    const unsigned char* e = tail.data() + at;
    const uint64_t endPos = tailStart + uint64_t(at);
    const uint16_t disk = get16(e + 4), cdDisk = get16(e + 6);
    const uint16_t onDisk = get16(e + 8), total = get16(e + 10);
    const uint32_t cdSize = get32(e + 12), cdOffset = get32(e + 16);
    if (endPos >= 20) {
        unsigned char loc[4];
        if (readAt(fd, loc, 4, endPos - 20) && get32(loc) == 0x07064b50) return DirectoryStatus::unsupported;
    }
    if (disk != 0 || cdDisk != 0 || onDisk != total) return DirectoryStatus::unsupported;
    if (uint64_t(cdOffset) + cdSize > endPos) return DirectoryStatus::truncated;
    directoryOffset = cdOffset;
    std::vector<unsigned char> cd(cdSize);
    if (cdSize > 0 && !readAt(fd, cd.data(), cd.size(), cdOffset)) return DirectoryStatus::truncated;
    size_t pos = 0;
    entries.reserve(total);
    for (uint32_t i = 0; i < total; ++i) {
        if (cd.size() - pos < centralHeaderSize) return DirectoryStatus::damaged;
        const unsigned char* h = cd.data() + pos;
        if (get32(h) != centralSignature) return DirectoryStatus::damaged;
        CentralEntry c;
        c.madeBy = get16(h + 4);
        c.needed = get16(h + 6);
        c.flags = get16(h + 8);
        c.method = get16(h + 10);
        c.stamp.time = get16(h + 12);
        c.stamp.date = get16(h + 14);
        c.crc = get32(h + 16);
        c.compressedSize = get32(h + 20);
        c.uncompressedSize = get32(h + 24);
        const size_t nameLen = get16(h + 28), extraLen = get16(h + 30), commentLen = get16(h + 32);
        if (get16(h + 34) != 0) return DirectoryStatus::unsupported;
        c.internalAttributes = get16(h + 36);
        c.externalAttributes = get32(h + 38);
        c.localOffset = get32(h + 42);
        if (c.compressedSize == 0xffffffffu || c.uncompressedSize == 0xffffffffu || c.localOffset == 0xffffffffu)
            return DirectoryStatus::unsupported;
        pos += centralHeaderSize;
        if (cd.size() - pos < nameLen + extraLen + commentLen) return DirectoryStatus::damaged;
        const char* v = reinterpret_cast<const char*>(cd.data() + pos);
        c.name.assign(v, nameLen);
        c.extra.assign(v + nameLen, extraLen);
        c.comment.assign(v + nameLen + extraLen, commentLen);
        pos += nameLen + extraLen + commentLen;
        entries.push_back(std::move(c));
    }
    return DirectoryStatus::ok;
}

std::string localHeader(const CentralEntry& e) {
    std::string h;
    h.reserve(localHeaderSize + e.name.size());
    put32(h, localSignature);
    put16(h, e.needed);
    put16(h, e.flags);
    put16(h, e.method);
    put16(h, e.stamp.time);
    put16(h, e.stamp.date);
    put32(h, e.crc);
    put32(h, e.compressedSize);
    put32(h, e.uncompressedSize);
    put16(h, uint16_t(e.name.size()));
    put16(h, 0);
    h += e.name;
    return h;
}

std::string centralHeader(const CentralEntry& e) {
    std::string h;
    h.reserve(centralHeaderSize + e.name.size() + e.extra.size() + e.comment.size());
    put32(h, centralSignature);
    put16(h, e.madeBy);
    put16(h, e.needed);
    put16(h, e.flags);
    put16(h, e.method);
    put16(h, e.stamp.time);
    put16(h, e.stamp.date);
    put32(h, e.crc);
    put32(h, e.compressedSize);
    put32(h, e.uncompressedSize);
    put16(h, uint16_t(e.name.size()));
    put16(h, uint16_t(e.extra.size()));
    put16(h, uint16_t(e.comment.size()));
    put16(h, 0);
    put16(h, e.internalAttributes);
    put32(h, e.externalAttributes);
    put32(h, e.localOffset);
    h += e.name;
    h += e.extra;
    h += e.comment;
    return h;
}

std::string endRecord(uint64_t entries, uint64_t directorySize, uint64_t directoryOffset) {
    std::string h;
    put32(h, endSignature);
    put16(h, 0);
    put16(h, 0);
    put16(h, uint16_t(entries));
    put16(h, uint16_t(entries));
    put32(h, uint32_t(directorySize));
    put32(h, uint32_t(directoryOffset));
    put16(h, 0);
    return h;
}

bool wildcardMatch(const std::string& pattern, const std::string& text, bool ignoreCase) {
    size_t p = 0, t = 0, starP = std::string::npos, starT = 0;
    auto same = [ignoreCase](char a, char b) { return ignoreCase ? lowerAscii(a) == lowerAscii(b) : a == b; };
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || (pattern[p] != '*' && same(pattern[p], text[t])))) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            starP = p++;
            starT = t;
        } else if (starP != std::string::npos) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*') ++p;
    return p == pattern.size();
}

unsigned currentUmask() {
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

bool isPlainAscii(const std::string& s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

}  // namespace qzcore::zip
