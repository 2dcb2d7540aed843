// Fills firmalar.mdb in a temporary program folder with generated company
// records and times the company list's whole search (DetayliAra: query,
// folding, filling, fitting, count) for a search that matches every row and
// for one that matches a few. Prints the figures and the peak memory.
//
//   bench_list [RECORDS] [FOLDER]     (default 100000)
//
// With FOLDER, the database files are kept there: a folder that holds them
// already is searched as it is, without filling it again.

#include "screens/ListScreen.h"
#include "screens/RecordKind.h"
#include "setup/SampleData.h"
#include "store/Store.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

QString peakMemory()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    return QStringLiteral("?");
}

double cpuMs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Timing {
    double wall;   // median elapsed time
    double cpu;    // median processor time of the process (all its threads)
    double main;   // median processor time of this thread
};

// Runs the search `runs` times; the medians tell the time of one search.
// The processor time shows what the search costs when the machine is busy
// with other work and the elapsed time is stretched. The search reads half
// of the records on a second thread while this thread reads the other half
// and then waits for it; with a processor core free for each, the elapsed
// time is about this thread's processor time.
Timing timeSearch(screens::ListScreen& list, const QString& text, int runs)
{
    list.searchBox()->setText(text);
    std::vector<double> wall, cpu, main;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        const double c0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const double m0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        t.start();
        list.DetayliAra();
        wall.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(cpuMs(CLOCK_PROCESS_CPUTIME_ID) - c0);
        main.push_back(cpuMs(CLOCK_THREAD_CPUTIME_ID) - m0);
        QApplication::processEvents();
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    std::sort(main.begin(), main.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2], main[main.size() / 2]};
}

QTextStream& operator<<(QTextStream& out, const Timing& t)
{
    return out << t.wall << " ms elapsed, " << t.cpu << " ms processor (" << t.main
               << " ms of it on the list's thread)";
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    QTemporaryDir tmp;
    const QString folder = argc > 2 ? QString::fromLocal8Bit(argv[2]) : tmp.path();
    store::setProgramFolder(folder);
    if (QFile::exists(folder + QStringLiteral("/firmalar.mdb"))) {
        out << "records: as stored in " << folder << "\n";
    } else {
        store::createDatabaseFiles(folder);
        QElapsedTimer fill;
        fill.start();
        setup::addSampleData(folder, {records, 0});
        out << "records: " << records << " companies (filled in " << fill.elapsed() << " ms)\n";
    }
    out.flush();

    screens::ListScreen list(screens::company());
    list.show();
    QApplication::processEvents();   // the load: search, categories, search

    // A search found in every row (empty search text, all categories) ...
    const Timing all = timeSearch(list, QString(), 5);
    out << "search matching every row: " << all << ", "
        << list.countLabel()->text() << "\n";
    // ... and one found in a few rows: part of one record's mobile number
    // together with its district is unlikely elsewhere; a full number is.
    const QString needle = setup::sampleCompany(1, records / 2).at(3);
    const Timing few = timeSearch(list, needle, 5);
    out << "search matching a few rows (\"" << needle << "\"): " << few << ", "
        << list.countLabel()->text() << "\n";
    // A search in capitals and small letters over every value.
    const Timing word = timeSearch(list, QStringLiteral("kadıköy"), 5);
    out << "search \"kadıköy\": " << word << ", " << list.countLabel()->text() << "\n";

    list.searchBox()->clear();
    list.DetayliAra();
    QApplication::processEvents();
    out << "peak memory (VmHWM) with " << list.listView()->model()->rowCount() << " rows listed: " << peakMemory()
        << "\n";
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        out << "load average: " << QString::fromLatin1(load.readAll().trimmed()) << "\n";
    out << "targets: each search <= 250 ms, peak memory <= 250 MB\n";
    return 0;
}
