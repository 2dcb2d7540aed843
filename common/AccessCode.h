#pragma once
// The access code: the key of the directory's database files firmalar.mdb
// and parola.mdb, and the code the directory hands the backup utility on
// its command line (without it yedekle ends at once).

namespace velmora {

inline constexpr const char* kAccessCode = "4710265839";

}  // namespace velmora
