// The record files of yedekle: what is written reads back the same, and
// whatever a file holds is read without losing the records around it.

#include "BackupTestSupport.h"
#include "RecordFile.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace backuptest;

// Checks the record helpers: records::format and records::parse round-trip, parse recovers records
// from malformed bytes, and append, rewrite and writeSingle leave exact bytes on disk. The paired
// _data slots supply table rows through QTest columns that the matching slot fetches by name. The
// file slots each work in a fresh QTemporaryDir and build or inspect raw bytes with readFile,
// writeFile and recordLine, so they compare what is really stored rather than a re-parse.
class TestRecordFile : public QObject {
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void readsWhatever_data();
    void readsWhatever();
    void appendStartsANewLine();
    void rewriteKeepsRecordsByteForByte();
    void writeSingleReplacesTheFile();
};

void TestRecordFile::roundTrip_data()
{
    QTest::addColumn<QStringList>("fields");
    QTest::newRow("list record") << QStringList{"08.12.2026", "21:05:03",
                                                "/yedek/08.12.2026/8122026.2153.vmd"};
    QTest::newRow("quotes and commas") << QStringList{"a \"b\" c", ",", "\"\"", "x,\"y\""};
    QTest::newRow("Turkish letters") << QStringList{"/medya/ÇĞİÖŞÜ çğıöşü/yedek"};
    QTest::newRow("empty target") << QStringList{""};
    QTest::newRow("outer blanks") << QStringList{"  iki yanı boşluklu  "};
    QTest::newRow("line break in a name") << QStringList{"/yedek/satır\nkıran", "son"};
}

void TestRecordFile::roundTrip()
{
    QFETCH(QStringList, fields);
    const QByteArray line = records::format(fields);
    // Every formatted record ends in CRLF, which is what lets the next record be appended straight
    // after it.
    QVERIFY(line.endsWith("\r\n"));
    // Two records in a row: the second must not be taken into the first.
    const QList<records::Record> back = records::parse(line + records::format({"sonraki"}));
    QCOMPARE(back.size(), 2);
    QCOMPARE(back[0].fields, fields);
    QCOMPARE(back[1].fields, QStringList{"sonraki"});
}

void TestRecordFile::readsWhatever_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<QStringList>>("expected");
    const QStringList good{"09.12.2026", "10:00:00", "/y/9122026.1000.vmd"};
    const QByteArray goodLine = recordLine(good);

    // An unclosed quote stops at the line end, so the following good line still comes back as its
    // own record.
    QTest::newRow("unclosed quote before a good record")
        << QByteArray("\"08.12.2026\",\"21:05:03\",\"/y/yarım.vmd\r\n") + goodLine
        << QList<QStringList>{{"08.12.2026", "21:05:03", "/y/yarım.vmd"}, good};
    // The cut-off quoted field yields {"a","b"}, and the unquoted garbage line after it becomes a
    // one-field record.
    QTest::newRow("unclosed quote before a line of garbage")
        << QByteArray("\"a\",\"b\r\nçöp\r\n") + goodLine
        << QList<QStringList>{{"a", "b"}, {"çöp"}, good};
    // Unquoted text is split at commas, and the blank after the comma is not kept: " başka" reads
    // as "başka".
    QTest::newRow("unquoted fields and garbage")
        << QByteArray("çöp satır, başka\r\n") + goodLine
        << QList<QStringList>{{"çöp satır", "başka"}, good};
    QTest::newRow("too few and too many fields")
        << QByteArray("\"08.12.2026\"\r\n\"a\",\"b\",\"c\",\"d\"\r\n")
        << QList<QStringList>{{"08.12.2026"}, {"a", "b", "c", "d"}};
    // Blank lines produce no record, and a last record without a line end is still read.
    QTest::newRow("bare line feeds, blank lines, no last line end")
        << QByteArray("\"a\",\"b\",\"c\"\n\n\r\n\"d\",\"e\",\"f\"")
        << QList<QStringList>{{"a", "b", "c"}, {"d", "e", "f"}};
    // Text between a closing quote and the next comma is dropped.
    QTest::newRow("text after the closing quote")
        << QByteArray("\"a\"xyz,\"b\"\r\n") << QList<QStringList>{{"a", "b"}};
    QTest::newRow("not UTF-8") << QByteArray("\"\xff\xfe\",\"b\"\r\n") + goodLine
                               << QList<QStringList>{{QString::fromUtf8("\xff\xfe"), "b"}, good};
    // The explicit length 9 keeps the embedded NUL and the bytes after it; the pointer-only
    // constructor would stop at the NUL.
    QTest::newRow("NUL bytes and a lone quote")
        << QByteArray("\"a\0b\",\"\r\n", 9) + goodLine
        << QList<QStringList>{{QString::fromUtf8(QByteArray("a\0b", 3)), ""}, good};
    QTest::newRow("empty file") << QByteArray() << QList<QStringList>{};
}

void TestRecordFile::readsWhatever()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<QStringList>, expected);
    QList<QStringList> got;
    for (const records::Record& r : records::parse(bytes))
        got << r.fields;
    QCOMPARE(got, expected);
}

void TestRecordFile::appendStartsANewLine()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("yedekleme.lst");
    QVERIFY(records::append(path, {"a", "b", "c"}));          // creates the file
    // The file now ends without a line end, so the next append has to supply one before its
    // record, as the expected bytes show.
    writeFile(path, readFile(path) + "\"yarım\",\"kayıt\"");  // a last line cut short
    QVERIFY(records::append(path, {"d", "e", "f"}));
    QCOMPARE(readFile(path),
             QByteArray("\"a\",\"b\",\"c\"\r\n\"yarım\",\"kayıt\"\r\n\"d\",\"e\",\"f\"\r\n"));
}

void TestRecordFile::rewriteKeepsRecordsByteForByte()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("yedekleme.lst");
    // The doubled quote inside "c""" reads back as c followed by one quote.
    const QByteArray odd = "  \"a\" , b ,\"c\"\"\"";  // readable, but not as this program writes it
    writeFile(path, odd + "\r\n" + recordLine({"x", "y", "z"}) + "\"\xff\"\n");
    QList<records::Record> list;
    QVERIFY(records::read(path, &list));
    QCOMPARE(list.size(), 3);
    QCOMPARE(list[0].fields, (QStringList{"a", "b", "c\""}));
    // Dropping the middle record leaves two untouched records, which rewrite must store with their
    // original bytes; only the bare LF ending becomes CRLF.
    list.removeAt(1);
    const QString temp = dir.filePath("yedek.yedek");
    QVERIFY(records::rewrite(path, temp, list));
    QCOMPARE(readFile(path), odd + "\r\n\"\xff\"\r\n");
    // After a successful rewrite, the temporary file is no longer there.
    QVERIFY(!QFileInfo::exists(temp));

    // A rewrite that cannot write its temporary file leaves the list alone.
    const QByteArray before = readFile(path);
    // The folder "yok" is never created, so the temporary path cannot be written and rewrite
    // returns false.
    QVERIFY(!records::rewrite(path, dir.filePath("yok/yedek.yedek"), {}));
    QCOMPARE(readFile(path), before);
}

void TestRecordFile::writeSingleReplacesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("yedekleme.dat");
    writeFile(path, recordLine({"/eski/hedef"}) + recordLine({"ikinci"}));
    QVERIFY(records::writeSingle(path, {"/yeni \"hedef\""}));
    // Inner quotes are doubled, and both old records are gone.
    QCOMPARE(readFile(path), QByteArray("\"/yeni \"\"hedef\"\"\"\r\n"));
    QVERIFY(!records::writeSingle(dir.filePath("yok/yedekleme.dat"), {"x"}));
}

QTEST_GUILESS_MAIN(TestRecordFile)
#include "tst_recordfile.moc"
