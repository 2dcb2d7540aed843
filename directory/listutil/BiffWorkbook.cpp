#include "BiffWorkbook.h"

#include <QHashFunctions>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <vector>

// The file is a compound file (version 3, 512-byte sectors) holding one
// stream, "Workbook". The stream holds the workbook globals (fonts, cell
// formats, the sheet list and the shared string table) followed by one
// substream per sheet whose cells are LABELSST records pointing into the
// shared string table.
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
// Streams shorter than this would belong into the mini stream; the workbook
// stream is padded up to it instead.
constexpr quint64 kMiniStreamCutoff = 4096;
// A stream position and a sheet offset are 32-bit numbers.
constexpr quint64 kMaxStreamSize = 0xFFF00000;

constexpr int kMaxRecordData = 8224;
constexpr quint32 kNoString = 0xFFFFFFFF;

enum Record : quint16 {
    kEof = 0x000A,
    kFont = 0x0031,
    kContinue = 0x003C,
    kWindow1 = 0x003D,
    kCodepage = 0x0042,
    kBoundSheet = 0x0085,
    kXf = 0x00E0,
    kSst = 0x00FC,
    kLabelSst = 0x00FD,
    kExtSst = 0x00FF,
    kDimensions = 0x0200,
    kWindow2 = 0x023E,
    kStyle = 0x0293,
    kBof = 0x0809,
};

// The cell format of every written cell: the 17th format record, the first
// after the 15 style formats and the default cell format, with number format
// 49, "@" (text).
constexpr quint16 kTextCellFormat = 16;
constexpr quint16 kTextNumberFormat = 49;

// Little-endian bytes of a small record.
struct Bytes {
    QByteArray d;
    Bytes& u8(quint8 v) { d.append(char(v)); return *this; }
    Bytes& u16(quint16 v) { return u8(quint8(v)).u8(quint8(v >> 8)); }
    Bytes& u32(quint32 v) { return u16(quint16(v)).u16(quint16(v >> 16)); }
    Bytes& zeros(int n) { d.append(n, '\0'); return *this; }
    // A short ASCII text with a one-byte length, stored 8-bit.
    Bytes& shortText(QLatin1StringView s)
    {
        u8(quint8(s.size())).u8(0);
        d.append(s.data(), s.size());
        return *this;
    }
};

// Where the bytes go: nowhere (only counted) or, through a buffer, a file.
class Out {
public:
    explicit Out(QFileDevice* file) : m_file(file)
    {
        if (m_file)
            m_buffer.reserve(kBufferSize + kMaxRecordData + 16);
    }
    quint64 pos() const { return m_pos; }

    void bytes(const char* p, qsizetype n)
    {
        m_pos += quint64(n);
        if (!m_file || m_failed)
            return;
        m_buffer.append(p, n);
        if (m_buffer.size() >= kBufferSize)
            flush();
    }
    void bytes(const QByteArray& b) { bytes(b.constData(), b.size()); }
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
            bytes(none, qsizetype(k));
            n -= k;
        }
    }
    void record(quint16 type, const Bytes& data)
    {
        u16(type);
        u16(quint16(data.d.size()));
        bytes(data.d);
    }
    // Writes what is buffered; false once any write has failed.
    bool flush()
    {
        if (m_file && !m_failed && !m_buffer.isEmpty()
            && m_file->write(m_buffer) != m_buffer.size())
            m_failed = true;
        m_buffer.clear();
        return !m_failed;
    }

private:
    static constexpr qsizetype kBufferSize = 1 << 20;
    QFileDevice* m_file;
    QByteArray m_buffer;
    quint64 m_pos = 0;
    bool m_failed = false;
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
// open-addressing table of indexes. The texts are referenced, not copied.
class SharedStrings {
public:
    explicit SharedStrings(qsizetype expected)
    {
        size_t size = 16;
        while (size < size_t(expected) * 2)
            size *= 2;
        m_slots.assign(size, 0);
        m_texts.reserve(size_t(expected));
    }
    quint32 add(const QString& s)
    {
        const QStringView text = cellText(s);
        const size_t mask = m_slots.size() - 1;
        for (size_t i = qHash(text) & mask;; i = (i + 1) & mask) {
            const quint32 slot = m_slots[i];
            if (slot == 0) {
                m_texts.push_back(text);
                m_slots[i] = quint32(m_texts.size());
                return quint32(m_texts.size() - 1);
            }
            if (m_texts[slot - 1] == text)
                return slot - 1;
        }
    }
    const std::vector<QStringView>& texts() const { return m_texts; }

private:
    std::vector<quint32> m_slots; // text index + 1; 0 = free
    std::vector<QStringView> m_texts;
};

// The shared string table: an SST record continued by CONTINUE records, each
// holding at most 8224 bytes. A string's 3-byte head never straddles two
// records; its characters may, and then the continuing record starts with
// the characters' width flag.
class SstWriter {
public:
    SstWriter(Out& out, quint32 total, quint32 unique) : m_out(out)
    {
        m_recordStart = out.pos();
        m_chunk.reserve(kMaxRecordData);
        appendU32(total);
        appendU32(unique);
    }
    // Writes one string; returns its stream position and its offset in its
    // record (counting the record's 4-byte head).
    std::pair<quint32, quint16> add(QStringView s)
    {
        const bool wide = std::any_of(s.begin(), s.end(),
                                      [](QChar c) { return c.unicode() > 0xFF; });
        const int width = wide ? 2 : 1;
        if (space() < 3 + (s.isEmpty() ? 0 : width))
            nextRecord();
        const std::pair<quint32, quint16> at{quint32(m_recordStart + 4 + quint64(m_chunk.size())),
                                             quint16(4 + m_chunk.size())};
        appendU16(quint16(s.size()));
        m_chunk.append(char(wide ? 1 : 0));
        qsizetype i = 0;
        while (i < s.size()) {
            qsizetype fit = space() / width;
            if (fit == 0) {
                nextRecord();
                m_chunk.append(char(wide ? 1 : 0));
                continue;
            }
            fit = std::min(fit, s.size() - i);
            for (qsizetype k = i; k < i + fit; ++k) {
                const char16_t c = s[k].unicode();
                m_chunk.append(char(c & 0xFF));
                if (wide)
                    m_chunk.append(char(c >> 8));
            }
            i += fit;
        }
        return at;
    }
    void finish() { writeRecord(); }

private:
    int space() const { return kMaxRecordData - int(m_chunk.size()); }
    void appendU16(quint16 v) { m_chunk.append(char(v)).append(char(v >> 8)); }
    void appendU32(quint32 v) { appendU16(quint16(v)); appendU16(quint16(v >> 16)); }
    void writeRecord()
    {
        m_out.u16(m_first ? kSst : kContinue);
        m_out.u16(quint16(m_chunk.size()));
        m_out.bytes(m_chunk);
        m_first = false;
        m_chunk.clear();
        m_recordStart = m_out.pos();
    }
    void nextRecord() { writeRecord(); }

    Out& m_out;
    QByteArray m_chunk;
    quint64 m_recordStart = 0;
    bool m_first = true;
};

// What is written, worked out once before both passes.
struct Plan {
    const QList<QStringList>& rows;
    int columns = 0;
    int rowsPerSheet = kSheetDataRows;
    int sheets = 1;
    std::vector<quint32> headerStrings; // per column; kNoString when empty
    std::vector<quint32> cellStrings;   // per row and column
    quint32 references = 0;             // cells written
    SharedStrings strings;

    Plan(const QList<QStringList>& rowList, qsizetype expected)
        : rows(rowList), strings(expected)
    {
    }
};

qsizetype countTexts(const QStringList& header, const QList<QStringList>& rows, int columns)
{
    qsizetype n = 0;
    for (int c = 0; c < columns; ++c)
        n += header.at(c).isEmpty() ? 0 : 1;
    for (const QStringList& row : rows) {
        const int cells = std::min<int>(columns, int(row.size()));
        for (int c = 0; c < cells; ++c)
            n += row.at(c).isEmpty() ? 0 : 1;
    }
    return n;
}

void buildPlan(Plan& p, const QStringList& header)
{
    p.headerStrings.assign(size_t(p.columns), kNoString);
    for (int c = 0; c < p.columns; ++c)
        if (!header.at(c).isEmpty())
            p.headerStrings[size_t(c)] = p.strings.add(header.at(c));
    const quint32 headerCells = quint32(std::count_if(
        p.headerStrings.begin(), p.headerStrings.end(), [](quint32 s) { return s != kNoString; }));

    p.cellStrings.assign(size_t(p.rows.size()) * size_t(p.columns), kNoString);
    quint32 cells = 0;
    size_t at = 0;
    for (const QStringList& row : p.rows) {
        const int n = std::min<int>(p.columns, int(row.size()));
        for (int c = 0; c < n; ++c) {
            if (!row.at(c).isEmpty()) {
                p.cellStrings[at + size_t(c)] = p.strings.add(row.at(c));
                ++cells;
            }
        }
        at += size_t(p.columns);
    }
    p.sheets = std::max<int>(1, int((p.rows.size() + p.rowsPerSheet - 1) / p.rowsPerSheet));
    p.references = cells + headerCells * quint32(p.sheets);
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
    b.u16(style ? 0xFFF5 : 0x0001); // locked; a style has no parent, a cell the Normal style
    b.u8(0x20).u8(0).u8(0).u8(used); // general, bottom-aligned
    b.u32(0).u32(0);                 // no borders, no fill
    b.u16(0x20C0);                   // default pattern colours
    return b;
}

// Writes the whole workbook stream. `sheetOffsets` are the stream positions
// of the sheets' BOF records for the sheet list; `foundOffsets`, when given,
// receives the positions as they occur.
void writeStream(Out& out, const Plan& p, const std::vector<quint32>& sheetOffsets,
                 std::vector<quint32>* foundOffsets)
{
    out.record(kBof, bof(0x0005));
    out.record(kCodepage, Bytes().u16(1200));
    out.record(kWindow1, Bytes().u16(0).u16(0).u16(0x4000).u16(0x2000).u16(0x0038)
                             .u16(0).u16(0).u16(1).u16(600));
    // Fonts 0 to 3 and 5 (there is no font 4).
    for (int i = 0; i < 5; ++i)
        out.record(kFont, Bytes().u16(200).u16(0).u16(0x7FFF).u16(400).u16(0)
                              .u8(0).u8(0).u8(0).u8(0).shortText(QLatin1StringView("Arial")));
    out.record(kXf, xf(0, true, 0x00));
    for (int i = 1; i < 15; ++i)
        out.record(kXf, xf(0, true, 0xF4));
    out.record(kXf, xf(0, false, 0x00));
    out.record(kXf, xf(kTextNumberFormat, false, 0x04));
    out.record(kStyle, Bytes().u16(0x8000).u8(0).u8(0xFF)); // Normal
    for (int s = 0; s < p.sheets; ++s) {
        const QByteArray name = "Sayfa" + QByteArray::number(s + 1);
        out.record(kBoundSheet, Bytes().u32(sheetOffsets[size_t(s)]).u8(0).u8(0)
                                    .shortText(QLatin1StringView(name)));
    }

    const auto& texts = p.strings.texts();
    const quint32 unique = quint32(texts.size());
    const quint32 perBucket = std::max<quint32>(8, (unique + 127) / 128);
    std::vector<std::pair<quint32, quint16>> buckets;
    buckets.reserve((unique + perBucket - 1) / perBucket);
    SstWriter sst(out, p.references, unique);
    for (quint32 i = 0; i < unique; ++i) {
        const auto at = sst.add(texts[i]);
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
        if (foundOffsets)
            (*foundOffsets)[size_t(s)] = quint32(out.pos());
        const qsizetype first = qsizetype(s) * p.rowsPerSheet;
        const qsizetype count = std::min<qsizetype>(p.rowsPerSheet, p.rows.size() - first);
        out.record(kBof, bof(0x0010));
        out.record(kDimensions, Bytes().u32(0).u32(quint32(count + 1)).u16(0)
                                    .u16(quint16(p.columns)).u16(0));
        out.record(kWindow2, Bytes().u16(s == 0 ? 0x06B6 : 0x00B6).u16(0).u16(0).u16(64)
                                 .u16(0).u16(0).u16(0).u16(0).u16(0));
        auto cell = [&](quint32 row, int column, quint32 text) {
            if (text == kNoString)
                return;
            out.u16(kLabelSst);
            out.u16(10);
            out.u16(quint16(row));
            out.u16(quint16(column));
            out.u16(kTextCellFormat);
            out.u32(text);
        };
        for (int c = 0; c < p.columns; ++c)
            cell(0, c, p.headerStrings[size_t(c)]);
        for (qsizetype r = 0; r < count; ++r) {
            const size_t at = size_t(first + r) * size_t(p.columns);
            for (int c = 0; c < p.columns; ++c)
                cell(quint32(r + 1), c, p.cellStrings[at + size_t(c)]);
        }
        out.record(kEof, Bytes());
    }
}

struct Sectors {
    quint64 stream = 0; // sectors of the workbook stream, from sector 0
    quint64 fat = 0;
    quint64 difat = 0;
    quint64 directory() const { return stream; }
    quint64 firstFat() const { return stream + 1; }
    quint64 firstDifat() const { return stream + 1 + fat; }
    quint64 total() const { return stream + 1 + fat + difat; }
};

Sectors sectorsFor(quint64 streamSize)
{
    Sectors s;
    s.stream = (streamSize + kSectorSize - 1) / kSectorSize;
    s.fat = 1;
    for (;;) {
        const quint64 fat = (s.total() + kEntriesPerSector - 1) / kEntriesPerSector;
        const quint64 difat = fat > kHeaderFatEntries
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
    out.zeros(16);                       // class id
    out.u16(0x003E);                     // minor version
    out.u16(0x0003);                     // major version 3
    out.u16(0xFFFE);                     // little-endian
    out.u16(9);                          // 512-byte sectors
    out.u16(6);                          // 64-byte mini sectors
    out.zeros(6);
    out.u32(0);                          // directory sectors (0 in version 3)
    out.u32(quint32(s.fat));
    out.u32(quint32(s.directory()));
    out.u32(0);                          // transaction signature
    out.u32(quint32(kMiniStreamCutoff));
    out.u32(kEndOfChain);                // no mini FAT
    out.u32(0);
    out.u32(s.difat ? quint32(s.firstDifat()) : kEndOfChain);
    out.u32(quint32(s.difat));
    for (quint64 i = 0; i < kHeaderFatEntries; ++i)
        out.u32(i < s.fat ? quint32(s.firstFat() + i) : kFreeSector);
}

void writeDirectoryEntry(Out& out, const QString& name, quint8 type, quint32 child,
                         quint32 start, quint64 size)
{
    QByteArray n(64, '\0');
    for (qsizetype i = 0; i < name.size(); ++i) {
        n[2 * i] = char(name[i].unicode() & 0xFF);
        n[2 * i + 1] = char(name[i].unicode() >> 8);
    }
    out.bytes(n);
    out.u16(name.isEmpty() ? 0 : quint16((name.size() + 1) * 2));
    const char typeAndColour[2] = {char(type), char(type ? 1 : 0)}; // black
    out.bytes(typeAndColour, 2);
    out.u32(kNoStream);                  // left sibling
    out.u32(kNoStream);                  // right sibling
    out.u32(child);
    out.zeros(16 + 4 + 8 + 8);           // class id, state, times
    out.u32(start);
    out.u32(quint32(size));
    out.u32(0);
}

void writeTables(Out& out, const Sectors& s, quint64 streamSize)
{
    writeDirectoryEntry(out, QStringLiteral("Root Entry"), 5, 1, kEndOfChain, 0);
    writeDirectoryEntry(out, QStringLiteral("Workbook"), 2, kNoStream, 0, streamSize);
    writeDirectoryEntry(out, QString(), 0, kNoStream, 0, 0);
    writeDirectoryEntry(out, QString(), 0, kNoStream, 0, 0);

    for (quint64 i = 0; i < s.fat * kEntriesPerSector; ++i) {
        if (i + 1 < s.stream)
            out.u32(quint32(i + 1));
        else if (i + 1 == s.stream || i == s.directory())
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

} // namespace

WorkbookResult writeTextWorkbook(const QString& path, const QStringList& header,
                                 const QList<QStringList>& rows, int rowsPerSheet)
{
    const int columns = std::min<int>(int(header.size()), kSheetColumns);
    rowsPerSheet = std::clamp(rowsPerSheet, 1, kSheetDataRows);

    Plan plan(rows, countTexts(header, rows, columns));
    plan.columns = columns;
    plan.rowsPerSheet = rowsPerSheet;
    buildPlan(plan, header);

    // First pass: the sheets' positions and the stream's size.
    std::vector<quint32> sheetOffsets(size_t(plan.sheets), 0);
    Out counter(nullptr);
    writeStream(counter, plan, sheetOffsets, &sheetOffsets);
    const quint64 streamSize = std::max(counter.pos(), kMiniStreamCutoff);
    if (counter.pos() > kMaxStreamSize) {
        WorkbookResult r;
        r.tooLarge = true;
        return r;
    }
    const Sectors sectors = sectorsFor(streamSize);

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return failure(file.error(), file.errorString());
    Out out(&file);
    writeHeader(out, sectors);
    writeStream(out, plan, sheetOffsets, nullptr);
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

} // namespace listutil
