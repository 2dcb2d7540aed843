#pragma once
// The work folder of a backup or restore: a hidden folder in the program
// folder (so that it lies on the program folder's file system) that only a
// run holding the program folder's lock uses, and that no backup ever packs.
//
//   .yedekle-calisma/kopya   the tree a backup packs: every file of the
//                            program folder as a hard link (or a copy where
//                            no link can be made), each database as a
//                            snapshot, journals left out
//   .yedekle-calisma/geri    a restore's extracted files, checked before
//                            they go in
//   .yedekle-calisma/eski    the files a restore replaced, until it is done
//   .yedekle-calisma/plan    a restore's moves, written before the first
//   .yedekle-calisma/tamam   there once a restore has moved every file in
//   .yedekle-calisma/arsiv   the archive path a backup has reserved
//
// A run that was killed leaves the folder behind; the next run clears it
// (and the archive it reserved, unless the list names it) before it starts.
// A restore killed halfway is finished or undone by its plan (see
// RestoreJournal.h), by the next yedekle as by the next velmora.

#include "RecordFile.h"
#include "RestoreJournal.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace backup {

// True when the run is to stop now; the long steps below look at it between
// files.
using StopCheck = std::function<bool()>;

// The text a step returns when it stopped because it was asked to.
inline const QString kStopped = QStringLiteral("İŞLEM İPTAL EDİLDİ.");

class WorkFolder {
public:
    explicit WorkFolder(const QString& programFolder);

    static QString name() { return QStringLiteral(".yedekle-calisma"); }
    QString path() const;
    QString mirror() const;
    QString restore() const;
    QString aside() const;
    QString reservationFile() const;

    // Makes the folder anew, empty and closed to others. False when it
    // cannot be made.
    bool create();
    // Removes the folder and everything in it, unless a restore's plan is
    // there (its originals stay until the plan is finished or undone).
    void remove();

    // Clears what an earlier run left: its reserved archive (when
    // `listFile` does not name it) with the archive's temporary folder, and
    // the work folder itself; a restore left halfway is finished or undone
    // first. The caller holds the folder's lock. Empty when all is clear,
    // else a Turkish text naming the originals that could not go back.
    QString clearLeftovers(const QString& listFile);

    // Removes everything but the note of the reserved archive.
    void removeAllButReservation();
    // Removes the folder, but keeps the note while the archive it names (or
    // its temporary folder) is still there for the next run to clear.
    void removeUnlessReserved();

    // Notes the archive a backup is about to reserve.
    bool noteReservation(const QString& archivePath);

private:
    QString programFolder_;
};

// The folder in which the compression engine builds an archive: hidden,
// beside the archive, named after it.
QString archiveTemporaryFolder(const QString& archivePath);

// Removes a reserved archive, its temporary folder and the engine's
// temporary file beside it. False when any of them is still there (the
// target went away, as an unplugged stick does).
bool dropArchive(const QString& archivePath);

// Builds the tree a backup packs, in `mirror`, from `programFolder` (work
// folder left out). A file that is gone by the time it is reached is
// skipped. A symbolic link to a file counts as that file under the link's
// name; a link that leads nowhere or to something unreadable fails the
// build. The database files named in `databases` (top level only) are
// snapshots, their journals are left out, and so are the temporary files
// that an interrupted extraction left (".qora" and eight letters or digits). Empty on success, else
// a Turkish text that names the file.
QString buildMirror(const QString& programFolder, const QString& mirror,
                    const QStringList& databases,
                    const std::function<QString(const QString& name)>& connectionOf,
                    const StopCheck& stop);

// The moves that bring the checked files of `staging` into `folder`: each
// file, and each folder that `folder` lacks, goes in whole; the journals of
// a replaced database (`databases`, top level) go aside first. Refused,
// with a Turkish text naming the entry, when a file would take a folder's
// place or the other way round, or when the archive holds a working name
// (the work folder, temporary names, database journals) or something that
// is neither a file nor a folder.
QString planRestore(const QString& staging, const QString& folder, const QStringList& databases,
                    QList<restorejournal::Move>* moves);

// The backup list after a restore: the archive's records, then the current
// records that the archive's list does not hold and whose archives exist.
QList<records::Record> mergedList(const QList<records::Record>& archived,
                                  const QList<records::Record>& current);

// Why `path` cannot be handed to the zip control in an option string (or
// be a restore's destination), in Turkish; empty when it can.
QString optionPathProblem(const QString& path);

}  // namespace backup
