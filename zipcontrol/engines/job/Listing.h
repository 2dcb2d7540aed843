#pragma once
// "listzip": the three phases over the ZIP core's local-header scanner, with
// the listing record that the host owns.
#include "ListingRecord.h"

#include "core/ArchiveWork.h"

#include <cstdint>

namespace qzjob {

class Listing {
public:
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
    qzcore::LocalHeaderScanner scanner_;
    // Set once the walk has answered 3: the archive is let go, so a further
    // call cannot take the central directory for an entry.
    bool ended_ = true;
};

}  // namespace qzjob
