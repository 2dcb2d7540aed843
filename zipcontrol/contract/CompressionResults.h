#pragma once
// The result table of the compression engine: what "ziperrorstring" answers
// and the control's Finished reports for a compression job. The archive work
// returns the codes of the first group, validation of the option string those
// of the second; protocol::compressionResultText() holds their texts.

namespace qzcontract::zipresult {

// The archive work.
inline constexpr int kNormal = 0;
inline constexpr int kUnexpectedEnd = 2;  // existing archive truncated
inline constexpr int kGenericFormat = 3;
inline constexpr int kInitMemory = 4;
inline constexpr int kSevereFormat = 5;  // existing archive is not a readable ZIP
inline constexpr int kSplitTooLarge = 6;
inline constexpr int kBadComment = 7;
inline constexpr int kOutOfMemory = 8;
inline constexpr int kAbortedByUser = 9;
inline constexpr int kTempFile = 10;  // temporary archive could not be made
inline constexpr int kReadSeek = 11;  // existing archive could not be read
inline constexpr int kNothingToDo = 12;
inline constexpr int kMissingOrEmpty = 13;
inline constexpr int kWrite = 14;   // writing the temporary archive failed
inline constexpr int kCreate = 15;  // the archive could not be put in place
inline constexpr int kBadParameters = 16;
inline constexpr int kOpenSource = 18;     // a selected file could not be read
inline constexpr int kUserAbort = 83;      // cancelled
inline constexpr int kInternalFault = 99;  // a fault nothing else describes

// Validation of the option string.
inline constexpr int kDirectoryMissing = 503;  // directory-with-the-files-to-compress
inline constexpr int kModeMissing = 504;       // zip-compression-mode
inline constexpr int kZipfileMissing = 505;    // destination-zipfile
inline constexpr int kKeyMissing = 506;        // files-selection, destination-directory
inline constexpr int kTooLong = 507;
inline constexpr int kBadValue = 606;
inline constexpr int kDelimiterCount = 701;
inline constexpr int kDelimiterMissing = 702;

}  // namespace qzcontract::zipresult
