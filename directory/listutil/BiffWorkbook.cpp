#include "BiffWorkbook.h"

#include <QHashFunctions>
#include <QSaveFile>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <vector>

// The file is a compound file (version 3, 512-byte sectors) holding one
// stream, "Workbook". The stream holds the workbook globals (the records every
// workbook carries, fonts, number and cell formats, the sheet list and the
// shared string table) followed by one substream per sheet: its settings, an
// Index record, and its cells as LABELSST records pointing into the shared
// string table, in blocks of 32 rows each closed by a DBCell record.
//
// The stream is produced twice by the same code: first into a counter that
// only measures it (the sheet list needs the position of every sheet, and the
// compound file header needs the stream's size), then into the file.

namespace listutil {

namespace {

constexpr quint32 kEndOfChain = 0xFFFFFFFE;
constexpr quint32 kFreeSector = 0xFFFFFFFF;
constexpr quint32 kFatSector = 0xFFFFFFFD;
constexpr quint32 kDifatSector = 0xFFFFFFFC;
constexpr quint32 kNoStream = 0xFFFFFFFF;
constexpr quint64 kSectorSize = 512;
constexpr quint64 kEntriesPerSector = kSectorSize / 4;
constexpr quint64 kHeaderFatEntries = 109;
// Streams shorter than this lie in the mini stream, in 64-byte mini sectors.
constexpr quint64 kMiniStreamCutoff = 4096;
constexpr quint64 kMiniSectorSize = 64;
// A stream of a version 3 compound file holds at most 2 GB.
constexpr quint64 kMaxStreamSize = 0x80000000;

constexpr size_t kMaxRecordData = 8224;
constexpr quint32 kNoString = 0xFFFFFFFF;

enum Record : quint16 {
    kEof = 0x000A,
    kCalcCount = 0x000C,
    kCalcMode = 0x000D,
    kCalcPrecision = 0x000E,
    kCalcRefMode = 0x000F,
    kCalcDelta = 0x0010,
    kCalcIter = 0x0011,
    kProtect = 0x0012,
    kPassword = 0x0013,
    kHeader = 0x0014,
    kFooter = 0x0015,
    kWinProtect = 0x0019,
    kDate1904 = 0x0022,
    kPrintRowCol = 0x002A,
    kPrintGrid = 0x002B,
    kFont = 0x0031,
    kContinue = 0x003C,
    kWindow1 = 0x003D,
    kBackup = 0x0040,
    kCodepage = 0x0042,
    kDefColWidth = 0x0055,
    kWriteAccess = 0x005C,
    kCalcSaveRecalc = 0x005F,
    kGuts = 0x0080,
    kWsBool = 0x0081,
    kGridSet = 0x0082,
    kHCenter = 0x0083,
    kVCenter = 0x0084,
    kBoundSheet = 0x0085,
    kCountry = 0x008C,
    kHideObj = 0x008D,
    kSetup = 0x00A1,
    kMms = 0x00C1,
    kDbCell = 0x00D7,
    kBookBool = 0x00DA,
    kXf = 0x00E0,
    kInterfaceHdr = 0x00E1,
    kInterfaceEnd = 0x00E2,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kExtSst = 0x00FF,
    kRrTabId = 0x013D,
    kUsesElfs = 0x0160,
    kDsf = 0x0161,
    kProt4Rev = 0x01AF,
    kRefreshAll = 0x01B7,
    kProt4RevPass = 0x01BC,
    kDimensions = 0x0200,
    kRow = 0x0208,
    kIndex = 0x020B,
    kDefaultRowHeight = 0x0225,
    kWindow2 = 0x023E,
    kStyle = 0x0293,
    kFormat = 0x041E,
    kBof = 0x0809,
};

// Rows of a sheet are grouped into blocks of this many, each closed by a
// DBCell record that the sheet's Index record points to.
constexpr qsizetype kRowsPerBlock = 32;
// The size of a Row record with its head.
constexpr quint64 kRowRecordSize = 20;

// The cell format of every written cell: the 17th format record, the first
// after the 15 style formats and the default cell format, with number format
// 49, "@" (text).
constexpr quint16 kTextCellFormat = 16;
constexpr quint16 kTextNumberFormat = 49;

// Little-endian bytes of a small record.
struct Bytes {
    QByteArray d;
    Bytes& u8(quint8 v)
    {
        d.append(char(v));
        return *this;
    }
    Bytes& u16(quint16 v) { return u8(quint8(v)).u8(quint8(v >> 8)); }
    Bytes& u32(quint32 v) { return u16(quint16(v)).u16(quint16(v >> 16)); }
    Bytes& zeros(int n)
    {
        d.append(n, '\0');
        return *this;
    }
    Bytes& f64(double v)
    {
        quint64 bits;
        std::memcpy(&bits, &v, sizeof bits);
        return u32(quint32(bits)).u32(quint32(bits >> 32));
    }
    // A short ASCII text with a one-byte length, stored 8-bit.
    Bytes& shortText(QLatin1StringView s)
    {
        u8(quint8(s.size())).u8(0);
        d.append(s.data(), s.size());
        return *this;
    }
    // An ASCII text with a two-byte length, stored 8-bit.
    Bytes& text(QLatin1StringView s)
    {
        u16(quint16(s.size())).u8(0);
        d.append(s.data(), s.size());
        return *this;
    }
};

// Where the bytes go: nowhere (only counted) or, through a buffer, a file.
class Out {
public:
    explicit Out(QFileDevice* file) : file_(file)
    {
        if (file_)
            buffer_ = std::make_unique<char[]>(kBufferSize);
    }
    quint64 pos() const { return pos_; }
    bool counting() const { return file_ == nullptr; }

    void bytes(const char* p, size_t n)
    {
        pos_ += n;
        if (!file_ || failed_)
            return;
        while (n > 0) {
            if (used_ == kBufferSize && !flush())
                return;
            const size_t k = std::min(n, kBufferSize - used_);
            std::memcpy(buffer_.get() + used_, p, k);
            used_ += k;
            p += k;
            n -= k;
        }
    }
    void bytes(const QByteArray& b) { bytes(b.constData(), size_t(b.size())); }
    void u16(quint16 v)
    {
        const char b[2] = {char(v), char(v >> 8)};
        bytes(b, 2);
    }
    void u32(quint32 v)
    {
        const char b[4] = {char(v), char(v >> 8), char(v >> 16), char(v >> 24)};
        bytes(b, 4);
    }
    void zeros(quint64 n)
    {
        static const char none[512] = {};
        while (n > 0) {
            const quint64 k = std::min<quint64>(n, sizeof none);
            bytes(none, size_t(k));
            n -= k;
        }
    }
    void record(quint16 type, const char* data, size_t size)
    {
        u16(type);
        u16(quint16(size));
        bytes(data, size);
    }
    void record(quint16 type, const Bytes& data)
    {
        record(type, data.d.constData(), size_t(data.d.size()));
    }
    // Writes what is buffered; false once any write has failed.
    bool flush()
    {
        if (file_ && !failed_ && used_ > 0 &&
            file_->write(buffer_.get(), qint64(used_)) != qint64(used_))
            failed_ = true;
        used_ = 0;
        return !failed_;
    }

private:
    static constexpr size_t kBufferSize = 1 << 20;
    QFileDevice* file_;
    std::unique_ptr<char[]> buffer_;
    size_t used_ = 0;
    quint64 pos_ = 0;
    bool failed_ = false;
};

// A cell text as written: cut at the cell limit, never inside a surrogate pair.
QStringView cellText(const QString& s)
{
    if (s.size() <= kCellTextLimit)
        return s;
    qsizetype n = kCellTextLimit;
    if (s.at(n - 1).isHighSurrogate())
        --n;
    return QStringView(s).left(n);
}

// The distinct texts of the workbook in order of first use, found through an
// open-addressing table. A text is known by the number of the first cell
// that holds it (the header's cells first, then the rows' cells row by row),
// so that no text is copied.
class SharedStrings {
public:
    SharedStrings(const QStringList& header, const QList<QStringList>& rows, int columns)
        : header_(header),
          rows_(rows),
          columns_(quint32(std::max(columns, 1)))
    {
        slots_.assign(1024, 0);
    }
    QStringView text(quint32 index) const { return textOfCell(cells_[index]); }
    quint32 count() const { return quint32(cells_.size()); }

    // The index of the cell's text, which is in the table.
    quint32 find(quint32 cell) const
    {
        const QStringView text = textOfCell(cell);
        const size_t hash = qHash(text);
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const quint32 slot = slots_[i];
            if (slot == 0)
                return kNoString;
            if (tags_[slot - 1] == tagOf(hash) && textOfCell(cells_[slot - 1]) == text)
                return slot - 1;
        }
    }

    // The index of the cell's text in the table, added when new.
    quint32 add(quint32 cell)
    {
        const QStringView text = textOfCell(cell);
        const size_t hash = qHash(text);
        const size_t mask = slots_.size() - 1;
        for (size_t i = hash & mask;; i = (i + 1) & mask) {
            const quint32 slot = slots_[i];
            if (slot == 0) {
                cells_.push_back(cell);
                tags_.push_back(tagOf(hash));
                slots_[i] = quint32(cells_.size());
                if (cells_.size() * 10 > slots_.size() * 7)
                    grow();
                return quint32(cells_.size() - 1);
            }
            if (tags_[slot - 1] == tagOf(hash) && textOfCell(cells_[slot - 1]) == text)
                return slot - 1;
        }
    }

private:
    static quint8 tagOf(size_t hash) { return quint8(hash >> 56); }
    QStringView textOfCell(quint32 cell) const
    {
        if (cell < columns_)
            return cellText(header_.at(cell));
        cell -= columns_;
        return cellText(rows_.at(cell / columns_).at(cell % columns_));
    }
    void grow()
    {
        slots_.assign(slots_.size() * 2, 0);
        const size_t mask = slots_.size() - 1;
        for (size_t t = 0; t < cells_.size(); ++t) {
            size_t i = qHash(textOfCell(cells_[t])) & mask;
            while (slots_[i] != 0)
                i = (i + 1) & mask;
            slots_[i] = quint32(t + 1);
        }
    }

    const QStringList& header_;
    const QList<QStringList>& rows_;
    quint32 columns_;
    std::vector<quint32> slots_;  // text index + 1; 0 = free
    std::vector<quint32> cells_;  // per text: the first cell that holds it
    std::vector<quint8> tags_;    // per text: 8 bits of its hash, to pass over most others unread
};

// The shared string table: an SST record continued by CONTINUE records, each
// holding at most 8224 bytes. A string's 3-byte head never straddles two
// records; its characters may, and then the continuing record starts with
// the characters' width flag.
class SstWriter {
public:
    SstWriter(Out& out, quint32 total, quint32 unique) : out_(out)
    {
        recordStart_ = out.pos();
        put16(quint16(total));
        put16(quint16(total >> 16));
        put16(quint16(unique));
        put16(quint16(unique >> 16));
    }
    // Writes one string; returns its stream position and its offset in its
    // record (counting the record's 4-byte head).
    std::pair<quint32, quint16> add(QStringView s)
    {
        const char16_t* chars = s.utf16();
        const size_t size = size_t(s.size());
        bool wide = false;
        for (size_t i = 0; i < size && !wide; ++i)
            wide = chars[i] > 0xFF;
        const size_t width = wide ? 2 : 1;
        if (space() < 3 + (size ? width : 0))
            writeRecord();
        const std::pair<quint32, quint16> at{quint32(recordStart_ + 4 + used_), quint16(4 + used_)};
        put16(quint16(size));
        chunk_[used_++] = char(wide ? 1 : 0);
        size_t i = 0;
        while (i < size) {
            size_t fit = space() / width;
            if (fit == 0) {
                writeRecord();
                chunk_[used_++] = char(wide ? 1 : 0);
                continue;
            }
            fit = std::min(fit, size - i);
            char* to = chunk_ + used_;
            if (wide) {
                for (size_t k = 0; k < fit; ++k) {
                    *to++ = char(chars[i + k] & 0xFF);
                    *to++ = char(chars[i + k] >> 8);
                }
            } else {
                for (size_t k = 0; k < fit; ++k)
                    *to++ = char(chars[i + k]);
            }
            used_ += fit * width;
            i += fit;
        }
        return at;
    }
    void finish() { writeRecord(); }

private:
    size_t space() const { return kMaxRecordData - used_; }
    void put16(quint16 v)
    {
        chunk_[used_++] = char(v);
        chunk_[used_++] = char(v >> 8);
    }
    void writeRecord()
    {
        out_.record(first_ ? kSst : kContinue, chunk_, used_);
        first_ = false;
        used_ = 0;
        recordStart_ = out_.pos();
    }

    Out& out_;
    char chunk_[kMaxRecordData];
    size_t used_ = 0;
    quint64 recordStart_ = 0;
    bool first_ = true;
};

// What is written, worked out once before both passes.
struct Plan {
    const QList<QStringList>& rows;
    int columns = 0;
    int rowsPerSheet = kSheetDataRows;
    int sheets = 1;
    std::vector<quint32> headerStrings;  // per column; kNoString when empty
    // Per sheet, as found by the counting pass: the stream positions of its
    // DefColWidth record and of its blocks' DBCell records.
    struct SheetLayout {
        quint32 defColWidth = 0;
        std::vector<quint32> dbCells;
    };
    std::vector<SheetLayout> layouts;
    quint32 references = 0;  // cells written
    SharedStrings strings;

    Plan(const QStringList& header, const QList<QStringList>& rowList, int columnCount)
        : rows(rowList),
          columns(columnCount),
          strings(header, rowList, columnCount)
    {}
};

void buildPlan(Plan& p, const QStringList& header)
{
    p.headerStrings.assign(size_t(p.columns), kNoString);
    for (int c = 0; c < p.columns; ++c)
        if (!header.at(c).isEmpty())
            p.headerStrings[size_t(c)] = p.strings.add(quint32(c));
    const quint32 headerCells = quint32(std::count_if(
        p.headerStrings.begin(), p.headerStrings.end(), [](quint32 s) { return s != kNoString; }));

    quint32 cells = 0;
    size_t at = size_t(p.columns);
    for (const QStringList& row : p.rows) {
        const int n = std::min<int>(p.columns, int(row.size()));
        for (int c = 0; c < n; ++c) {
            if (!row.at(c).isEmpty()) {
                p.strings.add(quint32(at + size_t(c)));
                ++cells;
            }
        }
        at += size_t(p.columns);
    }
    p.sheets = std::max<int>(1, int((p.rows.size() + p.rowsPerSheet - 1) / p.rowsPerSheet));
    p.references = cells + headerCells * quint32(p.sheets);
    p.layouts.resize(size_t(p.sheets));
    for (int s = 0; s < p.sheets; ++s) {
        const qsizetype dataRows =
            std::min<qsizetype>(p.rowsPerSheet, p.rows.size() - qsizetype(s) * p.rowsPerSheet);
        const qsizetype sheetRows = std::max<qsizetype>(dataRows, 0) + 1;
        p.layouts[size_t(s)].dbCells.assign(size_t((sheetRows + kRowsPerBlock - 1) / kRowsPerBlock),
                                            0);
    }
}

Bytes bof(quint16 kind)
{
    Bytes b;
    b.u16(0x0600).u16(kind).u16(0x0DBB).u16(0x07CC).u32(0x00000041).u32(0x00000006);
    return b;
}

Bytes xf(quint16 format, bool style, quint8 used)
{
    Bytes b;
    b.u16(0).u16(format);
    b.u16(style ? 0xFFF5 : 0x0001);   // locked; a style has no parent, a cell the Normal style
    b.u8(0x20).u8(0).u8(0).u8(used);  // general, bottom-aligned
    b.u32(0).u32(0);                  // no borders, no fill
    b.u16(0x20C0);                    // default pattern colours
    return b;
}

// Writes the whole workbook stream. The counting pass records where the
// sheets, their DefColWidth records and their DBCell records lie, for the
// sheet list and the sheets' Index records, which stand before them; the
// writing pass uses what it recorded.
void writeStream(Out& out, Plan& p, std::vector<quint32>& sheetOffsets)
{
    const bool counting = out.counting();
    auto flag = [&](quint16 type, quint16 value) { out.record(type, Bytes().u16(value)); };

    out.record(kBof, bof(0x0005));
    out.record(kInterfaceHdr, Bytes().u16(1200));
    out.record(kMms, Bytes().u8(0).u8(0));
    out.record(kInterfaceEnd, Bytes());
    {
        // The user name, blank-padded to the record's fixed size.
        Bytes access;
        access.text(QLatin1StringView("VELMORA"));
        access.d.append(112 - access.d.size(), ' ');
        out.record(kWriteAccess, access);
    }
    flag(kCodepage, 1200);
    flag(kDsf, 0);
    {
        Bytes tabs;
        for (int s = 0; s < p.sheets; ++s)
            tabs.u16(quint16(s + 1));
        out.record(kRrTabId, tabs);
    }
    flag(kWinProtect, 0);
    flag(kProtect, 0);
    flag(kPassword, 0);
    flag(kProt4Rev, 0);
    flag(kProt4RevPass, 0);
    out.record(
        kWindow1,
        Bytes().u16(0).u16(0).u16(0x4000).u16(0x2000).u16(0x0038).u16(0).u16(0).u16(1).u16(600));
    flag(kBackup, 0);
    flag(kHideObj, 0);
    flag(kDate1904, 0);
    flag(kCalcPrecision, 1);
    flag(kRefreshAll, 0);
    flag(kBookBool, 0);
    // Fonts 0 to 3 and 5 (there is no font 4).
    for (int i = 0; i < 5; ++i)
        out.record(
            kFont,
            Bytes().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0).u8(0).u8(0).u8(0).u8(0).shortText(
                QLatin1StringView("Arial")));
    // The eight built-in currency and accounting formats, which a workbook
    // always spells out.
    static const std::pair<quint16, const char*> formats[] = {
        {5, R"("$"#,##0_);\("$"#,##0\))"},
        {6, R"("$"#,##0_);[Red]\("$"#,##0\))"},
        {7, R"("$"#,##0.00_);\("$"#,##0.00\))"},
        {8, R"("$"#,##0.00_);[Red]\("$"#,##0.00\))"},
        {42, R"(_("$"* #,##0_);_("$"* \(#,##0\);_("$"* "-"_);_(@_))"},
        {41, R"(_(* #,##0_);_(* \(#,##0\);_(* "-"_);_(@_))"},
        {44, R"(_("$"* #,##0.00_);_("$"* \(#,##0.00\);_("$"* "-"??_);_(@_))"},
        {43, R"(_(* #,##0.00_);_(* \(#,##0.00\);_(* "-"??_);_(@_))"},
    };
    for (const auto& [number, code] : formats)
        out.record(kFormat, Bytes().u16(number).text(QLatin1StringView(code)));
    out.record(kXf, xf(0, true, 0x00));
    for (int i = 1; i < 15; ++i)
        out.record(kXf, xf(0, true, 0xF4));
    out.record(kXf, xf(0, false, 0x00));
    out.record(kXf, xf(kTextNumberFormat, false, 0x04));
    out.record(kStyle, Bytes().u16(0x8000).u8(0).u8(0xFF));  // Normal
    flag(kUsesElfs, 0);
    for (int s = 0; s < p.sheets; ++s) {
        const QByteArray name = "Sayfa" + QByteArray::number(s + 1);
        out.record(
            kBoundSheet,
            Bytes().u32(sheetOffsets[size_t(s)]).u8(0).u8(0).shortText(QLatin1StringView(name)));
    }
    out.record(kCountry, Bytes().u16(90).u16(90));  // Turkey

    const quint32 unique = p.strings.count();
    const quint32 perBucket = std::max<quint32>(8, (unique + 127) / 128);
    std::vector<std::pair<quint32, quint16>> buckets;
    buckets.reserve((unique + perBucket - 1) / perBucket);
    SstWriter sst(out, p.references, unique);
    for (quint32 i = 0; i < unique; ++i) {
        const auto at = sst.add(p.strings.text(i));
        if (i % perBucket == 0)
            buckets.push_back(at);
    }
    sst.finish();
    Bytes ext;
    ext.u16(quint16(perBucket));
    for (const auto& [position, offset] : buckets)
        ext.u32(position).u16(offset).u16(0);
    out.record(kExtSst, ext);
    out.record(kEof, Bytes());

    for (int s = 0; s < p.sheets; ++s) {
        Plan::SheetLayout& layout = p.layouts[size_t(s)];
        if (counting)
            sheetOffsets[size_t(s)] = quint32(out.pos());
        const qsizetype first = qsizetype(s) * p.rowsPerSheet;
        const qsizetype count = std::min<qsizetype>(p.rowsPerSheet, p.rows.size() - first);
        // Sheet row 0 is the header, sheet row r > 0 list row first + r - 1.
        const qsizetype sheetRows = count + 1;
        auto filled = [&](qsizetype r, int c) {
            if (r == 0)
                return p.headerStrings[size_t(c)] != kNoString;
            const QStringList& row = p.rows.at(first + r - 1);
            return c < row.size() && !row.at(c).isEmpty();
        };
        // The counting pass needs no string numbers, only the cells' count.
        auto stringOf = [&](qsizetype r, int c) {
            if (r == 0)
                return p.headerStrings[size_t(c)];
            return counting
                       ? 0
                       : p.strings.find(quint32(size_t(p.columns) * size_t(first + r) + size_t(c)));
        };
        qsizetype firstFilledRow = -1, lastFilledRow = -1;
        int firstColumn = p.columns, lastColumn = -1;
        for (qsizetype r = 0; r < sheetRows; ++r)
            for (int c = 0; c < p.columns; ++c)
                if (filled(r, c)) {
                    if (firstFilledRow < 0)
                        firstFilledRow = r;
                    lastFilledRow = r;
                    firstColumn = std::min(firstColumn, c);
                    lastColumn = std::max(lastColumn, c);
                }

        out.record(kBof, bof(0x0010));
        {
            Bytes index;
            index.u32(0);
            index.u32(firstFilledRow < 0 ? 0 : quint32(firstFilledRow));
            index.u32(firstFilledRow < 0 ? 0 : quint32(lastFilledRow + 1));
            index.u32(layout.defColWidth);
            for (quint32 position : layout.dbCells)
                index.u32(position);
            out.record(kIndex, index);
        }
        flag(kCalcMode, 1);
        flag(kCalcCount, 100);
        flag(kCalcRefMode, 1);
        flag(kCalcIter, 0);
        out.record(kCalcDelta, Bytes().f64(0.001));
        flag(kCalcSaveRecalc, 1);
        flag(kPrintRowCol, 0);
        flag(kPrintGrid, 0);
        flag(kGridSet, 1);
        out.record(kGuts, Bytes().u16(0).u16(0).u16(0).u16(0));
        out.record(kDefaultRowHeight, Bytes().u16(0).u16(255));
        flag(kWsBool, 0x04C1);
        out.record(kHeader, Bytes());
        out.record(kFooter, Bytes());
        flag(kHCenter, 0);
        flag(kVCenter, 0);
        // No printer settings: the page's fields are left to the reader.
        out.record(kSetup, Bytes()
                               .u16(0)
                               .u16(100)
                               .u16(1)
                               .u16(1)
                               .u16(1)
                               .u16(0x0004)
                               .u16(0)
                               .u16(0)
                               .f64(0.5)
                               .f64(0.5)
                               .u16(1));
        if (counting)
            layout.defColWidth = quint32(out.pos());
        flag(kDefColWidth, 8);
        out.record(kDimensions, Bytes()
                                    .u32(firstFilledRow < 0 ? 0 : quint32(firstFilledRow))
                                    .u32(firstFilledRow < 0 ? 0 : quint32(lastFilledRow + 1))
                                    .u16(lastColumn < 0 ? 0 : quint16(firstColumn))
                                    .u16(lastColumn < 0 ? 0 : quint16(lastColumn + 1))
                                    .u16(0));

        // The cell table: per block of rows, a Row record for each row, then
        // the rows' cells, then the block's DBCell record.
        for (qsizetype block = 0, top = 0; top < sheetRows; ++block, top += kRowsPerBlock) {
            const qsizetype end = std::min(sheetRows, top + kRowsPerBlock);
            const quint64 firstRowRecord = out.pos();
            for (qsizetype r = top; r < end; ++r) {
                int from = -1, to = -1;
                for (int c = 0; c < p.columns; ++c)
                    if (filled(r, c)) {
                        if (from < 0)
                            from = c;
                        to = c + 1;
                    }
                if (from < 0)
                    from = to = 0;
                const char rec[kRowRecordSize] = {char(kRow & 0xFF),
                                                  char(kRow >> 8),
                                                  16,
                                                  0,
                                                  char(r),
                                                  char(r >> 8),
                                                  char(from),
                                                  char(from >> 8),
                                                  char(to),
                                                  char(to >> 8),
                                                  char(0xFF),
                                                  0,  // default height, 12.75 points
                                                  0,
                                                  0,
                                                  0,
                                                  0,  // reserved
                                                  0,
                                                  1,  // no outline; the second byte is always 1
                                                  15,
                                                  0};  // the default cell format
                out.bytes(rec, sizeof rec);
            }
            std::array<quint64, kRowsPerBlock> cellsAt{};
            for (qsizetype r = top; r < end; ++r) {
                cellsAt[size_t(r - top)] = out.pos();
                for (int c = 0; c < p.columns; ++c) {
                    if (!filled(r, c))
                        continue;
                    const quint32 text = stringOf(r, c);
                    const char rec[14] = {char(kLabelSst & 0xFF),
                                          char(kLabelSst >> 8),
                                          10,
                                          0,
                                          char(r),
                                          char(r >> 8),
                                          char(c),
                                          char(c >> 8),
                                          char(kTextCellFormat),
                                          char(kTextCellFormat >> 8),
                                          char(text),
                                          char(text >> 8),
                                          char(text >> 16),
                                          char(text >> 24)};
                    out.bytes(rec, sizeof rec);
                }
            }
            const quint64 dbCell = out.pos();
            if (counting)
                layout.dbCells[size_t(block)] = quint32(dbCell);
            Bytes offsets;
            offsets.u32(quint32(dbCell - firstRowRecord));
            for (qsizetype r = top; r < end; ++r) {
                const size_t i = size_t(r - top);
                const quint64 from = i == 0 ? firstRowRecord + kRowRecordSize : cellsAt[i - 1];
                offsets.u16(quint16(cellsAt[i] - from));
            }
            out.record(kDbCell, offsets);
        }

        out.record(kWindow2, Bytes()
                                 .u16(s == 0 ? 0x06B6 : 0x00B6)
                                 .u16(0)
                                 .u16(0)
                                 .u16(64)
                                 .u16(0)
                                 .u16(0)
                                 .u16(0)
                                 .u16(0)
                                 .u16(0));
        out.record(kEof, Bytes());
    }
}

// The file's sectors in order: the stream's own sectors (the workbook stream,
// or for a short stream the mini stream that holds it), the directory, the
// mini FAT when there is a mini stream, the FAT and the DIFAT.
struct Sectors {
    quint64 stream = 0;
    quint64 miniFat = 0;  // 1 when the workbook stream lies in the mini stream
    quint64 miniSectors = 0;
    quint64 fat = 0;
    quint64 difat = 0;
    quint64 directory() const { return stream; }
    quint64 firstMiniFat() const { return stream + 1; }
    quint64 firstFat() const { return stream + 1 + miniFat; }
    quint64 firstDifat() const { return firstFat() + fat; }
    quint64 total() const { return firstDifat() + difat; }
};

Sectors sectorsFor(quint64 streamSize)
{
    Sectors s;
    if (streamSize < kMiniStreamCutoff) {
        // A short stream lives in 64-byte mini sectors, all of them listed
        // in one mini FAT sector.
        s.miniFat = 1;
        s.miniSectors = (streamSize + kMiniSectorSize - 1) / kMiniSectorSize;
        s.stream = (s.miniSectors * kMiniSectorSize + kSectorSize - 1) / kSectorSize;
    } else {
        s.stream = (streamSize + kSectorSize - 1) / kSectorSize;
    }
    s.fat = 1;
    for (;;) {
        const quint64 fat = (s.total() + kEntriesPerSector - 1) / kEntriesPerSector;
        const quint64 difat =
            fat > kHeaderFatEntries
                ? (fat - kHeaderFatEntries + kEntriesPerSector - 2) / (kEntriesPerSector - 1)
                : 0;
        if (fat == s.fat && difat == s.difat)
            return s;
        s.fat = fat;
        s.difat = difat;
    }
}

void writeHeader(Out& out, const Sectors& s)
{
    static const unsigned char signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    out.bytes(reinterpret_cast<const char*>(signature), 8);
    out.zeros(16);    // class id
    out.u16(0x003E);  // minor version
    out.u16(0x0003);  // major version 3
    out.u16(0xFFFE);  // little-endian
    out.u16(9);       // 512-byte sectors
    out.u16(6);       // 64-byte mini sectors
    out.zeros(6);
    out.u32(0);  // directory sectors (0 in version 3)
    out.u32(quint32(s.fat));
    out.u32(quint32(s.directory()));
    out.u32(0);  // transaction signature
    out.u32(quint32(kMiniStreamCutoff));
    out.u32(s.miniFat ? quint32(s.firstMiniFat()) : kEndOfChain);
    out.u32(quint32(s.miniFat));
    out.u32(s.difat ? quint32(s.firstDifat()) : kEndOfChain);
    out.u32(quint32(s.difat));
    for (quint64 i = 0; i < kHeaderFatEntries; ++i)
        out.u32(i < s.fat ? quint32(s.firstFat() + i) : kFreeSector);
}

void writeDirectoryEntry(Out& out, const QString& name, quint8 type, quint32 child, quint32 start,
                         quint64 size)
{
    QByteArray n(64, '\0');
    for (qsizetype i = 0; i < name.size(); ++i) {
        n[2 * i] = char(name[i].unicode() & 0xFF);
        n[2 * i + 1] = char(name[i].unicode() >> 8);
    }
    out.bytes(n);
    out.u16(name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
    const char typeAndColour[2] = {char(type), char(type ? 1 : 0)};  // black
    out.bytes(typeAndColour, 2);
    out.u32(kNoStream);  // left sibling
    out.u32(kNoStream);  // right sibling
    out.u32(child);
    out.zeros(16 + 4 + 8 + 8);  // class id, state, times
    out.u32(start);
    out.u32(quint32(size));
    out.u32(0);
}

// A chain of `count` sectors from 0: each entry names the next.
quint32 chained(quint64 i, quint64 count)
{
    return i + 1 < count ? quint32(i + 1) : kEndOfChain;
}

void writeTables(Out& out, const Sectors& s, quint64 streamSize)
{
    // The root entry holds the mini stream, when there is one.
    writeDirectoryEntry(out, QStringLiteral("Root Entry"), 5, 1, s.miniFat ? 0 : kEndOfChain,
                        s.miniSectors * kMiniSectorSize);
    writeDirectoryEntry(out, QStringLiteral("Workbook"), 2, kNoStream, 0, streamSize);
    writeDirectoryEntry(out, QString(), 0, kNoStream, 0, 0);
    writeDirectoryEntry(out, QString(), 0, kNoStream, 0, 0);

    if (s.miniFat)
        for (quint64 i = 0; i < kEntriesPerSector; ++i)
            out.u32(i < s.miniSectors ? chained(i, s.miniSectors) : kFreeSector);

    for (quint64 i = 0; i < s.fat * kEntriesPerSector; ++i) {
        if (i < s.stream)
            out.u32(chained(i, s.stream));
        else if (i == s.directory() || (s.miniFat && i == s.firstMiniFat()))
            out.u32(kEndOfChain);
        else if (i >= s.firstFat() && i < s.firstDifat())
            out.u32(kFatSector);
        else if (i >= s.firstDifat() && i < s.total())
            out.u32(kDifatSector);
        else
            out.u32(kFreeSector);
    }

    for (quint64 d = 0; d < s.difat; ++d) {
        for (quint64 j = 0; j < kEntriesPerSector - 1; ++j) {
            const quint64 fat = kHeaderFatEntries + d * (kEntriesPerSector - 1) + j;
            out.u32(fat < s.fat ? quint32(s.firstFat() + fat) : kFreeSector);
        }
        out.u32(d + 1 < s.difat ? quint32(s.firstDifat() + d + 1) : kEndOfChain);
    }
}

WorkbookResult failure(QFileDevice::FileError error, const QString& detail)
{
    WorkbookResult r;
    r.error = error == QFileDevice::NoError ? QFileDevice::WriteError : error;
    r.detail = detail;
    return r;
}

}  // namespace

WorkbookResult writeTextWorkbook(const QString& path, const QStringList& header,
                                 const QList<QStringList>& rows, int rowsPerSheet)
{
    const int columns = std::min<int>(int(header.size()), kSheetColumns);
    rowsPerSheet = std::clamp(rowsPerSheet, 1, kSheetDataRows);
    // Every cell is numbered by a 32-bit number.
    if ((quint64(rows.size()) + 1) * quint64(std::max(columns, 1)) >= kNoString) {
        WorkbookResult r;
        r.tooLarge = true;
        return r;
    }

    Plan plan(header, rows, columns);
    plan.rowsPerSheet = rowsPerSheet;
    buildPlan(plan, header);

    // First pass: the sheets' positions and the stream's size.
    std::vector<quint32> sheetOffsets(size_t(plan.sheets), 0);
    Out counter(nullptr);
    writeStream(counter, plan, sheetOffsets);
    const quint64 streamSize = counter.pos();
    if (counter.pos() > kMaxStreamSize) {
        WorkbookResult r;
        r.tooLarge = true;
        return r;
    }
    const Sectors sectors = sectorsFor(streamSize);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.error(), file.errorString());
    // The whole directory's names and numbers: readable by the owner only,
    // like the database files, whatever an earlier file allowed.
    if (::fchmod(file.handle(), S_IRUSR | S_IWUSR) != 0) {
        const WorkbookResult r = failure(QFileDevice::PermissionsError, QString());
        file.cancelWriting();
        return r;
    }
    Out out(&file);
    writeHeader(out, sectors);
    writeStream(out, plan, sheetOffsets);
    out.zeros(sectors.stream * kSectorSize - counter.pos());
    writeTables(out, sectors, streamSize);
    if (!out.flush()) {
        const WorkbookResult r = failure(file.error(), file.errorString());
        file.cancelWriting();
        return r;
    }
    if (!file.commit())
        return failure(file.error(), file.errorString());
    WorkbookResult r;
    r.ok = true;
    return r;
}

}  // namespace listutil
