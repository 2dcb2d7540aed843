#pragma once
// The database server's share of a backup. A program folder whose directory
// lies on a server (it holds the store's connection file) has no data in its
// files: a backup then also packs a dump of the server's tables, written
// into the tree that is packed, and a restore offers to load that dump back
// into the server.

#include <QString>

class QWidget;

namespace backup {

// Before packing: writes the dump into `packedFolder` (the tree the backup
// packs) when the program folder is server-backed. Returns the failure text
// (empty: done or nothing to do).
QString writeServerDumpForBackup(const QString& programFolder, const QString& packedFolder);

// After a restore has put the files back: when they hold a dump and the
// folder is server-backed, asks (naming the server) and loads it on Yes.
// Returns false when the load failed (and says so); true otherwise.
bool offerServerDumpRestore(QWidget* parent, const QString& programFolder);

}  // namespace backup
