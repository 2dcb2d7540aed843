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

// Lets QTest carry a whole list of rows as one data column.
Q_DECLARE_METATYPE(QList<QStringList>)

namespace {

// The header most tests write: two captions and a third cell left empty, so every sheet's first
// row ends in an empty caption.
QStringList header3()
{
    return {QStringLiteral("AD"), QStringLiteral("TELEFON"), QString()};
}

// A text of `n` characters drawn from `alphabet`, varied by `seed`.
QString textOf(qsizetype n, const QString& alphabet, int seed)
{
    QString s;
    s.reserve(n);
    // Character i is alphabet[(i*7 + seed) mod alphabet size]. With the 24-character Latin
    // alphabet below and seed 0, that gives "a", then "g" (index 7), then index 14, and so on. The
    // text is fully determined by its arguments, so every run writes the same bytes.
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
    // The do-while always produces at least one sheet, so an empty list still gives Sayfa1 with
    // the header alone. For example, 10 rows at 4 a sheet give three sheets holding 4, 4 and 2
    // data rows, each under its own copy of the header.
    do {
        xls::Sheet s;
        s.name = QStringLiteral("Sayfa%1").arg(sheets.size() + 1);
        s.rows.append(header);
        // Cells beyond the header's width are cut, so a six-cell row under a four-caption header
        // keeps only its first four cells.
        for (qsizetype i = 0; i < perSheet && at < rows.size(); ++i, ++at)
            s.rows.append(rows.at(at).mid(0, header.size()));
        s.rows = xls::trimmed(s.rows);
        sheets.append(s);
    } while (at < rows.size());
    return sheets;
}

// Reads the file with the chosen reader and stops at the first difference: reader error, sheet
// count, sheet name, row count, then each row. Requiring nonTextCells to be 0 fails any cell the
// reader saw as something other than text, for example "=1+1" kept as a formula or "1.5" kept as a
// number.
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

// The records of the "Workbook" stream of a compound file, found by following
// the file's own tables: the DIFAT (in the header and in its chained
// sectors), the FAT and the directory. Every step checks what the file format
// demands of it; a fault is reported in `error`.
struct Record {
    // Byte offset of the record's 4-byte header within the Workbook stream; BoundSheet8, Index and
    // DBCell store offsets of this kind.
    quint32 pos;
    quint16 type;
    // The payload only, without the type and length header.
    QByteArray data;
};

// Little-endian read: the bytes 01 02 00 00 give 0x00000201, which is 513.
quint32 le32(const QByteArray& b, qsizetype at)
{
    return quint32(quint8(b[at])) | quint32(quint8(b[at + 1])) << 8 |
           quint32(quint8(b[at + 2])) << 16 | quint32(quint8(b[at + 3])) << 24;
}
quint16 le16(const QByteArray& b, qsizetype at)
{
    return quint16(quint8(b[at]) | quint8(b[at + 1]) << 8);
}

// Reads the whole file and checks the header. It then collects the FAT sector numbers from the
// header's list and the DIFAT chain, builds the FAT, and follows the directory to the root entry
// and its child. The Workbook stream is read from regular sectors or from the mini stream, then
// split into records. On the first fault it sets `error` and returns an empty list; on success
// `error` is left as the caller passed it.
QList<Record> workbookRecords(const QString& path, QString& error)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        error = "unreadable";
        return {};
    }
    const QByteArray file = f.readAll();
    auto fail = [&](const QString& why) {
        error = why;
        return QList<Record>{};
    };
    // The header takes one 512-byte sector and the rest must be whole sectors, so a 1000-byte file
    // fails here.
    if (file.size() < 512 || file.size() % 512 != 0)
        return fail("file size is not a whole number of sectors");
    // Compound file header checks: the signature, major version 3, the byte-order mark, sector
    // shift 9 (512-byte sectors), mini sector shift 6 (64-byte mini sectors), a zero field at
    // offset 40, and a mini stream cutoff of 4096.
    if (file.left(8) != QByteArray::fromHex("D0CF11E0A1B11AE1") || le16(file, 26) != 3 ||
        le16(file, 28) != 0xFFFE || le16(file, 30) != 9 || le16(file, 32) != 6 ||
        le32(file, 40) != 0 || le32(file, 56) != 4096)
        return fail("header fields");
    // Sector n starts at byte 512*(n+1), after the header; a 2048-byte file therefore has sectors
    // 0 to 2.
    const quint32 sectors = quint32(file.size() / 512 - 1);
    auto sector = [&](quint32 n) { return file.mid(512 + qsizetype(n) * 512, 512); };

    QList<quint32> fatSectors;
    // The header holds the first 109 FAT sector numbers from offset 76; slots holding 0xFFFFFFFF
    // are unused and skipped.
    for (int i = 0; i < 109; ++i)
        if (quint32 s = le32(file, 76 + 4 * i); s != 0xFFFFFFFF)
            fatSectors.append(s);
    QList<quint32> difatSectors;
    // The DIFAT chain starts at the sector named at header offset 68 and ends at 0xFFFFFFFE. Each
    // DIFAT sector carries 127 more FAT sector numbers, and its last four bytes name the next
    // DIFAT sector.
    for (quint32 d = le32(file, 68); d != 0xFFFFFFFE;) {
        // Finding more DIFAT sectors than the file has sectors can only mean the chain loops, so
        // the walk stops there.
        if (d >= sectors || difatSectors.size() > qsizetype(sectors))
            return fail("DIFAT chain");
        difatSectors.append(d);
        const QByteArray b = sector(d);
        for (int i = 0; i < 127; ++i)
            if (quint32 s = le32(b, 4 * i); s != 0xFFFFFFFF)
                fatSectors.append(s);
        d = le32(b, 508);
    }
    // The counts found must equal the header's DIFAT sector count (offset 72) and FAT sector count
    // (offset 44).
    if (quint32(difatSectors.size()) != le32(file, 72) ||
        quint32(fatSectors.size()) != le32(file, 44))
        return fail("FAT or DIFAT sector count");
    // The FAT is its sectors joined in listed order, so the entry for sector s sits at byte 4*s.
    QByteArray fat;
    for (quint32 s : fatSectors) {
        if (s >= sectors)
            return fail("FAT sector out of the file");
        fat += sector(s);
    }
    auto next = [&](quint32 s) { return le32(fat, 4 * qsizetype(s)); };
    // The FAT must mark each of its own sectors with 0xFFFFFFFD and each DIFAT sector with
    // 0xFFFFFFFC.
    for (quint32 s : fatSectors)
        if (next(s) != 0xFFFFFFFD)
            return fail("FAT sector not marked as one");
    for (quint32 s : difatSectors)
        if (next(s) != 0xFFFFFFFC)
            return fail("DIFAT sector not marked as one");
    // Appends whole sectors from `start` until the end marker. It returns false for a sector
    // outside the file, or after more steps than the file has sectors, which means a cycle.
    auto chain = [&](quint32 start, QByteArray& out) {
        for (quint32 s = start, n = 0; s != 0xFFFFFFFE; s = next(s), ++n) {
            if (s >= sectors || n > sectors)
                return false;
            out += sector(s);
        }
        return true;
    };

    QByteArray directory;
    // The directory chain starts at the sector named at header offset 48, and each directory entry
    // is 128 bytes.
    if (!chain(le32(file, 48), directory))
        return fail("directory chain");
    const QByteArray root = directory.left(128);
    // Entry 0 must be the root: type byte 5 at offset 66, and the UTF-16 name "Root Entry".
    if (quint8(root[66]) != 5 ||
        QString::fromUtf16(reinterpret_cast<const char16_t*>(root.constData()), 10) != "Root Entry")
        return fail("root entry");
    // The Workbook entry must be the root's direct child (offset 76), and that index must lie
    // inside the directory read.
    const quint32 child = le32(root, 76);
    if (qsizetype(child + 1) * 128 > directory.size())
        return fail("root entry's child");
    const QByteArray entry = directory.mid(qsizetype(child) * 128, 128);
    // Type 2 marks a stream. The name length at offset 64 counts bytes including the terminating
    // NUL: ("Workbook" is 8 units + 1 NUL) * 2 = 18.
    if (quint8(entry[66]) != 2 || le16(entry, 64) != 18 ||
        QString::fromUtf16(reinterpret_cast<const char16_t*>(entry.constData()), 8) != "Workbook")
        return fail("Workbook entry");
    // The stream size is a 64-bit value; its high half at offset 124 must be zero.
    const quint32 size = le32(entry, 120);
    if (le32(entry, 124) != 0)
        return fail("Workbook stream size");
    QByteArray stream;
    // Streams of 4096 bytes or more use regular sectors, and the chain must be exactly the size
    // rounded up to 512. A size of 5000 needs 5120 bytes, so a chain one sector too long or too
    // short fails.
    if (size >= 4096) {
        if (!chain(le32(entry, 116), stream) ||
            stream.size() != (qsizetype(size) + 511) / 512 * 512)
            return fail("Workbook stream chain");
    } else {
        // A short stream lies in the mini stream (the root entry's stream),
        // its 64-byte sectors chained by the mini FAT.
        QByteArray miniFat, mini;
        // The mini FAT starts at header offset 60 and has the sector count at offset 64; its chain
        // must be exactly that many sectors.
        if (le32(file, 64) == 0 || !chain(le32(file, 60), miniFat) ||
            quint32(miniFat.size() / 512) != le32(file, 64))
            return fail("mini FAT");
        // The root entry's own stream (start at offset 116, size at 120) is the mini stream;
        // cutting it to that size keeps slack sectors from counting as mini sectors.
        if (!chain(le32(root, 116), mini) || mini.size() < qsizetype(le32(root, 120)))
            return fail("mini stream");
        mini.truncate(le32(root, 120));
        const quint32 miniSectors = quint32(mini.size() / 64);
        // Walks the mini chain in 64-byte units through the mini FAT. A 100-byte stream needs two
        // mini sectors, 128 bytes, which the length check below requires.
        for (quint32 m = le32(entry, 116), n = 0; m != 0xFFFFFFFE;
             m = le32(miniFat, 4 * qsizetype(m)), ++n) {
            if (m >= miniSectors || n > miniSectors)
                return fail("Workbook stream mini chain");
            stream += mini.mid(qsizetype(m) * 64, 64);
        }
        if (stream.size() != (qsizetype(size) + 63) / 64 * 64)
            return fail("Workbook stream mini chain length");
    }
    // Drops the padding of the last sector, so record parsing ends exactly at the stream size.
    stream.truncate(size);

    QList<Record> records;
    // The stream is records from its first byte to its last.
    for (qsizetype at = 0; at < stream.size();) {
        // A record needs its 4-byte header (type, payload length) and a payload of at most 8224
        // bytes, the BIFF8 record limit; a short tail fails too.
        if (at + 4 > stream.size())
            return fail(QString("record at %1").arg(at));
        const quint16 type = le16(stream, at), length = le16(stream, at + 2);
        if (length > 8224 || at + 4 + length > stream.size())
            return fail(QString("record at %1").arg(at));
        records.append({quint32(at), type, stream.mid(at + 4, length)});
        at += 4 + length;
    }
    return records;
}

// Checks the record sequence: the records every workbook and every worksheet
// must carry, in their order; the sheet list pointing at the sheets; and the
// Index and DBCell records of each sheet pointing at its rows and cells.
QString checkRecords(const QList<Record>& records, int sheetCount)
{
    // Maps each record's stream offset to its index, so an offset stored in a record can be
    // checked to land on a record start.
    QHash<quint32, qsizetype> at;
    for (qsizetype i = 0; i < records.size(); ++i)
        at.insert(records[i].pos, i);
    // Finds the wanted types in order as a subsequence, with any records allowed between them. It
    // returns the index just after the last match, or -1. For types BOF, X, EOF and wanted {BOF,
    // EOF}, it returns 3.
    auto follows = [&](qsizetype from, const QList<quint16>& wanted) -> qsizetype {
        for (quint16 type : wanted) {
            while (from < records.size() && records[from].type != type)
                ++from;
            if (from == records.size())
                return -1;
            ++from;
        }
        return from;
    };
    // BOF InterfaceHdr Mms InterfaceEnd WriteAccess CodePage DSF RRTabId
    // WinProtect Protect Password Prot4Rev Prot4RevPass Window1 Backup HideObj
    // Date1904 CalcPrecision RefreshAll BookBool Font Format XF Style UsesELFs
    // BoundSheet8 Country SST ExtSST EOF
    const QList<quint16> globals{0x0809, 0x00E1, 0x00C1, 0x00E2, 0x005C, 0x0042, 0x0161, 0x013D,
                                 0x0019, 0x0012, 0x0013, 0x01AF, 0x01BC, 0x003D, 0x0040, 0x008D,
                                 0x0022, 0x000E, 0x01B7, 0x00DA, 0x0031, 0x041E, 0x00E0, 0x0293,
                                 0x0160, 0x0085, 0x008C, 0x00FC, 0x00FF, 0x000A};
    // records.value(0) yields a default Record for an empty list, whose type 0 fails the BOF
    // check.
    if (records.value(0).type != 0x0809 || follows(0, globals) < 0)
        return "workbook globals";
    // Counts records of `type` among the first `end` records. Subtracting two counts gives the
    // number in a range.
    const auto countOf = [&](quint16 type, qsizetype end) {
        return std::count_if(records.begin(), records.begin() + end,
                             [&](const Record& r) { return r.type == type; });
    };
    // Index just after the first EOF, where the globals substream ends.
    const qsizetype globalsEnd = follows(0, {0x000A});
    // At least 1 Font, 8 Format and 16 XF records must come before the globals' EOF.
    if (countOf(0x0031, globalsEnd) < 1 || countOf(0x041E, globalsEnd) < 8 ||
        countOf(0x00E0, globalsEnd) < 16)
        return "fonts, formats or cell formats";
    QList<quint32> sheets;
    // A BoundSheet8 payload starts with the stream offset of its sheet's BOF; these are gathered
    // in sheet order.
    for (qsizetype i = 0; i < globalsEnd; ++i)
        if (records[i].type == 0x0085)
            sheets.append(le32(records[i].data, 0));
    if (sheets.size() != sheetCount)
        return "sheet list";

    // Index CalcMode CalcCount CalcRefMode CalcIter CalcDelta CalcSaveRecalc
    // PrintRowCol PrintGrid GridSet Guts DefaultRowHeight WsBool Header Footer
    // HCenter VCenter Setup DefColWidth Dimensions Window2 EOF
    const QList<quint16> worksheet{0x020B, 0x000D, 0x000C, 0x000F, 0x0011, 0x0010, 0x005F, 0x002A,
                                   0x002B, 0x0082, 0x0080, 0x0225, 0x0081, 0x0014, 0x0015, 0x0083,
                                   0x0084, 0x00A1, 0x0055, 0x0200, 0x023E, 0x000A};
    for (quint32 sheet : sheets) {
        const qsizetype bof = at.value(sheet, -1);
        // The offset must land on a BOF whose data at offset 2 is 0x0010, a worksheet BOF.
        if (bof < 0 || records[bof].type != 0x0809 || le16(records[bof].data, 2) != 0x0010)
            return "sheet offset";
        // `end` is the index just after the sheet's first EOF. The worksheet sequence must be
        // complete exactly at that EOF, and exactly one WsBool (0x0081) may lie inside the sheet.
        const qsizetype end = follows(bof, {0x000A});
        if (follows(bof + 1, worksheet) != end || countOf(0x0081, end) - countOf(0x0081, bof) != 1)
            return "worksheet records";
        // The record right after BOF is taken as the Index. Its payload holds the DefColWidth
        // offset at byte 12, and from byte 16 one 4-byte DBCell offset per row block.
        const Record& index = records[bof + 1];
        if (records.value(at.value(le32(index.data, 12), -1)).type != 0x0055)
            return "Index: DefColWidth";
        int rowsSeen = 0;
        for (qsizetype b = 16; b < index.data.size(); b += 4) {
            const qsizetype db = at.value(le32(index.data, b), -1);
            // Each DBCell must be a DBCell inside this sheet's BOF to EOF range.
            if (db < bof || db > end || records[db].type != 0x00D7)
                return "Index: DBCell";
            const Record& dbCell = records[db];
            // A DBCell's first 4 bytes give the distance back from the DBCell to its block's first
            // Row record.
            qsizetype row = at.value(dbCell.pos - le32(dbCell.data, 0), -1);
            if (row < 0 || records[row].type != 0x0208)
                return "DBCell: first Row";
            // The walk starts at the byte after the first Row record (20 bytes: 4 header, 16
            // payload). Each 2-byte entry then adds the distance to the next row's first cell.
            // Stepping `row` by one assumes the block's Row records are consecutive.
            quint32 cell = records[row].pos + 20;
            for (qsizetype k = 4; k < dbCell.data.size(); k += 2, ++row) {
                cell += le16(dbCell.data, k);
                const Record& rowRecord = records[row];
                if (rowRecord.type != 0x0208)
                    return "DBCell: Row records";
                ++rowsSeen;
                // A Row payload holds the row number, the first column and one past the last
                // column. Equal columns mean the row has no cells, so there is no cell offset to
                // check.
                const quint16 rw = le16(rowRecord.data, 0);
                const quint16 colMic = le16(rowRecord.data, 2), colMac = le16(rowRecord.data, 4);
                if (colMic == colMac)
                    continue;
                // The row's cells start where the offset points, and span its columns.
                qsizetype c = at.value(cell, -1);
                // The offset must land on the row's first cell: a LabelSst (0x00FD) with this row
                // number at column colMic.
                if (c < 0 || records[c].type != 0x00FD || le16(records[c].data, 0) != rw ||
                    le16(records[c].data, 2) != colMic)
                    return QString("DBCell: first cell of row %1").arg(rw);
                // Skips across this row's consecutive LabelSst records. The last one must sit at
                // colMac - 1; for colMic 0 and colMac 3, that is column 2.
                while (c + 1 < records.size() && records[c + 1].type == 0x00FD &&
                       le16(records[c + 1].data, 0) == rw)
                    ++c;
                if (le16(records[c].data, 2) + 1 != colMac)
                    return QString("Row %1: last column").arg(rw);
            }
        }
        // Every Row record in the sheet must have been reached through some DBCell.
        if (rowsSeen != countOf(0x0208, end) - countOf(0x0208, bof))
            return "Index: rows outside the blocks";
    }
    // An empty string means every check passed.
    return {};
}

// Lists hidden and system entries too, so a leftover temporary file beside the workbook would
// show.
QStringList entries(const QString& folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System |
                                  QDir::NoDotAndDotDot);
}

}  // namespace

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
    void fileFollowsTheFormat_data();
    void fileFollowsTheFormat();
};

void TestBiffWorkbook::readersSeeEveryTextAsWritten_data()
{
    QTest::addColumn<QStringList>("header");
    QTest::addColumn<QList<QStringList>>("rows");

    // No rows: one sheet with the header alone.
    QTest::newRow("empty list: header only") << header3() << QList<QStringList>{};

    // Each of these must come back as the same text, not turned into a number, formula, boolean or
    // error value, and with spaces, newline and tab kept.
    QTest::newRow("texts that look like numbers, formulas or nothing")
        << header3()
        << QList<QStringList>{{"=1+1", "05321234567", "1.5"},
                              {"TRUE", "  boşluklu  ", "1E5"},
                              {"'tırnak", "-0", "#N/A"},
                              {"satır\nbaşı", "sekme\tvar", "=SUM(A1:A2)"}};

    // Four captions. The short rows leave cells missing, and the six-cell row has two cells that
    // expectedSheets drops.
    QTest::newRow("Turkish letters, wider characters, missing and extra cells")
        << QStringList{"KATEGORİ", "FİRMA ADI", "ŞEHİR", "İLÇE"}
        << QList<QStringList>{{"İĞÜŞÖÇ", "ığüşöç", "İSTANBUL", "Kadıköy"},
                              {"çöü", "日本語", "emoji 😀 ok", "Ωμέγα"},
                              {"yalnız ilk"},
                              {"", "", "", "son"},
                              {"a", "b", "c", "d", "fazla", "hücre"}};

    // Texts long enough to cross the 8,224-byte records of the string table,
    // both 8-bit and 16-bit, and enough distinct texts to fill many records.
    const QString latin = QStringLiteral("abcçdefgöüxyz 0123456789");
    // İ, Ş, Ğ and ı fall outside 8-bit Latin-1, so these texts are stored as 16-bit characters,
    // while the Latin alphabet's texts stay 8-bit.
    const QString turkish = QStringLiteral("aİbŞcĞdıeşfğ 0123456789");
    QList<QStringList> longRows;
    // Texts of 9000+ and 7000+ characters are each longer than one 8224-byte record, so each must
    // continue into the next record.
    for (int i = 0; i < 6; ++i)
        longRows.append({textOf(9000 + i * 37, latin, i), textOf(7000 + i * 53, turkish, i),
                         textOf(3 + i, turkish, i)});
    // 3000 distinct names and phone numbers fill many string table records, and "tekrar" repeats
    // in every row.
    for (int i = 0; i < 3000; ++i)
        longRows.append({QStringLiteral("Firma %1 İş").arg(i),
                         QStringLiteral("0%1").arg(5320000000LL + i), QStringLiteral("tekrar")});
    QTest::newRow("long texts and many distinct texts") << header3() << longRows;
}

void TestBiffWorkbook::readersSeeEveryTextAsWritten()
{
    QFETCH(QStringList, header);
    QFETCH(QList<QStringList>, rows);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kitap.xls"));
    // Written with the default sheet size, so the expected sheets use the same kSheetDataRows.
    QVERIFY(writeTextWorkbook(path, header, rows).ok);

    const QList<xls::Sheet> expected = expectedSheets(header, rows, listutil::kSheetDataRows);
    // Both readers must see exactly the same sheets.
    compareBook(xls::Reader::Xlrd, path, expected);
    compareBook(xls::Reader::ParseExcel, path, expected);
}

void TestBiffWorkbook::rowsContinueOnFurtherSheets_data()
{
    QTest::addColumn<int>("rowCount");
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<int>("sheets");
    // 4 rows at 4 a sheet fill one sheet; 5 rows spill one row onto Sayfa2; 10 rows give 4, 4 and
    // 2.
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
        rows.append({QStringLiteral("satır %1").arg(i + 1), QStringLiteral("Şube %1").arg(i),
                     QString::number(i)});
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kitap.xls"));
    QVERIFY(writeTextWorkbook(path, header3(), rows, perSheet).ok);

    const QList<xls::Sheet> expected = expectedSheets(header3(), rows, perSheet);
    // Confirms the expected split before the readers are compared against it.
    QCOMPARE(expected.size(), sheets);
    compareBook(xls::Reader::Xlrd, path, expected);
    compareBook(xls::Reader::ParseExcel, path, expected);
}

void TestBiffWorkbook::textsAreCutAtTheCellLimit()
{
    // A cell holds at most 32,767 characters; a surrogate pair is never split.
    const QString plain = QString(40000, QLatin1Char('x'));
    // With limit L, the y's fill units 0 to L-2 and the emoji's two surrogates take units L-1 and
    // L. Cutting at L would keep a lone high surrogate, so the whole pair is dropped and L-1 units
    // remain.
    const QString pairAtLimit = QString(listutil::kCellTextLimit - 1, QLatin1Char('y')) +
                                QStringLiteral("😀") + QStringLiteral("zz");
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kitap.xls"));
    QVERIFY(writeTextWorkbook(path, {"A", "B"}, {{plain, pairAtLimit}}).ok);

    const xls::Book book = xls::read(xls::Reader::Xlrd, path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    const QStringList row = book.sheets.value(0).rows.value(1);
    // 40000 plain characters are cut to exactly the limit.
    QCOMPARE(row.value(0), plain.left(listutil::kCellTextLimit));
    QCOMPARE(row.value(1), pairAtLimit.left(listutil::kCellTextLimit - 1));
}

void TestBiffWorkbook::writingAgainReplacesTheFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kitap.xls"));
    QList<QStringList> first;
    // 500 rows, so the one-row file written next is much smaller than this one.
    for (int i = 0; i < 500; ++i)
        first.append({QStringLiteral("eski %1").arg(i), "x", "y"});
    QVERIFY(writeTextWorkbook(path, header3(), first).ok);
    const QFile::Permissions ownerOnly =
        QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
    // A newly written file allows reading and writing by its owner only.
    QCOMPARE(QFile::permissions(path), ownerOnly);  // the directory's data: its owner's alone
    // An earlier file open to others is replaced by one that is not.
    QVERIFY(QFile::setPermissions(path, ownerOnly | QFile::ReadGroup | QFile::ReadOther));
    const QList<QStringList> second{{"yeni", "05551112233", ""}};
    QVERIFY(writeTextWorkbook(path, header3(), second).ok);

    compareBook(xls::Reader::Xlrd, path,
                expectedSheets(header3(), second, listutil::kSheetDataRows));
    // Only the workbook remains in the folder: no temporary or backup file is left beside it.
    QCOMPARE(entries(dir.path()), QStringList{"kitap.xls"});
    QCOMPARE(QFile::permissions(path), ownerOnly);
}

void TestBiffWorkbook::failedWritesLeaveNoFileBehind()
{
    QTemporaryDir dir;
    QList<QStringList> rows;
    // 20000 rows make a workbook far larger than the 64 KiB limit set below.
    for (int i = 0; i < 20000; ++i)
        rows.append({QStringLiteral("Firma %1").arg(i), QStringLiteral("0532%1").arg(i), "İZMİR"});

    // The folder is missing.
    const QString missing = dir.filePath(QStringLiteral("yok/kitap.xls"));
    listutil::WorkbookResult r = writeTextWorkbook(missing, header3(), rows);
    QVERIFY(!r.ok);
    // A write into a missing folder fails and creates nothing.
    QVERIFY(!QFile::exists(missing));

    // The name is taken by a folder.
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("klasor.xls")));
    r = writeTextWorkbook(dir.filePath(QStringLiteral("klasor.xls")), header3(), rows);
    QVERIFY(!r.ok);
    // A write onto a folder's name fails and leaves the folder in place.
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("klasor.xls"))).isDir());

    // The disk fills up halfway: the earlier file stays, no partial file is left.
    const QString path = dir.filePath(QStringLiteral("kitap.xls"));
    const QList<QStringList> earlier{{"önceki", "dosya", "kalır"}};
    QVERIFY(writeTextWorkbook(path, header3(), earlier).ok);
    // Bytes of the good earlier file, to compare after the failed rewrite.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();

    rlimit saved{};
    QVERIFY(getrlimit(RLIMIT_FSIZE, &saved) == 0);
    // Writing past RLIMIT_FSIZE raises SIGXFSZ, which by default ends the process. Ignoring it
    // makes the write fail with an error instead. Both are restored right after the call.
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 64 * 1024;
    QVERIFY(setrlimit(RLIMIT_FSIZE, &small) == 0);
    r = writeTextWorkbook(path, header3(), rows);
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, oldHandler);

    QVERIFY(!r.ok);
    // The failure must come from the write itself, not be reported as a workbook too large to
    // write.
    QVERIFY(!r.tooLarge);
    const QByteArray after = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // The earlier file is byte for byte unchanged, and no partial file is left beside it.
    QCOMPARE(after, before);
    QCOMPARE(entries(dir.path()), (QStringList{"kitap.xls", "klasor.xls"}));
}

void TestBiffWorkbook::fileFollowsTheFormat_data()
{
    QTest::addColumn<QList<QStringList>>("rows");
    QTest::addColumn<int>("perSheet");
    QTest::addColumn<int>("sheets");

    // A header-only stream stays below 4096 bytes, so workbookRecords takes its mini stream
    // branch.
    QTest::newRow("empty list: header only, a stream short enough for the mini stream")
        << QList<QStringList>{} << 10 << 1;
    QList<QStringList> ragged;
    // Row 3 gives three empty cells, a Row with no cells; row 9 has only "x" in its third cell.
    // 100 rows at 70 a sheet give sheets of 70 and 30 rows.
    for (int i = 0; i < 100; ++i)
        ragged.append({i % 3 ? QStringLiteral("satır %1").arg(i) : QString(),
                       i % 5 ? QString() : QStringLiteral("Şube"),
                       i % 7 && i % 10 != 9 ? QString() : "x"});
    QTest::newRow("rows with gaps, blocks cut by the sheet end") << ragged << 70 << 2;
    // More than 109 FAT sectors, so that the FAT needs DIFAT sectors.
    const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
    QList<QStringList> large;
    // 109 FAT sectors map 109 * 128 * 512 = 7,143,424 bytes. 4000 rows of about 1900 8-bit
    // characters need more, so DIFAT sectors are required.
    for (int i = 0; i < 4000; ++i)
        large.append({QStringLiteral("%1 ").arg(i) + textOf(1000, alphabet, i),
                      QStringLiteral("%1 ").arg(i) + textOf(900, alphabet, i + 1),
                      QString::number(i)});
    QTest::newRow("a file beyond what the header's FAT list holds") << large << 3000 << 2;
}

void TestBiffWorkbook::fileFollowsTheFormat()
{
    QFETCH(QList<QStringList>, rows);
    QFETCH(int, perSheet);
    QFETCH(int, sheets);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("kitap.xls"));
    QVERIFY(writeTextWorkbook(path, header3(), rows, perSheet).ok);

    QString error;
    // The file's structure is checked first, then its records, then what a reader sees.
    const QList<Record> records = workbookRecords(path, error);
    QVERIFY2(error.isEmpty(), qPrintable(error));
    const QString fault = checkRecords(records, sheets);
    QVERIFY2(fault.isEmpty(), qPrintable(fault));
    compareBook(xls::Reader::Xlrd, path, expectedSheets(header3(), rows, perSheet));
}

QTEST_GUILESS_MAIN(TestBiffWorkbook)
#include "tst_biff_workbook.moc"
