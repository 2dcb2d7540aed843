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

// The server of a server-backed folder as "user@host:port/db" (its
// connection file's description; "?" when it cannot be read).
QString serverName(const QString& programFolder);

enum class DumpLoad { Loaded, Declined, Failed };

// Before a restore moves its files in: asks (naming the server) whether the
// archive's dump `dumpFile` is to replace the server's records, and loads it
// on Yes. Failed, with the Turkish `failure`, when the load failed; nothing
// is changed on the server then.
DumpLoad offerServerDumpRestore(QWidget* parent, const QString& programFolder,
                                const QString& dumpFile, QString* failure);

}  // namespace backup
