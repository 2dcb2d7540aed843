#pragma once
// Why a store operation failed, in words an office user understands. The
// cause is the store's own code, not the engine's: each backend maps its
// engine's result codes onto it (the files' SQLite result codes, the
// server's SQLSTATE), and the screens only ever see the cause and the
// engine's own text.

#include <QByteArrayView>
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
    // The database server's causes.
    ConnectionLost,      // the connection broke, or the server shut down
    NoRight,             // the server's user may not do this
    LockTimeout,         // a lock held by another desk was not freed in time
    StatementTimeout,    // the statement ran past its time, or was cancelled
    IdleTimeout,         // a transaction stood idle past its time
    Duplicate,           // the same value is there already (a unique key)
    Constraint,          // any other rule of the tables broken
    Conflict,            // another desk's work ran into this one's
    ServerDiskFull,      // no room left on the server's disk
    ServerOutOfMemory,   // the server ran out of memory
    TooManyConnections,  // the server's connection limit is reached
    ServerReadOnly,      // the server accepts no changes (a standby, read-only)
    SchemaMismatch,      // a table or column the statement names is missing
    InvalidValue,        // the server refused a value as out of range or malformed
};

// The cause behind an SQLite/SQLCipher result code (primary or extended).
FailureCause causeOfSqliteResult(int resultCode);

// The cause behind a PostgreSQL SQLSTATE (five characters).
FailureCause causeOfServerState(QByteArrayView state);

// The line that tells the user what happened, in Turkish capitals; for an
// unknown cause the engine's own text, as it is.
QString causeText(FailureCause cause, const QString& engineText);

}  // namespace store
