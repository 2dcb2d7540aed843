#include "Importer.h"

#include "Columns.h"
#include "Csv.h"
#include "Spreadsheet.h"
#include "VCard.h"
#include "store/Batch.h"
#include "store/Turkish.h"
#include "widgets/Failure.h"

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
// Lines of the address that hold a further e-mail address or web site:
// their text is kept as written.
constexpr const char* kEmailLine = "E-MAIL: ";
constexpr const char* kWebLine = "WEB: ";

// A list of captions for a message, each and all kept short.
QString shortList(const QStringList& captions)
{
    QStringList out;
    for (const QString& c : captions)
        out.append(shortened(c.trimmed(), 40));
    return shortened(out.join(QStringLiteral(", ")), 400);
}

// The telephone values, in column order; the first one that is filled is
// the record's first telephone number.
QList<int> phoneValues(Kind kind)
{
    return kind == Kind::Company ? QList<int>{4, 5, 6, 8} : QList<int>{5, 6, 7, 8};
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

TableLayout::TableLayout(const QStringList& header, Kind kind) : kind_(kind)
{
    bool blank = true;
    for (const QString& caption : header)
        if (!caption.trimmed().isEmpty())
            blank = false;
    if (blank)
        throw ReadError(QStringLiteral("DOSYADA OKUNACAK SATIR YOK."));
    map_ = matchColumns(header, kind);
    if (!map_.any())
        throw ReadError(
            QStringLiteral("DOSYANIN İLK SATIRINDAKİ SÜTUN BAŞLIKLARININ HİÇBİRİ TANINMADI: %1")
                .arg(shortList(header)));
    if (!map_.hasName()) {
        QString text = kind == Kind::Company
                           ? QStringLiteral("DOSYADA FİRMA ADI YA DA İLGİLİ KİŞİ SÜTUNU TANINMADI.")
                           : QStringLiteral("DOSYADA KİŞİ ADI YA DA SOYADI SÜTUNU TANINMADI.");
        if (!map_.ignored.isEmpty())
            text += QStringLiteral(" YERİ BULUNAMAYAN SÜTUNLAR: %1.").arg(shortList(map_.ignored));
        throw ReadError(text);
    }
    out_.ignoredColumns = map_.ignored;
    out_.placement = map_.placement(kind);
}

namespace {

// One row's values as its columns fill them.
class RowValues {
public:
    explicit RowValues(Kind kind) : kind_(kind), values_(emptyValues()) {}

    // `text` into `value`, or the next free value of its kind; what finds
    // no place becomes a line of the address.
    void place(int value, const QString& text, const QString& caption)
    {
        for (int v : valuesOfKind(value, kind_))
            if (values_[v - 1].isEmpty()) {
                values_[v - 1] = text;
                return;
            }
        const QList<int> phones = phoneValues(kind_);
        if (phones.contains(value)) {
            for (int v : phones)
                if (values_[v - 1].isEmpty()) {
                    values_[v - 1] = text;
                    return;
                }
            extra(QStringLiteral("TEL: ") + text);
        } else if (value == 9 || value == 10) {
            extra(QStringLiteral("FAKS: ") + text);
        } else if (value == kEmail) {
            extra(QLatin1String(kEmailLine) + text);
        } else if (value == kWeb) {
            extra(QLatin1String(kWebLine) + text);
        } else if (value == kAddress) {
            extra(text);
        } else {
            extra(caption + QStringLiteral(": ") + text);
        }
    }
    void extra(const QString& line) { appendLine(extra_, line); }
    QString& operator[](int value) { return values_[value - 1]; }
    QStringList take()
    {
        appendLine(values_[kAddress - 1], extra_);
        return std::move(values_);
    }

private:
    Kind kind_;
    QStringList values_;
    QString extra_;
};

// Web mail writes several values of one kind into one cell: "a ::: b".
QStringList parts(const QString& cell)
{
    if (!cell.contains(QLatin1String(" ::: ")))
        return {cell};
    QStringList out;
    for (const QString& p : cell.split(QStringLiteral(" ::: ")))
        if (!p.trimmed().isEmpty())
            out.append(p.trimmed());
    return out;
}

// The category of a cell: web mail's groups without its own ("* myContacts").
QString categoryOf(const QString& cell)
{
    for (const QString& p : parts(cell))
        if (!p.startsWith(u'*'))
            return p.trimmed();
    return {};
}

// The first value of the telephone kind that web mail's type names.
int typedPhoneValue(const QString& type, Kind kind)
{
    const QString key = captionKey(type);
    if (key.contains(u"FAX") || key.contains(u"FAKS"))
        return 9;
    for (const char* mobile : {"MOBILE", "CELL", "CEP", "MOBIL", "GSM"})
        if (key.contains(QLatin1String(mobile)))
            return kind == Kind::Company ? 4 : 5;
    return kind == Kind::Company ? 5 : 7;
}

}  // namespace

void TableLayout::add(const SourceRow& row)
{
    RowValues values(kind_);
    bool misaligned = false;
    const qsizetype width = map_.columns.size();
    QString fullName, given, family;
    for (qsizetype i = 0; i < row.cells.size(); ++i) {
        const QString& cell = row.cells[i];
        if (i >= width) {
            if (!cell.trimmed().isEmpty())
                misaligned = true;
            continue;
        }
        if (cell.trimmed().isEmpty())
            continue;
        const Column& c = map_.columns[i];
        switch (c.role) {
        case Role::None:
            break;
        case Role::Category:
            if (values[1].isEmpty())
                values[1] = categoryOf(cell);
            else
                values.extra(c.caption + QStringLiteral(": ") + cell.trimmed());
            break;
        case Role::Value:
            for (const QString& p : parts(cell))
                values.place(c.value, p, c.caption);
            break;
        case Role::TypedPhone: {
            const QString type = row.cells.value(c.typeColumn);
            for (const QString& p : parts(cell))
                values.place(typedPhoneValue(type, kind_), p, c.caption);
            break;
        }
        case Role::FullName:
            if (fullName.isEmpty())
                fullName = cell.trimmed();
            else
                values.extra(c.caption + QStringLiteral(": ") + cell.trimmed());
            break;
        case Role::GivenName:
            given = (given + u' ' + cell.trimmed()).trimmed();
            break;
        case Role::FamilyName:
            family = (family + u' ' + cell.trimmed()).trimmed();
            break;
        case Role::Note:
            values.extra(cell.trimmed());
            break;
        }
    }
    if (kind_ == Kind::Person) {
        if (given.isEmpty() && family.isEmpty() && !fullName.isEmpty()) {
            // "Adı Soyadı": the last word is the surname.
            const qsizetype blank = fullName.lastIndexOf(u' ');
            given = blank < 0 ? fullName : fullName.left(blank).trimmed();
            family = blank < 0 ? QString() : fullName.mid(blank + 1);
        }
        values[2] = given;
        values[3] = family;
    } else {
        QString contact = (given + u' ' + family).trimmed();
        if (contact.isEmpty())
            contact = fullName;
        // A person's row without a company is a company under the
        // person's name, as a card without an organisation.
        if (!contact.isEmpty()) {
            if (values[2].isEmpty())
                values[2] = contact;
            else
                values.place(3, contact, QString());
        }
    }
    const QStringList laidOut = values.take();
    for (int v = 1; v <= kValueCount; ++v)
        if (!laidOut[v - 1].isEmpty())
            filled_ |= 1u << v;
    out_.rows.append(Candidate(row.where, laidOut, misaligned));
}

Prepared TableLayout::take()
{
    // The preview shows the values that some row fills.
    out_.filled.clear();
    for (int v = 1; v <= kValueCount; ++v)
        if (filled_ & (1u << v))
            out_.filled.append(v);
    return std::move(out_);
}

RowLayout::RowLayout(Kind kind) : kind_(kind)
{}

void RowLayout::add(SourceRow&& row)
{
    if (layout_) {
        layout_->add(row);
        return;
    }
    // A title or a note may stand above the captions: the caption row is
    // the first of the first ten whose cells read as captions.
    if (looksLikeCaptions(row.cells)) {
        layout_.emplace(row.cells, kind_);
        before_.clear();
        return;
    }
    before_.append(std::move(row));
    if (before_.size() == kTitleRows)
        startAtFirst();
}

void RowLayout::startAtFirst()
{
    const QList<SourceRow> rows = std::exchange(before_, {});
    layout_.emplace(rows.first().cells, kind_);  // throws: no caption known
    for (qsizetype i = 1; i < rows.size(); ++i)
        layout_->add(rows[i]);
}

Prepared RowLayout::take()
{
    if (!layout_) {
        if (before_.isEmpty())
            throw ReadError(QStringLiteral("DOSYADA OKUNACAK SATIR YOK."));
        startAtFirst();
    }
    return layout_->take();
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
        for (const QString& n : card.notes)
            appendLine(extra, n);
        if (!card.categories.isEmpty())
            set(1, card.categories.first());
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
        QStringLiteral("DOSYA TÜRÜ TANINMADI (.xls, .xlsx, .csv YA DA .vcf OLMALI): %1").arg(path));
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
