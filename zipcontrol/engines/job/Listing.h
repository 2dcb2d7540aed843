#pragma once
// Walks the local headers of an archive one entry at a time for "listzip".
// It needs no central directory, so it also lists damaged archives up to
// the damage, and it resynchronises on the next header signature.
#include "ListingRecord.h"

#include <cstdint>
#include <cstdio>

namespace qzjob {

class Listing {
public:
    Listing() = default;
    ~Listing();
    Listing(const Listing&) = delete;
    Listing& operator=(const Listing&) = delete;

    // Phase 0: 0 positioned at the first entry, 1 cannot open, 2 shorter
    // than 22 bytes, 3 no local header.
    int32_t open(ListingRecord& record);
    // Phase 1: 0 another entry follows, 3 this was the last one (or the
    // archive ended while reading it).
    int32_t next(ListingRecord& record);
    // Phase 2.
    int32_t close(ListingRecord& record);

    // The command itself: phase in argument 1, record address in argument 2.
    int32_t command(intptr_t phase, intptr_t record);

private:
    enum class Signature { None, LocalHeader, CentralHeader };

    int32_t readEntry(ListingRecord& record);
    bool readExact(void* to, size_t size);
    bool skip(uint64_t count);
    // From the current position, finds the next local or central header
    // signature and leaves the position just after it.
    Signature scanForSignature(uint32_t window, bool windowFull);
    void closeFile();

    std::FILE* file_ = nullptr;
};

}  // namespace qzjob
