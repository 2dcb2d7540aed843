#pragma once
// A mark of a database's committed state, for a reader that keeps what it
// read between two reads (the list search's folded rows): two marks taken
// one after the other are equal only when nothing was committed to the
// database in between, by this process or by any other.

#include "Catalogue.h"

#include <QByteArray>

#include <optional>

namespace store {

// The mark of `db` as it is now. None when the database cannot be marked:
// its folder is kept on a database server, or the file is missing or does
// not open (the caller then reads as always and meets the failure there).
//
// The mark holds the file's identity, size and change time and the engine's
// data version as seen by a connection kept open for that purpose alone:
// the engine changes that version whenever the connection finds that
// another connection, of any process, committed since its previous look.
// A file replaced by another one has another identity, and the connection
// is opened anew on it.
std::optional<QByteArray> changeMarker(Db db);

// Closes the connection kept for `db` (a caller about to move or replace the
// file may want no handle left on it); the next mark opens it again.
void forgetChangeMarker(Db db);

}  // namespace store
