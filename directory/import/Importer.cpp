#include "Importer.h"

#include "Columns.h"
#include "Csv.h"
#include "Spreadsheet.h"
#include "VCard.h"
#include "store/Batch.h"
#include "store/Turkish.h"

#include <QFileInfo>
#include <QSet>
#include <optional>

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
    if (suffix == u"csv" || suffix == u"txt" || suffix == u"tsv")
        return Format::Csv;
    if (suffix == u"vcf" || suffix == u"vcard")
        return Format::VCard;
    return Format::Unknown;
}

namespace {

constexpr int kEmail = 15;
constexpr int kWeb = 16;
constexpr int kAddress = 17;

// The telephone values, in column order; the first one that is filled is
// the record's first telephone number.
QList<int> phoneValues(Kind kind)
{
    return kind == Kind::Company ? QList<int>{4, 5, 6, 8} : QList<int>{5, 6, 7, 8};
}

// The value (1..17) whose list caption, followed by ": ", leads `text`; 0
// for none.
int captionedValue(const QString& text, Kind kind)
{
    const screens::RecordKind& rk = screens::recordKind(kind);
    for (int v = 1; v <= kValueCount; ++v)
        if (text.startsWith(rk.label(v) + QLatin1String(": ")))
            return v;
    return 0;
}

QStringList emptyValues()
{
    QStringList v;
    for (int i = 0; i < kValueCount; ++i)
        v.append(QString());
    return v;
}

void appendLine(QString& text, const QString& line)
{
    if (line.isEmpty())
        return;
    if (!text.isEmpty())
        text += u'\n';
    text += line;
}

}  // namespace

Candidate::Candidate(const QString& where_, const QStringList& values, bool misaligned_)
    : where(where_),
      misaligned(misaligned_)
{
    qsizetype size = 0;
    for (const QString& v : values)
        size += v.size();
    text_.reserve(size);
    for (int i = 0; i < kValueCount; ++i) {
        if (i < values.size())
            text_ += values[i];
        end_[size_t(i)] = quint32(text_.size());
    }
}

QString Candidate::value(int n) const
{
    const quint32 begin = n > 1 ? end_[size_t(n - 2)] : 0;
    return text_.mid(begin, end_[size_t(n - 1)] - begin);
}

QStringList Candidate::values() const
{
    QStringList out;
    out.reserve(kValueCount);
    for (int n = 1; n <= kValueCount; ++n)
        out.append(value(n));
    return out;
}

TableLayout::TableLayout(const QStringList& header, Kind kind)
{
    bool blank = true;
    for (const QString& caption : header)
        if (!caption.trimmed().isEmpty())
            blank = false;
    if (blank)
        throw ReadError(QStringLiteral("DOSYADA OKUNACAK SATIR YOK."));
    const ColumnMap map = matchColumns(header, kind);
    if (!map.any())
        throw ReadError(
            QStringLiteral("DOSYANIN İLK SATIRINDAKİ SÜTUN BAŞLIKLARININ HİÇBİRİ TANINMADI: %1")
                .arg(header.join(QStringLiteral(", "))));
    value_ = map.value;
    out_.ignoredColumns = map.ignored;
    for (int v = 1; v <= kValueCount; ++v)
        if (map.value.contains(v))
            out_.filled.append(v);
}

void TableLayout::add(const SourceRow& row)
{
    QStringList values = emptyValues();
    bool misaligned = false;
    const qsizetype width = value_.size();
    for (qsizetype i = 0; i < row.cells.size(); ++i) {
        if (i >= width) {
            if (!row.cells[i].trimmed().isEmpty())
                misaligned = true;
            continue;
        }
        if (const int v = value_[i]; v > 0)
            values[v - 1] = row.cells[i];
    }
    out_.rows.append(Candidate(row.where, values, misaligned));
}

Prepared prepareTable(const Table& table, Kind kind)
{
    TableLayout layout(table.header, kind);
    for (const SourceRow& row : table.rows)
        layout.add(row);
    return layout.take();
}

Prepared prepareContacts(const QList<Contact>& contacts, Kind kind)
{
    Prepared out;
    QSet<int> filled;
    const bool company = kind == Kind::Company;
    for (const Contact& card : contacts) {
        struct {
            QStringList values;
        } c{emptyValues()};
        const auto set = [&](int v, const QString& text) {
            c.values[v - 1] = text;
            if (!text.isEmpty())
                filled.insert(v);
        };
        const QString family = card.name.value(0);
        QStringList givenParts{card.name.value(1), card.name.value(2)};
        givenParts.removeAll(QString());
        QString given = givenParts.join(u' ');
        QString fullName = card.formattedName;
        if (fullName.isEmpty())
            fullName = (given + u' ' + family).trimmed();
        QString extra;  // what has no column of its own goes into the address
        if (company) {
            // The company is the organisation; the person on the card is
            // its contact. A card without an organisation is a company
            // under the card's name.
            if (!card.organisation.isEmpty()) {
                set(2, card.organisation);
                // A card named after its company has no contact person.
                if (fullName != card.organisation)
                    set(3, fullName);
            } else {
                set(2, fullName);
            }
        } else {
            if (family.isEmpty() && given.isEmpty()) {
                // Only FN: its last word is the surname.
                const qsizetype blank = fullName.lastIndexOf(u' ');
                given = blank < 0 ? fullName : fullName.left(blank);
                set(3, blank < 0 ? QString() : fullName.mid(blank + 1));
                set(2, given);
            } else {
                set(2, given);
                set(3, family);
            }
            if (!card.organisation.isEmpty())
                appendLine(extra, card.organisation);
        }
        // Telephones: mobiles into the mobile values, faxes into the fax
        // values, the rest into the other telephone values; what finds no
        // place of its kind takes any free telephone value, else the address.
        const QList<int> cells = company ? QList<int>{4, 8} : QList<int>{5, 6};
        const QList<int> others = company ? QList<int>{5, 6} : QList<int>{7, 8};
        const QList<int> faxes{9, 10};
        QList<const VCardPhone*> overflow;
        for (const VCardPhone& p : card.phones) {
            const QList<int>& places = p.types.contains(QStringLiteral("FAX"))    ? faxes
                                       : p.types.contains(QStringLiteral("CELL")) ? cells
                                                                                  : others;
            bool placed = false;
            for (int v : places)
                if (c.values[v - 1].isEmpty()) {
                    set(v, p.number);
                    placed = true;
                    break;
                }
            if (!placed)
                overflow.append(&p);
        }
        for (const VCardPhone* p : overflow) {
            bool placed = false;
            for (int v : phoneValues(kind))
                if (c.values[v - 1].isEmpty()) {
                    set(v, p->number);
                    placed = true;
                    break;
                }
            if (!placed)
                appendLine(extra, QStringLiteral("TEL: ") + p->number);
        }
        if (!card.emails.isEmpty())
            set(kEmail, card.emails.first());
        for (qsizetype i = 1; i < card.emails.size(); ++i)
            appendLine(extra, QStringLiteral("E-MAIL: ") + card.emails[i]);
        if (!card.urls.isEmpty())
            set(kWeb, card.urls.first());
        for (qsizetype i = 1; i < card.urls.size(); ++i)
            appendLine(extra, QStringLiteral("WEB: ") + card.urls[i]);
        QString street;
        if (!card.addresses.isEmpty()) {
            const QStringList& a = card.addresses.first().parts;
            // With a region the region is the city (il) and the locality
            // its district (ilçe); without one the locality is the city.
            set(11, a[6]);
            if (!a[4].isEmpty()) {
                set(12, a[4]);
                set(13, a[3]);
            } else {
                set(12, a[3]);
            }
            set(14, a[5]);
            QStringList lines{a[0], a[1], a[2]};
            lines.removeAll(QString());
            street = lines.join(u'\n');
        }
        for (qsizetype i = 1; i < card.addresses.size(); ++i) {
            QStringList parts = card.addresses[i].parts;
            parts.removeAll(QString());
            appendLine(extra, parts.join(QStringLiteral(", ")));
        }
        set(1, card.categories.value(0));
        // A note led by a caption of the kind's list ("TC KİMLİK: ...") fills
        // that value when the card left it empty.
        for (const QString& n : card.notes) {
            const int v = captionedValue(n, kind);
            if (v > 0 && v != kAddress && c.values[v - 1].isEmpty())
                set(v, n.mid(screens::recordKind(kind).label(v).size() + 2));
            else
                appendLine(extra, n);
        }
        appendLine(street, extra);
        set(kAddress, street);
        out.rows.append(Candidate(card.where, c.values));
    }
    out.filled = QList<int>(filled.begin(), filled.end());
    std::sort(out.filled.begin(), out.filled.end());
    return out;
}

Prepared prepareFile(const QString& path, Kind kind)
{
    const QFileInfo info(path);
    if (!info.exists())
        throw ReadError(QStringLiteral("DOSYA BULUNAMADI: %1").arg(path));
    if (!info.isFile() || !info.isReadable())
        throw ReadError(QStringLiteral("DOSYA OKUNAMIYOR: %1").arg(path));
    switch (formatOf(path)) {
    case Format::Xls:
        return prepareTable(readXls(path), kind);
    case Format::Xlsx:
        return prepareTable(readXlsx(path), kind);
    case Format::Csv: {
        // Row by row, so that the file's cells are never all held at once.
        std::optional<TableLayout> layout;
        readCsv(path, [&](SourceRow&& row, bool header) {
            if (header)
                layout.emplace(row.cells, kind);
            else
                layout->add(row);
        });
        if (!layout)
            throw ReadError(QStringLiteral("DOSYADA OKUNACAK SATIR YOK."));
        return layout->take();
    }
    case Format::VCard:
        return prepareContacts(readVCards(path), kind);
    case Format::Unknown:
        break;
    }
    throw ReadError(
        QStringLiteral("DOSYA TÜRÜ TANINMADI (.xls, .xlsx, .csv YA DA .vcf OLMALI): %1").arg(path));
}

QStringList storedValues(const QStringList& values)
{
    QStringList out;
    out.reserve(kValueCount);
    for (int n = 1; n <= kValueCount; ++n) {
        const QString& v = values[n - 1];
        out.append(n == kEmail || n == kWeb ? v : Turkish::BuyukHarfYap(v));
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

// The folded name and first telephone number; empty for a record without
// a name.
QString nameKey(const QStringList& stored, Kind kind)
{
    QString name = stored[1];
    if (kind == Kind::Person)
        name = (name.trimmed() + u' ' + stored[2].trimmed()).trimmed();
    else
        name = name.trimmed();
    if (name.isEmpty())
        return {};
    QString phone;
    for (int v : phoneValues(kind))
        if (!stored[v - 1].trimmed().isEmpty()) {
            phone = phoneKey(stored[v - 1]);
            break;
        }
    return name + QChar(0x1f) + phone;
}

QString wholeKey(const QStringList& stored)
{
    return stored.join(QChar(0x1f));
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
        if (!places.isEmpty())
            reasons.append(QString::fromUtf8(why) + QStringLiteral(": SATIR ") +
                           places.join(QStringLiteral(", ")));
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
                 .arg(ignoredColumns.join(QStringLiteral(", ")));
    if (!mailingFailure.isEmpty())
        t += QStringLiteral(" KAYITLAR EKLENDİ, ANCAK E-POSTA LİSTESİNE YAZILAMADI: %1")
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
    QSet<KeyBits> names;
    QSet<KeyBits> wholes;
    batch.readRows(
        rk.list, {},
        [&](const store::RecordSet& rs) {
            QStringList stored;
            stored.reserve(kValueCount);
            for (const char* column : screens::kColumns)
                stored.append(rs.field(column));
            if (const QString k = nameKey(stored, kind); !k.isEmpty())
                names.insert(bits(k));
            wholes.insert(bits(wholeKey(stored)));
            return true;
        },
        true);

    const QString fallback = Turkish::BuyukHarfYap(defaultCategory.trimmed());
    // The mailing rows of the added companies, as the entry screen writes
    // them on every company save: category and e-mail address.
    QList<QPair<QString, QString>> mailingRows;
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
        if (stored[0].trimmed().isEmpty())
            stored[0] = fallback;
        if (stored[0].isEmpty()) {
            summary.withoutCategory.append(row.where);
            continue;
        }
        const QString nameText = nameKey(stored, kind);
        const KeyBits name = bits(nameText);
        const KeyBits whole = bits(wholeKey(stored));
        if ((!nameText.isEmpty() && names.contains(name)) || wholes.contains(whole)) {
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
        if (!nameText.isEmpty())
            names.insert(name);
        wholes.insert(whole);
        ++summary.added;
    }
    batch.commit();
    // After the records, as on the entry screen: the mailing list is another
    // database file, so it cannot share their transaction; it is written in
    // one transaction of its own.
    if (!mailingRows.isEmpty()) {
        try {
            store::Batch mail(store::Db::Meltrabulten, folder);
            QSet<QString> groups;
            for (const auto& [category, address] : mailingRows) {
                const QString group = Turkish::BuyukHarfYap(category);
                if (!groups.contains(group)) {
                    groups.insert(group);
                    bool present = false;
                    mail.readRows(store::Sql::MailGroupFind, {group}, [&](const store::RecordSet&) {
                        present = true;
                        return false;
                    });
                    if (!present)
                        mail.execute(store::Sql::MailGroupAdd, {group});
                }
                mail.execute(store::Sql::MailAddressAdd, {group, address});
            }
            mail.commit();
        } catch (const store::StoreError& e) {
            summary.mailingFailure = store::causeText(e.cause(), e.message());
        }
    }
    if (progress)
        progress(total, total);
    return summary;
}

}  // namespace importing
