// Exports 65,535 list rows of 18 cells (one full sheet) with the workbook
// writer and prints the time and the memory figures. Also times the natural
// sort of the same rows by name. Targets: at most 1 s and 100 MB.
//
// Then writes a book of 100,000 sample companies from its database files as
// the phone list (PDF), vCard and CSV, each from reading the records to the
// renamed file, with the peak memory of the whole process during each.
// Target of the phone list: at most 10 s and 300 MB.
//
// The rows are built as the list screen holds them, and held throughout, as
// the list holds them; the memory target applies to what the export adds on
// top of them (the peak resident size during the export less the size with
// the rows), and the list's own share and the total are printed beside it.
//
//   build-*/bench/export/bench_export [rows [records]]

#include "export/Export.h"
#include "listutil/BiffWorkbook.h"
#include "listutil/LVSirala.h"
#include "setup/SampleData.h"
#include "store/Store.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

// A figure of /proc/self/status in MB ("VmHWM", "VmRSS").
double statusMb(const char* field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toDouble() /
                   1024.0;
    return -1;
}

qint64 cpuNs()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Resets the peak figure (VmHWM) to the current resident size.
bool resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    return f.open(QIODevice::WriteOnly) && f.write("5") == 1;
}

// A row laid out as the list screen holds its rows: the texts of the row's
// cells in one block, each cell a view into it with its own terminating zero.
QStringList packed(const QStringList& cells)
{
    qsizetype units = 0;
    for (const QString& c : cells)
        units += c.size() + 1;
    auto [header, data] = QTypedArrayData<char16_t>::allocate(units);
    if (!header)
        throw std::bad_alloc();
    QStringList row;
    row.reserve(cells.size());
    char16_t* out = data;
    for (qsizetype i = 0; i < cells.size(); ++i) {
        char16_t* const start = out;
        out = std::copy(cells[i].utf16(), cells[i].utf16() + cells[i].size(), out);
        *out++ = 0;
        if (i > 0)
            header->ref();  // the block comes with one reference, for the first cell
        row.append(QString(QString::DataPointer(header, start, cells[i].size())));
    }
    return row;
}

// Rows like those of a company list: repeated categories and places, and
// distinct names, people, numbers and addresses.
QList<QStringList> makeRows(int count)
{
    const QStringList categories{"MÜŞTERİ", "TEDARİKÇİ", "BAYİ",   "OTEL",
                                 "LOKANTA", "İNŞAAT",    "ÇİFTLİK"};
    const QStringList cities{"İSTANBUL", "ANKARA", "İZMİR",     "BURSA",
                             "ADANA",    "ÇORUM",  "ŞANLIURFA", "MUĞLA"};
    const QStringList districts{"KADIKÖY", "ÇANKAYA", "KARŞIYAKA", "NİLÜFER", "SEYHAN", "MERKEZ"};
    const QString country = QStringLiteral("TÜRKİYE");
    QList<QStringList> rows;
    rows.reserve(count);
    for (int i = 0; i < count; ++i) {
        QStringList r;
        r.reserve(18);
        r << categories[i % categories.size()]
          << QStringLiteral("ŞİRKET %1 GIDA SAN. VE TİC. LTD. ŞTİ.").arg(i)
          << QStringLiteral("AHMET YILMAZ %1").arg(i % 5000)
          << QStringLiteral("0532%1").arg(i, 7, 10, QLatin1Char('0'))
          << QStringLiteral("0212%1").arg(i * 3 % 10000000, 7, 10, QLatin1Char('0'))
          << (i % 3 ? QString() : QStringLiteral("0216%1").arg(i, 7, 10, QLatin1Char('0')))
          << (i % 2 ? QString() : QStringLiteral("AYŞE ÖZTÜRK %1").arg(i % 700))
          << QStringLiteral("0533%1").arg(i, 7, 10, QLatin1Char('0'))
          << QStringLiteral("0212%1").arg(i, 7, 10, QLatin1Char('0')) << QString() << country
          << cities[i % cities.size()] << districts[i % districts.size()]
          << QString::number(34000 + i % 900) << QStringLiteral("info%1@sirket.com.tr").arg(i)
          << QStringLiteral("www.sirket%1.com.tr").arg(i)
          << QStringLiteral("ATATÜRK CAD. NO:%1 KAT:%2 DAİRE:%3")
                 .arg(i % 300)
                 .arg(i % 9)
                 .arg(i % 40)
          << QString::number(i + 1);
        rows.append(packed(r));
    }
    return rows;
}

// The export of `records` sample companies to each format.
int benchBookExport(int records)
{
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("program"));
    QDir().mkpath(folder);
    store::createDatabaseFiles(folder);
    setup::addSampleData(folder, {records, 0});
    store::setProgramFolder(folder);
    std::printf("export of a book of %d sample companies, from its database files\n", records);
    for (const char* name : {"rehber.pdf", "rehber.vcf", "rehber.csv"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        const double before = statusMb("VmRSS:");
        const bool reset = resetPeak();
        QElapsedTimer t;
        t.start();
        const qint64 cpuStart = cpuNs();
        const exporting::Selection all{store::Kind::Company, {}, {}};
        const exporting::Records read = exporting::readRecords(all);
        const qint64 readTime = t.nsecsElapsed();
        const exporting::Outcome out = exporting::writeExport(
            path, exporting::formatOf(path), read,
            {QStringLiteral("VELMORA"), exporting::scopeLine(all), QDate::currentDate()});
        const qint64 time = t.nsecsElapsed();
        const qint64 cpu = cpuNs() - cpuStart;
        const double peak = reset ? statusMb("VmHWM:") : -1;
        if (out.status != exporting::Outcome::Status::Written) {
            std::fprintf(stderr, "%s failed: %s\n", name, qPrintable(out.failure));
            return 1;
        }
        std::printf("  %s: %lld records, %.1f MB; time %.2f s (reading and ordering %.2f s), "
                    "processor %.2f s; peak of the process %.1f MB (%.1f MB before)%s\n",
                    name, static_cast<long long>(out.records), QFileInfo(path).size() / 1048576.0,
                    time / 1e9, readTime / 1e9, cpu / 1e9, peak, before,
                    QByteArray(name).endsWith(".pdf") ? "   (target <= 10 s, 300 MB)" : "");
    }
    store::setProgramFolder(QString());
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // The phone list is set in a font; no screen is needed.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : listutil::kSheetDataRows;
    QStringList header{
        "KATEGORİ",      "FİRMA ADI",  "İLGİLİ KİŞİ-1", "CEP TEL-1", "İŞ TEL-1",   "İŞ TEL-2",
        "İLGİLİ KİŞİ-2", "CEP TEL-2",  "FAKS-1",        "FAKS-2",    "ÜLKE",       "ŞEHİR",
        "İLÇE",          "POSTA KODU", "E-MAIL",        "WEB SİTE",  "AÇIK ADRES", ""};

    const double baseRss = statusMb("VmRSS:");
    const QList<QStringList> rows = makeRows(count);
    const double rowsRss = statusMb("VmRSS:");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ExcelDokum.xls"));

    std::vector<qint64> times, cpu;
    double peak = -1;
    for (int run = 0; run < 5; ++run) {
        const bool reset = resetPeak();
        QElapsedTimer t;
        t.start();
        const qint64 cpuStart = cpuNs();
        const listutil::WorkbookResult r = listutil::writeTextWorkbook(path, header, rows);
        times.push_back(t.nsecsElapsed());
        cpu.push_back(cpuNs() - cpuStart);
        if (!r.ok) {
            std::fprintf(stderr, "export failed: %s\n", qPrintable(r.detail));
            return 1;
        }
        if (reset)
            peak = std::max(peak, statusMb("VmHWM:"));
    }
    std::sort(times.begin(), times.end());
    std::sort(cpu.begin(), cpu.end());

    QList<QStringList> sorted = rows;
    QElapsedTimer st;
    st.start();
    listutil::sortRowsNaturally(sorted, 1, false);
    const qint64 sortTime = st.nsecsElapsed();

    double load = -1;
    if (QFile f(QStringLiteral("/proc/loadavg")); f.open(QIODevice::ReadOnly))
        load = f.readAll().split(' ').value(0).toDouble();

    std::printf("export of %d rows x %d columns (machine load average %.1f)\n", count,
                int(header.size()), load);
    std::printf("  file size            %.1f MB\n", QFileInfo(path).size() / 1048576.0);
    std::printf("  time (best / median) %.3f s / %.3f s   (target <= 1 s)\n", times.front() / 1e9,
                times[times.size() / 2] / 1e9);
    std::printf("  processor time (best / median) %.3f s / %.3f s\n", cpu.front() / 1e9,
                cpu[cpu.size() / 2] / 1e9);
    // The rows are the list's own, held by the list screen before and after
    // an export; the export's peak is what it adds on top of them.
    std::printf("  memory: export's own peak %.1f MB   (target <= 100 MB)\n", peak - rowsRss);
    std::printf("  memory: the list's rows %.1f MB, the process before them %.1f MB,"
                " peak of all during the export %.1f MB\n",
                rowsRss - baseRss, baseRss, peak);
    std::printf("natural sort of the rows by name: %.3f s\n", sortTime / 1e9);
    return benchBookExport(argc > 2 ? std::max(1, atoi(argv[2])) : 100000);
}
