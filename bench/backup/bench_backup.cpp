// Prints the time of a backup of a program folder with 2,000 companies and
// 2,000 persons (and the programs beside them), with and without the
// snapshot step: laying out the tree to pack (hard links, a snapshot of each
// database through the engine's backup interface) before the same
// compression and test jobs that yedekle runs.
//   bench_backup [records] [rounds]   default 2000 companies and persons, 5 rounds
#include "BackupWindow.h"
#include "QoraZip.h"
#include "WorkFolder.h"
#include "store/DatabaseCheck.h"
#include "setup/SampleData.h"
#include "store/Snapshot.h"
#include "store/Store.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

// Runs one job of the control to its end; its result code.
int runJob(QoraZip& control, bool compress, const QString& options)
{
    int code = -1;
    QEventLoop loop;
    auto c = QObject::connect(&control, &QoraZip::Finished, &loop, [&](int result, const QString&) {
        code = result;
        loop.quit();
    });
    if (compress)
        control.QoraZipCompress(options);
    else
        control.QoraZipUncompress(options);
    // Finished may already have come during the call above, with the lambda setting the code
    // before any loop runs; entering the loop only while the code is still -1 keeps it from
    // waiting for a signal that will not come again.
    if (code < 0)
        loop.exec();
    // Each job makes a new connection to this call's own `code` and `loop`; dropping it stops the
    // next job's Finished from writing into locals that are gone.
    QObject::disconnect(c);
    return code;
}

// Takes a copy and sorts it; with an even count it picks the upper middle one, e.g. four values
// give the one at index 2. The vectors it gets are never empty, since rounds is at least 1 and a
// failed round ends the program.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

QString loadAverage()
{
    // The first three fields of /proc/loadavg, the 1, 5 and 15 minute averages; "?" when the file
    // cannot be read.
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly)
               ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2)
               : QStringLiteral("?");
}

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    // A text that is not a number reads as 0 through atoi and is raised to 1, so the count is
    // always at least one.
    const int records = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, atoi(argv[2])) : 5;

    QTemporaryDir root;
    // Temporary files made while the benchmark runs go inside `root`, which QTemporaryDir deletes
    // with everything in it.
    qputenv("TMPDIR", QFile::encodeName(root.path()));
    const QString program = root.path() + QStringLiteral("/program");
    const QString target = root.path() + QStringLiteral("/hedef");
    QDir().mkpath(program);
    QDir().mkpath(target);
    QFile::copy(QStringLiteral(VELMORA_PROGRAM), program + QStringLiteral("/velmora"));
    QFile::copy(QStringLiteral(YEDEKLE_PROGRAM), program + QStringLiteral("/yedekle"));
    QFile::copy(QStringLiteral(QORAZIP_LIBRARY_FILE), program + QStringLiteral("/libqorazip.so"));
    store::createDatabaseFiles(program);
    setup::addSampleData(program, {records, records});
    // Only the files at the program folder's top level are counted (QDir::Files), so the size
    // printed below leaves out any subfolders.
    qint64 bytes = 0;
    for (const QFileInfo& f : QDir(program).entryInfoList(QDir::Files))
        bytes += f.size();

    QoraZip control;
    backup::WorkFolder work(program);
    std::vector<double> snapshotMs, withMs, withoutMs;
    for (int round = 0; round < rounds; ++round) {
        // With the snapshot step, as yedekle runs it.
        QElapsedTimer t;
        t.start();
        // The work folder is made anew each round, so each mirror is built from an empty folder
        // and the timing includes making it.
        work.create();
        const QString problem = backup::buildMirror(
            program, work.mirror(), store::databaseFileNames(),
            [&](const QString& name) { return store::databaseConnection(name, program); }, {});
        const double snap = t.nsecsElapsed() / 1e6;
        // Each round writes its archives under new names in `target`, so no round packs over an
        // earlier round's archive.
        const QString a = QStringLiteral("ile%1.vmd").arg(round);
        const int c1 = runJob(
            control, true, backup::BackupWindow::compressOptions(work.mirror(), target, a, target));
        const int t1 = runJob(control, false,
                              backup::BackupWindow::testOptions(target + QLatin1Char('/') + a));
        // Removing the mirror falls inside the "with" time, and it happens before the check below,
        // so a failed round does not leave the work folder behind.
        work.remove();
        const double with = t.nsecsElapsed() / 1e6;
        // The results are checked only after the timer is read; a mirror problem or a nonzero code
        // from either job ends the run with 1.
        if (!problem.isEmpty() || c1 != 0 || t1 != 0) {
            out << "backup with the snapshot step failed: " << problem << " " << c1 << " " << t1
                << "\n";
            return 1;
        }

        // Without it: the live folder packed directly.
        t.restart();
        const QString b = QStringLiteral("siz%1.vmd").arg(round);
        const int c2 = runJob(control, true,
                              backup::BackupWindow::compressOptions(program, target, b, target));
        const int t2 = runJob(control, false,
                              backup::BackupWindow::testOptions(target + QLatin1Char('/') + b));
        const double without = t.nsecsElapsed() / 1e6;
        if (c2 != 0 || t2 != 0) {
            out << "backup without the snapshot step failed: " << c2 << " " << t2 << "\n";
            return 1;
        }
        snapshotMs.push_back(snap);
        withMs.push_back(with);
        withoutMs.push_back(without);
    }
    // Each database's snapshot alone, once more.
    QStringList perDatabase;
    for (const QString& name : store::databaseFileNames()) {
        const QString copy = root.path() + QStringLiteral("/kopya-") + name;
        QElapsedTimer t;
        t.start();
        // Each database is timed alone, snapshotted to a file under `root`; the KB figure is
        // integer division, so 1,500 bytes print as 1 KB, and the copy is deleted straight after.
        store::snapshotDatabase(store::databaseConnection(name, program), copy);
        perDatabase << name + QStringLiteral(" ") +
                           QString::number(t.nsecsElapsed() / 1e6, 'f', 1) +
                           QStringLiteral(" ms (") +
                           QString::number(QFileInfo(copy).size() / 1024) + QStringLiteral(" KB)");
        QFile::remove(copy);
    }
    out << "program folder: " << records << " companies, " << records << " persons, "
        << QString::number(bytes / 1048576.0, 'f', 1) << " MB at its top level\n";
    out << "rounds: " << rounds << ", medians; load average before: " << loadAverage() << "\n";
    out << "snapshot step alone (links + database snapshots): "
        << QString::number(median(snapshotMs), 'f', 1) << " ms\n";
    out << "one snapshot each: " << perDatabase.join(QStringLiteral(", ")) << "\n";
    out << "backup with the snapshot step (step + compress + test): "
        << QString::number(median(withMs), 'f', 1) << " ms\n";
    out << "backup without it (compress + test of the live folder): "
        << QString::number(median(withoutMs), 'f', 1) << " ms\n";
    return 0;
}
