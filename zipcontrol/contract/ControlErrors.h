#pragma once
// The numbers of the zip control's ErrorCode signal and of its
// qorazip::ControlError.

namespace qzcontract::controlerror {

inline constexpr int kUnzipBusy = 30;    // QoraZipUncompress while a job runs
inline constexpr int kZipBusy = 31;      // QoraZipCompress while a job runs
inline constexpr int kBadPriority = 32;  // SetProcessorPriority outside 1 to 7
inline constexpr int kUnexpected = 255;  // any other number
inline constexpr int kPrepare = 5001;    // an engine could not be prepared

}  // namespace qzcontract::controlerror
