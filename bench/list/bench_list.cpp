// Fills firmalar.mdb in a temporary program folder with generated company
// records and times the company list's whole search (DetayliAra: query,
// folding, filling, fitting, count) for a search that matches every row and
// for one that matches a few. Prints the figures and the peak memory.
//
//   bench_list [RECORDS]     (default 100000)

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

double cpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Timing {
    double wall;   // median elapsed time
    double cpu;    // median processor time of the process
};

// Runs the search `runs` times; the medians tell the time of one search.
// The processor time shows what the search costs when the machine is busy
// with other work and the elapsed time is stretched.
Timing timeSearch(screens::ListScreen& list, const QString& text, int runs)
{
    list.searchBox()->setText(text);
    std::vector<double> wall, cpu;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        const double c0 = cpuMs();
        t.start();
        list.DetayliAra();
        wall.push_back(t.nsecsElapsed() / 1e6);
        cpu.push_back(cpuMs() - c0);
        QApplication::processEvents();
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}

QTextStream& operator<<(QTextStream& out, const Timing& t)
{
    return out << t.wall << " ms elapsed, " << t.cpu << " ms processor";
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTextStream out(stdout);
    const int records = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    QTemporaryDir dir;
    store::createDatabaseFiles(dir.path());
    store::setProgramFolder(dir.path());
    QElapsedTimer fill;
    fill.start();
    setup::addSampleData(dir.path(), {records, 0});
    out << "records: " << records << " companies (filled in " << fill.elapsed() << " ms)\n";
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
    out << "peak memory (VmHWM) with " << list.rows().size() << " rows listed: " << peakMemory()
        << "\n";
    out << "targets: each search <= 250 ms, peak memory <= 250 MB\n";
    return 0;
}
