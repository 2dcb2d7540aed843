// Reading one ZIP archive file from outside the engines: the names and
// sizes of its entries, and one entry's bytes, inflated and checked against
// its CRC. The archive's layout stays inside the core: this header needs
// nothing but the standard library.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qzcore {

class ArchiveReader {
public:
    enum class Status {
        ok,
        cannotOpen,   // no such file, no access, or not a regular file
        damaged,      // not a ZIP archive, or its local records disagree with its directory
        missing,      // no entry of that name
        encrypted,    // the entry is encrypted
        tooLarge,     // the entry is larger than the caller's limit
        unsupported,  // compressed with a method other than stored or deflated
        corrupt,      // the entry's data is cut short, does not inflate, or fails its CRC
    };

    struct Entry {
        std::string name;   // as stored (UTF-8 for the archives this reads)
        uint64_t size = 0;  // uncompressed
        bool encrypted = false;
    };

    ArchiveReader();
    ~ArchiveReader();
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    // Reads the archive's directory and checks every local record against
    // it. The file stays open until the reader goes.
    Status open(const std::string& path);

    // The entries in the directory's order; with a name given twice, find
    // gives the later one.
    const std::vector<Entry>& entries() const;
    const Entry* find(std::string_view name) const;

    // The bytes of the entry `name` in `out` (std::string, QByteArray, ...:
    // anything with resize and data), when it is at most `limit` bytes.
    template <class Bytes>
    Status read(std::string_view name, uint64_t limit, Bytes& out) const
    {
        size_t index = 0;
        const Status s = check(name, limit, index);
        if (s != Status::ok)
            return s;
        out.resize(static_cast<decltype(out.size())>(entries()[index].size));
        return readInto(index, reinterpret_cast<unsigned char*>(out.data()));
    }

private:
    Status check(std::string_view name, uint64_t limit, size_t& index) const;
    // Fills `out`, which holds the entry's uncompressed size.
    Status readInto(size_t index, unsigned char* out) const;

    struct Data;
    std::unique_ptr<Data> d_;
};

}  // namespace qzcore
