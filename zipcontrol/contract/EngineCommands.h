#pragma once
// The command words of the engines' entry point interface1. Both engines
// answer the shared words; each answers its own start, status and result
// words; "listzip" is the compression engine's, the processor facts are the
// extraction engine's. Words compare exactly.

namespace qzcontract::command {

// Compression engine.
inline constexpr char kZipStart[] = "qorazip";
inline constexpr char kZipStatus[] = "zipstatus";
inline constexpr char kZipResult[] = "ziperrorstring";
inline constexpr char kListZip[] = "listzip";

// Extraction engine.
inline constexpr char kUnzipStart[] = "qoraunzip";
inline constexpr char kUnzipStatus[] = "unzipstatus";
inline constexpr char kUnzipResult[] = "unziperrorstring";
inline constexpr char kCpuSpeed[] = "cpuspeed";
inline constexpr char kCpuName[] = "getcpuname";
inline constexpr char kBrandString[] = "getbrandstring";

// Both engines.
inline constexpr char kPause[] = "pause";
inline constexpr char kResume[] = "resume";
inline constexpr char kCancel[] = "cancel";
inline constexpr char kProgress[] = "progress";
inline constexpr char kSetPriority[] = "setpriority";
inline constexpr char kWarningValue[] = "warningvalue";

}  // namespace qzcontract::command
