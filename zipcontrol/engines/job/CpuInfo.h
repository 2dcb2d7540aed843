#pragma once
// Processor facts of the extraction engine: clock rate, vendor, brand.
#include <string>

namespace qzjob {

// Clock rate as "2400.1234 MHz", measured against the monotonic clock for
// one second on the first call and remembered afterwards; "Unavailable \n"
// without a time-stamp counter.
const std::string& cpuSpeedText();
// The 12-character vendor of identification leaf 0, or "Unavailable".
std::string cpuVendorText();
// The brand of the extended identification leaves, or "Unavailable".
std::string cpuBrandText();

}  // namespace qzjob
