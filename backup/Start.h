#pragma once
// How yedekle starts: the access code and the unattended word on its command
// line, the per-user single-instance lock, and the seam of a run without a
// screen.

#include "AccessCode.h"
#include "Seam.h"

#include <QString>
#include <QStringList>

namespace backup {

// The code without which the program ends at once, silently.
inline const QString kAccessCode = QString::fromLatin1(velmora::kAccessCode);
// The word that asks for an unattended backup.
inline const QString kUnattendedWord = QStringLiteral("OtoYedekAl");

// The command line: the program's arguments joined by blanks.
QString commandLine(const QStringList& arguments);
bool hasAccessCode(const QString& commandLine);
bool isUnattended(const QString& commandLine);

// The lock that keeps a second instance from working on the same program
// folder: an exclusive flock on the folder itself, so that it holds whatever
// the environment of the two runs, and no file of it is ever packed. The
// kernel releases it when the process ends, however it ends.
class InstanceLock {
public:
    InstanceLock() = default;
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // True when this process now holds the lock of `programFolder`; false
    // when another process holds it (or the folder cannot be opened).
    bool acquire(const QString& programFolder);

private:
    int fd_ = -1;
};

// An unattended run chooses its screen before Qt starts: a display that
// cannot be reached counts as none (Qt would abort on it), and without any
// the run goes offscreen.
void chooseUnattendedPlatform();

// Drops Qt's own diagnostics, so that a successful unattended run writes
// nothing to standard error.
void silenceQtMessages();

// A run's named steps where a test can hold it: when YEDEKLE_TEST_DURAK
// names `step`, the run opens the FIFO that YEDEKLE_TEST_KAPI names and
// waits until its writer closes it. The test knows the run stands at the
// step once its own open of the writing end succeeds, and releases it (or
// kills it there) at will. Without the two variables nothing happens.
void holdAt(const QString& step);

// The control keeps its engine files in a per-user folder below the
// temporary folder when the runtime folder is not usable. When another user
// has taken that name first, the control would refuse to work: the run then
// points TMPDIR at a private folder of its own (mkdtemp), which the next
// run removes once this one has ended, and returns the Turkish note that
// names the case (empty when nothing was wrong).
QString privateEngineFolderIfTaken();

// Without a screen an unattended run answers its message boxes with
// seam::ConsoleSeam; its own lines go to standard error with printError.
using seam::printError;

}  // namespace backup
