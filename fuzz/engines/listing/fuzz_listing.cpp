// Lists arbitrary bytes as an archive, the way "listzip" walks it: open,
// every entry, close. The record's buffers are exactly as large as a host's
// (260 bytes), so a write past them is caught by the address sanitizer.
#include "job/Listing.h"

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

namespace {

const std::string& archivePath()
{
    static const std::string path = [] {
        char pattern[] = "/tmp/fuzz-listing-XXXXXX";
        const int fd = mkstemp(pattern);
        if (fd < 0)
            std::abort();
        close(fd);
        return std::string(pattern);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string& path = archivePath();
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size)
            std::fwrite(data, 1, size, f);
        std::fclose(f);
    } else {
        std::abort();
    }

    auto name = std::make_unique<char[]>(260);
    auto crc = std::make_unique<char[]>(260);
    qzjob::ListingRecord record{};
    record.archiveName = path.c_str();
    record.entryName = name.get();
    record.crcText = crc.get();

    static qzjob::Listing listing;
    int32_t answer = listing.command(0, reinterpret_cast<intptr_t>(&record));
    // Every entry moves the position past at least one signature.
    for (size_t steps = 0; answer == 0; ++steps) {
        if (steps > size)
            std::abort();
        answer = listing.command(1, reinterpret_cast<intptr_t>(&record));
        if (answer != 0 && answer != 3)
            std::abort();
        if (std::strlen(name.get()) > 259 || std::strlen(crc.get()) > 8)
            std::abort();
        if (record.NumberOfEntries != record.NumFolders + record.NumFiles)
            std::abort();
        if (record.Ratio < 0 || record.Ratio > 100 || record.ZipCompressionMethod < 0 ||
            record.ZipCompressionMethod > 4)
            std::abort();
    }
    listing.command(2, reinterpret_cast<intptr_t>(&record));
    if (record.NumberOfEntries != 0)
        std::abort();
    return 0;
}
