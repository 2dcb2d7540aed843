// A restore through the backup window as a process of its own, so that a
// test can hold it at a step and kill it there: every question answered
// Yes, every message written to standard output.
//
//   backup_test_restorer PROGRAM-FOLDER ARCHIVE   restores the archive
//   backup_test_restorer PROGRAM-FOLDER           starts as yedekle starts
//                                                 (the leftovers of a killed
//                                                 run cleared) and ends
#include "BackupWindow.h"
#include "Interruption.h"
#include "ScriptedSeam.h"
#include "Start.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    backup::Interruption::install();
    ScriptedSeam seam;
    backup::InstanceLock lock;
    if (!lock.acquire(folder))
        return 3;
    backup::BackupWindow window(folder);
    const bool shown = window.load(backup::kAccessCode);
    if (shown && argc > 2)
        window.YEDEKLEE_BASLA(QString::fromLocal8Bit(argv[2]));
    for (const RecordedMessage& m : seam.messages)
        std::printf("%s\n", m.text.toUtf8().replace('\r', ' ').constData());
    // A failed restore leaves the window open: no program end.
    if (argc > 2)
        return seam.endCalls ? seam.lastExitCode : 5;
    return shown ? 0 : 4;
}
