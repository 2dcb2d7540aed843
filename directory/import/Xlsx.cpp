// .xlsx: the parts are taken out of the ZIP archive with the zip engines'
// archive reader; the XML is read with QXmlStreamReader.
#include "Spreadsheet.h"

#include "ArchiveReader.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

namespace importing {

namespace {

// No part of a directory list comes near this; a larger one is refused
// rather than inflated into memory.
constexpr uint64_t kPartLimit = 512ull << 20;

ReadError damaged(const QString& path, const QString& why = {})
{
    QString text = QStringLiteral("DOSYA BOZUK YA DA EXCEL (.xlsx) DOSYASI DEĞİL: %1").arg(path);
    if (!why.isEmpty())
        text += QStringLiteral(" (%1)").arg(why);
    return ReadError(text);
}

class Archive {
public:
    explicit Archive(const QString& path) : path_(path)
    {
        // Local records that disagree with the directory, or overlap, make
        // a damaged workbook, as they make a damaged archive.
        switch (reader_.open(QFile::encodeName(path).toStdString())) {
        case qzcore::ArchiveReader::Status::ok:
            break;
        case qzcore::ArchiveReader::Status::cannotOpen:
            throw ReadError(QStringLiteral("DOSYA AÇILAMADI: %1").arg(path));
        default:
            throw damaged(path);
        }
    }

    bool has(const QString& name) const { return reader_.find(name.toStdString()) != nullptr; }

    QByteArray part(const QString& name) const
    {
        QByteArray out;
        switch (reader_.read(name.toStdString(), kPartLimit, out)) {
        case qzcore::ArchiveReader::Status::ok:
            return out;
        case qzcore::ArchiveReader::Status::missing:
            throw damaged(path_, QStringLiteral("%1 YOK").arg(name));
        case qzcore::ArchiveReader::Status::encrypted:
            throw ReadError(QStringLiteral("DOSYA ŞİFRELİ, OKUNAMIYOR: %1").arg(path_));
        case qzcore::ArchiveReader::Status::tooLarge:
            throw damaged(path_, QStringLiteral("%1 ÇOK BÜYÜK").arg(name));
        default:
            throw damaged(path_, name);
        }
    }

private:
    QString path_;
    qzcore::ArchiveReader reader_;
};

void check(const QXmlStreamReader& xml, const QString& path, const QString& part)
{
    if (xml.hasError())
        throw damaged(path, part + QStringLiteral(": ") + xml.errorString());
}

QStringList sharedStrings(const Archive& zip, const QString& path)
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
QList<QPair<QString, QString>> sheetParts(const Archive& zip, const QString& path)
{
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

// "BC12" -> 54 (0-based column); -1 without letters.
int columnOf(QStringView ref)
{
    int col = 0;
    int letters = 0;
    for (const QChar c : ref) {
        if (c >= u'A' && c <= u'Z') {
            col = col * 26 + (c.unicode() - u'A' + 1);
            if (++letters > 3)
                return -1;
        } else {
            break;
        }
    }
    return letters ? col - 1 : -1;
}

QList<QStringList> sheetRows(const Archive& zip, const QString& part, const QStringList& strings,
                             const QString& path)
{
    QList<QStringList> rows;
    QXmlStreamReader xml(zip.part(part));
    QStringList* row = nullptr;
    int nextColumn = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == u"row") {
            bool ok = false;
            const int r = xml.attributes().value(QLatin1String("r")).toInt(&ok);
            const qsizetype index = ok && r > 0 ? r - 1 : rows.size();
            if (index < rows.size() || index > 1048575)
                throw damaged(path, part);
            while (rows.size() <= index)
                rows.append(QStringList());
            row = &rows[index];
            nextColumn = 0;
        } else if (xml.name() == u"c" && row) {
            const QXmlStreamAttributes attrs = xml.attributes();
            int column = attrs.hasAttribute(QLatin1String("r"))
                             ? columnOf(attrs.value(QLatin1String("r")))
                             : nextColumn;
            if (column < 0 || column > 16383)
                throw damaged(path, part);
            nextColumn = column + 1;
            const QString type = attrs.value(QLatin1String("t")).toString();
            QString value;
            // The value: <v> for most types, <is><t> for inline strings.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isEndElement() && xml.name() == u"c")
                    break;
                if (xml.isStartElement() && xml.name() == u"v") {
                    value = xml.readElementText();
                } else if (xml.isStartElement() && xml.name() == u"t") {
                    value += xml.readElementText();
                }
            }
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
                    value = numberText(d);
            }
            while (row->size() <= column)
                row->append(QString());
            (*row)[column] = value;
        }
    }
    check(xml, path, part);
    return rows;
}

}  // namespace

Table readXlsx(const QString& path)
{
    Archive zip(path);
    if (!zip.has(QStringLiteral("xl/workbook.xml")))
        throw damaged(path);
    const QStringList strings = sharedStrings(zip, path);
    QList<Sheet> sheets;
    for (const auto& [name, part] : sheetParts(zip, path))
        sheets.append({name, sheetRows(zip, part, strings, path)});
    return tableOfSheets(sheets);
}

}  // namespace importing
