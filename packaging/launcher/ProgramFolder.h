#pragma once
// The per-user program folder of an installed VELMORA: the programs copied
// from the installation beside the user's own database files, so that each
// program finds the others and its data in the folder it runs from.

#include <QString>
#include <QStringList>

namespace launcher {

// The files copied from the installation into every program folder.
const QStringList& programFiles();

// The file in the program folder that names the version of its programs.
QString versionFileName();

// Compares two dotted version texts number by number ("1.10" > "1.9"); an
// empty or unreadable text is older than any other.
int compareVersions(const QString& a, const QString& b);

struct Outcome {
    bool ok = true;
    QString message;        // Turkish, in capitals, for the user when !ok
    bool canStart = false;  // when !ok: the folder still holds a whole older set
};

// Makes `folder` a program folder of the installation in `installDir` at
// `version`:
// - a missing or empty folder is laid out whole (programs, version file and
//   fresh database files from velmora-kur) in a temporary sibling that is
//   renamed into place, so a failure leaves nothing behind; the folder is
//   0700;
// - an existing program folder gets the installation's programs when the
//   installation is newer, or the missing ones; its databases, lists and
//   every other file are never touched;
// - any other existing file or folder is refused.
Outcome prepare(const QString& installDir, const QString& version, const QString& folder);

}  // namespace launcher
