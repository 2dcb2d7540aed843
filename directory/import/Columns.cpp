#include "Columns.h"

#include "store/Turkish.h"

#include <QHash>

namespace importing {

namespace {

struct Names {
    int value;
    const char* names;  // separated by "|"
};

// Captions for both kinds, then those of one kind. A kind's own captions
// come first in its table.
constexpr Names kCommon[] = {
    {1,
     "KATEGORİ|FİRMA KATEGORİSİ|KİŞİ KATEGORİSİ|KATEGORİSİ|GRUP|GRUBU|CATEGORY|CATEGORIES|GROUP"},
    {9, "FAKS-1|FAKS|FAX|FAKS NO|BUSINESS FAX|WORK FAX|FAX 1"},
    {10, "FAKS-2|FAX 2|HOME FAX|OTHER FAX|BUSINESS FAX 2"},
    {11, "ÜLKE|ULKE|COUNTRY|COUNTRY/REGION|BUSINESS COUNTRY/REGION|BUSINESS COUNTRY"},
    {12, "ŞEHİR|İL|CITY|BUSINESS CITY|TOWN"},
    {13, "İLÇE|SEMT|DISTRICT|STATE|REGION|BUSINESS STATE"},
    {14, "POSTA KODU|PK|POSTAL CODE|POSTCODE|ZIP|ZIP CODE|BUSINESS POSTAL CODE"},
    {15,
     "E-MAIL|E-MAİL|E-POSTA|EPOSTA|MAIL|MAİL|EMAIL|EMAIL ADDRESS|E-MAIL ADDRESS|E-POSTA ADRESİ"},
    {16, "WEB SİTE|WEB SİTESİ|WEB|WEB SITE|WEBSITE|WEB ADRESİ|WEB PAGE|URL|İNTERNET SİTESİ|HOME "
         "PAGE|HOMEPAGE"},
    {17, "AÇIK ADRES|ADRES|ADDRESS|STREET|BUSINESS STREET|BUSINESS ADDRESS|İŞ ADRESİ|SOKAK"},
};

constexpr Names kCompany[] = {
    {2, "FİRMA ADI|FİRMA|FİRMA ÜNVANI|ÜNVAN|ÜNVANI|ŞİRKET|ŞİRKET ADI|KURUM|COMPANY|COMPANY "
        "NAME|ORGANIZATION|ORGANISATION|ORGANIZATION NAME|FIRM"},
    {3, "İLGİLİ KİŞİ-1|İLGİLİ KİŞİ|İLGİLİ|YETKİLİ|YETKİLİ KİŞİ|İLGİLİ KİŞİ 1|CONTACT|CONTACT "
        "NAME|CONTACT PERSON|AD SOYAD|ADI SOYADI"},
    {4, "CEP TEL-1|CEP TEL|CEP|CEP TELEFONU|GSM|MOBİL|MOBILE|MOBILE PHONE|CELL|CELL PHONE|CEP NO"},
    {5, "İŞ TEL-1|İŞ TEL|TELEFON|TEL|TELEFON 1|TEL 1|İŞ TELEFONU|PHONE|TELEPHONE|BUSINESS "
        "PHONE|WORK PHONE|PHONE 1"},
    {6, "İŞ TEL-2|TELEFON 2|TEL 2|BUSINESS PHONE 2|WORK PHONE 2|PHONE 2|OTHER PHONE"},
    {7, "İLGİLİ KİŞİ-2|İLGİLİ 2|YETKİLİ 2|CONTACT 2"},
    {8, "CEP TEL-2|CEP 2|GSM 2|MOBILE PHONE 2|CELL 2"},
};

constexpr Names kPerson[] = {
    {2, "KİŞİ ADI|AD|ADI|İSİM|İSMİ|FIRST NAME|GIVEN NAME|NAME|FIRSTNAME"},
    {3, "SOYADI|SOYAD|SOY AD|LAST NAME|SURNAME|FAMILY NAME|LASTNAME"},
    {4, "TC KİMLİK|TC KİMLİK NO|TC KİMLİK NUMARASI|TC NO|TCKN|KİMLİK NO"},
    {5, "CEP TEL-1|CEP TEL|CEP|CEP TELEFONU|GSM|MOBİL|MOBILE|MOBILE PHONE|CELL|CELL PHONE|CEP NO"},
    {6, "CEP TEL-2|CEP 2|GSM 2|MOBILE PHONE 2|CELL 2"},
    {7, "İŞ TEL-1|İŞ TEL|TELEFON|TEL|TELEFON 1|TEL 1|İŞ TELEFONU|PHONE|TELEPHONE|BUSINESS "
        "PHONE|WORK PHONE|HOME PHONE|EV TELEFONU|EV TEL"},
    {8, "İŞ TEL-2|TELEFON 2|TEL 2|BUSINESS PHONE 2|WORK PHONE 2|HOME PHONE 2|OTHER PHONE"},
};

QHash<QString, int> table(screens::Kind kind)
{
    QHash<QString, int> out;
    const auto add = [&out](const Names& n) {
        for (const QString& name : QString::fromUtf8(n.names).split(u'|')) {
            const QString key = captionKey(name);
            if (!out.contains(key))
                out.insert(key, n.value);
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

}  // namespace

QString captionKey(const QString& caption)
{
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

bool ColumnMap::any() const
{
    for (int v : value)
        if (v > 0)
            return true;
    return false;
}

ColumnMap matchColumns(const QStringList& header, screens::Kind kind)
{
    static const QHash<QString, int> company = table(screens::Kind::Company);
    static const QHash<QString, int> person = table(screens::Kind::Person);
    const QHash<QString, int>& names = kind == screens::Kind::Company ? company : person;
    ColumnMap map;
    QList<bool> taken(18, false);
    for (const QString& caption : header) {
        const int v = names.value(captionKey(caption), 0);
        if (v > 0 && !taken[v]) {
            taken[v] = true;
            map.value.append(v);
        } else {
            map.value.append(0);
            if (!caption.trimmed().isEmpty())
                map.ignored.append(caption.trimmed());
        }
    }
    return map;
}

}  // namespace importing
