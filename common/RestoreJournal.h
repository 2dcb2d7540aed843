#pragma once
// A restore's moves into a program folder, written down before the first
// one, so that a restore that dies halfway (power cut, kill -9) is finished
// or undone by whichever program starts next in the folder, yedekle or
// velmora, before anything reads the folder.
//
// The restore keeps its files in the backup's work folder:
//
//   .yedekle-calisma/geri    the checked files that go in
//   .yedekle-calisma/eski    the files they replace, set aside
//   .yedekle-calisma/plan    every move, in order, written and synced first
//   .yedekle-calisma/tamam   there once every move is done
//
// A move is one entry below the program folder: a file (or a whole folder
// the program folder lacks) that goes in, with or without an original to
// set aside, or an original that only goes aside (a database's journal,
// which never meets the restored database). Undoing puts the restored entry
// back into geri and the original back into its place; what the restore
// added goes, and a set-aside original is never deleted: one that cannot be
// put back keeps the work folder, and the next start tries again.
//
// Plain Qt Core and POSIX, so that the launcher, velmora and yedekle all
// reach it.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace restorejournal {

// The backup's work folder, a hidden folder of the program folder.
inline QString workFolderName()
{
    return QStringLiteral(".yedekle-calisma");
}

struct Move {
    enum Kind : char {
        Adds = 'A',      // goes in where nothing stood
        Replaces = 'R',  // goes in; what stood there goes aside first
        SetsAside = 'J'  // nothing goes in; what stands there goes aside
    };
    Kind kind = Adds;
    QByteArray path;  // relative to the program folder, as the file system spells it
};

struct Folders {
    explicit Folders(const QString& programFolder);
    QByteArray program;
    QByteArray work;
    QByteArray staging;
    QByteArray aside;
    QByteArray plan;
    QByteArray done;
};

// Writes the plan (synced, then renamed into place). False when it cannot.
bool writePlan(const Folders& folders, const QList<Move>& moves);

// Carries out the plan's moves in order; `beforeMove` is told the index of
// each move before it is made and may ask to stop by returning false. On a
// failure or a stop every move made is undone. Empty on success (and the
// done mark is written), else a Turkish text naming the file.
QString carryOut(const Folders& folders, const QList<Move>& moves,
                 const std::function<bool(int index)>& beforeMove = {});

// Undoes the plan's moves, newest first. The names of the originals that
// could not be put back (empty when all went back); those stay aside.
QStringList undo(const Folders& folders, const QList<Move>& moves);

// What happens to a restore found in the program folder.
struct Recovery {
    enum Kind { Nothing, Completed, RolledBack, Stuck, Busy };
    Kind kind = Nothing;
    QStringList stuck;  // originals that stayed aside (Stuck)
};

// Finishes or undoes a restore left in `programFolder`: done marks are
// finished (the set-aside originals go), anything else is undone; the
// restore's part of the work folder goes unless an original is stuck. The
// caller holds the folder's lock (see lockFolder).
Recovery recoverHoldingLock(const QString& programFolder);

// For the programs that read the folder: nothing to do unless a restore's
// plan is there; then takes the folder's lock, recovers, and lets the lock
// go. Busy when yedekle holds the lock: its restore is under way.
Recovery recover(const QString& programFolder);

// One Turkish text for a Stuck or Busy recovery, empty for the others.
QString recoveryProblem(const Recovery& recovery);

}  // namespace restorejournal
