#include "Importer.h"

#include "Csv.h"
#include "Spreadsheet.h"
#include "VCard.h"
#include "store/Batch.h"
#include "store/Turkish.h"
#include "widgets/Failure.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <utility>

namespace importing {

namespace {
// Value 15, the e-mail address, in a record's list of values.
constexpr int kEmailIndex = 14;
}  // namespace

using screens::Kind;
using screens::kValueCount;

Format formatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == u"xls")
        return Format::Xls;
    if (suffix == u"xlsx")
        return Format::Xlsx;
    if (suffix == u"ods")
        return Format::Ods;
    if (suffix == u"htm" || suffix == u"html")
        return Format::Html;
    if (suffix == u"csv" || suffix == u"txt" || suffix == u"tsv")
        return Format::Csv;
    if (suffix == u"vcf" || suffix == u"vcard")
        return Format::VCard;
    return Format::Unknown;
}

Prepared prepareFile(const QString& path, Kind kind)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw ReadError(QStringLiteral("DOSYA BULUNAMADI: %1").arg(path));
    if (!info.isFile() || !info.isReadable())
        throw ReadError(QStringLiteral("DOSYA OKUNAMIYOR: %1").arg(path));
    Format format = formatOf(path);
    if (format == Format::Xls || format == Format::Csv) {
        // A page saved under a spreadsheet's or a text's name.
        QFile f(path);
        if (f.open(QIODevice::ReadOnly) && looksLikeHtml(f.read(4096)))
            format = Format::Html;
    }
    switch (format) {
    case Format::Html:
        return prepareTable(readHtml(path), kind);
    case Format::Xls:
        return prepareTable(readXls(path), kind);
    case Format::Xlsx:
        return prepareTable(readXlsx(path), kind);
    case Format::Ods:
        return prepareTable(readOds(path), kind);
    case Format::Csv: {
        // Row by row, so that the file's cells are never all held at once.
        RowLayout layout(kind);
        readCsv(path, [&](SourceRow&& row, bool) { layout.add(std::move(row)); });
        return layout.take();
    }
    case Format::VCard:
        return prepareContacts(readVCards(path), kind);
    case Format::Unknown:
        break;
    }
    throw ReadError(
        QStringLiteral(
            "DOSYA TÜRÜ TANINMADI (.xls, .xlsx, .ods, .csv, .txt, .html YA DA .vcf OLMALI): %1")
            .arg(path));
}

QStringList storedValues(const QStringList& values)
{
    QStringList out;
    out.reserve(kValueCount);
    for (int n = 1; n <= kValueCount; ++n) {
        const QString& v = values[n - 1];
        if (n == kEmail || n == kWeb) {
            out.append(v);
        } else if (n == kAddress &&
                   (v.contains(QLatin1String(kEmailLine)) || v.contains(QLatin1String(kWebLine)))) {
            QStringList lines = v.split(u'\n');
            for (QString& line : lines)
                if (!line.startsWith(QLatin1String(kEmailLine)) &&
                    !line.startsWith(QLatin1String(kWebLine)))
                    line = Turkish::BuyukHarfYap(line);
            out.append(lines.join(u'\n'));
        } else if (n == 1) {
            out.append(Turkish::BuyukHarfYap(v.trimmed()));
        } else {
            out.append(Turkish::BuyukHarfYap(v));
        }
    }
    return out;
}

namespace {

QString phoneKey(const QString& number)
{
    QString digits;
    for (const QChar c : number)
        if (c.isDigit())
            digits.append(c);
    if (digits.startsWith(u"00"))
        digits = digits.mid(2);
    if (digits.size() == 12 && digits.startsWith(u"90"))
        digits = digits.mid(2);
    while (digits.startsWith(u'0'))
        digits = digits.mid(1);
    return digits;
}

// The keys by which a record is found again: its folded name with its
// first telephone number (digits only), and with its e-mail address; the
// name alone when it has neither. None for a record without a name: such a
// record is never taken for another.
QStringList recordKeys(const QStringList& stored, Kind kind)
{
    QString name = stored[1];
    if (kind == Kind::Person)
        name = (name.trimmed() + u' ' + stored[2].trimmed()).trimmed();
    else
        name = name.trimmed();
    if (name.isEmpty())
        return {};
    name += QChar(0x1f);
    QStringList keys;
    for (int v : phoneValues(kind))
        if (!stored[v - 1].trimmed().isEmpty()) {
            if (const QString digits = phoneKey(stored[v - 1]); !digits.isEmpty())
                keys.append(name + u'T' + digits);
            break;
        }
    if (const QString mail = stored[kEmailIndex].trimmed().toLower(); !mail.isEmpty())
        keys.append(name + u'E' + mail);
    if (keys.isEmpty())
        keys.append(name);
    return keys;
}

// Keys are kept as 128 bits of two independent hashes: a hundred thousand
// records' keys then take a few megabytes, and two different keys give the
// same bits with a chance far below that of a failing disk.
struct KeyBits {
    quint64 a = 0, b = 0;
    bool operator==(const KeyBits&) const = default;
};
size_t qHash(const KeyBits& k, size_t seed = 0)
{
    return qHashMulti(seed, k.a, k.b);
}
KeyBits bits(const QString& key)
{
    return {quint64(qHash(QStringView(key), size_t(0x9e3779b97f4a7c15ull))),
            quint64(qHash(QStringView(key), size_t(0xc2b2ae3d27d4eb4full)))};
}

}  // namespace

QString Summary::text() const
{
    QString t = QStringLiteral("%1 KAYIT EKLENDİ, %2 MÜKERRER KAYIT ATLANDI, %3 SATIR REDDEDİLDİ")
                    .arg(added)
                    .arg(duplicates)
                    .arg(rejected());
    QStringList reasons;
    const auto reason = [&reasons](const char* why, const QStringList& places) {
        // A long list of places is cut: the count says the rest.
        constexpr qsizetype kNamed = 20;
        if (places.isEmpty())
            return;
        QString text = QString::fromUtf8(why) + QStringLiteral(": SATIR ") +
                       QStringList(places.mid(0, kNamed)).join(QStringLiteral(", "));
        if (places.size() > kNamed)
            text += QStringLiteral(" VE %1 SATIR DAHA").arg(places.size() - kNamed);
        reasons.append(text);
    };
    reason("KATEGORİSİ YOK", withoutCategory);
    reason("BAŞLIKSIZ SÜTUNDA DEĞER VAR", extraCells);
    reason("KATEGORİDEN BAŞKA DEĞERİ YOK", withoutValues);
    if (!reasons.isEmpty())
        t += QStringLiteral(" (%1)").arg(reasons.join(QStringLiteral("; ")));
    t += u'.';
    if (categoriesAdded > 0)
        t += QStringLiteral(" %1 YENİ KATEGORİ EKLENDİ.").arg(categoriesAdded);
    if (!ignoredColumns.isEmpty())
        t += QStringLiteral(" TANINMAYAN SÜTUNLAR: %1.")
                 .arg(shortened(ignoredColumns.join(QStringLiteral(", ")), 400));
    if (mailingAdded > 0)
        t += QStringLiteral(" DAHA ÖNCE EKLENMİŞ %1 KAYDIN E-POSTA LİSTESİ SATIRI EKLENDİ.")
                 .arg(mailingAdded);
    if (!mailingFailure.isEmpty())
        t += QStringLiteral(" KAYITLAR EKLENDİ, ANCAK E-POSTA LİSTESİNE YAZILAMADI: %1 AYNI "
                            "DOSYA YENİDEN İÇE AKTARILDIĞINDA EKSİK SATIRLAR EKLENİR.")
                 .arg(mailingFailure);
    return t;
}

Summary importRows(const Prepared& prepared, Kind kind, const QString& defaultCategory,
                   const QString& folder, const Progress& progress)
{
    const screens::RecordKind& rk = screens::recordKind(kind);
    Summary summary;
    summary.ignoredColumns = prepared.ignoredColumns;
    const int total = int(prepared.rows.size());
    if (progress)
        progress(0, total);

    store::Batch batch(store::Db::Firmalar, folder);
    QSet<QString> categories;
    batch.readRows(rk.categories, {}, [&](const store::RecordSet& rs) {
        categories.insert(rs.field("kategori"));
        return true;
    });
    // The keys of the book's records; for companies also each record's
    // mailing row (category and address), so that a row found already there
    // can still add a mailing row an earlier import could not write.
    QSet<KeyBits> keys;
    QHash<KeyBits, qsizetype> mailingOf;
    QList<QPair<QString, QString>> existingMailing;
    batch.readRows(
        rk.list, {},
        [&](const store::RecordSet& rs) {
            QStringList stored;
            stored.reserve(kValueCount);
            for (const char* column : screens::kColumns)
                stored.append(rs.field(column));
            const QStringList ks = recordKeys(stored, kind);
            const bool mail = rk.writesMailingRows && !stored[kEmailIndex].trimmed().isEmpty();
            if (mail)
                existingMailing.append({stored[0], stored[kEmailIndex]});
            for (const QString& k : ks) {
                const KeyBits b = bits(k);
                keys.insert(b);
                if (mail)
                    mailingOf.insert(b, existingMailing.size() - 1);
            }
            return true;
        },
        true);

    const QString fallback = Turkish::BuyukHarfYap(defaultCategory.trimmed());
    // The mailing rows of the added companies, as the entry screen writes
    // them on every company save: category and e-mail address. Those of
    // the companies found already there are written when missing.
    QList<QPair<QString, QString>> mailingRows;
    QSet<qsizetype> foundMailing;
    int done = 0;
    for (const Candidate& row : prepared.rows) {
        ++done;
        if (progress && (done % 1000 == 0))
            progress(done, total);
        bool anything = false;
        for (int v = 2; v <= kValueCount; ++v)
            if (!row.value(v).trimmed().isEmpty()) {
                anything = true;
                break;
            }
        if (row.misaligned) {
            summary.extraCells.append(row.where);
            continue;
        }
        if (!anything) {
            summary.withoutValues.append(row.where);
            continue;
        }
        QStringList stored = storedValues(row.values());
        if (stored[0].isEmpty())
            stored[0] = fallback;
        if (stored[0].isEmpty()) {
            summary.withoutCategory.append(row.where);
            continue;
        }
        QList<KeyBits> rowKeys;
        bool duplicate = false;
        for (const QString& k : recordKeys(stored, kind)) {
            rowKeys.append(bits(k));
            if (keys.contains(rowKeys.last())) {
                duplicate = true;
                if (const auto it = mailingOf.constFind(rowKeys.last()); it != mailingOf.cend())
                    foundMailing.insert(*it);
            }
        }
        if (duplicate) {
            ++summary.duplicates;
            continue;
        }
        if (!categories.contains(stored[0])) {
            batch.execute(rk.categoryAdd, {stored[0]});
            categories.insert(stored[0]);
            ++summary.categoriesAdded;
        }
        batch.execute(rk.insert, stored);
        if (rk.writesMailingRows)
            mailingRows.append({stored[0], stored[kEmailIndex]});
        for (const KeyBits& k : rowKeys)
            keys.insert(k);
        ++summary.added;
    }
    batch.commit();
    // After the records, as on the entry screen: the mailing list is another
    // database file, so it cannot share their transaction; it is written in
    // one transaction of its own. A mailing row that cannot be written now
    // is added by the next import of the same list, which finds the record.
    if (!mailingRows.isEmpty() || !foundMailing.isEmpty()) {
        try {
            store::Batch mail(store::Db::Meltrabulten, folder);
            QSet<QString> groups;
            const auto group = [&](const QString& category) {
                const QString g = Turkish::BuyukHarfYap(category);
                if (!groups.contains(g)) {
                    groups.insert(g);
                    bool present = false;
                    mail.readRows(store::Sql::MailGroupFind, {g}, [&](const store::RecordSet&) {
                        present = true;
                        return false;
                    });
                    if (!present)
                        mail.execute(store::Sql::MailGroupAdd, {g});
                }
                return g;
            };
            QList<qsizetype> found(foundMailing.begin(), foundMailing.end());
            std::sort(found.begin(), found.end());
            for (const qsizetype i : found) {
                const auto& [category, address] = existingMailing[i];
                const QString g = Turkish::BuyukHarfYap(category);
                bool present = false;
                mail.readRows(store::Sql::MailAddressFind, {g, address},
                              [&](const store::RecordSet&) {
                                  present = true;
                                  return false;
                              });
                if (!present) {
                    mail.execute(store::Sql::MailAddressAdd, {group(category), address});
                    ++summary.mailingAdded;
                }
            }
            for (const auto& [category, address] : mailingRows)
                mail.execute(store::Sql::MailAddressAdd, {group(category), address});
            mail.commit();
        } catch (const store::StoreError& e) {
            summary.mailingFailure = widgets::failureCause(e);
        }
    }
    if (progress)
        progress(total, total);
    return summary;
}

}  // namespace importing
