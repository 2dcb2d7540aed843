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

bool validUtf8(const QByteArray& bytes)
{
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
            return false;
        for (int k = 1; k <= more; ++k)
            if (i + k >= n || (p[i + k] & 0xC0) != 0x80)
                return false;
        i += more + 1;
    }
    return true;
}

}  // namespace

QString decodeText(const QByteArray& bytes)
{
    QByteArray b = bytes;
    if (b.startsWith("\xEF\xBB\xBF"))
        b.remove(0, 3);
    if (b.startsWith("\xFF\xFE") || b.startsWith("\xFE\xFF") || b.contains('\0'))
        throw ReadError(QStringLiteral(
            "DOSYANIN KODLAMASI TANINMADI (UTF-8, WINDOWS-1254 YA DA ISO-8859-9 OLMALI)."));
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
                throw ReadError(QStringLiteral(
                    "DOSYANIN KODLAMASI TANINMADI (UTF-8, WINDOWS-1254 YA DA ISO-8859-9 OLMALI)."));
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
