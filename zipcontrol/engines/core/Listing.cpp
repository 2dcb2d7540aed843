// The local-header scanner behind "listzip": it reads an archive from the
// front, one local header after the other, without the central directory, so
// it lists what a damaged archive still holds.
#include "ArchiveWork.h"
#include "ZipFormat.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qzcore {

using namespace zip;

namespace {

// Name bytes beyond this are dropped from the listed name, but the skip to the entry's data still
// uses the full stored length.
constexpr size_t maxName = qzcontract::listing::kNameMax;
using namespace qzcontract::listing;

// Finds the next local or central signature at or after `from`; returns the
// offset of its first byte, or size when there is none.
uint64_t findSignature(int fd, uint64_t size, uint64_t from, uint32_t& found)
{
    unsigned char buf[8192];
    // Reads 8192 bytes at a time and steps on by n - 3, so a signature split across two reads is
    // seen whole in the next one. For example, from 0 in a 10000-byte file, the second read starts
    // at 8189.
    while (from + 4 <= size) {
        const size_t n = size_t(std::min<uint64_t>(sizeof buf, size - from));
        if (!readAt(fd, buf, n, from))
            return size;
        for (size_t i = 0; i + 4 <= n; ++i) {
            const uint32_t sig = get32(buf + i);
            if (sig == localSignature || sig == centralSignature) {
                found = sig;
                return from + i;
            }
        }
        if (n < 4)
            break;
        from += n - 3;
    }
    return size;
}

}  // namespace

LocalHeaderScanner::~LocalHeaderScanner()
{
    close();
}

// Also zeroes the running counts, so a reopened scanner numbers its entries from one again.
void LocalHeaderScanner::close()
{
    entries_ = folders_ = files_ = 0;
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    size_ = pos_ = 0;
}

// On kOk, leaves pos_ just past the first local signature. A regular file shorter than an end
// record is refused before it is opened, and the fstat below checks the file that was actually
// opened.
int LocalHeaderScanner::open(const std::string& archivePath)
{
    close();
    struct stat st {};
    if (stat(archivePath.c_str(), &st) != 0)
        return kCannotOpen;
    if (S_ISREG(st.st_mode) && st.st_size < off_t(endRecordSize))
        return kTooShort;
    // O_NONBLOCK: a pipe at the path must not hold the host's thread.
    fd_ = ::open(archivePath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0)
        return kCannotOpen;
    if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) {
        close();
        return kCannotOpen;
    }
    size_ = uint64_t(st.st_size);
    if (size_ < endRecordSize) {
        close();
        return kTooShort;
    }
    // Only a local header counts here; a central one before it is passed over.
    uint64_t from = 0;
    for (;;) {
        uint32_t sig = 0;
        const uint64_t at = findSignature(fd_, size_, from, sig);
        // There is no local header at all, so the descriptor is closed and next() returns kNoEntry
        // at once.
        if (at >= size_) {
            ::close(fd_);
            fd_ = -1;
            return kNoEntry;
        }
        if (sig == localSignature) {
            pos_ = at + 4;
            return kOk;
        }
        from = at + 1;
    }
}

// Decodes the header at pos_ into `entry`, then moves pos_ past the next local signature. kNoEntry
// ends the listing: a short header, an impossible date stamp, a name or data past the end of the
// file, or a central header coming next.
int LocalHeaderScanner::next(ListedEntry& entry)
{
    if (fd_ < 0)
        return kNoEntry;
    unsigned char h[26];
    if (pos_ + sizeof h > size_ || !readAt(fd_, h, sizeof h, pos_))
        return kNoEntry;
    entry.version = get16(h + 0);
    entry.flags = get16(h + 2);
    entry.method = get16(h + 4);
    DosTime stamp{get16(h + 6), get16(h + 8)};
    entry.crc32 = get32(h + 10);
    const uint32_t nameLen = get16(h + 22), extraLen = get16(h + 24);
    // Sizes of all ones stand for the ZIP64 record in the extra field.
    unsigned char header[localHeaderSize];
    // localSizes reads a whole header with its signature, so the 26 bytes go in at offset 4 and
    // its size offsets 18 and 22 meet h + 14 and h + 18.
    std::memcpy(header + 4, h, sizeof h);
    std::string extra;
    const uint64_t extraAt = pos_ + sizeof h + nameLen;
    if ((get32(h + 14) == 0xffffffffu || get32(h + 18) == 0xffffffffu) && extraLen > 0 &&
        extraAt + extraLen <= size_) {
        extra.resize(extraLen);
        if (!readAt(fd_, extra.data(), extra.size(), extraAt))
            extra.clear();
    }
    if (!localSizes(header, extra, entry.compressedSize, entry.uncompressedSize)) {
        entry.compressedSize = get32(h + 14);
        entry.uncompressedSize = get32(h + 18);
    }
    // Set only when a 64-bit value replaced a classic size; it picks the descriptor length further
    // down.
    const bool zip64 =
        entry.compressedSize != get32(h + 14) || entry.uncompressedSize != get32(h + 18);
    char crcText[9];
    std::snprintf(crcText, sizeof crcText, "%08x", entry.crc32);
    entry.crcText = crcText;
    Calendar c;
    if (!toCalendar(stamp, c))
        return kNoEntry;
    entry.year = uint32_t(c.year);
    entry.month = uint32_t(c.month);
    entry.dayOfWeek = uint32_t(c.dayOfWeek);
    entry.day = uint32_t(c.day);
    entry.hour = uint32_t(c.hour);
    entry.minute = uint32_t(c.minute);
    entry.second = uint32_t(c.second);
    entry.ratio = 0;
    if (entry.compressedSize != 0 && entry.uncompressedSize != 0) {
        // 100 - c * 100 / u, truncated as a whole.
        const uint64_t c = entry.compressedSize, u = entry.uncompressedSize;
        // c = 30 and u = 100 give 70; c = 1 and u = 3 give 200 / 3 = 66; an entry that grew gets
        // 0.
        entry.ratio = c >= u ? 0 : uint32_t((static_cast<unsigned __int128>(u - c) * 100) / u);
    }
    entry.deflateSetting = 0;
    if (entry.method == methodDeflated) {
        const bool max = entry.flags & flagDeflateMax, fast = entry.flags & flagDeflateFast;
        // Both flag bits give 1, fast alone gives 2, max alone gives 4, and neither gives 3; other
        // methods keep 0.
        entry.deflateSetting = max && fast ? 1 : fast ? 2 : max ? 4 : 3;
    }
    entry.isEncrypted = entry.flags & flagEncrypted;
    const uint64_t nameAt = pos_ + sizeof h;
    const size_t take = std::min<size_t>(nameLen, maxName);
    std::string name(take, '\0');
    if (nameAt + take > size_ || (take > 0 && !readAt(fd_, name.data(), take, nameAt)))
        return kNoEntry;
    entry.name = name;
    entry.isFolder = !name.empty() && name.back() == '/';
    // From here on the entry and the counts are already updated, even if finding the next header
    // then fails.
    ++entries_;
    if (entry.isFolder)
        ++folders_;
    else
        ++files_;
    entry.numberOfEntries = entries_;
    entry.numFolders = folders_;
    entry.numFiles = files_;

    const uint64_t dataAt = nameAt + nameLen + extraLen;
    if (dataAt > size_ || entry.compressedSize > size_ - dataAt)
        return kNoEntry;
    uint64_t at = dataAt + entry.compressedSize;
    unsigned char sig[4];
    if (at + 4 > size_ || !readAt(fd_, sig, 4, at))
        return kNoEntry;
    // The descriptor is skipped whole: signature, CRC and two sizes take 16 bytes, or 24 with
    // 64-bit sizes.
    if (get32(sig) == descriptorSignature) {
        at += zip64 ? 24 : 16;
        if (at + 4 > size_ || !readAt(fd_, sig, 4, at))
            return kNoEntry;
    }
    uint32_t found = get32(sig);
    // Data whose real size sits only in a descriptor reads as zero in the header, so the next
    // header is found by scanning forward.
    if (found != localSignature && found != centralSignature) {
        at = findSignature(fd_, size_, at + 1, found);
        if (at >= size_)
            return kNoEntry;
    }
    if (found == centralSignature)
        return kNoEntry;
    pos_ = at + 4;
    return kOk;
}

}  // namespace qzcore
