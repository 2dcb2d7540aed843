#pragma once
// The causes of failed system calls in Turkish. The system's own texts
// (strerror, QFile::errorString) follow the locale of the process, which is
// English or none at all under cron; the user reads these instead. The
// system's text appears only for a number this table does not know, after
// the Turkish words.

#include <QFileDevice>
#include <QString>

namespace syserr {

// The cause of error number `error` (errno), in capitals without a full
// stop, to stand in parentheses or after a colon: "ERİŞİM İZNİ YOK".
QString cause(int error);

// The same as a sentence of its own: "ERİŞİM İZNİ YOK."
QString sentence(int error);

// The cause of a failed QFile (QSaveFile, ...) operation: by `savedErrno`,
// the errno taken right after the failed call, when it is set; else by the
// file's error kind. Qt's own text appears only for a kind without a cause.
QString fileCause(const QFileDevice& file, int savedErrno);

}  // namespace syserr
