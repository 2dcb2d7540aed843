#pragma once
// "listzip" of the compression engine: its phases, the answers of the
// local-header scanner behind it, and the size of the record's text buffers.
// The control's ListZip returns the same answers.

namespace qzcontract::listing {

// The phase, the first argument of "listzip".
inline constexpr int kPhaseOpen = 0;
inline constexpr int kPhaseNext = 1;
inline constexpr int kPhaseClose = 2;

// Answers of opening an archive and of reading an entry.
inline constexpr int kOk = 0;  // positioned at an entry / another entry follows
inline constexpr int kCannotOpen = 1;
inline constexpr int kTooShort = 2;  // shorter than an end record (22 bytes)
inline constexpr int kNoEntry = 3;   // no local header found / this was the last entry

// Longest entry name written into the record, without its NUL.
inline constexpr int kNameMax = 259;

}  // namespace qzcontract::listing
