// Export of a list: the folder dialog and the messages through the scripted
// seam, the workbook read back by two independent readers.

#include "ScriptedSeam.h"
#include "XlsReaders.h"
#include "listutil/ListActions.h"
#include "screens/RecordKind.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace listutil;

// Lets QTest columns carry a pointer to a record kind.
Q_DECLARE_METATYPE(const screens::RecordKind*)
Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

QStringList captionsOf(const screens::RecordKind& kind)
{
    // The export's header row: the kind's labels for values 1 to kValueCount, then one empty
    // caption.
    QStringList c;
    for (int v = 1; v <= screens::kValueCount; ++v)
        c.append(kind.label(v));
    c.append(QString());
    return c;
}

QStringList row(int key, const QString& name, const QString& phone = QStringLiteral("05321234567"))
{
    // One list row with fixed texts: text that looks like a formula or a number, empty cells, and
    // Turkish letters. The phone may be given, and the key is appended as the last cell.
    QStringList r{QStringLiteral("MÜŞTERİ"),
                  name,
                  QStringLiteral("Ayşe Öğüt"),
                  phone,
                  "=1+1",
                  "",
                  "İĞNE",
                  "0212 555 00 00",
                  "",
                  "1.5",
                  "TÜRKİYE",
                  "İSTANBUL",
                  "ŞİŞLİ",
                  "34000",
                  "info@ornek.com",
                  "www.ornek.com",
                  "Çınar Sk. No:5/3"};
    r.append(QString::number(key));
    return r;
}

// Answers the folder dialog with `folder`; `after` runs once it is chosen.
std::function<int(QDialog*)> choose(const QString& folder, std::function<void()> after = {})
{
    // A modal handler for the scripted seam. It treats the dialog as a QFileDialog, sets the
    // folder and accepts. `after` runs once the choice is made and before the export goes on, so
    // it can change the disk between choosing and writing.
    return [folder, after](QDialog* d) {
        static_cast<QFileDialog*>(d)->setDirectory(folder);
        d->accept();
        if (after)
            after();
        return d->result();
    };
}

QStringList entries(const QString& folder)
{
    // Hidden entries are listed too, so a leftover temporary file would show.
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

QByteArray contents(const QString& path)
{
    QFile f(path);
    // A missing or unreadable file yields an empty array, so a path never written compares equal
    // before and after.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void compareSheet(const xls::Book& book, int sheet, const QString& name,
                  const QList<QStringList>& expected)
{
    // The row count is compared with `expected` as given, while the contents are compared with
    // xls::trimmed of it.
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QVERIFY(book.sheets.size() > sheet);
    const xls::Sheet& s = book.sheets.at(sheet);
    QCOMPARE(s.name, name);
    QCOMPARE(s.nonTextCells, 0);
    QCOMPARE(s.rows.size(), expected.size());
    const QList<QStringList> want = xls::trimmed(expected);
    for (qsizetype r = 0; r < want.size(); ++r)
        QCOMPARE(s.rows.at(r), want.at(r));
}

}  // namespace

class TestExportList : public QObject {
    Q_OBJECT
private slots:
    // Every message is expected to carry this title, except errors, which use "HATA".
    void initTestCase() { seam::setProgramTitle(QStringLiteral("VELMORA")); }
    void cancelWritesNothing();
    void writesTheKindsFile_data();
    void writesTheKindsFile();
    void pathJoinsFolderAndName_data();
    void pathJoinsFolderAndName();
    void exportsTheCurrentOrderAndReplacesTheFile();
    void longListsContinueOnSayfa2();
    void failureShowsAMessageAndKeepsTheEarlierFile_data();
    void failureShowsAMessageAndKeepsTheEarlierFile();
};

void TestExportList::cancelWritesNothing()
{
    QTemporaryDir dir;
    ScriptedSeam seam;
    // Cancels the folder dialog.
    seam.modalHandlers.push_back([](QDialog* d) {
        d->reject();
        return d->result();
    });
    exportList(nullptr, screens::company(), captionsOf(screens::company()), {row(1, "A")});

    // Only the folder dialog was shown, a single information message was given, and nothing was
    // written.
    QCOMPARE(seam.modalShown, QList<QString>{"DizinSec"});
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].text, QStringLiteral("İŞLEM İPTAL EDİLDİ"));
    QCOMPARE(seam.messages[0].icon, seam::Icon::Information);
    QCOMPARE(seam.messages[0].title, QStringLiteral("VELMORA"));
    QCOMPARE(seam.messages[0].buttons, seam::Buttons::Ok);
    QVERIFY(entries(dir.path()).isEmpty());
}

void TestExportList::writesTheKindsFile_data()
{
    QTest::addColumn<const screens::RecordKind*>("kind");
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QStringList>>("rows");
    // Each kind writes its own file name; the second company row has an empty phone.
    QTest::newRow("company") << &screens::company() << "ExcelDokum.xls"
                             << QList<QStringList>{row(7, "ABC LTD. ŞTİ."),
                                                   row(12, "ığüşöç İĞÜŞÖÇ", "")};
    QTest::newRow("person") << &screens::person() << "ExcelKisiDokum.xls"
                            << QList<QStringList>{row(3, "Şükrü"), row(4, "Gül"), row(5, "İlker")};
    QTest::newRow("empty list: the header row only")
        << &screens::company() << "ExcelDokum.xls" << QList<QStringList>{};
}

void TestExportList::writesTheKindsFile()
{
    QFETCH(const screens::RecordKind*, kind);
    QFETCH(QString, file);
    QFETCH(QList<QStringList>, rows);
    QTemporaryDir dir;
    ScriptedSeam seam;
    seam.modalHandlers.push_back(choose(dir.path()));
    exportList(nullptr, *kind, captionsOf(*kind), rows);

    const QString path = dir.path() + QLatin1Char('/') + file;
    QCOMPARE(entries(dir.path()), QStringList{file});
    QCOMPARE(seam.messages.size(), 1);
    // The success message names the full target: folder, "/", file name.
    QCOMPARE(seam.messages[0].text, QStringLiteral("AKTARIM İŞLEMİ TAMAMLANDI\nHEDEF:") + path);
    QCOMPARE(seam.messages[0].icon, seam::Icon::Information);
    QCOMPARE(seam.messages[0].title, QStringLiteral("VELMORA"));

    // The sheet holds the captions first, then the rows in the order given.
    const QList<QStringList> expected = QList<QStringList>{captionsOf(*kind)} + rows;
    compareSheet(xls::read(xls::Reader::Xlrd, path), 0, QStringLiteral("Sayfa1"), expected);
    compareSheet(xls::read(xls::Reader::ParseExcel, path), 0, QStringLiteral("Sayfa1"), expected);
}

void TestExportList::pathJoinsFolderAndName_data()
{
    QTest::addColumn<const screens::RecordKind*>("kind");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("path");
    QTest::newRow("folder") << &screens::company() << "/home/ali/Belgeler"
                            << "/home/ali/Belgeler/ExcelDokum.xls";
    // The root folder is not followed by a second slash.
    QTest::newRow("root") << &screens::company() << "/"
                          << "/ExcelDokum.xls";
    QTest::newRow("person file") << &screens::person() << "/tmp"
                                 << "/tmp/ExcelKisiDokum.xls";
}

void TestExportList::pathJoinsFolderAndName()
{
    QFETCH(const screens::RecordKind*, kind);
    QFETCH(QString, folder);
    QFETCH(QString, path);
    QCOMPARE(exportPath(folder, *kind), path);
}

void TestExportList::exportsTheCurrentOrderAndReplacesTheFile()
{
    const screens::RecordKind& kind = screens::company();
    // Plain character order would put "Şube 10" and "Şube 100" before "Şube 9". The expected order
    // below sorts the numbers by value.
    QList<QStringList> rows{row(1, "Şube 10"), row(2, "Şube 9"), row(3, "ABC"), row(4, "Şube 100")};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("ExcelDokum.xls"));
    ScriptedSeam seam;
    seam.modalHandlers.push_back(choose(dir.path()));
    exportList(nullptr, kind, captionsOf(kind), rows);
    compareSheet(xls::read(xls::Reader::Xlrd, path), 0, QStringLiteral("Sayfa1"),
                 QList<QStringList>{captionsOf(kind)} + rows);

    int order = 1;
    // Sorts on column 1, the name; the exported file must follow the new order.
    QVERIFY(SortListView(rows, 1, kind, order));
    seam.modalHandlers.push_back(choose(dir.path()));
    exportList(nullptr, kind, captionsOf(kind), rows);

    const QList<QStringList> sorted{captionsOf(kind), row(3, "ABC"), row(2, "Şube 9"),
                                    row(1, "Şube 10"), row(4, "Şube 100")};
    compareSheet(xls::read(xls::Reader::Xlrd, path), 0, QStringLiteral("Sayfa1"), sorted);
    compareSheet(xls::read(xls::Reader::ParseExcel, path), 0, QStringLiteral("Sayfa1"), sorted);
    // The second export replaced the same file, and each export gave one message.
    QCOMPARE(entries(dir.path()), QStringList{"ExcelDokum.xls"});
    QCOMPARE(seam.messages.size(), 2);
}

void TestExportList::longListsContinueOnSayfa2()
{
    const screens::RecordKind& kind = screens::person();
    QList<QStringList> rows;
    rows.reserve(70000);
    // 70000 rows, more than one sheet holds; phones are zero-padded to 7 digits.
    for (int i = 0; i < 70000; ++i)
        rows.append(row(i + 1, QStringLiteral("Kişi %1").arg(i),
                        QStringLiteral("0532%1").arg(i, 7, 10, QLatin1Char('0'))));
    QTemporaryDir dir;
    ScriptedSeam seam;
    seam.modalHandlers.push_back(choose(dir.path()));
    exportList(nullptr, kind, captionsOf(kind), rows);
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].icon, seam::Icon::Information);

    const xls::Book book =
        xls::read(xls::Reader::Xlrd, dir.filePath(QStringLiteral("ExcelKisiDokum.xls")));
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheets.size(), 2);
    // Sayfa1 holds the header and 65535 rows, 65536 rows in all. The other 4465 rows go to Sayfa2
    // under a repeated header.
    compareSheet(book, 0, QStringLiteral("Sayfa1"),
                 QList<QStringList>{captionsOf(kind)} + rows.mid(0, 65535));
    compareSheet(book, 1, QStringLiteral("Sayfa2"),
                 QList<QStringList>{captionsOf(kind)} + rows.mid(65535));
}

void TestExportList::failureShowsAMessageAndKeepsTheEarlierFile_data()
{
    QTest::addColumn<QString>("failure");
    QTest::addColumn<QString>("reason");
    // Each failure adds its own reason line to the error message.
    QTest::newRow("folder removed after choosing") << "removed"
                                                   << "HEDEF KLASÖRE DOSYA YAZILAMIYOR.";
    QTest::newRow("file name taken by a folder") << "folder"
                                                 << "HEDEFTE AYNI ADLI BİR KLASÖR VAR.";
    QTest::newRow("the file cannot grow (disk full)") << "limit"
                                                      << "DOSYA YAZILAMADI.";
}

void TestExportList::failureShowsAMessageAndKeepsTheEarlierFile()
{
    QFETCH(QString, failure);
    QFETCH(QString, reason);
    const screens::RecordKind& kind = screens::company();
    QList<QStringList> rows;
    // 20000 rows reach the 256 KiB file size limit in the "limit" case.
    for (int i = 0; i < 20000; ++i)
        rows.append(row(i, QStringLiteral("Firma %1").arg(i)));

    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("hedef"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/ExcelDokum.xls");
    ScriptedSeam seam;
    std::function<void()> after;
    // "removed" deletes the folder once it is chosen. "folder" puts a folder at the file's path.
    // "limit" first exports one row successfully and clears the seam, so only the failed export's
    // message is counted.
    if (failure == QLatin1String("removed")) {
        after = [folder] { QDir(folder).removeRecursively(); };
    } else if (failure == QLatin1String("folder")) {
        QVERIFY(QDir().mkpath(path));
    } else {
        seam.modalHandlers.push_back(choose(folder));
        exportList(nullptr, kind, captionsOf(kind), {row(1, "ÖNCEKİ")});
        QCOMPARE(seam.messages.size(), 1);
        seam.clear();
    }
    // In the "removed" and "folder" cases nothing readable is at the path, so `before` is empty.
    const QByteArray before = contents(path);
    const QStringList filesBefore = QDir(folder).exists() ? entries(folder) : QStringList();

    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // SIGXFSZ is ignored in every case, but the file size limit is lowered only for "limit".
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    if (failure == QLatin1String("limit")) {
        rlimit small = saved;
        small.rlim_cur = 256 * 1024;
        QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    }
    seam.modalHandlers.push_back(choose(folder, after));
    exportList(nullptr, kind, captionsOf(kind), rows);
    // Limits and handler are restored before the assertions run.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].icon, seam::Icon::Critical);
    QCOMPARE(seam.messages[0].title, QStringLiteral("HATA"));
    // The error message is the fixed first line, the reason and the target path, with a critical
    // icon and the title "HATA".
    QCOMPARE(seam.messages[0].text,
             QStringLiteral("AKTARIM YAPILAMADI.\n") + reason + QStringLiteral("\nHEDEF:") + path);
    // The earlier file and the folder's listing are unchanged. When the folder was removed, both
    // listings are empty.
    QCOMPARE(contents(path), before);
    QCOMPARE(QDir(folder).exists() ? entries(folder) : QStringList(), filesBefore);
}

QTEST_MAIN(TestExportList)
#include "tst_export_list.moc"
