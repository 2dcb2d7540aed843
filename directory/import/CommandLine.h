#pragma once
// velmora-kur --ice-aktar [--kisiler] [--kategori AD] DOSYA KLASÖR

#include <QStringList>

class QTextStream;

namespace importing {

// Runs the import the arguments after "--ice-aktar" describe; prints the
// summary line on `out` or the reason for failing on `err`. Returns the exit
// code: 0 done, 1 file or store failure, 2 wrong arguments.
int runCommandLine(const QStringList& args, QTextStream& out, QTextStream& err);

}  // namespace importing
