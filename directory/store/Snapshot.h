#pragma once
// A copy of a database file as one committed state, taken while other
// processes go on writing to it: every page is copied through the engine's
// online backup interface in a single step, under one read lock of the
// source, so no write can fall between two pages.
//
// The source is opened like every other connection of the store (its key,
// the collation, the busy wait). Nothing else of this process may open and
// close the source file while the copy runs: closing any descriptor of a
// file drops every POSIX lock the process holds on it, the read lock too.

#include <QString>

namespace store {

struct SnapshotResult {
    enum Kind {
        Copied,        // the copy holds one committed state of the source
        NotADatabase,  // the source does not open as a database with its key
        Busy,          // writers kept the source locked beyond the busy wait
        Failed         // the copy could not be made (disk, permissions, ...)
    };
    Kind kind = Failed;
    QString message;  // the engine's text when not Copied
};

// Copies the database named by `connectionString` (DBQ= and password=) into
// `copyFile`, which must not exist yet; it gets the same key. On any
// result but Copied, `copyFile` is removed again.
SnapshotResult snapshotDatabase(const QString& connectionString, const QString& copyFile);

}  // namespace store
