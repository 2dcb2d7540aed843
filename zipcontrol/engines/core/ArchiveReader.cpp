/*
 * Opens one ZIP file read-only, has the zip helpers check its central directory against every
 * local record, and keeps two lists that match index for index: the public Entry (name, size,
 * encrypted) and the private Where (method, CRC, packed size, data offset), plus a map from name
 * to index. The header's read() calls check() first, resizes the caller's buffer to the entry's
 * size, and only then calls readInto(). readInto() fills that buffer by copying the bytes or by
 * inflating them in 64 KiB pieces, then compares the CRC. Each open() replaces the whole state.
 */
#include "ArchiveReader.h"

#include "ZipFormat.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <unordered_map>

namespace qzcore {

namespace {

// The compressed data is read in pieces of this size, so that a hostile
// entry's stated size never decides how much memory is taken.
constexpr size_t kPiece = 64 * 1024;

}  // namespace

// entries[i] and where[i] both describe directory entry i, so the two vectors must only grow
// together.
struct ArchiveReader::Data {
    int fd = -1;
    uint64_t fileSize = 0;
    std::vector<Entry> entries;
    // Beside each entry: how its data is stored and where it starts.
    struct Where {
        uint16_t method = 0;
        uint32_t crc = 0;
        uint64_t packedSize = 0;
        uint64_t dataOffset = 0;
    };
    std::vector<Where> where;
    std::unordered_map<std::string_view, size_t> byName;  // views into `entries`

    ~Data()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

ArchiveReader::ArchiveReader() : d_(std::make_unique<Data>())
{}

ArchiveReader::~ArchiveReader() = default;

ArchiveReader::Status ArchiveReader::open(const std::string& path)
{
    // The new Data drops the old one, whose destructor closes the previous file; a failed open
    // leaves a reader with no entries.
    d_ = std::make_unique<Data>();
    d_->fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (d_->fd < 0)
        return Status::cannotOpen;
    struct stat st {};
    if (::fstat(d_->fd, &st) != 0 || !S_ISREG(st.st_mode))
        return Status::cannotOpen;
    d_->fileSize = uint64_t(st.st_size);

    zip::Directory directory;
    std::vector<zip::LocalRecord> records;
    // records[i] is read below for every directory entry, so the counts must match.
    if (zip::readCentralDirectory(d_->fd, d_->fileSize, directory) != zip::DirectoryStatus::ok ||
        zip::checkLocalRecords(d_->fd, d_->fileSize, directory, records) !=
            zip::DirectoryStatus::ok ||
        records.size() != directory.size())
        return Status::damaged;

    d_->entries.reserve(directory.size());
    d_->where.reserve(directory.size());
    zip::CentralEntry e;
    for (size_t i = 0; i < directory.size(); ++i) {
        directory.entry(i, e);
        d_->entries.push_back(Entry{e.name, e.uncompressedSize, e.encrypted()});
        d_->where.push_back(Data::Where{e.method, e.crc, e.compressedSize, records[i].dataOffset});
    }
    // Built once the entries stop moving.
    for (size_t i = 0; i < d_->entries.size(); ++i)
        d_->byName[d_->entries[i].name] = i;
    return Status::ok;
}

const std::vector<ArchiveReader::Entry>& ArchiveReader::entries() const
{
    return d_->entries;
}

const ArchiveReader::Entry* ArchiveReader::find(std::string_view name) const
{
    const auto it = d_->byName.find(name);
    return it == d_->byName.end() ? nullptr : &d_->entries[it->second];
}

ArchiveReader::Status ArchiveReader::check(std::string_view name, uint64_t limit,
                                           size_t& index) const
{
    const auto it = d_->byName.find(name);
    if (it == d_->byName.end())
        return Status::missing;
    index = it->second;
    const Entry& e = d_->entries[index];
    if (e.encrypted)
        return Status::encrypted;
    if (e.size > limit)
        return Status::tooLarge;
    const Data::Where& w = d_->where[index];
    if (w.method != zip::methodStored && w.method != zip::methodDeflated)
        return Status::unsupported;
    // Written as a subtraction so that it cannot overflow: with fileSize 150 and dataOffset 100,
    // packedSize may be at most 50.
    if (w.dataOffset > d_->fileSize || w.packedSize > d_->fileSize - w.dataOffset)
        return Status::corrupt;
    return Status::ok;
}

ArchiveReader::Status ArchiveReader::readInto(size_t index, unsigned char* out) const
{
    const Entry& e = d_->entries[index];
    const Data::Where& w = d_->where[index];
    if (w.method == zip::methodStored) {
        // A stored entry's packed size must equal its size; an empty entry skips the read.
        if (w.packedSize != e.size ||
            (e.size && !zip::readAt(d_->fd, out, size_t(e.size), w.dataOffset)))
            return Status::corrupt;
    } else {
        z_stream z{};
        // Negative window bits select raw deflate, with no zlib header or trailer around the data.
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            return Status::corrupt;
        std::vector<unsigned char> piece(kPiece);
        uint64_t offset = w.dataOffset;
        uint64_t left = w.packedSize;
        uint64_t produced = 0;
        int rc = Z_OK;
        while (rc == Z_OK) {
            if (z.avail_in == 0) {
                // Running out of input, or a failed read below, ends the loop with rc still Z_OK,
                // and that is reported as corrupt.
                if (left == 0)
                    break;
                const size_t n = size_t(std::min<uint64_t>(left, piece.size()));
                if (!zip::readAt(d_->fd, piece.data(), n, offset))
                    break;
                offset += n;
                left -= n;
                z.next_in = piece.data();
                z.avail_in = uInt(n);
            }
            // Once the stated size is reached, one spare byte of room shows
            // an entry that inflates to more than it says.
            unsigned char spare = 0;
            if (produced < e.size) {
                z.next_out = out + produced;
                // avail_out is a uInt, so each call gets at most 1 GiB of room and larger entries
                // take several rounds.
                z.avail_out = uInt(std::min<uint64_t>(e.size - produced, 1u << 30));
            } else {
                z.next_out = &spare;
                z.avail_out = 1;
            }
            const uLong before = z.total_out;
            rc = inflate(&z, Z_NO_FLUSH);
            // total_out counts across calls; its change is what this call produced.
            produced += z.total_out - before;
            // With a stated size of 10, a stream that writes an 11th byte into the spare byte
            // gives produced 11 and stops as a data error.
            if (produced > e.size)
                rc = Z_DATA_ERROR;
        }
        inflateEnd(&z);
        if (rc != Z_STREAM_END || produced != e.size)
            return Status::corrupt;
    }
    // crc32 takes the bytes in pieces its length type can hold.
    uLong crc = crc32(0, nullptr, 0);
    for (uint64_t done = 0; done < e.size;) {
        const uInt n = uInt(std::min<uint64_t>(e.size - done, 1u << 30));
        crc = crc32(crc, out + done, n);
        done += n;
    }
    // The CRC is checked against the directory's value for both stored and deflated entries.
    return crc == w.crc ? Status::ok : Status::corrupt;
}

}  // namespace qzcore
