#include "Csv.h"

#include <QFile>

namespace import {

namespace {

// Windows-1254 at 0x80..0x9F (0 where the code page leaves a byte unused).
constexpr char16_t kCp1254High[32] = {
    0x20AC, 0, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0, 0, 0,
    0, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0, 0, 0x0178};

// ISO-8859-9 and Windows-1254 agree from 0xA0 on: Latin-1 but for six
// Turkish letters.
char16_t latin5(unsigned char b)
{
    switch (b) {
    case 0xD0: return 0x011E;   // Ğ
    case 0xDD: return 0x0130;   // İ
    case 0xDE: return 0x015E;   // Ş
    case 0xF0: return 0x011F;   // ğ
    case 0xFD: return 0x0131;   // ı
    case 0xFE: return 0x015F;   // ş
    default: return b;
    }
}

bool validUtf8(const QByteArray& bytes)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int more;
        if (c < 0x80) { ++i; continue; }
        else if (c >= 0xC2 && c <= 0xDF) more = 1;
        else if (c >= 0xE0 && c <= 0xEF) more = 2;
        else if (c >= 0xF0 && c <= 0xF4) more = 3;
        else return false;
        for (int k = 1; k <= more; ++k)
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

} // namespace

QString decodeText(const QByteArray& bytes)
{
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    if (b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF") || b.contains('\0'))
        throw ReadError(QStringLiteral("DOSYANIN KODLAMASI TANINMADI (UTF-8, WINDOWS-1254 YA DA ISO-8859-9 OLMALI)."));
    if (validUtf8(b))
        return QString::fromUtf8(b);
    // A byte from 0x80 to 0x9F is a control character in ISO-8859-9 and a
    // printable one in Windows-1254, so its presence decides; without any
    // the two read alike.
    QString out;
    out.reserve(b.size());
    for (const char ch : std::as_const(b)) {
        const auto u = static_cast<unsigned char>(ch);
        if (u < 0x80) {
            out.append(QChar(u));
        } else if (u < 0xA0) {
            const char16_t c = kCp1254High[u - 0x80];
            if (c == 0)
                throw ReadError(QStringLiteral("DOSYANIN KODLAMASI TANINMADI (UTF-8, WINDOWS-1254 YA DA ISO-8859-9 OLMALI)."));
            out.append(QChar(c));
        } else {
            out.append(QChar(latin5(u)));
        }
    }
    return out;
}

namespace {

QChar guessDelimiter(const QString& text)
{
    // Counts the candidates on the first line, outside quotes.
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    for (const QChar c : text) {
        if (c == u'"') quoted = !quoted;
        else if (quoted) continue;
        else if (c == u'\n' || c == u'\r') break;
        else if (c == u',') ++comma;
        else if (c == u';') ++semicolon;
        else if (c == u'\t') ++tab;
    }
    if (tab >= comma && tab >= semicolon && tab > 0) return u'\t';
    if (semicolon > comma) return u';';
    return u',';
}

} // namespace

Table parseCsv(const QString& text)
{
    Table table;
    const QChar delimiter = guessDelimiter(text);
    int line = 1;
    int rowLine = 1;
    QStringList cells;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    bool rowHasContent = false;
    int quoteLine = 0;
    const auto endRow = [&] {
        cells.append(field);
        field.clear();
        wasQuoted = false;
        bool empty = true;
        for (const QString& c : std::as_const(cells))
            if (!c.isEmpty()) { empty = false; break; }
        if (table.header.isEmpty() && table.rows.isEmpty() && !rowHasContent && empty) {
            // leading blank lines before the header
        } else if (table.header.isEmpty()) {
            table.header = cells;
        } else if (!empty) {
            table.rows.append({QString::number(rowLine), cells});
        }
        cells.clear();
        rowHasContent = false;
    };
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"') {
                if (i + 1 < n && text[i + 1] == u'"') {
                    field.append(u'"');
                    ++i;
                } else {
                    quoted = false;
                }
            } else {
                if (c == u'\n') ++line;
                else if (c == u'\r' && !(i + 1 < n && text[i + 1] == u'\n')) ++line;
                field.append(c);
            }
            continue;
        }
        if (c == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
            rowHasContent = true;
            quoteLine = line;
        } else if (c == delimiter) {
            cells.append(field);
            field.clear();
            wasQuoted = false;
            rowHasContent = true;
        } else if (c == u'\r' || c == u'\n') {
            if (c == u'\r' && i + 1 < n && text[i + 1] == u'\n')
                ++i;
            endRow();
            ++line;
            rowLine = line;
        } else {
            field.append(c);
            rowHasContent = true;
        }
    }
    if (quoted)
        throw ReadError(QStringLiteral("DOSYA BOZUK: %1. SATIRDA AÇILAN TIRNAK KAPANMIYOR.").arg(quoteLine));
    if (!field.isEmpty() || !cells.isEmpty() || rowHasContent)
        endRow();
    return table;
}

Table readCsv(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReadError(QStringLiteral("DOSYA AÇILAMADI: %1 (%2)").arg(path, f.errorString()));
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw ReadError(QStringLiteral("DOSYA OKUNAMADI: %1 (%2)").arg(path, f.errorString()));
    return parseCsv(decodeText(bytes));
}

} // namespace import
