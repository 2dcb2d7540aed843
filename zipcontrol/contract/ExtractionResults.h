#pragma once
// The result table of the extraction engine: what "unziperrorstring" answers
// and the control's Finished reports for an extraction or test job. The
// archive work returns the codes of the first group, validation of the option
// string those of the second; protocol::extractionResultText() holds their
// texts.

namespace qzcontract::unzipresult {

// The archive work.
inline constexpr int kNormal = 0;
inline constexpr int kWarning = 1;       // something skipped, the rest done
inline constexpr int kFormat = 2;        // damaged entries (CRC, data)
inline constexpr int kSevereFormat = 3;  // central directory unusable
inline constexpr int kInitMemory = 4;
inline constexpr int kPasswordMemory = 5;
inline constexpr int kOutOfMemory = 6;  // memory during decompression to disk
inline constexpr int kInMemoryMemory = 7;
inline constexpr int kNoArchive = 9;  // missing, not a ZIP archive, or damaged
inline constexpr int kBadOptions = 10;
inline constexpr int kNoMatch = 11;
inline constexpr int kCannotWrite = 50;
inline constexpr int kPrematureEnd = 51;
inline constexpr int kAbortedByUser = 80;
inline constexpr int kUnsupported = 81;
inline constexpr int kBadPassword = 82;
inline constexpr int kUserAbort = 83;      // cancelled
inline constexpr int kInternalFault = 99;  // a fault nothing else describes

// Validation of the option string.
inline constexpr int kZipfileMissing = 101;
inline constexpr int kSelectionMissing = 102;
inline constexpr int kDestinationMissing = 103;
inline constexpr int kTooLong = 104;
inline constexpr int kBadPasswordValue = 206;
inline constexpr int kBadMode = 208;
inline constexpr int kBadZipfile = 209;
inline constexpr int kBadSelection = 210;
inline constexpr int kBadDestination = 211;
inline constexpr int kDelimiterCount = 301;
inline constexpr int kDelimiterMissing = 302;

}  // namespace qzcontract::unzipresult
