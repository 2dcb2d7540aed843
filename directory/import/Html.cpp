// HTML tables, as web pages and programs that save "Excel" files as a page
// (often named .xls) write them: the first table of the page, a row per
// <tr>, a cell per <td> or <th>, tags left out and entities resolved.
#include "Csv.h"
#include "Spreadsheet.h"
#include "SystemError.h"

#include <QFile>
#include <QRegularExpression>

#include <cerrno>

namespace importing {

namespace {

QString entities(const QString& text)
{
    // Decimal and hexadecimal numeric references and six named ones are resolved. The nbsp entity
    // becomes a plain space. Anything else, such as an unknown name, zero, a surrogate or a code
    // above 0x10FFFF, is kept as written, so "&copy;" stays "&copy;".
    static const QRegularExpression entity(QStringLiteral("&(#x?[0-9a-fA-F]+|[a-zA-Z]+);"));
    QString out;
    qsizetype from = 0;
    for (auto it = entity.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += QStringView(text).mid(from, m.capturedStart() - from);
        const QString name = m.captured(1);
        char32_t c = 0;
        if (name.startsWith(u"#x") || name.startsWith(u"#X"))
            c = name.mid(2).toUInt(nullptr, 16);
        else if (name.startsWith(u'#'))
            c = name.mid(1).toUInt();
        else if (name == u"amp")
            c = '&';
        else if (name == u"lt")
            c = '<';
        else if (name == u"gt")
            c = '>';
        else if (name == u"quot")
            c = '"';
        else if (name == u"apos")
            c = '\'';
        else if (name == u"nbsp")
            c = ' ';
        if (c > 0 && c <= 0x10FFFF && !(c >= 0xD800 && c <= 0xDFFF))
            out += QString::fromUcs4(&c, 1);
        else
            out += m.captured(0);
        from = m.capturedEnd();
    }
    out += QStringView(text).mid(from);
    return out;
}

}  // namespace

bool looksLikeHtml(const QByteArray& start)
{
    // Only the first 4096 bytes are looked at, in lower case. The text must begin with a tag after
    // blanks, so a CSV that mentions "<table" further on is not taken for a page.
    const QByteArray head = start.left(4096).toLower();
    return head.trimmed().startsWith('<') &&
           (head.contains("<html") || head.contains("<table") || head.contains("<!doctype html"));
}

Table readHtml(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw ReadError(
            QStringLiteral("DOSYA AÇILAMADI: %1 (%2)").arg(path, syserr::fileCause(f, errno)));
    const QString text = decodeText(f.readAll());
    // Reading stops at the first closing table tag after the opening one, or at the end of the
    // text when there is none.
    const qsizetype open = text.indexOf(QLatin1String("<table"), 0, Qt::CaseInsensitive);
    if (open < 0)
        throw ReadError(QStringLiteral("DOSYADA TABLO YOK: %1").arg(path));
    qsizetype close = text.indexOf(QLatin1String("</table"), open, Qt::CaseInsensitive);
    if (close < 0)
        close = text.size();
    const QStringView table = QStringView(text).mid(open, close - open);
    // The first alternative matches the tags that shape rows, cells and line breaks, capturing the
    // slash of a closing tag and the name. The second matches any other tag so that it never
    // reaches a cell's text.
    static const QRegularExpression tag(
        QStringLiteral("<\\s*(/?)\\s*(tr|td|th|br|p|div)\\b[^>]*>|<[^>]*>"),
        QRegularExpression::CaseInsensitiveOption);
    Sheet sheet;
    QStringList* row = nullptr;
    QString cell;
    bool inCell = false;
    // Collected text becomes a cell only while a row is open. Entities are resolved after tags are
    // dropped and blanks are then folded, so "a<br>&nbsp;b" gives "a b".
    const auto endCell = [&] {
        if (inCell && row)
            row->append(entities(cell).simplified());
        cell.clear();
        inCell = false;
    };
    qsizetype from = 0;
    qsizetype cells = 0;
    for (auto it = tag.globalMatch(table); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        if (inCell)
            cell += table.mid(from, m.capturedStart() - from);
        from = m.capturedEnd();
        const bool closing = !m.captured(1).isEmpty();
        const QString name = m.captured(2).toLower();
        if (name == u"tr") {
            endCell();
            if (!closing) {
                sheet.rows.append(QStringList());
                row = &sheet.rows.last();
            }
        } else if (name == u"td" || name == u"th") {
            endCell();
            if (!closing) {
                // A cell before any <tr> opens a row of its own.
                if (!row) {
                    sheet.rows.append(QStringList());
                    row = &sheet.rows.last();
                }
                inCell = true;
                // Each opened cell counts towards kCellLimit, and going past it throws before the
                // sheet grows further.
                if (++cells > kCellLimit)
                    throw tooManyCells(path);
            }
        } else if (inCell && (name == u"br" || name == u"p" || name == u"div")) {
            cell += u' ';
        }
    }
    // Closes a cell that the table left open at its end.
    endCell();
    return tableOfSheets({sheet});
}

}  // namespace importing
