/*
 * Turns the first row of an imported table into a ColumnMap that tells, for each cell, which
 * record value or role it fills for the company or the person kind. Captions are compared by a
 * key: the caption after Turkish::BuyukHarfYap, with Turkish capitals made plain and everything
 * but letters and digits dropped. A caption with digits may also match a pattern in which each
 * digit run stands as "#". Lookup tables are built once per kind, from the kind's own caption
 * lists first and then the common ones. matchColumns then links each numbered typed phone to its
 * "Type" column.
 */
#include "Columns.h"

#include "store/Turkish.h"

#include <QHash>

namespace importing {

namespace {

// One caption list: every name in `names` maps to this role and value number. The value is 0 where
// the role alone places the column; for a TypedPhone, matchColumns sets it.
struct Names {
    Role role;
    int value;
    const char* names;  // separated by "|"; "#" stands for a number
};

// Captions for both kinds, then those of one kind. A kind's own captions
// come first in its table.
constexpr Names kCommon[] = {
    {Role::Category, 1,
     "KATEGORİ|FİRMA KATEGORİSİ|KİŞİ KATEGORİSİ|KATEGORİSİ|GRUP|GRUBU|SEKTÖR|SEKTÖRÜ|CATEGORY|"
     "CATEGORIES|GROUP|GROUP MEMBERSHIP|LABELS"},
    {Role::FullName, 0,
     "AD SOYAD|ADI SOYADI|AD SOYADI|ADI VE SOYADI|İSİM SOYİSİM|İSİM SOYAD|İSİM SOYADI|NAME|FULL "
     "NAME|DISPLAY NAME"},
    {Role::Value, 9,
     "FAKS-1|FAKS|FAX|FAKS NO|FAX NO|FAKS NUMARASI|FAKS 1|BUSINESS FAX|WORK FAX|FAX 1"},
    {Role::Value, 10, "FAKS-2|FAX 2|FAKS 2|HOME FAX|OTHER FAX|BUSINESS FAX 2"},
    {Role::Value, 11,
     "ÜLKE|ULKE|COUNTRY|COUNTRY/REGION|BUSINESS COUNTRY/REGION|BUSINESS COUNTRY|HOME "
     "COUNTRY/REGION|ADDRESS # - COUNTRY"},
    {Role::Value, 12,
     "ŞEHİR|İL|İL ADI|ŞEHİR ADI|CITY|BUSINESS CITY|HOME CITY|TOWN|ADDRESS # - CITY"},
    {Role::Value, 13,
     "İLÇE|İLÇE ADI|SEMT|DISTRICT|STATE|REGION|BUSINESS STATE|HOME STATE|ADDRESS # - REGION"},
    {Role::Value, 14,
     "POSTA KODU|PK|POSTAL CODE|POSTCODE|ZIP|ZIP CODE|BUSINESS POSTAL CODE|HOME POSTAL "
     "CODE|ADDRESS # - POSTAL CODE"},
    {Role::Value, 15,
     "E-MAIL|E-MAİL|E-POSTA|EPOSTA|MAIL|MAİL|EMAIL|EMAIL ADDRESS|E-MAIL ADDRESS|E-POSTA "
     "ADRESİ|E-MAIL ADRESİ|MAIL ADRESİ|E-MAIL # ADDRESS|E-MAIL # - VALUE|PRIMARY EMAIL"},
    {Role::Value, 16,
     "WEB SİTE|WEB SİTESİ|WEB|WEB SITE|WEBSITE|WEB ADRESİ|WEB SAYFASI|WEB PAGE|URL|İNTERNET "
     "SİTESİ|HOME PAGE|HOMEPAGE|WEBSITE # - VALUE"},
    {Role::Value, 17,
     "AÇIK ADRES|ADRES|ADDRESS|STREET|BUSINESS STREET|BUSINESS ADDRESS|HOME STREET|HOME "
     "ADDRESS|İŞ ADRESİ|EV ADRESİ|SOKAK|ADDRESS # - STREET"},
    {Role::TypedPhone, 0, "PHONE # - VALUE"},
};

// These lists are shared by both kinds because the same caption points at a different value number
// in each kind's table.
constexpr const char* kMobile1 =
    "CEP TEL-1|CEP TEL|CEP|CEP TELEFONU|CEP TELEFON|CEP NO|CEP TEL NO|CEP TELEFONU NO|GSM|GSM "
    "NO|GSM 1|MOBİL|MOBİL TELEFON|MOBILE|MOBILE PHONE|CELL|CELL PHONE";
constexpr const char* kMobile2 = "CEP TEL-2|CEP 2|CEP TELEFONU 2|GSM 2|MOBILE PHONE 2|CELL 2";
constexpr const char* kWork1 =
    "İŞ TEL-1|İŞ TEL|TELEFON|TEL|TEL NO|TELEFON NO|TELEFON NUMARASI|SABİT TELEFON|SABİT "
    "TEL|TELEFON 1|TEL 1|İŞ TELEFONU|PHONE|TELEPHONE|PHONE NUMBER|BUSINESS PHONE|WORK "
    "PHONE|PRIMARY PHONE|COMPANY MAIN PHONE|HOME PHONE|EV TELEFONU|EV TEL|OTHER PHONE|CAR PHONE";
constexpr const char* kWork2 =
    "İŞ TEL-2|TELEFON 2|TEL 2|BUSINESS PHONE 2|WORK PHONE 2|HOME PHONE 2|PHONE 2";
constexpr const char* kGiven =
    "KİŞİ ADI|AD|ADI|İSİM|İSMİ|FIRST NAME|GIVEN NAME|FIRSTNAME|MIDDLE NAME|ADDITIONAL NAME";
constexpr const char* kFamily =
    "SOYADI|SOYAD|SOY AD|SOYİSİM|SOY İSİM|LAST NAME|SURNAME|FAMILY NAME|LASTNAME";
constexpr const char* kCompanyName =
    "FİRMA ADI|FİRMA|FİRMA ÜNVANI|ÜNVAN|ÜNVANI|ŞİRKET|ŞİRKET ADI|KURUM|KURUM ADI|İŞYERİ|COMPANY|"
    "COMPANY NAME|ORGANIZATION|ORGANISATION|ORGANIZATION NAME|ORGANIZATION # - NAME|FIRM";

constexpr Names kCompany[] = {
    {Role::Value, 2, kCompanyName},
    {Role::Value, 3,
     "İLGİLİ KİŞİ-1|İLGİLİ KİŞİ|İLGİLİ|YETKİLİ|YETKİLİ KİŞİ|YETKİLİ ADI|İLGİLİ KİŞİ 1|CONTACT|"
     "CONTACT NAME|CONTACT PERSON"},
    {Role::Value, 4, kMobile1},
    {Role::Value, 5, kWork1},
    {Role::Value, 6, kWork2},
    {Role::Value, 7, "İLGİLİ KİŞİ-2|İLGİLİ 2|YETKİLİ 2|CONTACT 2"},
    {Role::Value, 8, kMobile2},
    {Role::GivenName, 0, kGiven},
    {Role::FamilyName, 0, kFamily},
};

constexpr Names kPerson[] = {
    {Role::GivenName, 2, kGiven},
    {Role::FamilyName, 3, kFamily},
    {Role::Value, 4, "TC KİMLİK|TC KİMLİK NO|TC KİMLİK NUMARASI|TC NO|TCKN|KİMLİK NO"},
    {Role::Value, 5, kMobile1},
    {Role::Value, 6, kMobile2},
    {Role::Value, 7, kWork1},
    {Role::Value, 8, kWork2},
    {Role::FullName, 0, "YETKİLİ|YETKİLİ KİŞİ|İLGİLİ KİŞİ|İLGİLİ|CONTACT|CONTACT NAME"},
    // A person's company has no value of its own: it is kept in the address.
    {Role::Note, 17, kCompanyName},
};

// The comparison form with each run of digits as "#".
QString numberless(const QString& key)
{
    // Each run of digits, however long, becomes one "#". For example, "PHONE12VALUE" gives
    // "PHONE#VALUE", so a caption matches whatever number a file uses.
    QString out;
    for (qsizetype i = 0; i < key.size(); ++i) {
        if (key[i].isDigit()) {
            out.append(u'#');
            while (i + 1 < key.size() && key[i + 1].isDigit())
                ++i;
        } else {
            out.append(key[i]);
        }
    }
    return out;
}

struct Entry {
    Role role;
    int value;
};

QHash<QString, Entry> table(screens::Kind kind)
{
    QHash<QString, Entry> out;
    const auto add = [&out](const Names& n) {
        for (QString name : QString::fromUtf8(n.names).split(u'|')) {
            // captionKey keeps only letters and digits and would drop "#", so "#" is first made a
            // digit and then turned back by numberless. For example, "ADDRESS # - CITY" becomes
            // "ADDRESS1CITY" and then "ADDRESS#CITY".
            const QString key = name.contains(u'#')
                                    ? numberless(captionKey(name.replace(u'#', u'1')))
                                    : captionKey(name);
            // The first list to claim a key keeps it. A kind's own captions, added before the
            // common ones, therefore win over them, and within a table an earlier entry wins.
            if (!out.contains(key))
                out.insert(key, {n.role, n.value});
        }
    };
    if (kind == screens::Kind::Company)
        for (const Names& n : kCompany)
            add(n);
    else
        for (const Names& n : kPerson)
            add(n);
    for (const Names& n : kCommon)
        add(n);
    return out;
}

const QHash<QString, Entry>& names(screens::Kind kind)
{
    // Built once, on first use; every later call shares these tables.
    static const QHash<QString, Entry> company = table(screens::Kind::Company);
    static const QHash<QString, Entry> person = table(screens::Kind::Person);
    return kind == screens::Kind::Company ? company : person;
}

Entry entryOf(const QString& caption, screens::Kind kind)
{
    const QHash<QString, Entry>& n = names(kind);
    const QString key = captionKey(caption);
    // The exact key comes first, so "Fax 2" ("FAX2") finds value 10. Only then is the numbered
    // form tried, as "Address 2 - City" gives "ADDRESS#CITY". A caption matching neither is
    // Role::None.
    if (const auto it = n.constFind(key); it != n.cend())
        return *it;
    return n.value(numberless(key), {Role::None, 0});
}

// Web mail's companions of the numbered values ("Phone 1 - Type", "E-mail
// 1 - Label"): read with their value, never listed as unknown.
bool companionCaption(const QString& caption)
{
    // For example, "Phone 1 - Type" gives "PHONE#TYPE" and is a companion; "Type" alone has no
    // digit and is not.
    const QString key = numberless(captionKey(caption));
    return key.contains(u'#') && (key.endsWith(u"TYPE") || key.endsWith(u"LABEL"));
}

}  // namespace

QString captionKey(const QString& caption)
{
    // "ŞEHİR" and "SEHIR" meet at "SEHIR". Spaces, hyphens and slashes fall away, so "FAKS-1" and
    // "FAKS 1" share the key "FAKS1".
    const QString folded = Turkish::BuyukHarfYap(caption);
    QString key;
    key.reserve(folded.size());
    for (const QChar c : folded) {
        switch (c.unicode()) {
        case 0x0130:
            key.append(u'I');
            break;  // İ
        case 0x015E:
            key.append(u'S');
            break;  // Ş
        case 0x011E:
            key.append(u'G');
            break;  // Ğ
        case 0x00C7:
            key.append(u'C');
            break;  // Ç
        case 0x00D6:
            key.append(u'O');
            break;  // Ö
        case 0x00DC:
            key.append(u'U');
            break;  // Ü
        default:
            if (c.isLetterOrNumber())
                key.append(c);
        }
    }
    return key;
}

QList<int> valuesOfKind(int value, screens::Kind kind)
{
    // Returns the value followed by the other values of its group, or the value alone when it is
    // in no group. For a company 8 gives {8, 4}; for a person 6 gives {6, 5}.
    const bool company = kind == screens::Kind::Company;
    const QList<QList<int>> kinds = company ? QList<QList<int>>{{4, 8}, {5, 6}, {9, 10}, {3, 7}}
                                            : QList<QList<int>>{{5, 6}, {7, 8}, {9, 10}};
    for (const QList<int>& k : kinds)
        if (k.contains(value)) {
            QList<int> out{value};
            for (int v : k)
                if (v != value)
                    out.append(v);
            return out;
        }
    return {value};
}

bool ColumnMap::any() const
{
    for (const Column& c : columns)
        if (c.role != Role::None)
            return true;
    return false;
}

bool ColumnMap::hasName() const
{
    // A name comes from a full, given or family name column, or from value 2 or 3 placed directly.
    for (const Column& c : columns)
        if (c.role == Role::FullName || c.role == Role::GivenName || c.role == Role::FamilyName ||
            (c.role == Role::Value && (c.value == 2 || c.value == 3)))
            return true;
    return false;
}

QStringList ColumnMap::placement(screens::Kind kind) const
{
    // Gives one line per matched column, "caption → target", in header order, and leaves unmatched
    // columns out. A person's full name shows both the name and the surname captions.
    const screens::RecordKind& rk = screens::recordKind(kind);
    const bool company = kind == screens::Kind::Company;
    QStringList out;
    for (const Column& c : columns) {
        QString to;
        switch (c.role) {
        case Role::None:
            continue;
        case Role::Value:
        case Role::Category:
            to = rk.label(c.value);
            break;
        case Role::FullName:
            to = company ? rk.label(3) : rk.label(2) + QStringLiteral(" / ") + rk.label(3);
            break;
        case Role::GivenName:
            to = rk.label(company ? 3 : 2);
            break;
        case Role::FamilyName:
            to = rk.label(3);
            break;
        case Role::TypedPhone:
            to = QStringLiteral("TÜRÜNE GÖRE TELEFON");
            break;
        case Role::Note:
            to = rk.label(17);
            break;
        }
        out.append(c.caption + QStringLiteral(" → ") + to);
    }
    return out;
}

ColumnMap matchColumns(const QStringList& header, screens::Kind kind)
{
    ColumnMap map;
    // Keyed by the caption key without its suffix, as "Phone 1 - Type" gives "PHONE1". A later
    // column with the same stem replaces an earlier one.
    QHash<QString, int> typeColumns;  // "PHONE#" -> the column of its type
    for (qsizetype i = 0; i < header.size(); ++i) {
        const QString key = numberless(captionKey(header[i]));
        // The numberless key decides the cut: 4 characters for TYPE, 5 for LABEL. Both keys end
        // alike.
        if (companionCaption(header[i]))
            typeColumns.insert(captionKey(header[i]).chopped(key.endsWith(u"TYPE") ? 4 : 5),
                               int(i));
    }
    // Every header cell gets a Column, matched or not, so columns lines up index for index with
    // header.
    for (const QString& caption : header) {
        const Entry e = entryOf(caption, kind);
        Column c{e.role, e.value, -1, caption.trimmed()};
        if (c.role == Role::TypedPhone) {
            // "Phone 1 - Value" gives "PHONE1VALUE", chopped to "PHONE1", and finds the column of
            // "Phone 1 - Type"; without one, typeColumn stays -1. The value becomes the kind's
            // first work phone, 5 for a company or 7 for a person.
            c.typeColumn = typeColumns.value(captionKey(caption).chopped(5), -1);
            c.value = kind == screens::Kind::Company ? 5 : 7;
        }
        // Only non-blank unknown captions are reported; companions are read along with their
        // value.
        if (c.role == Role::None && !c.caption.isEmpty() && !companionCaption(caption))
            map.ignored.append(c.caption);
        map.columns.append(c);
    }
    return map;
}

bool looksLikeCaptions(const QStringList& cells)
{
    // A row counts as captions when either kind's tables match at least one of its cells.
    return matchColumns(cells, screens::Kind::Company).any() ||
           matchColumns(cells, screens::Kind::Person).any();
}

}  // namespace importing
