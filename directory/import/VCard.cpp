/*
 * Reads vCard files into Contact records. readVCards loads the bytes and drops a UTF-8 byte order
 * mark. parseVCards then unfolds the physical lines into logical ones and splits each at its first
 * unquoted colon into a name with parameters and a value. The card being filled is tracked through
 * a pointer to the last element of the output list. Parameters choose quoted-printable decoding, a
 * charset, type labels, or skipping a binary value; the decoded value then goes to the Contact
 * field its property name picks. Unbalanced BEGIN/END, stray text outside a card, a bad escape, an
 * unknown charset or a file without cards raise ReadError.
 */
#include "VCard.h"

#include "SystemError.h"

#include "Csv.h"

#include <QFile>

#include <cerrno>

namespace importing {

namespace {

struct Line {
    // The 1-based physical line where the logical line began, quoted in messages.
    int number;
    QByteArray text;
};

// Unfolds the physical lines: a line that begins with a blank or a tab
// continues the one before (the blank is dropped); a QUOTED-PRINTABLE value
// ending in "=" continues on the next line.
QList<Line> logicalLines(const QByteArray& bytes)
{
    QList<Line> out;
    // Splitting at LF and dropping a trailing CR reads both LF and CRLF files.
    const QList<QByteArray> physical = bytes.split('\n');
    bool softBreak = false;
    for (qsizetype i = 0; i < physical.size(); ++i) {
        QByteArray l = physical[i];
        if (l.endsWith('\r'))
            l.chop(1);
        // softBreak was set from the line before. Example: "NOTE;ENCODING=QUOTED-PRINTABLE:Ali="
        // followed by "Veli" joins to "...:AliVeli".
        if (softBreak && !out.isEmpty()) {
            out.last().text.chop(1);  // the "="
            out.last().text += l;
        } else if ((l.startsWith(' ') || l.startsWith('\t')) && !out.isEmpty()) {
            out.last().text += l.mid(1);
        } else if (!l.isEmpty()) {
            out.append({int(i + 1), l});
        } else {
            continue;
        }
        const QByteArray& t = out.last().text;
        const qsizetype colon = t.indexOf(':');
        // Only a line whose part before the first colon names QUOTED-PRINTABLE continues after a
        // final "="; in other values "=" is plain text.
        softBreak =
            colon > 0 && t.endsWith('=') && t.left(colon).toUpper().contains("QUOTED-PRINTABLE");
    }
    return out;
}

// Example: "A=3D" gives "A=". A lone "=" at the very end is dropped, while "=4" or a non-hex pair
// throws with the line number.
QByteArray quotedPrintable(const QByteArray& in, int line)
{
    QByteArray out;
    out.reserve(in.size());
    for (qsizetype i = 0; i < in.size(); ++i) {
        if (in[i] != '=') {
            out.append(in[i]);
            continue;
        }
        if (i + 1 >= in.size())
            break;  // a soft break at the very end
        const QByteArray hex = in.mid(i + 1, 2);
        bool ok = false;
        const int v = hex.toInt(&ok, 16);
        if (!ok || hex.size() != 2)
            throw ReadError(
                QStringLiteral("DOSYA BOZUK: %1. SATIRDA QUOTED-PRINTABLE DEĞER ÇÖZÜLEMEDİ.")
                    .arg(line));
        out.append(char(v));
        i += 2;
    }
    return out;
}

// Charset names are compared in upper case. UTF-8, no charset and the Turkish code pages are all
// left to decodeText; Latin-1 and ASCII are decoded directly, and any other charset throws.
QString decodeCharset(const QByteArray& bytes, const QByteArray& charset, int line)
{
    const QByteArray cs = charset.toUpper();
    if (cs.isEmpty() || cs == "UTF-8" || cs == "UTF8") {
        // Files without a charset are UTF-8 by the later versions; older
        // phones wrote their own code page, which decodeText recognises.
        return decodeText(bytes);
    }
    if (cs == "WINDOWS-1254" || cs == "CP1254" || cs == "ISO-8859-9" || cs == "LATIN5")
        return decodeText(bytes);
    if (cs == "ISO-8859-1" || cs == "LATIN1" || cs == "US-ASCII" || cs == "ASCII")
        return QString::fromLatin1(bytes);
    throw ReadError(QStringLiteral("DOSYA OKUNAMADI: %1. SATIRDAKİ KARAKTER KÜMESİ (%2) TANINMADI.")
                        .arg(line)
                        .arg(QString::fromLatin1(charset)));
}

// Splits at unescaped `sep` and resolves the escapes \n \N \, \; \: \\.
QStringList splitEscaped(const QString& value, QChar sep)
{
    QStringList out;
    QString cur;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\' && i + 1 < value.size()) {
            const QChar n = value[++i];
            cur.append(n == u'n' || n == u'N' ? QChar(u'\n') : n);
        } else if (c == sep) {
            out.append(cur);
            cur.clear();
        } else {
            cur.append(c);
        }
    }
    out.append(cur);
    return out;
}

// The first `c` outside double quotes (parameter values may be quoted and
// hold ":" and ";"), -1 for none.
qsizetype unquoted(const QByteArray& text, char c, qsizetype from = 0)
{
    bool quoted = false;
    for (qsizetype i = from; i < text.size(); ++i) {
        if (text[i] == '"')
            quoted = !quoted;
        else if (text[i] == c && !quoted)
            return i;
    }
    return -1;
}

// n separators give n+1 parts and no separator gives one, so head.first() always exists.
QList<QByteArray> splitUnquoted(const QByteArray& text, char c)
{
    QList<QByteArray> out;
    qsizetype from = 0;
    for (qsizetype at; (at = unquoted(text, c, from)) >= 0; from = at + 1)
        out.append(text.mid(from, at - from));
    out.append(text.mid(from));
    return out;
}

// Splitting at U+FFFF and joining with nothing only resolves the escapes.
QString unescape(const QString& value)
{
    return splitEscaped(value, QChar(0xFFFF)).join(QString());
}

}  // namespace

QList<Contact> parseVCards(const QByteArray& bytes)
{
    QList<Contact> out;
    Contact* card = nullptr;
    for (const Line& line : logicalLines(bytes)) {
        const qsizetype colon = unquoted(line.text, ':');
        // A line without an unquoted colon is ignored inside a card but makes the file unreadable
        // outside one.
        if (colon < 0) {
            if (card)
                continue;  // stray text inside a card is ignored
            throw ReadError(QStringLiteral("DOSYA BOZUK YA DA VCARD DOSYASI DEĞİL: %1. SATIR.")
                                .arg(line.number));
        }
        const QList<QByteArray> head = splitUnquoted(line.text.left(colon), ';');
        QByteArray name = head.first().toUpper();
        // The group prefix is cut after upper-casing, so "item1.tel" is read as TEL.
        if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
            name = name.mid(dot + 1);  // a group prefix: item1.TEL
        const QByteArray raw = line.text.mid(colon + 1);
        // card points to out.last(), which stays valid because out only grows when no card is
        // open; a second BEGIN throws first.
        if (name == "BEGIN" && raw.trimmed().toUpper() == "VCARD") {
            if (card)
                throw ReadError(
                    QStringLiteral("DOSYA BOZUK: %1. SATIRDAKİ KART BİTMİYOR.").arg(card->where));
            out.append(Contact());
            card = &out.last();
            card->where = QString::number(line.number);
            continue;
        }
        if (name == "END" && raw.trimmed().toUpper() == "VCARD") {
            if (!card)
                throw ReadError(QStringLiteral("DOSYA BOZUK: %1. SATIRDA BAŞLAMAMIŞ KART BİTİYOR.")
                                    .arg(line.number));
            card = nullptr;
            continue;
        }
        if (!card)
            throw ReadError(QStringLiteral("DOSYA BOZUK YA DA VCARD DOSYASI DEĞİL: %1. SATIR.")
                                .arg(line.number));

        QStringList types;
        QByteArray charset;
        bool qp = false;
        bool binary = false;
        // In the bare vCard 2.1 form, QUOTED-PRINTABLE and BASE64/B act like ENCODING values and
        // other words become types. TYPE=home,work adds HOME and WORK; quotes around a value are
        // removed, and other keys are ignored.
        for (qsizetype i = 1; i < head.size(); ++i) {
            const QByteArray p = head[i].trimmed();
            const qsizetype eq = p.indexOf('=');
            const QByteArray key = (eq < 0 ? p : p.left(eq)).toUpper();
            QByteArray val = eq < 0 ? QByteArray() : p.mid(eq + 1);
            if (val.startsWith('"') && val.endsWith('"') && val.size() >= 2)
                val = val.mid(1, val.size() - 2);
            if (eq < 0) {
                if (key == "QUOTED-PRINTABLE")
                    qp = true;
                else if (key == "BASE64" || key == "B")
                    binary = true;
                else
                    types.append(QString::fromLatin1(key));
            } else if (key == "ENCODING") {
                const QByteArray e = val.toUpper();
                if (e == "QUOTED-PRINTABLE")
                    qp = true;
                else if (e == "B" || e == "BASE64")
                    binary = true;
            } else if (key == "CHARSET") {
                charset = val;
            } else if (key == "TYPE") {
                for (const QByteArray& t : val.split(','))
                    types.append(QString::fromLatin1(t.trimmed().toUpper()));
            }
        }
        // Binary values are skipped before any decoding, so their encoding never raises an error.
        if (binary)
            continue;  // photos, sounds, keys
        // Quoted-printable is undone first so that the charset decodes whole byte sequences.
        const QByteArray valueBytes = qp ? quotedPrintable(raw, line.number) : raw;
        const QString value = decodeCharset(valueBytes, charset, line.number);

        if (name == "FN") {
            card->formattedName = unescape(value).trimmed();
        } else if (name == "N") {
            // The name parts keep their places, empty ones included, so each part stays at its
            // position.
            card->name = splitEscaped(value, u';');
            for (QString& p : card->name)
                p = p.trimmed();
        } else if (name == "ORG") {
            QStringList units = splitEscaped(value, u';');
            for (QString& u : units)
                u = u.trimmed();
            units.removeAll(QString());
            // Empty units are removed before joining: "A;;B" gives "A B".
            card->organisation = units.join(u' ');
        } else if (name == "TEL") {
            QString number = unescape(value).trimmed();
            // The "tel:" URI form is reduced to the number, which is kept with its type labels.
            if (number.startsWith(QLatin1String("tel:"), Qt::CaseInsensitive))
                number = number.mid(4);
            if (!number.isEmpty())
                card->phones.append({number, types});
        } else if (name == "EMAIL") {
            const QString e = unescape(value).trimmed();
            if (!e.isEmpty())
                card->emails.append(e);
        } else if (name == "URL") {
            const QString u = unescape(value).trimmed();
            if (!u.isEmpty())
                card->urls.append(u);
        } else if (name == "ADR") {
            VCardAddress a;
            a.parts = splitEscaped(value, u';');
            for (QString& p : a.parts)
                p = p.trimmed();
            // Missing parts are filled with empty text so that every address has at least seven;
            // longer lists are kept whole.
            while (a.parts.size() < 7)
                a.parts.append(QString());
            card->addresses.append(a);
        } else if (name == "CATEGORIES") {
            // Categories are split at unescaped commas; empty ones are dropped.
            for (QString c : splitEscaped(value, u',')) {
                c = c.trimmed();
                if (!c.isEmpty())
                    card->categories.append(c);
            }
        } else if (name == "NOTE") {
            const QString n = unescape(value).trimmed();
            if (!n.isEmpty())
                card->notes.append(n);
        }
    }
    // Input that ends inside a card throws with the line where that card began.
    if (card)
        throw ReadError(
            QStringLiteral("DOSYA BOZUK: %1. SATIRDAKİ KART BİTMİYOR.").arg(card->where));
    // A successful read always returns at least one contact.
    if (out.isEmpty())
        throw ReadError(QStringLiteral("DOSYADA VCARD KAYDI YOK."));
    return out;
}

QList<Contact> readVCards(const QString& path)
{
    QFile f(path);
    // errno is cleared so that the cause reported comes from this open call.
    errno = 0;
    if (!f.open(QIODevice::ReadOnly))
        throw ReadError(
            QStringLiteral("DOSYA AÇILAMADI: %1 (%2)").arg(path, syserr::fileCause(f, errno)));
    QByteArray bytes = f.readAll();
    // The byte order mark is removed so that the first line's property name reads as BEGIN.
    if (bytes.startsWith("\xEF\xBB\xBF"))
        bytes.remove(0, 3);
    return parseVCards(bytes);
}

}  // namespace importing
