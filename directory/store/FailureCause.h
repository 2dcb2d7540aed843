#pragma once
// Why a store operation failed, in words an office user understands. The
// cause is the store's own code, not the engine's: each backend maps its
// engine's results onto it (the SQLCipher files through their result codes),
// and the screens only ever see the cause and the engine's own text.

#include <QString>

namespace store {

enum class FailureCause {
    Unknown,       // none of the below: the engine's own text is shown
    FileMissing,   // the database file is not there
    NotADatabase,  // wrong key, or the file holds no database
    Busy,          // locked or busy: another program holds the database
    DiskFull,      // no room left on the disk
    ReadOnly,      // the file or its folder cannot be written
    NoAccess,      // the file cannot be opened (permissions)
    Corrupt,       // the file is damaged
};

// The cause behind an SQLite/SQLCipher result code (primary or extended).
FailureCause causeOfSqliteResult(int resultCode);

// The line that tells the user what happened, in Turkish capitals; for an
// unknown cause the engine's own text, as it is.
QString causeText(FailureCause cause, const QString& engineText);

}  // namespace store
