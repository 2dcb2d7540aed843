// .ods (OpenDocument spreadsheet, what LibreOffice saves by default): the
// sheets are in content.xml of the ZIP package. Each cell's paragraphs
// hold the text the program shows, with the cell's number format and a
// formula's result applied, so that text is what is read.
#include "Spreadsheet.h"
#include "ZipParts.h"

#include <QXmlStreamReader>

namespace importing {

namespace {

ReadError damaged(const QString& path, const QString& why = {})
{
    QString text =
        QStringLiteral("DOSYA BOZUK YA DA OPENDOCUMENT (.ods) TABLOSU DEĞİL: %1").arg(path);
    if (!why.isEmpty())
        text += QStringLiteral(" (%1)").arg(why);
    return ReadError(text);
}

// A repeat count of the attribute `name` (1 when absent or unreadable).
qsizetype count(const QXmlStreamAttributes& attrs, QLatin1String name)
{
    for (const QXmlStreamAttribute& a : attrs)
        if (a.name() == name) {
            const qsizetype n = a.value().toLongLong();
            return n > 0 ? n : 1;
        }
    return 1;
}

// The text of the cell the reader stands on, up to its end: paragraphs on
// lines of their own, <text:s/> as its blanks.
QString cellText(QXmlStreamReader& xml)
{
    QString text;
    int paragraphs = 0;
    int depth = 1;
    while (depth > 0 && !xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            ++depth;
            if (xml.name() == u"p" && paragraphs++ > 0)
                text += u'\n';
            else if (xml.name() == u"s")
                text += QString(
                    std::min<qsizetype>(count(xml.attributes(), QLatin1String("c")), 1000), u' ');
            else if (xml.name() == u"tab")
                text += u'\t';
            else if (xml.name() == u"line-break")
                text += u'\n';
            else if (xml.name() == u"annotation")
                xml.skipCurrentElement(), --depth;  // a comment is not the value
        } else if (xml.isEndElement()) {
            --depth;
        } else if (xml.isCharacters()) {
            text += xml.text();
        }
    }
    return text;
}

}  // namespace

Table readOds(const QString& path)
{
    ZipParts zip(path, [&path](const QString& why) { return damaged(path, why); });
    const QString name = QStringLiteral("content.xml");
    if (!zip.has(name))
        throw damaged(path);
    QXmlStreamReader xml(zip.part(name));
    SheetBuilder builder(path);
    QList<Sheet> sheets;
    bool inSheet = false;
    qsizetype row = -1;
    int column = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isEndElement()) {
            if (xml.name() == u"table" && inSheet) {
                sheets.append(builder.finish());
                inSheet = false;
            }
            continue;
        }
        if (!xml.isStartElement())
            continue;
        const QXmlStreamAttributes attrs = xml.attributes();
        if (xml.name() == u"table") {
            QString sheetName;
            for (const QXmlStreamAttribute& a : attrs)
                if (a.name() == u"name")
                    sheetName = a.value().toString();
            builder.start(sheetName);
            inSheet = true;
            row = -1;
        } else if (xml.name() == u"table-row" && inSheet) {
            // A row repeated many times is the sheet's blank rest; its
            // cells are read once and stored for every copy that has text.
            const qsizetype repeat = count(attrs, QLatin1String("number-rows-repeated"));
            ++row;
            column = 0;
            QList<QPair<int, QString>> values;
            int depth = 1;
            while (depth > 0 && !xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement()) {
                    --depth;
                    continue;
                }
                if (!xml.isStartElement())
                    continue;
                if (xml.name() != u"table-cell" && xml.name() != u"covered-table-cell") {
                    ++depth;
                    continue;
                }
                const QXmlStreamAttributes cell = xml.attributes();
                const qsizetype columns = count(cell, QLatin1String("number-columns-repeated"));
                const qsizetype spanRows = count(cell, QLatin1String("number-rows-spanned"));
                const qsizetype spanColumns = count(cell, QLatin1String("number-columns-spanned"));
                const QString text = cellText(xml);
                if (!text.isEmpty()) {
                    for (qsizetype c = 0; c < columns && column + c < 16384; ++c)
                        values.append({int(column + c), text});
                    if (spanRows > 1 || spanColumns > 1)
                        builder.merge(row, column, row + spanRows - 1,
                                      int(column + spanColumns - 1));
                }
                column = int(std::min<qsizetype>(column + columns, 16384));
            }
            if (!values.isEmpty()) {
                for (qsizetype r = 0; r < repeat; ++r)
                    for (const auto& [c, text] : std::as_const(values))
                        builder.put(row + r, c, text);
            }
            row += repeat - 1;
            if (row > 1048575)
                row = 1048575;
        }
    }
    if (xml.hasError())
        throw damaged(path, QStringLiteral("%1: %2. SATIR, %3. SÜTUNDA XML YAPISI BOZUK")
                                .arg(name)
                                .arg(xml.lineNumber())
                                .arg(xml.columnNumber()));
    return tableOfSheets(sheets);
}

}  // namespace importing
