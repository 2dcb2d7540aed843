// .xlsx: the parts are taken out of the ZIP archive with the zip engines'
// own reading of the central directory and inflated with zlib; the XML is
// read with QXmlStreamReader.
#include "Spreadsheet.h"

#include "ZipFormat.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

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
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd_ < 0)
            throw ReadError(QStringLiteral("DOSYA AÇILAMADI: %1").arg(path));
        struct stat st {};
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            throw ReadError(QStringLiteral("DOSYA AÇILAMADI: %1").arg(path));
        qzcore::zip::Directory directory;
        std::vector<qzcore::zip::LocalRecord> records;
        // Local records that disagree with the directory, or overlap, make
        // a damaged workbook, as they make a damaged archive.
        if (qzcore::zip::readCentralDirectory(fd_, uint64_t(st.st_size), directory) !=
                qzcore::zip::DirectoryStatus::ok ||
            qzcore::zip::checkLocalRecords(fd_, uint64_t(st.st_size), directory, records) !=
                qzcore::zip::DirectoryStatus::ok)
            throw damaged(path);
        size_ = uint64_t(st.st_size);
        for (size_t i = 0; i < directory.size(); ++i) {
            qzcore::zip::CentralEntry e = directory.entry(i);
            entries_.insert(QString::fromUtf8(e.name.data(), qsizetype(e.name.size())), e);
        }
    }
    ~Archive()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }

    bool has(const QString& name) const { return entries_.contains(name); }

    QByteArray part(const QString& name) const
    {
        const auto it = entries_.constFind(name);
        if (it == entries_.cend())
            throw damaged(path_, QStringLiteral("%1 YOK").arg(name));
        const qzcore::zip::CentralEntry& e = *it;
        if (e.encrypted())
            throw ReadError(QStringLiteral("DOSYA ŞİFRELİ, OKUNAMIYOR: %1").arg(path_));
        if (uint64_t(e.uncompressedSize) > kPartLimit)
            throw damaged(path_, QStringLiteral("%1 ÇOK BÜYÜK").arg(name));
        unsigned char local[qzcore::zip::localHeaderSize];
        if (!qzcore::zip::readAt(fd_, local, sizeof local, e.localOffset) ||
            qzcore::zip::get32(local) != qzcore::zip::localSignature)
            throw damaged(path_, name);
        const uint64_t data = uint64_t(e.localOffset) + sizeof local +
                              qzcore::zip::get16(local + 26) + qzcore::zip::get16(local + 28);
        if (data + e.compressedSize > size_)
            throw damaged(path_, name);
        QByteArray packed(qsizetype(e.compressedSize), Qt::Uninitialized);
        if (e.compressedSize &&
            !qzcore::zip::readAt(fd_, packed.data(), size_t(packed.size()), data))
            throw damaged(path_, name);
        QByteArray out;
        if (e.method == qzcore::zip::methodStored) {
            out = packed;
        } else if (e.method == qzcore::zip::methodDeflated) {
            out.resize(qsizetype(e.uncompressedSize));
            z_stream z{};
            if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
                throw damaged(path_, name);
            z.next_in = reinterpret_cast<Bytef*>(packed.data());
            z.avail_in = uInt(packed.size());
            z.next_out = reinterpret_cast<Bytef*>(out.data());
            z.avail_out = uInt(out.size());
            const int rc = inflate(&z, Z_FINISH);
            const uLong produced = z.total_out;
            inflateEnd(&z);
            if (rc != Z_STREAM_END || produced != e.uncompressedSize)
                throw damaged(path_, name);
        } else {
            throw damaged(path_, name);
        }
        if (uint32_t(out.size()) != e.uncompressedSize ||
            crc32(0, reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size())) != e.crc)
            throw damaged(path_, name);
        return out;
    }

private:
    QString path_;
    int fd_ = -1;
    uint64_t size_ = 0;
    QHash<QString, qzcore::zip::CentralEntry> entries_;
};

void check(const QXmlStreamReader& xml, const QString& path, const QString& part)
{
    if (!xml.hasError())
        return;
    // The reader's own text is English; its kind of error is told instead,
    // with the reader's text only for a kind without a Turkish one.
    switch (xml.error()) {
    case QXmlStreamReader::PrematureEndOfDocumentError:
        throw damaged(path, part + QStringLiteral(": XML BELGESİ YARIDA BİTİYOR."));
    case QXmlStreamReader::NotWellFormedError:
    case QXmlStreamReader::UnexpectedElementError:
        throw damaged(
            path, part + QStringLiteral(": XML YAPISI BOZUK (SATIR %1).").arg(xml.lineNumber()));
    default:
        throw damaged(path, part + QStringLiteral(": XML OKUNAMADI: ") + xml.errorString());
    }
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
