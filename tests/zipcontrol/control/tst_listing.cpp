// ListZip through the control and the real compression engine, over archives
// whose local headers are written byte by byte here, so that every field the
// listing reports is known.

#include "ControlTestSupport.h"

#include <QtEndian>
#include <QtTest>

#include <sys/stat.h>

using namespace testsupport;

namespace {

// The fields of one local header as archiveOf writes them, given in declaration order by brace
// initialisation.
struct Entry {
    QByteArray name;
    quint16 flags = 0;
    quint16 method = 0;
    quint32 crc = 0;
    quint32 compressed = 0;
    quint32 uncompressed = 0;
    bool descriptor = false;                                // sizes and CRC follow the data
    // The seconds field holds seconds divided by two: 7 / 2 = 3, so 14:31:07 is stored and later
    // read back as 14:31:06.
    quint16 dosTime = (14 << 11) | (31 << 5) | (7 / 2);     // 14:31:07
    // The year counts from 1980 in the top 7 bits: 24 << 9 | 3 << 5 | 3.
    quint16 dosDate = ((2004 - 1980) << 9) | (3 << 5) | 3;  // 3 March 2004
};

void le16(QByteArray& b, quint16 v)
{
    // Low byte first: 0x1234 is appended as 0x34, 0x12.
    b.append(char(v & 0xFF)).append(char(v >> 8));
}
void le32(QByteArray& b, quint32 v)
{
    // Low 16 bits first, each half itself little-endian, so 0x89ABCDEF becomes EF CD AB 89.
    le16(b, quint16(v & 0xFFFF));
    le16(b, quint16(v >> 16));
}

// Builds local headers (version 20, no extra field), each followed by data. It ends with a central
// header and an end record that are all zeros, so only the local headers carry the entries'
// fields.
QByteArray archiveOf(const QList<Entry>& entries)
{
    QByteArray b;
    for (const Entry& e : entries) {
        b.append("PK\x03\x04", 4);
        le16(b, 20);
        le16(b, e.flags);
        le16(b, e.method);
        le16(b, e.dosTime);
        le16(b, e.dosDate);
        // With a data descriptor, the header's CRC and sizes stay zero, and the real values follow
        // the data instead.
        le32(b, e.descriptor ? 0 : e.crc);
        le32(b, e.descriptor ? 0 : e.compressed);
        le32(b, e.descriptor ? 0 : e.uncompressed);
        le16(b, quint16(e.name.size()));
        le16(b, 0);
        b.append(e.name);
        // The data is as long as the compressed size, filled with 'd'. The uncompressed size is
        // only reported, never matched by real bytes.
        b.append(QByteArray(int(e.compressed), 'd'));
        if (e.descriptor) {
            b.append("PK\x07\x08", 4);
            le32(b, e.crc);
            le32(b, e.compressed);
            le32(b, e.uncompressed);
        }
    }
    b.append("PK\x01\x02", 4);
    // 42 zero bytes after the 4-byte signature make the 46-byte fixed part of a central header.
    b.append(QByteArray(42, '\0'));
    b.append("PK\x05\x06", 4);
    // 18 zero bytes after the signature make the 22-byte end record, claiming no entries.
    b.append(QByteArray(18, '\0'));
    return b;
}

// One ZipInformation event, with the fields in the signal's parameter order.
struct Listed {
    QString name, crc;
    int version, year, month, dayOfWeek, day, hour, minute, second, ms, crc32, compressed,
        uncompressed, entries, folders, files, ratio;
    bool encrypted;
    int method;
};

class Recorder {
public:
    explicit Recorder(QoraZip& control)
    {
        QObject::connect(&control, &QoraZip::ZipInformation,
                         [this](const QString& n, const QString& c, int v, int y, int mo, int dw,
                                int d, int h, int mi, int s, int ms, int crc, int cs, int us,
                                int ne, int nf, int nfi, int r, bool enc, int m) {
                             // The aggregate is filled by position, so this order must match
                             // Listed's field order.
                             listed << Listed{n,  c,   v,  y,  mo, dw, d,   h, mi,  s,
                                              ms, crc, cs, us, ne, nf, nfi, r, enc, m};
                         });
    }
    QStringList names() const
    {
        QStringList out;
        for (const Listed& l : listed)
            out << l.name;
        return out;
    }
    QList<Listed> listed;
};

}  // namespace

class TestListing : public QObject {
    Q_OBJECT

    PrivateTemp temp_;

    // writeFile truncates, so rows that reuse a name overwrite the previous archive.
    QString write(const QString& name, const QByteArray& bytes)
    {
        const QString path = temp_.path() + QStringLiteral("/") + name;
        writeFile(path, bytes);
        return path;
    }

private slots:
    void foldersCountButShowOnlyWhenAsked_data();
    void foldersCountButShowOnlyWhenAsked();
    void entryFields_data();
    void entryFields();
    void dateAndTime();
    void dataDescriptorDoesNotEndTheListing();
    void filesThatCannotBeListed_data();
    void filesThatCannotBeListed();
};

void TestListing::foldersCountButShowOnlyWhenAsked_data()
{
    QTest::addColumn<bool>("showFolders");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("counts");  // entries, folders, files of each event
    QTest::newRow("files only") << false
                                << QStringList{QStringLiteral("a.txt"), QStringLiteral("dir/b.txt")}
                                << QList<int>{1, 0, 1, 3, 1, 2};
    QTest::newRow("with folders") << true
                                  << QStringList{QStringLiteral("a.txt"), QStringLiteral("dir/"),
                                                 QStringLiteral("dir/b.txt")}
                                  << QList<int>{1, 0, 1, 2, 1, 1, 3, 1, 2};
}

void TestListing::foldersCountButShowOnlyWhenAsked()
{
    QFETCH(bool, showFolders);
    QFETCH(QStringList, names);
    QFETCH(QList<int>, counts);
    const QString archive = write(QStringLiteral("folders.zip"),
                                  archiveOf({Entry{"a.txt", 0, 0, 0x11, 1, 1}, Entry{"dir/"},
                                             Entry{"dir/b.txt", 0, 0, 0x22, 2, 2}}));
    QoraZip control;
    Recorder r(control);
    // The one-argument call is compared with an explicit true, so the default must be to hide
    // folders.
    const int result = showFolders ? control.ListZip(archive, true) : control.ListZip(archive);
    QCOMPARE(result, 0);
    QCOMPARE(r.names(), names);
    QList<int> got;
    for (const Listed& l : r.listed)
        got << l.entries << l.folders << l.files;
    QCOMPARE(got, counts);

    // A second listing starts its counts afresh.
    r.listed.clear();
    QCOMPARE(control.ListZip(archive, showFolders), 0);
    // The first event after clearing reports 1 entry, not 4, so the counts start over on each
    // call.
    QCOMPARE(r.listed.first().entries, 1);
}

void TestListing::entryFields_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("compressed");
    QTest::addColumn<int>("uncompressed");
    QTest::addColumn<int>("ratio");
    QTest::addColumn<int>("setting");
    QTest::addColumn<bool>("encrypted");
    // The ratios fit (uncompressed − compressed) × 100 / uncompressed with the fraction dropped:
    // 333 of 1000 gives 66, and 262 gives 73. A file that grew, or an empty one, reports 0.
    QTest::newRow("deflated, maximum") << 2 << 8 << 250 << 1000 << 75 << 4 << false;
    QTest::newRow("deflated, normal") << 0 << 8 << 333 << 1000 << 66 << 3 << false;
    QTest::newRow("deflated, fast") << 4 << 8 << 10 << 1000 << 99 << 2 << false;
    // The setting follows general-purpose flag bits 1 and 2 for deflate: 0 gives 3, 2 gives 4, 4
    // gives 2, 6 gives 1. Stored entries report 0.
    QTest::newRow("deflated, super fast") << 6 << 8 << 500 << 1000 << 50 << 1 << false;
    QTest::newRow("stored") << 0 << 0 << 700 << 700 << 0 << 0 << false;
    QTest::newRow("empty file") << 0 << 0 << 0 << 0 << 0 << 0 << false;
    QTest::newRow("grew when compressed") << 0 << 8 << 120 << 100 << 0 << 3 << false;
    // Flag bit 0 alone marks the entry encrypted. Listing needs no password, since it reads only
    // the header.
    QTest::newRow("encrypted, no password needed") << 1 << 8 << 262 << 1000 << 73 << 3 << true;
}

void TestListing::entryFields()
{
    QFETCH(int, flags);
    QFETCH(int, method);
    QFETCH(int, compressed);
    QFETCH(int, uncompressed);
    QFETCH(int, ratio);
    QFETCH(int, setting);
    QFETCH(bool, encrypted);
    Entry e{"data/entry.bin", quint16(flags),      quint16(method),
            0x89ABCDEFu,      quint32(compressed), quint32(uncompressed)};
    const QString archive = write(QStringLiteral("fields.zip"), archiveOf({e}));
    QoraZip control;
    Recorder r(control);
    QCOMPARE(control.ListZip(archive), 0);
    QCOMPARE(r.listed.size(), 1);
    const Listed& l = r.listed.first();
    QCOMPARE(l.name, QStringLiteral("data/entry.bin"));
    // The CRC arrives twice: as lowercase hex text, and as the same 32 bits in an int, which is
    // negative here because the top bit is set.
    QCOMPARE(l.crc, QStringLiteral("89abcdef"));
    QCOMPARE(l.crc32, int(0x89ABCDEFu));
    // 20 is the version that archiveOf writes into every header.
    QCOMPARE(l.version, 20);
    QCOMPARE(l.compressed, compressed);
    QCOMPARE(l.uncompressed, uncompressed);
    QCOMPARE(l.ratio, ratio);
    QCOMPARE(l.method, setting);
    QCOMPARE(l.encrypted, encrypted);
}

void TestListing::dateAndTime()
{
    const QString archive = write(QStringLiteral("date.zip"), archiveOf({Entry{"t.txt"}}));
    QoraZip control;
    Recorder r(control);
    QCOMPARE(control.ListZip(archive), 0);
    QCOMPARE(r.listed.size(), 1);
    const Listed& l = r.listed.first();
    // DOS time keeps even seconds only; 3 March 2004 was a Wednesday.
    QCOMPARE((QList<int>{l.year, l.month, l.day, l.hour, l.minute, l.second, l.ms, l.dayOfWeek}),
             (QList<int>{2004, 3, 3, 14, 31, 6, 0, 3}));
}

void TestListing::dataDescriptorDoesNotEndTheListing()
{
    // Flag 0x0008 with descriptor set: the header's sizes are zero, so the listing must step over
    // the 40 data bytes and the 16-byte descriptor to reach after.txt.
    Entry streamed{"streamed.txt", 0x0008, 8, 0x1234, 40, 90, true};
    const QString archive = write(QStringLiteral("descriptor.zip"),
                                  archiveOf({streamed, Entry{"after.txt", 0, 0, 1, 3, 3}}));
    QoraZip control;
    Recorder r(control);
    QCOMPARE(control.ListZip(archive), 0);
    QCOMPARE(r.names(), (QStringList{QStringLiteral("streamed.txt"), QStringLiteral("after.txt")}));
    QCOMPARE(r.listed.last().entries, 2);
}

void TestListing::filesThatCannotBeListed_data()
{
    QTest::addColumn<QByteArray>("bytes");  // empty: no file at all
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("pipe");  // a named pipe nobody writes to, in place of a file
    QTest::newRow("missing") << QByteArray() << 1 << false;
    QTest::newRow("10 bytes") << QByteArray("0123456789") << 2 << false;
    QTest::newRow("100 bytes of text") << QByteArray(100, 't') << 3 << false;
    QTest::newRow("archive without entries")
        << QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0') << 3 << false;
    // ListZip runs on the host's thread: it must answer at once, not wait
    // for a writer that never comes.
    QTest::newRow("named pipe") << QByteArray() << 1 << true;
}

void TestListing::filesThatCannotBeListed()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, result);
    QFETCH(bool, pipe);
    // An empty byte array selects a path that does not exist, which the pipe row then reuses for
    // its FIFO.
    const QString path = bytes.isEmpty() ? temp_.path() + QStringLiteral("/does-not-exist.zip")
                                         : write(QStringLiteral("odd.zip"), bytes);
    if (pipe) {
        // mkfifo fails if the name already exists, so any leftover from an earlier run is removed
        // first.
        QFile::remove(path);
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0644), 0);
    }
    QoraZip control;
    Recorder r(control);
    QCOMPARE(control.ListZip(path), result);
    // No row may emit an entry before answering with its nonzero result.
    QVERIFY(r.listed.isEmpty());
    // The engine is left closed: a good archive lists right after.
    const QString good =
        write(QStringLiteral("good.zip"), archiveOf({Entry{"ok.txt", 0, 0, 5, 2, 2}}));
    // Listing a good archive with the same control right after shows that the failed listing left
    // nothing open or stuck.
    QCOMPARE(control.ListZip(good), 0);
    QCOMPARE(r.names(), QStringList{QStringLiteral("ok.txt")});
}

QTEST_MAIN(TestListing)
#include "tst_listing.moc"
