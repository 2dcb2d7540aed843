#pragma once
// velmora-kur's work on a database server:
//
//   velmora-kur --sunucu BAĞLANTI KLASÖR   points the program folder at the
//       server of the libpq connection URI BAĞLANTI ("-": read it from
//       standard input, so that no password shows in the process list; a
//       URI without a password takes PGPASSWORD's), creating the schema on
//       the server when it has none and refusing one that does not match.
//   velmora-kur --sunucuya-tasi KLASÖR     moves the folder's records,
//       categories, password and mail settings from its files to its server.

#include <QStringList>

class QTextStream;

namespace setup {

// Overwrites, in the process's own argument memory, the password of a
// connection URI given after --sunucu, so that the process list does not
// show it for the run's length. Call it once the arguments have been read.
void hidePasswordInArguments(int argc, char** argv);

// Runs the command when `args` (the arguments after the program name) name
// one of the two; returns its exit status, or -1 when they name neither.
int runServerCommand(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace setup
