#include "SampleData.h"

#include "store/Store.h"

#include <QSet>

#include <array>
#include <random>

namespace setup {

namespace {

template <size_t N>
using Words = std::array<const char*, N>;

struct City {
    const char* name;
    const char* areaCode;
    const char* postPrefix;
    std::array<const char*, 4> districts;
};

const std::array<City, 15> kCities = {{
    {"İSTANBUL", "212", "34", {"KADIKÖY", "BEŞİKTAŞ", "ŞİŞLİ", "ÜSKÜDAR"}},
    {"ANKARA", "312", "06", {"ÇANKAYA", "KEÇİÖREN", "YENİMAHALLE", "ETİMESGUT"}},
    {"İZMİR", "232", "35", {"KONAK", "KARŞIYAKA", "BORNOVA", "BUCA"}},
    {"BURSA", "224", "16", {"NİLÜFER", "OSMANGAZİ", "YILDIRIM", "İNEGÖL"}},
    {"ANTALYA", "242", "07", {"MURATPAŞA", "KONYAALTI", "KEPEZ", "ALANYA"}},
    {"KONYA", "332", "42", {"SELÇUKLU", "MERAM", "KARATAY", "EREĞLİ"}},
    {"ADANA", "322", "01", {"SEYHAN", "ÇUKUROVA", "YÜREĞİR", "CEYHAN"}},
    {"GAZİANTEP", "342", "27", {"ŞAHİNBEY", "ŞEHİTKAMİL", "NİZİP", "İSLAHİYE"}},
    {"KAYSERİ", "352", "38", {"MELİKGAZİ", "KOCASİNAN", "TALAS", "DEVELİ"}},
    {"ESKİŞEHİR", "222", "26", {"ODUNPAZARI", "TEPEBAŞI", "SİVRİHİSAR", "ÇİFTELER"}},
    {"TRABZON", "462", "61", {"ORTAHİSAR", "AKÇAABAT", "OF", "ARAKLI"}},
    {"SAMSUN", "362", "55", {"ATAKUM", "İLKADIM", "CANİK", "BAFRA"}},
    {"DİYARBAKIR", "412", "21", {"BAĞLAR", "KAYAPINAR", "SUR", "YENİŞEHİR"}},
    {"MERSİN", "324", "33", {"YENİŞEHİR", "MEZİTLİ", "TOROSLAR", "TARSUS"}},
    {"ÇANAKKALE", "286", "17", {"MERKEZ", "GELİBOLU", "BİGA", "ÇAN"}},
}};

// Company categories and the word the company names of each carry.
const std::array<std::pair<const char*, const char*>, 20> kCompanyCategories = {{
    {"İNŞAAT", "İNŞAAT"},
    {"GIDA", "GIDA"},
    {"TEKSTİL", "TEKSTİL"},
    {"OTOMOTİV", "OTOMOTİV"},
    {"BİLİŞİM", "BİLGİSAYAR"},
    {"ÇİÇEKÇİLİK", "ÇİÇEKÇİLİK"},
    {"CAM", "CAM"},
    {"DENİZCİLİK", "DENİZCİLİK"},
    {"ELEKTRİK", "ELEKTRİK"},
    {"MOBİLYA", "MOBİLYA"},
    {"SAĞLIK", "MEDİKAL"},
    {"LOJİSTİK", "NAKLİYAT"},
    {"MATBAA", "MATBAACILIK"},
    {"KIRTASİYE", "KIRTASİYE"},
    {"ŞEKERLEME", "ŞEKERLEME"},
    {"ÖZEL EĞİTİM", "EĞİTİM"},
    {"HIRDAVAT", "HIRDAVAT"},
    {"ZÜCCACİYE", "ZÜCCACİYE"},
    {"UNLU MAMULLER", "FIRIN"},
    {"TURİZM", "TURİZM"},
}};

const Words<9> kPersonCategories = {"AİLE",   "ARKADAŞ", "İŞ",     "OKUL",    "KOMŞU",
                                    "DOKTOR", "USTA",    "AKRABA", "ÇOCUKLAR"};

const Words<36> kFirstNames = {
    "AHMET", "MEHMET", "MUSTAFA", "AYŞE",  "FATMA", "EMİNE",  "HÜSEYİN", "ZEYNEP",  "ELİF",
    "ALİ",   "HATİCE", "İBRAHİM", "MURAT", "ÖMER",  "ŞÜKRÜ",  "ÇİĞDEM",  "GÜLŞEN",  "İSMAİL",
    "ÖZLEM", "BÜLENT", "CEREN",   "DERYA", "EMRE",  "GÖKHAN", "HAKAN",   "IŞIL",    "KEMAL",
    "LEYLA", "NUR",    "OSMAN",   "SELİN", "TUĞBA", "UĞUR",   "VOLKAN",  "YASEMİN", "İREM"};

const Words<32> kSurnames = {
    "YILMAZ",  "KAYA",    "DEMİR",  "ŞAHİN",  "ÇELİK", "YILDIZ", "YILDIRIM", "ÖZTÜRK",
    "AYDIN",   "ÖZDEMİR", "ARSLAN", "DOĞAN",  "KILIÇ", "ASLAN",  "ÇETİN",    "KARA",
    "KOÇ",     "KURT",    "ÖZKAN",  "ŞİMŞEK", "POLAT", "ÖZCAN",  "KORKMAZ",  "ÇAKIR",
    "ERDOĞAN", "GÜNEŞ",   "AKSOY",  "TÜRK",   "GÜLER", "TEKİN",  "IŞIK",     "ACAR"};

const Words<12> kBrandWords = {"ANADOLU", "EGE",   "KARADENİZ", "MARMARA", "TOROS", "BOĞAZİÇİ",
                               "ATLAS",   "DOĞUŞ", "GÜVEN",     "YENİ",    "ÖNDER", "ÇINAR"};

const Words<5> kLegalForms = {"LTD. ŞTİ.", "A.Ş.", "TİC. LTD. ŞTİ.", "SAN. VE TİC. A.Ş.",
                              "VE ORTAKLARI"};

const Words<10> kStreets = {
    "ATATÜRK CAD.",     "CUMHURİYET CAD.", "İSTİKLAL CAD.", "GAZİ MUSTAFA KEMAL BLV.",
    "İNÖNÜ SOK.",       "ÇARŞI CAD.",      "BAĞLAR SOK.",   "GÜL SOK.",
    "ŞEHİT AHMET SOK.", "ÖĞRETMENLER CAD."};

const Words<8> kQuarters = {"CUMHURİYET MAH.", "FATİH MAH.",     "YENİ MAH.",   "İSMETPAŞA MAH.",
                            "ÇAMLIK MAH.",     "GÜZELYALI MAH.", "KÜLTÜR MAH.", "ŞİRİNEVLER MAH."};

const Words<8> kMobilePrefixes = {"0532", "0533", "0535", "0542", "0505", "0544", "0555", "0553"};

QString u(const char* s)
{
    return QString::fromUtf8(s);
}

class Generator {
public:
    Generator(quint32 seed, int index, quint32 stream)
        : rng_(seed * 2654435761u ^ (static_cast<quint32>(index) * 40503u + stream))
    {
        rng_.discard(3);
    }
    int below(int n) { return static_cast<int>(rng_() % static_cast<quint32>(n)); }
    bool chance(int percent) { return below(100) < percent; }
    template <size_t N>
    QString pick(const Words<N>& w)
    {
        return u(w[static_cast<size_t>(below(int(N)))]);
    }
    QString digits(int n)
    {
        QString s;
        for (int i = 0; i < n; ++i)
            s += QChar(u'0' + below(10));
        return s;
    }
    // "0212 345 67 89"
    QString phone(const QString& prefix)
    {
        return prefix + QLatin1Char(' ') + digits(3) + QLatin1Char(' ') + digits(2) +
               QLatin1Char(' ') + digits(2);
    }
    QString mobile() { return phone(pick(kMobilePrefixes)); }
    // An identity number with valid check digits.
    QString identityNumber()
    {
        std::array<int, 11> d{};
        d[0] = 1 + below(9);
        for (int i = 1; i < 9; ++i)
            d[static_cast<size_t>(i)] = below(10);
        const int odd = d[0] + d[2] + d[4] + d[6] + d[8];
        const int even = d[1] + d[3] + d[5] + d[7];
        d[9] = ((odd * 7 - even) % 10 + 10) % 10;
        int sum = 0;
        for (int i = 0; i < 10; ++i)
            sum += d[static_cast<size_t>(i)];
        d[10] = sum % 10;
        QString s;
        for (int x : d)
            s += QChar(u'0' + x);
        return s;
    }

private:
    std::mt19937 rng_;
};

// The plain letters of a name, for e-mail and web addresses.
QString asciiWord(const QString& text)
{
    QString out;
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'Ç':
            out += QLatin1Char('c');
            break;
        case u'Ğ':
            out += QLatin1Char('g');
            break;
        case u'I':
        case u'İ':
            out += QLatin1Char('i');
            break;
        case u'Ö':
            out += QLatin1Char('o');
            break;
        case u'Ş':
            out += QLatin1Char('s');
            break;
        case u'Ü':
            out += QLatin1Char('u');
            break;
        default:
            if (c.isLetterOrNumber())
                out += c.toLower();
        }
    }
    return out;
}

struct Place {
    QString city, district, areaCode, postCode, address;
};

Place place(Generator& g)
{
    const City& c = kCities[static_cast<size_t>(g.below(int(kCities.size())))];
    Place p;
    p.city = u(c.name);
    p.district = u(c.districts[static_cast<size_t>(g.below(4))]);
    p.areaCode = QLatin1Char('0') + u(c.areaCode);
    if (p.city == QStringLiteral("İSTANBUL") && g.chance(50))
        p.areaCode = QStringLiteral("0216");
    p.postCode = u(c.postPrefix) + QString::number(100 + g.below(900));
    p.address = g.pick(kQuarters) + QLatin1Char(' ') + g.pick(kStreets) + QStringLiteral(" NO:") +
                QString::number(1 + g.below(180));
    if (g.chance(40))
        p.address += QStringLiteral(" D:") + QString::number(1 + g.below(20));
    p.address += QLatin1Char(' ') + p.district + QLatin1Char('/') + p.city;
    return p;
}

}  // namespace

QStringList sampleCompanyCategories()
{
    QStringList l;
    for (const auto& c : kCompanyCategories)
        l << u(c.first);
    return l;
}

QStringList samplePersonCategories()
{
    QStringList l;
    for (const char* c : kPersonCategories)
        l << u(c);
    return l;
}

QStringList sampleCompany(quint32 seed, int index)
{
    Generator g(seed, index, 1);
    const auto& cat =
        kCompanyCategories[static_cast<size_t>(g.below(int(kCompanyCategories.size())))];
    const QString owner = g.chance(60) ? g.pick(kSurnames) : g.pick(kBrandWords);
    const QString name =
        owner + QLatin1Char(' ') + u(cat.second) + QLatin1Char(' ') + g.pick(kLegalForms);
    const Place p = place(g);
    const QString domain = asciiWord(owner) + asciiWord(u(cat.second)) +
                           (g.chance(70) ? QStringLiteral(".com.tr") : QStringLiteral(".com"));
    const bool second = g.chance(35);
    return {
        u(cat.first),
        name,
        g.pick(kFirstNames) + QLatin1Char(' ') + g.pick(kSurnames),
        g.mobile(),
        g.phone(p.areaCode),
        g.chance(50) ? g.phone(p.areaCode) : QString(),
        second ? g.pick(kFirstNames) + QLatin1Char(' ') + g.pick(kSurnames) : QString(),
        second ? g.mobile() : QString(),
        g.chance(60) ? g.phone(p.areaCode) : QString(),
        g.chance(15) ? g.phone(p.areaCode) : QString(),
        QStringLiteral("TÜRKİYE"),
        p.city,
        p.district,
        p.postCode,
        (g.chance(50) ? QStringLiteral("info@") : QStringLiteral("satis@")) + domain,
        g.chance(80) ? QStringLiteral("www.") + domain : QString(),
        p.address,
    };
}

QStringList samplePerson(quint32 seed, int index)
{
    Generator g(seed, index, 2);
    const QString first = g.pick(kFirstNames);
    const QString last = g.pick(kSurnames);
    const Place p = place(g);
    return {
        u(kPersonCategories[static_cast<size_t>(g.below(int(kPersonCategories.size())))]),
        first,
        last,
        g.identityNumber(),
        g.mobile(),
        g.chance(30) ? g.mobile() : QString(),
        g.chance(50) ? g.phone(p.areaCode) : QString(),
        g.chance(20) ? g.phone(p.areaCode) : QString(),
        g.chance(10) ? g.phone(p.areaCode) : QString(),
        QString(),
        QStringLiteral("TÜRKİYE"),
        p.city,
        p.district,
        p.postCode,
        g.chance(70) ? asciiWord(first) + QLatin1Char('.') + asciiWord(last) +
                           QString::number(g.below(100)) + QStringLiteral("@example.com.tr")
                     : QString(),
        QString(),
        p.address,
    };
}

void addSampleData(const QString& folder, SampleCounts counts, quint32 seed)
{
    using store::Sql;
    store::Connection conn(store::connectionString(store::Db::Firmalar, folder));
    const auto existing = [&](Sql list) {
        QSet<QString> names;
        store::RecordSet rs(conn, store::statementText(list));
        while (!rs.eof()) {
            names.insert(rs.field("kategori"));
            rs.moveNext();
        }
        return names;
    };
    const QSet<QString> companyCats = existing(Sql::CompanyCategories);
    const QSet<QString> personCats = existing(Sql::PersonCategories);

    conn.execute(QStringLiteral("begin"));
    try {
        for (const QString& c : sampleCompanyCategories())
            if (!companyCats.contains(c))
                conn.execute(store::statementText(Sql::CompanyCategoryAdd), {c});
        for (const QString& c : samplePersonCategories())
            if (!personCats.contains(c))
                conn.execute(store::statementText(Sql::PersonCategoryAdd), {c});
        const QString company = store::statementText(Sql::CompanyInsert);
        for (int i = 0; i < counts.companies; ++i)
            conn.execute(company, sampleCompany(seed, i));
        const QString person = store::statementText(Sql::PersonInsert);
        for (int i = 0; i < counts.persons; ++i)
            conn.execute(person, samplePerson(seed, i));
        conn.execute(QStringLiteral("commit"));
    } catch (...) {
        try {
            conn.execute(QStringLiteral("rollback"));
        } catch (const store::StoreError&) {
        }
        throw;
    }
}

}  // namespace setup
