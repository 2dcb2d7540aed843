// .xlsx: the parts are taken out of the ZIP archive with the zip engines'
// archive reader; the XML is read with QXmlStreamReader.
#include "Spreadsheet.h"

#include "ZipParts.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

namespace importing {

namespace {

// The reason, when given, is added in brackets after the path. This also serves as the damage
// callback of the archive.
ReadError damaged(const QString& path, const QString& why = {})
{
    QString text = QStringLiteral("DOSYA BOZUK YA DA EXCEL (.xlsx) DOSYASI DEĞİL: %1").arg(path);
    if (!why.isEmpty())
        text += QStringLiteral(" (%1)").arg(why);
    return ReadError(text);
}

using Archive = ZipParts;

// On an error QXmlStreamReader reports atEnd, so each reading loop stops there. The error is then
// raised here, naming the part, line and column.
void check(const QXmlStreamReader& xml, const QString& path, const QString& part)
{
    // The reader's own text is English: the place is named instead.
    if (xml.hasError())
        throw damaged(path, QStringLiteral("%1: %2. SATIR, %3. SÜTUNDA XML YAPISI BOZUK")
                                .arg(part)
                                .arg(xml.lineNumber())
                                .arg(xml.columnNumber()));
}

// Each <si> appends one entry, even an empty one, so list positions match the indexes that cells
// of type "s" use. The <t> runs of an item are joined, and text inside <rPh> phonetic runs is
// skipped by the nesting count. Without the part the list is empty, and any shared-string cell
// then fails its index check.
QStringList sharedStrings(Archive& zip, const QString& path)
{
    const QString name = QStringLiteral("xl/sharedStrings.xml");
    QStringList out;
    if (!zip.has(name))
        return out;
    QXmlStreamReader xml(zip.part(name));
    QString current;
    bool inItem = false;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == u"si") {
                inItem = true;
                current.clear();
            } else if (xml.name() == u"rPh") {
                ++phonetic;
            } else if (xml.name() == u"t" && inItem && phonetic == 0) {
                current += xml.readElementText();
            }
        } else if (xml.isEndElement()) {
            if (xml.name() == u"si") {
                out.append(current);
                inItem = false;
            } else if (xml.name() == u"rPh") {
                --phonetic;
            }
        }
    }
    check(xml, path, name);
    return out;
}

// The sheets' names and parts, in workbook order.
QList<QPair<QString, QString>> sheetParts(Archive& zip, const QString& path)
{
    // Maps each relationship Id to its part path. A target starting with '/' loses the slash;
    // others are relative to xl/. For example, "worksheets/sheet1.xml" becomes
    // "xl/worksheets/sheet1.xml".
    QHash<QString, QString> targets;
    const QString relsName = QStringLiteral("xl/_rels/workbook.xml.rels");
    {
        QXmlStreamReader xml(zip.part(relsName));
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == u"Relationship") {
                QString target = xml.attributes().value(QLatin1String("Target")).toString();
                target = target.startsWith(u'/') ? target.mid(1) : QStringLiteral("xl/") + target;
                targets.insert(xml.attributes().value(QLatin1String("Id")).toString(), target);
            }
        }
        check(xml, path, relsName);
    }
    QList<QPair<QString, QString>> out;
    const QString bookName = QStringLiteral("xl/workbook.xml");
    QXmlStreamReader xml(zip.part(bookName));
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"sheet") {
            QString id;
            // The sheet's relationship id is matched by local name, whatever its prefix. A sheet
            // whose id has no relationship is left out.
            for (const QXmlStreamAttribute& a : xml.attributes())
                if (a.name() == u"id")
                    id = a.value().toString();
            if (targets.contains(id))
                out.append(
                    {xml.attributes().value(QLatin1String("name")).toString(), targets.value(id)});
        }
    }
    check(xml, path, bookName);
    return out;
}

// "BC12" -> 54 (0-based column); -1 without letters. `row` gets the row
// number that follows (0 without one).
int columnOf(QStringView ref, int* row = nullptr)
{
    // Letters count in base 26 from A=1. For "BC12", B gives 2, then C gives 2*26+3=55, and the
    // 0-based column is 54; the row is 12. More than three letters, or a leading non-capital,
    // gives -1. A row part that is not a number gives 0.
    int col = 0;
    int letters = 0;
    qsizetype i = 0;
    for (; i < ref.size(); ++i) {
        const QChar c = ref[i];
        if (c >= u'A' && c <= u'Z') {
            col = col * 26 + (c.unicode() - u'A' + 1);
            if (++letters > 3)
                return -1;
        } else {
            break;
        }
    }
    if (row)
        *row = ref.mid(i).toInt();
    return letters ? col - 1 : -1;
}

// The number of digits the cell formats of the workbook pad whole numbers
// to, by style index: "00000" keeps the leading zeros of a postal code,
// "0000000000" those of a telephone number. 0 where the format does not pad.
QList<int> paddingOfStyles(Archive& zip, const QString& path)
{
    const QString name = QStringLiteral("xl/styles.xml");
    QList<int> out;
    if (!zip.has(name))
        return out;
    QHash<int, int> padding;  // number format id -> digits
    QXmlStreamReader xml(zip.part(name));
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const QXmlStreamAttributes a = xml.attributes();
            if (xml.name() == u"numFmt") {
                const QString code = a.value(QLatin1String("formatCode")).toString();
                int zeros = 0;
                // Only codes made of '0' and '#' with at least two zeros pad. "00000" gives 5;
                // "0.00" and "0" give nothing.
                bool plain = !code.isEmpty();
                for (const QChar c : code) {
                    if (c == u'0')
                        ++zeros;
                    else if (c != u'#')
                        plain = false;
                }
                if (plain && zeros > 1)
                    padding.insert(a.value(QLatin1String("numFmtId")).toInt(), zeros);
            } else if (xml.name() == u"cellXfs") {
                inCellXfs = true;
            } else if (xml.name() == u"xf" && inCellXfs) {
                // The position in cellXfs is the style index that cells carry in "s". The xf
                // entries of cellStyleXfs are not counted. Formats not defined in numFmts give 0.
                out.append(padding.value(a.value(QLatin1String("numFmtId")).toInt(), 0));
            }
        } else if (xml.isEndElement() && xml.name() == u"cellXfs") {
            inCellXfs = false;
        }
    }
    check(xml, path, name);
    return out;
}

// Holds references to what readXlsx keeps alive for all sheets. The one builder is restarted by
// start for each sheet and yields it through finish.
struct SheetReader {
    Archive& zip;
    const QString& path;
    const QStringList& strings;
    const QList<int>& padding;
    SheetBuilder builder{path};

    Sheet sheet(const QString& name, const QString& part)
    {
        builder.start(name);
        QXmlStreamReader xml(zip.part(part));
        // Stays -1 until the first <row>, so cells outside a row are ignored.
        qsizetype rowIndex = -1;
        qsizetype lastRow = -1;
        int nextColumn = 0;
        while (!xml.atEnd()) {
            xml.readNext();
            if (!xml.isStartElement())
                continue;
            if (xml.name() == u"row") {
                bool ok = false;
                const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
                // "r" is 1-based. Without it, or when it is invalid, the row follows the last one:
                // r="3" then no r gives indexes 2 and 3. Rows must strictly increase and stay
                // within the 1048576 rows of a sheet.
                const qsizetype index = ok && r > 0 ? r - 1 : lastRow + 1;
                if (index <= lastRow || index > 1048575)
                    throw damaged(path, part);
                rowIndex = lastRow = index;
                nextColumn = 0;
            } else if (xml.name() == u"mergeCell") {
                const QString ref = xml.attributes().value(QLatin1String("ref")).toString();
                const qsizetype colon = ref.indexOf(u':');
                int r1 = 0, r2 = 0;
                // "A1:C2" gives c1=0, r1=1, c2=2, r2=2, and then merge(0, 0, 1, 2). A ref without
                // a colon, or with an unreadable corner, is ignored.
                const int c1 = colon > 0 ? columnOf(QStringView(ref).left(colon), &r1) : -1;
                const int c2 = colon > 0 ? columnOf(QStringView(ref).mid(colon + 1), &r2) : -1;
                if (c1 >= 0 && c2 >= 0 && r1 > 0 && r2 > 0)
                    builder.merge(r1 - 1, c1, r2 - 1, c2);
            } else if (xml.name() == u"c" && rowIndex >= 0) {
                const QXmlStreamAttributes attrs = xml.attributes();
                // Only the letters of "r" are used. A cell without "r" follows the previous cell;
                // nextColumn restarts at 0 with each row. Columns end at 16383, the last column of
                // a sheet.
                const int column = attrs.hasAttribute(QLatin1String("r"))
                                       ? columnOf(attrs.value(QLatin1String("r")))
                                       : nextColumn;
                if (column < 0 || column > 16383)
                    throw damaged(path, part);
                nextColumn = column + 1;
                const QString type = attrs.value(QLatin1String("t")).toString();
                // A missing "s" gives style 0. A style index outside the list gives no padding.
                const int style = attrs.value(QLatin1String("s")).toInt();
                QString value;
                // The value: <v> for most types (a formula's cached result
                // among them), <is><t> for inline strings.
                while (!xml.atEnd()) {
                    // Reads up to this cell's end, so the outer loop resumes after it. Formula
                    // text in <f> is passed over.
                    xml.readNext();
                    if (xml.isEndElement() && xml.name() == u"c")
                        break;
                    if (xml.isStartElement() && xml.name() == u"v") {
                        value = xml.readElementText();
                    } else if (xml.isStartElement() && xml.name() == u"t") {
                        value += xml.readElementText();
                    }
                }
                // Types other than s, e, n and none (for example "str", "b" and "inlineStr") keep
                // the text as read.
                if (type == u"s") {
                    bool ok = false;
                    const int i = value.toInt(&ok);
                    if (!ok || i < 0 || i >= strings.size())
                        throw damaged(path, part);
                    value = strings[i];
                } else if (type == u"e") {
                    value.clear();
                } else if (type.isEmpty() || type == u"n") {
                    bool ok = false;
                    const double d = value.toDouble(&ok);
                    if (ok)
                        value = numberText(d, padding.value(style, 0));
                }
                builder.put(rowIndex, column, value);
            }
        }
        check(xml, path, part);
        return builder.finish();
    }
};

}  // namespace

Table readXlsx(const QString& path)
{
    // The archive opens the file here. Its failures come back as ReadError through this callback.
    Archive zip(path, [&path](const QString& why) { return damaged(path, why); });
    if (!zip.has(QStringLiteral("xl/workbook.xml")))
        throw damaged(path);
    // Shared strings and styles are read once, before any sheet, because every sheet refers to
    // them. All parts count toward one inflated-size limit for the document.
    const QStringList strings = sharedStrings(zip, path);
    const QList<int> padding = paddingOfStyles(zip, path);
    SheetReader reader{zip, path, strings, padding};
    QList<Sheet> sheets;
    for (const auto& [name, part] : sheetParts(zip, path))
        sheets.append(reader.sheet(name, part));
    return tableOfSheets(sheets);
}

}  // namespace importing
