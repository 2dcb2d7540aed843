// Fills firmalar.mdb in a temporary program folder with generated company
// records and times the company list's search (query, folding, filling the
// rows, measuring the columns) without a window, for a search that matches
// every row and for one that matches a few: the first search (which reads
// the store) and the searches after it (which, on files, scan the folded
// rows kept in memory). Then a search after another process added a
// record, the bytes received from the server per search, and four desks
// (processes of their own) searching at once. Prints the figures and the
// peak memory.
//
//   bench_list [--screen] [RECORDS] [FOLDER]     (default 100000)
//
// With FOLDER, the database files are kept there: a folder that holds them
// already is searched as it is, without filling it again. With --screen,
// the whole search of the list screen is timed instead (DetayliAra: the
// search, then filling the list, fitting the columns and the count).
//
//   bench_list --sunucu URI [--screen] [--no-uncached] [RECORDS] [FOLDER]
//
// With --sunucu, the program folder is pointed at the PostgreSQL server of
// the libpq URI (as velmora-kur --sunucu does) and the search runs against
// it; a server that holds no companies yet is filled first. The searches
// then run on the server (the "first" and "after the first" passes alike);
// it prints the bytes of the rows each search received and how soon the
// first piece of the search matching every row is there. --no-uncached
// leaves out the search read from the store every time (on a million
// records each of its runs carries the whole table).

#include "screens/ListScreen.h"
#include "screens/RecordKind.h"
#include "search/ListSearch.h"
#include "setup/SampleData.h"
#include "store/Catalogue.h"
#include "store/Server.h"
#include "store/ServerSearch.h"
#include "store/Store.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTreeView>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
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
    double wall;  // median elapsed time
    double cpu;   // median processor time of the process (all its threads)
    double main;  // median processor time of this thread
};

// Runs the search `runs` times; the medians tell the time of one search.
// The processor time shows what the search costs when the machine is busy
// with other work and the elapsed time is stretched. The search reads half
// of the records on a second thread while this thread reads the other half
// and then waits for it; with a processor core free for each, the elapsed
// time is about this thread's processor time.
template <typename Search>
Timing timeSearch(Search search, int runs)
{
    std::vector<double> wall, cpu, main;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        const double c0 = cpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const double m0 = cpuMs(CLOCK_THREAD_CPUTIME_ID);
        t.start();
        search();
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

// The few-rows search text: part of one record's mobile number together
// with its district is unlikely elsewhere; a full number is.
QString fewRowsText(int records)
{
    return setup::sampleCompany(1, records / 2).at(3);
}

// Another process adding one company to the folder.
int writerMain(const QString& folder)
{
    store::setProgramFolder(folder);
    QStringList values(store::kValueCount, QStringLiteral("BAŞKA MASA"));
    store::execute(store::Sql::CompanyInsert, values);
    return 0;
}

// One desk of four: its first search, then the few-rows search five times;
// prints "first few" in milliseconds.
int deskMain(const QString& folder, const QString& text)
{
    store::setProgramFolder(folder);
    QElapsedTimer t;
    t.start();
    search::searchRecords(store::Kind::Company, std::nullopt, text, QApplication::font());
    const double first = t.nsecsElapsed() / 1e6;
    const Timing few = timeSearch(
        [&] {
            search::searchRecords(store::Kind::Company, std::nullopt, text, QApplication::font());
        },
        5);
    QTextStream(stdout) << first << " " << few.wall << "\n";
    return 0;
}

// Starts the desks at once and prints what each measured.
void fourDesks(QTextStream& out, const QString& folder, const QString& text)
{
    std::vector<std::unique_ptr<QProcess>> desks;
    for (int i = 0; i < 4; ++i) {
        desks.push_back(std::make_unique<QProcess>());
        desks.back()->start(QCoreApplication::applicationFilePath(),
                            {QStringLiteral("--masa"), folder, text});
    }
    for (size_t i = 0; i < desks.size(); ++i) {
        desks[i]->waitForFinished(-1);
        const QStringList f = QString::fromLatin1(desks[i]->readAllStandardOutput()).split(u' ');
        out << "  desk " << i + 1 << ": first search " << f.value(0).trimmed() << " ms, then "
            << f.value(1).trimmed() << " ms elapsed\n";
    }
}

}  // namespace

// What one run searches in: the list screen, or the search alone.
struct Subject {
    screens::ListScreen* screen = nullptr;
    qsizetype found = 0;
    bool lastUncached = false;

    // `first`: every run reads the store anew, as the first search does.
    // `uncached`: the search that reads the store every time (as on a
    // server), without a window.
    Timing time(const QString& text, bool first = false, bool uncached = false)
    {
        lastUncached = uncached;
        if (uncached)
            return timeSearch(
                [&] {
                    found = search::searchRecordsUncached(store::Kind::Company, std::nullopt, text,
                                                          QApplication::font())
                                .rows.size();
                },
                5);
        const auto forget = [first] {
            if (first)
                search::forgetFoldedRows(store::Kind::Company);
        };
        if (screen) {
            screen->searchBox()->setText(text);
            return timeSearch(
                [&] {
                    forget();
                    screen->DetayliAra();
                },
                5);
        }
        return timeSearch(
            [&] {
                forget();
                search::Found f = search::searchRecords(store::Kind::Company, std::nullopt, text,
                                                        QApplication::font());
                found = f.rows.size();
            },
            5);
    }
    QString count() const
    {
        return screen && !lastUncached ? screen->countLabel()->text()
                                       : QStringLiteral("%1 rows").arg(found);
    }
};

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--yazici")
        return writerMain(QString::fromLocal8Bit(argv[2]));
    if (argc == 4 && QByteArray(argv[1]) == "--masa")
        return deskMain(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QTextStream out(stdout);
    QStringList args = app.arguments().mid(1);
    const bool onScreen = args.removeAll(QStringLiteral("--screen")) > 0;
    const bool withUncached = args.removeAll(QStringLiteral("--no-uncached")) == 0;
    QString server;
    if (const qsizetype at = args.indexOf(QStringLiteral("--sunucu"));
        at >= 0 && at + 1 < args.size()) {
        server = args.at(at + 1);
        args.remove(at, 2);
    }
    const int records = !args.isEmpty() ? args.at(0).toInt() : 100000;

    QTemporaryDir tmp;
    const QString folder = args.size() > 1 ? args.at(1) : tmp.path();
    store::setProgramFolder(folder);
    bool filled = false;
    if (!server.isEmpty()) {
        const store::ServerSettings settings = store::parseServerUri(server);
        store::ensureServerSchema(settings);
        store::writeServerFile(folder, settings);
        store::readRows(store::Sql::CompanyKeyRange, {}, [&](const store::RecordSet& rs) {
            filled = !rs.field(0).isEmpty();
            return false;
        });
        out << "server: " << settings.describe() << "\n";
    }
    if (!server.isEmpty() && !filled) {
        QElapsedTimer fill;
        fill.start();
        setup::addSampleData(folder, {records, 0});
        out << "records: " << records << " companies (filled in " << fill.elapsed() << " ms)\n";
    } else if (!server.isEmpty() || QFile::exists(folder + QStringLiteral("/firmalar.mdb"))) {
        out << "records: as stored in " << folder << "\n";
    } else {
        store::createDatabaseFiles(folder);
        QElapsedTimer fill;
        fill.start();
        setup::addSampleData(folder, {records, 0});
        out << "records: " << records << " companies (filled in " << fill.elapsed() << " ms)\n";
    }
    out << (onScreen ? "the list screen's whole search (DetayliAra)\n"
                     : "the search alone, without a window\n");
    out.flush();

    std::optional<screens::ListScreen> list;
    Subject subject;
    if (onScreen) {
        list.emplace(screens::company());
        list->show();
        QApplication::processEvents();  // the load: search, categories, search
        subject.screen = &*list;
    }

    // A search found in every row (empty search text, all categories), one
    // found in a few rows and one in capitals and small letters over every
    // value; first as the first search, then as the searches after it.
    const QString needle = fewRowsText(records);
    const std::vector<std::pair<const char*, QString>> searches = {
        {"matching every row", QString()},
        {"matching a few rows", needle},
        {"\"kadıköy\"", QStringLiteral("kadıköy")},
    };
    for (const int pass : {0, 1, 2}) {
        if (pass == 0 && !withUncached)
            continue;
        const char* heading[] = {"the search read from the store every time (as before):\n",
                                 "the first search (reads the store and folds it):\n",
                                 "the searches after the first:\n"};
        out << heading[pass];
        for (const auto& [name, text] : searches) {
            const Timing t = subject.time(text, pass == 1, pass == 0);
            out << "  " << name
                << (text.isEmpty() ? QString()
                                   : QStringLiteral(" (\"") + text + QStringLiteral("\")"))
                << ": " << t << ", " << subject.count() << "\n";
        }
        out.flush();
    }

    // Another desk adds a company; the next search sees it.
    {
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--yazici"), folder});
        writer.waitForFinished(-1);
        QElapsedTimer t;
        t.start();
        const search::Found f = search::searchRecords(
            store::Kind::Company, std::nullopt, QStringLiteral("başka masa"), QApplication::font());
        out << "a few rows after another process added a company: " << t.nsecsElapsed() / 1e6
            << " ms elapsed, " << f.rows.size() << " rows (the added one among them)\n";
        const Timing again = subject.time(needle);
        out << "  and the next few-rows search: " << again << "\n";
    }
    if (server.isEmpty()) {
        out << "bytes received from the server per search: 0 (database files)\n";
    } else {
        // The rows' DataRow messages as the protocol frames them; the
        // statements and completions around them are not counted.
        out << "bytes of rows received from the server per search:\n";
        for (const auto& [name, text] : searches) {
            const qint64 before = store::serverSearchBytesReceived();
            const qsizetype n = search::searchRecords(store::Kind::Company, std::nullopt, text,
                                                      QApplication::font())
                                    .rows.size();
            out << "  " << name << ": " << store::serverSearchBytesReceived() - before << " bytes, "
                << n << " rows\n";
        }
        const Timing first = timeSearch(
            [] {
                const auto s =
                    store::ServerSearch::start(store::Kind::Company, std::nullopt, QString());
                s->next();
            },
            5);
        out << "the first rows of the search matching every row (first piece): " << first << "\n";
    }
    out << "four desks searching at once for a few rows (processes of their own):\n";
    out.flush();
    fourDesks(out, folder, needle);

    qsizetype rows = 0;
    std::optional<search::Found> kept;
    if (list) {
        list->searchBox()->clear();
        list->DetayliAra();
        QApplication::processEvents();
        rows = list->listView()->model()->rowCount();
    } else {
        kept.emplace(search::searchRecords(store::Kind::Company, std::nullopt, QString(),
                                           QApplication::font()));
        rows = kept->rows.size();
    }
    out << "peak memory (VmHWM) with " << rows << " rows found: " << peakMemory() << "\n";
    QFile load(QStringLiteral("/proc/loadavg"));
    if (load.open(QIODevice::ReadOnly))
        out << "load average: " << QString::fromLatin1(load.readAll().trimmed()) << "\n";
    if (server.isEmpty())
        out << "targets on files: every row <= 100 ms and a few rows <= 50 ms after the first "
               "search, peak memory <= 250 MB\n";
    else
        out << "targets on a local server: a few rows <= 50 ms and < 1 MB received, every row "
               "<= 250 ms, four desks <= 250 ms each; 1,000,000 companies: a few rows <= 200 ms, "
               "the first rows of every row <= 300 ms\n";
    return 0;
}
