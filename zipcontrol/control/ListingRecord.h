#pragma once
// The listing record that the control hands to the compression engine's
// "listzip" by address: the engine's own declaration, so the two sides can
// never drift apart.

#include "../engines/job/ListingRecord.h"

#include <cstddef>

namespace qorazip {

using ListingRecord = qzjob::ListingRecord;

static_assert(offsetof(ListingRecord, Version) == 3 * sizeof(void*));

// Size of the entry name and CRC text buffers: 259 characters and a NUL.
inline constexpr int kListingBufferSize = qzjob::kListingNameMax + 1;

}  // namespace qorazip
