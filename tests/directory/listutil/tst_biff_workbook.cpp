// The workbook writer, read back by two independent readers.

#include "XlsReaders.h"
#include "listutil/BiffWorkbook.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using listutil::writeTextWorkbook;

Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

QStringList header3() { return {QStringLiteral("AD"), QStringLiteral("TELEFON"), QString()}; }

// A text of `n` characters drawn from `alphabet`, varied by `seed`.
QString textOf(qsizetype n, const QString& alphabet, int seed)
{
    QString s;
    s.reserve(n);
    for (qsizetype i = 0; i < n; ++i)
        s.append(alphabet.at((i * 7 + seed) % alphabet.size()));
    return s;
}

// The sheets a reader should see for `header` over `rows`, `perSheet` rows a sheet.
QList<xls::Sheet> expectedSheets(const QStringList& header, const QList<QStringList>& rows,
                                 int perSheet)
{
    QList<xls::Sheet> sheets;
    qsizetype at = 0;
    do {
        xls::Sheet s;
        s.name = QStringLiteral("Sayfa%1").arg(sheets.size() + 1);
        s.rows.append(header);
        for (qsizetype i = 0; i < perSheet && at < rows.size(); ++i, ++at)
            s.rows.append(rows.at(at).mid(0, header.size()));
        s.rows = xls::trimmed(s.rows);
        sheets.append(s);
    } while (at < rows.size());
    return sheets;
}

void compareBook(xls::Reader reader, const QString& path, const QList<xls::Sheet>& expected)
{
    const xls::Book book = xls::read(reader, path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheets.size(), expected.size());
    for (qsizetype s = 0; s < expected.size(); ++s) {
        const xls::Sheet& got = book.sheets.at(s);
        QCOMPARE(got.name, expected.at(s).name);
        QCOMPARE(got.nonTextCells, 0);
        QCOMPARE(got.rows.size(), expected.at(s).rows.size());
        for (qsizetype r = 0; r < got.rows.size(); ++r)
            QCOMPARE(got.rows.at(r), expected.at(s).rows.at(r));
    }
}

QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                  | QDir::NoDotAndDotDot);
}

} // namespace

class TestBiffWorkbook : public QObject {
    Q_OBJECT
private slots:
    void readersSeeEveryTextAsWritten_data();
    void readersSeeEveryTextAsWritten();
    void rowsContinueOnFurtherSheets_data();
    void rowsContinueOnFurtherSheets();
    void textsAreCutAtTheCellLimit();
    void writingAgainReplacesTheFile();
    void failedWritesLeaveNoFileBehind();
};

void TestBiffWorkbook::readersSeeEveryTextAsWritten_data()
{
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QList<QStringList>>("rows");

    QTest::newRow("empty list: header only") << header3() << QList<QStringList>{};

    QTest::newRow("texts that look like numbers, formulas or nothing")
        << header3()
        << QList<QStringList>{
               {"=1+1", "05321234567", "1.5"},
               {"TRUE", "  boşluklu  ", "1E5"},
               {"'tırnak", "-0", "#N/A"},
               {"satır\nbaşı", "sekme\tvar", "=SUM(A1:A2)"}};

    QTest::newRow("Turkish letters, wider characters, missing and extra cells")
        << QStringList{"KATEGORİ", "FİRMA ADI", "ŞEHİR", "İLÇE"}
        << QList<QStringList>{
               {"İĞÜŞÖÇ", "ığüşöç", "İSTANBUL", "Kadıköy"},
               {"çöü", "日本語", "emoji 😀 ok", "Ωμέγα"},
               {"yalnız ilk"},
               {"", "", "", "son"},
               {"a", "b", "c", "d", "fazla", "hücre"}};

    // Texts long enough to cross the 8,224-byte records of the string table,
    // both 8-bit and 16-bit, and enough distinct texts to fill many records.
    const QString latin = QStringLiteral("abcçdefgöüxyz 0123456789");
    const QString turkish = QStringLiteral("aİbŞcĞdıeşfğ 0123456789");
    QList<QStringList> longRows;
    for (int i = 0; i < 6; ++i)
        longRows.append({textOf(9000 + i * 37, latin, i), textOf(7000 + i * 53, turkish, i),
                         textOf(3 + i, turkish, i)});
    for (int i = 0; i < 3000; ++i)
        longRows.append({QStringLiteral("Firma %1 İş").arg(i), QStringLiteral("0%1").arg(5320000000LL + i),
                         QStringLiteral("tekrar")});
    QTest::newRow("long texts and many distinct texts") << header3() << longRows;
}

void TestBiffWorkbook::readersSeeEveryTextAsWritten()
{
    QFETCH(QStringList, header);
    QFETCH(QList<QStringList>, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kitap.xls"));
    QVERIFY(writeTextWorkbook(path, header, rows).ok);

    const QList<xls::Sheet> expected = expectedSheets(header, rows, listutil::kSheetDataRows);
    compareBook(xls::Reader::Xlrd, path, expected);
    compareBook(xls::Reader::ParseExcel, path, expected);
}

void TestBiffWorkbook::rowsContinueOnFurtherSheets_data()
{
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<int>("sheets");
    QTest::newRow("exactly one sheet full") << 4 << 4 << 1;
    QTest::newRow("one row more") << 5 << 4 << 2;
    QTest::newRow("three sheets, the last partly filled") << 10 << 4 << 3;
}

void TestBiffWorkbook::rowsContinueOnFurtherSheets()
{
    QFETCH(int, rowCount);
    QFETCH(int, perSheet);
    QFETCH(int, sheets);
    QList<QStringList> rows;
    for (int i = 0; i < rowCount; ++i)
        rows.append({QStringLiteral("satır %1").arg(i + 1), QStringLiteral("Şube %1").arg(i), QString::number(i)});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kitap.xls"));
    QVERIFY(writeTextWorkbook(path, header3(), rows, perSheet).ok);

    const QList<xls::Sheet> expected = expectedSheets(header3(), rows, perSheet);
    QCOMPARE(expected.size(), sheets);
    compareBook(xls::Reader::Xlrd, path, expected);
    compareBook(xls::Reader::ParseExcel, path, expected);
}

void TestBiffWorkbook::textsAreCutAtTheCellLimit()
{
    // A cell holds at most 32,767 characters; a surrogate pair is never split.
    const QString plain = QString(40000, QLatin1Char('x'));
    const QString pairAtLimit = QString(listutil::kCellTextLimit - 1, QLatin1Char('y'))
        + QStringLiteral("😀") + QStringLiteral("zz");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kitap.xls"));
    QVERIFY(writeTextWorkbook(path, {"A", "B"}, {{plain, pairAtLimit}}).ok);

    const xls::Book book = xls::read(xls::Reader::Xlrd, path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    const QStringList row = book.sheets.value(0).rows.value(1);
    QCOMPARE(row.value(0), plain.left(listutil::kCellTextLimit));
    QCOMPARE(row.value(1), pairAtLimit.left(listutil::kCellTextLimit - 1));
}

void TestBiffWorkbook::writingAgainReplacesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kitap.xls"));
    QList<QStringList> first;
    for (int i = 0; i < 500; ++i)
        first.append({QStringLiteral("eski %1").arg(i), "x", "y"});
    QVERIFY(writeTextWorkbook(path, header3(), first).ok);
    const QList<QStringList> second{{"yeni", "05551112233", ""}};
    QVERIFY(writeTextWorkbook(path, header3(), second).ok);

    compareBook(xls::Reader::Xlrd, path, expectedSheets(header3(), second, listutil::kSheetDataRows));
    QCOMPARE(entries(dir.path()), QStringList{"kitap.xls"});
}

void TestBiffWorkbook::failedWritesLeaveNoFileBehind()
{
    QTemporaryDir dir;
    QList<QStringList> rows;
    for (int i = 0; i < 20000; ++i)
        rows.append({QStringLiteral("Firma %1").arg(i), QStringLiteral("0532%1").arg(i), "İZMİR"});

    // The folder is missing.
    const QString missing = dir.filePath(QStringLiteral("yok/kitap.xls"));
    listutil::WorkbookResult r = writeTextWorkbook(missing, header3(), rows);
    QVERIFY(!r.ok);
    QVERIFY(!QFile::exists(missing));

    // The name is taken by a folder.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("klasor.xls")));
    r = writeTextWorkbook(dir.filePath(QStringLiteral("klasor.xls")), header3(), rows);
    QVERIFY(!r.ok);
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("klasor.xls"))).isDir());

    // The disk fills up halfway: the earlier file stays, no partial file is left.
    const QString path = dir.filePath(QStringLiteral("kitap.xls"));
    const QList<QStringList> earlier{{"önceki", "dosya", "kalır"}};
    QVERIFY(writeTextWorkbook(path, header3(), earlier).ok);
    const QByteArray before = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();

    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    r = writeTextWorkbook(path, header3(), rows);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!r.ok);
    QVERIFY(!r.tooLarge);
    const QByteArray after = [&] { QFile f(path); f.open(QIODevice::ReadOnly); return f.readAll(); }();
    QCOMPARE(after, before);
    QCOMPARE(entries(dir.path()), (QStringList{"kitap.xls", "klasor.xls"}));
}

QTEST_GUILESS_MAIN(TestBiffWorkbook)
#include "tst_biff_workbook.moc"
