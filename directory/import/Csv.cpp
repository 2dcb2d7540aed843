#include "Csv.h"

#include "SystemError.h"
#include "export/CsvWriter.h"

#include <QFile>

#include <cerrno>

namespace importing {

namespace {

// Windows-1254 at 0x80..0x9F (0 where the code page leaves a byte unused).
constexpr char16_t kCp1254High[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0,      0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0,      0x0178};

// DOS Turkish (code page 857) from 0x80 on (0 where it leaves a byte unused).
constexpr char16_t kCp857High[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x0131, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x0130, 0x00D6, 0x00DC, 0x00F8, 0x00A3, 0x00D8, 0x015E, 0x015F, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x011E, 0x011F, 0x00BF, 0x00AE, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x00C1, 0x00C2, 0x00C0, 0x00A9, 0x2563, 0x2551, 0x2557,
    0x255D, 0x00A2, 0x00A5, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x00E3, 0x00C3,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x00A4, 0x00BA, 0x00AA, 0x00CA, 0x00CB,
    0x00C8, 0x0000, 0x00CD, 0x00CE, 0x00CF, 0x2518, 0x250C, 0x2588, 0x2584, 0x00A6, 0x00CC, 0x2580,
    0x00D3, 0x00DF, 0x00D4, 0x00D2, 0x00F5, 0x00D5, 0x00B5, 0x0000, 0x00D7, 0x00DA, 0x00DB, 0x00D9,
    0x00EC, 0x00FF, 0x00AF, 0x00B4, 0x00AD, 0x00B1, 0x0000, 0x00BE, 0x00B6, 0x00A7, 0x00F7, 0x00B8,
    0x00B0, 0x00A8, 0x00B7, 0x00B9, 0x00B3, 0x00B2, 0x25A0, 0x00A0};

// ISO-8859-9 and Windows-1254 agree from 0xA0 on: Latin-1 but for six
// Turkish letters.
char16_t latin5(unsigned char b)
{
    switch (b) {
    case 0xD0:
        return 0x011E;  // Ğ
    case 0xDD:
        return 0x0130;  // İ
    case 0xDE:
        return 0x015E;  // Ş
    case 0xF0:
        return 0x011F;  // ğ
    case 0xFD:
        return 0x0131;  // ı
    case 0xFE:
        return 0x015F;  // ş
    default:
        return b;
    }
}

// The first byte that does not belong to a UTF-8 sequence (-1 for none),
// and whether some sequence of two or more bytes was seen.
struct Utf8Check {
    qsizetype invalid = -1;
    bool multiByte = false;
};

Utf8Check checkUtf8(const QByteArray& bytes)
{
    Utf8Check out;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n;) {
        const unsigned char c = p[i];
        int more;
        if (c < 0x80) {
            ++i;
            continue;
        } else if (c >= 0xC2 && c <= 0xDF)
            more = 1;
        else if (c >= 0xE0 && c <= 0xEF)
            more = 2;
        else if (c >= 0xF0 && c <= 0xF4)
            more = 3;
        else
            more = -1;
        bool ok = more > 0;
        for (int k = 1; ok && k <= more; ++k)
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                ok = false;
        if (!ok) {
            if (out.invalid < 0)
                out.invalid = i;
            ++i;
            continue;
        }
        out.multiByte = true;
        i += more + 1;
    }
    return out;
}

// The line (1-based) the byte at `offset` stands on.
int lineAt(const QByteArray& bytes, qsizetype offset)
{
    return int(QByteArrayView(bytes).first(offset).count('\n')) + 1;
}

ReadError unknownEncoding(const QByteArray& bytes, qsizetype offset)
{
    return ReadError(QStringLiteral("DOSYANIN KODLAMASI TANINMADI (UTF-8, WINDOWS-1254, "
                                    "ISO-8859-9 YA DA DOS TÜRKÇE OLMALI): %1. SATIR.")
                         .arg(lineAt(bytes, offset)));
}

bool turkishLetter(char16_t c)
{
    switch (c) {
    case 0x00C7:
    case 0x00E7:
    case 0x011E:
    case 0x011F:
    case 0x0130:
    case 0x0131:
    case 0x00D6:
    case 0x00F6:
    case 0x015E:
    case 0x015F:
    case 0x00DC:
    case 0x00FC:
        return true;
    default:
        return false;
    }
}

}  // namespace

QString decodeText(const QByteArray& bytes)
{
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    // The spreadsheet programs' "Unicode text": UTF-16 with its byte order
    // mark.
    if (b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF")) {
        if (b.size() % 2 != 0)
            throw unknownEncoding(b, b.size() - 1);
        const bool little = b.startsWith("\xFF\xFE");
        QString out;
        out.reserve(b.size() / 2);
        const auto* p = reinterpret_cast<const unsigned char*>(b.constData());
        for (qsizetype i = 2; i + 1 < b.size(); i += 2)
            out.append(QChar(char16_t(little ? p[i] | (p[i + 1] << 8) : (p[i] << 8) | p[i + 1])));
        for (qsizetype i = 0; i < out.size(); ++i) {
            const QChar c = out[i];
            const bool bad =
                c.isNull() ||
                (c.isHighSurrogate() && !(i + 1 < out.size() && out[i + 1].isLowSurrogate())) ||
                (c.isLowSurrogate() && !(i > 0 && out[i - 1].isHighSurrogate()));
            if (bad)
                throw ReadError(
                    QStringLiteral("DOSYA BOZUK: %1. SATIRDA GEÇERSİZ UTF-16 KARAKTERİ VAR.")
                        .arg(out.first(i).count(u'\n') + 1));
        }
        return out;
    }
    if (const qsizetype zero = b.indexOf('\0'); zero >= 0)
        throw unknownEncoding(b, zero);
    const Utf8Check utf8 = checkUtf8(b);
    if (utf8.invalid < 0)
        return QString::fromUtf8(b);
    // UTF-8 sequences and bytes outside them: parts written in different
    // encodings, or damaged UTF-8. Either way the text cannot be known.
    if (utf8.multiByte)
        throw ReadError(QStringLiteral("DOSYADA KODLAMALAR KARIŞIK YA DA UTF-8 BOZUK: %1. SATIR.")
                            .arg(lineAt(b, utf8.invalid)));
    // One byte a character: Windows-1254 / ISO-8859-9 or DOS Turkish,
    // whichever reads more of the high bytes as Turkish letters. A byte
    // from 0x80 to 0x9F is a control character in ISO-8859-9 and a
    // printable one in Windows-1254, so its presence decides between them;
    // without any the two read alike.
    QString windows, dos;
    windows.reserve(b.size());
    dos.reserve(b.size());
    qsizetype windowsBad = -1, dosBad = -1;
    int windowsLetters = 0, dosLetters = 0;
    for (qsizetype i = 0; i < b.size(); ++i) {
        const auto u = static_cast<unsigned char>(b[i]);
        if (u < 0x80) {
            windows.append(QChar(u));
            dos.append(QChar(u));
            continue;
        }
        const char16_t w = u < 0xA0 ? kCp1254High[u - 0x80] : latin5(u);
        const char16_t d = kCp857High[u - 0x80];
        if (w == 0 && windowsBad < 0)
            windowsBad = i;
        if (d == 0 && dosBad < 0)
            dosBad = i;
        windowsLetters += turkishLetter(w);
        dosLetters += turkishLetter(d);
        windows.append(QChar(w));
        dos.append(QChar(d));
    }
    const bool useDos = windowsBad >= 0 || (dosBad < 0 && dosLetters > windowsLetters);
    if (useDos) {
        if (dosBad >= 0)
            throw unknownEncoding(b, windowsBad >= 0 ? std::max(windowsBad, dosBad) : dosBad);
        return dos;
    }
    return windows;
}

namespace {

QChar guessDelimiter(const QString& text)
{
    // Counts the candidates on the first line that is not empty, outside
    // quotes.
    int comma = 0, semicolon = 0, tab = 0;
    bool quoted = false;
    bool seen = false;
    for (const QChar c : text) {
        if (c == u'"') {
            quoted = !quoted;
            seen = true;
        } else if (quoted) {
            continue;
        } else if (c == u'\n' || c == u'\r') {
            if (seen)
                break;
            continue;
        }
        seen = true;
        if (c == u',')
            ++comma;
        else if (c == u';')
            ++semicolon;
        else if (c == u'\t')
            ++tab;
    }
    if (tab >= comma && tab >= semicolon && tab > 0)
        return u'\t';
    if (semicolon > comma)
        return u';';
    return u',';
}

}  // namespace

void parseCsv(const QString& text, const RowSink& sink)
{
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const qsizetype n = text.size();
    bool haveHeader = false;
    int line = 1;
    qsizetype i = 0;
    char16_t delim;
    // Excel may name the separator on a first line of its own: "sep=;".
    if (n >= 5 && text.startsWith(QLatin1String("sep="), Qt::CaseInsensitive) &&
        (n == 5 || p[5] == u'\r' || p[5] == u'\n')) {
        delim = p[4];
        i = 5;
        if (i < n && p[i] == u'\r')
            ++i;
        if (i < n && p[i] == u'\n')
            ++i;
        line = 2;
    } else {
        delim = guessDelimiter(text).unicode();
    }
    QStringList cells;
    while (i < n) {
        const int rowLine = line;
        cells.clear();
        // One row: fields up to an unquoted line break or the end.
        for (;;) {
            QString field;
            if (p[i] == u'"') {
                const int quoteLine = line;
                ++i;
                for (;;) {
                    qsizetype j = i;
                    while (j < n && p[j] != u'"') {
                        if (p[j] == u'\n' || (p[j] == u'\r' && (j + 1 >= n || p[j + 1] != u'\n')))
                            ++line;
                        ++j;
                    }
                    if (j >= n)
                        throw ReadError(
                            QStringLiteral("DOSYA BOZUK: %1. SATIRDA AÇILAN TIRNAK KAPANMIYOR.")
                                .arg(quoteLine));
                    field.append(QStringView(p + i, j - i));
                    i = j + 1;
                    if (i < n && p[i] == u'"') {
                        field.append(u'"');
                        ++i;
                        continue;
                    }
                    break;
                }
                // Text after the closing quote belongs to the field as well.
                qsizetype j = i;
                while (j < n && p[j] != delim && p[j] != u'\r' && p[j] != u'\n')
                    ++j;
                field.append(QStringView(p + i, j - i));
                i = j;
            } else {
                qsizetype j = i;
                while (j < n && p[j] != delim && p[j] != u'\r' && p[j] != u'\n')
                    ++j;
                field = QString(reinterpret_cast<const QChar*>(p + i), j - i);
                i = j;
            }
            // A field written with an apostrophe against formulas
            // (exporting::guardFormula) is read without it.
            cells.append(exporting::unguardFormula(std::move(field)));
            if (i < n && p[i] == delim) {
                ++i;
                if (i >= n) {
                    cells.append(QString());
                    break;
                }
                continue;
            }
            break;
        }
        if (i < n) {  // the line break
            if (p[i] == u'\r' && i + 1 < n && p[i + 1] == u'\n')
                ++i;
            ++i;
            ++line;
        }
        bool blank = true;
        for (const QString& c : std::as_const(cells))
            if (!c.isEmpty()) {
                blank = false;
                break;
            }
        if (blank)
            continue;
        sink(SourceRow{QString::number(rowLine), cells}, !haveHeader);
        haveHeader = true;
    }
}

void readCsv(const QString& path, const RowSink& sink)
{
    QString text;
    {
        QFile f(path);
        errno = 0;
        if (!f.open(QIODevice::ReadOnly))
            throw ReadError(
                QStringLiteral("DOSYA AÇILAMADI: %1 (%2)").arg(path, syserr::fileCause(f, errno)));
        errno = 0;
        const QByteArray bytes = f.readAll();
        if (f.error() != QFileDevice::NoError)
            throw ReadError(
                QStringLiteral("DOSYA OKUNAMADI: %1 (%2)").arg(path, syserr::fileCause(f, errno)));
        text = decodeText(bytes);
    }
    parseCsv(text, sink);
}

}  // namespace importing
