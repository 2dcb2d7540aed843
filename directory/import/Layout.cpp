// Laying out a list's rows as records: the columns placed by their
// captions, vCards by their properties.
#include "Columns.h"
#include "Importer.h"
#include "VCard.h"
#include "listutil/ListKind.h"

#include <QSet>
#include <utility>

namespace importing {

using screens::Kind;
using screens::kValueCount;

QList<int> phoneValues(Kind kind)
{
    return kind == Kind::Company ? QList<int>{4, 5, 6, 8} : QList<int>{5, 6, 7, 8};
}

namespace {

// A list of captions for a message, each and all kept short.
QString shortList(const QStringList& captions)
{
    QStringList out;
    for (const QString& c : captions)
        out.append(shortened(c.trimmed(), 40));
    return shortened(out.join(QStringLiteral(", ")), 400);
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

// The value (1..17) whose list caption, followed by ": ", leads `text`; 0
// for none.
int captionedValue(const QString& text, Kind kind)
{
    const listutil::ListKind& list = listutil::listKind(kind);
    for (int v = 1; v <= kValueCount; ++v)
        if (text.startsWith(list.label(v) + QLatin1String(": ")))
            return v;
    return 0;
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
    bool misaligned = row.far;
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
    // No list has more columns than a spreadsheet: a wider row before the
    // captions is not laid out (its captions alone would fill the memory).
    if (row.cells.size() > kMaxColumns)
        throw ReadError(QStringLiteral("DOSYA ÇOK BÜYÜK: %1. SATIRDA %2 SÜTUNDAN FAZLASI VAR.")
                            .arg(row.where)
                            .arg(kMaxColumns));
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
        // A note led by a caption of the kind's list ("TC KİMLİK: ...") fills
        // that value when the card left it empty.
        for (const QString& n : card.notes) {
            const int v = captionedValue(n, kind);
            if (v > 0 && v != kAddress && c.values[v - 1].isEmpty())
                set(v, n.mid(listutil::listKind(kind).label(v).size() + 2));
            else
                appendLine(extra, n);
        }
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

}  // namespace importing
