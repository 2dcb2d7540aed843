/*
 * Keeps every SQL text in one fixed table whose position n-1 holds statement number n, and looks
 * entries up by that number. The company and person insert and update statements share one column
 * list, one placeholder list and one assignment list through macros, and a compile-time check ties
 * the column list to kColumns. statement() finds an entry by its number; statementText() copies
 * its text and fills in the category marker.
 */
#include "Catalogue.h"
#include "RecordSchema.h"

#include <QtGlobal>

#include <array>
#include <stdexcept>

namespace store {

namespace {

// Seventeen columns in stored order; each insert binds its 17 values in this order.
#define RECORD_COLUMNS                                                                             \
    "kategori,firma_adi,ilgili1,cep1,is1,is2,ilgili2,cep2,faks1,faks2,ulke,sehir,ilce,postakodu,"  \
    "email,web,acikadres"
// Seventeen placeholders, one per column of RECORD_COLUMNS.
#define RECORD_VALUES "(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,? )"
// Binds 19 values: the 17 columns, then kodu and surum. Because surum must still equal the value
// read, an update after another desk's save matches no row and reports 0 changes, while a match
// raises surum by one.
#define RECORD_ASSIGNMENTS                                                                         \
    "kategori =?, firma_adi =?,ilgili1 =?,cep1 =?,is1 =?,is2 =?,ilgili2=?,cep2=?,faks1=?,"         \
    "faks2=?,ulke=?,sehir= ?,ilce=?, postakodu=?,email=?,web=?,acikadres=?,surum=surum+1 "         \
    "where kodu=? and surum=?"

// The column list above is the record's values in stored order.
constexpr bool namesTheRecordColumns(const char* list)
{
    // Walks each kColumns name character by character along the list; any mismatch fails the
    // check.
    for (const char* name : kColumns) {
        for (; *name; ++name, ++list)
            if (*list != *name)
                return false;
        // Exactly one comma separates names, with no spaces, so "kategori, firma_adi" would fail
        // at the space.
        if (*list == ',')
            ++list;
    }
    // The list must end right after the last name. With kColumns {"a","b"}, "a,b" passes and
    // "a,b,c" fails here on 'c'.
    return *list == 0;
}
// The build stops whenever the macro and kColumns differ in names, order or count.
static_assert(namesTheRecordColumns(RECORD_COLUMNS));

// %F marks the category operand of statements 1 and 2.
const std::array<Statement, 35> kCatalogue = {{
    {Sql::CompanyList, Db::Firmalar,
     "select * from KAYITLAR where kategori =%F order by kategori ASC"},
    {Sql::PersonList, Db::Firmalar,
     "select * from KISILER where kategori =%F order by kategori ASC"},
    {Sql::CompanyCategoriesSorted, Db::Firmalar, "select * from KATEGORI ORDER BY kategori ASC"},
    {Sql::PersonCategoriesSorted, Db::Firmalar, "select * from KKATEGORI order by kategori ASC"},
    {Sql::CompanyCategories, Db::Firmalar, "select * from KATEGORI"},
    {Sql::PersonCategories, Db::Firmalar, "select * from KKATEGORI"},
    {Sql::CompanyCategoryScreen, Db::Firmalar, "select * from KATEGORI order by (kategori) ASC"},
    {Sql::PersonCategoryScreen, Db::Firmalar, "select * from KKATEGORI order by (kategori) ASC"},
    {Sql::CompanyInsert, Db::Firmalar,
     "insert into KAYITLAR(" RECORD_COLUMNS ") values" RECORD_VALUES},
    {Sql::PersonInsert, Db::Firmalar,
     "insert into KISILER(" RECORD_COLUMNS ") values" RECORD_VALUES},
    {Sql::CompanyUpdate, Db::Firmalar, "update KAYITLAR set " RECORD_ASSIGNMENTS},
    {Sql::PersonUpdate, Db::Firmalar, "update KISILER set " RECORD_ASSIGNMENTS},
    {Sql::CompanyDelete, Db::Firmalar, "delete from KAYITLAR where kodu=? and surum=?"},
    {Sql::PersonDelete, Db::Firmalar, "delete from KISILER where kodu=? and surum=?"},
    {Sql::CompanyCategoryAdd, Db::Firmalar, "insert into KATEGORI(kategori) values(?)"},
    {Sql::PersonCategoryAdd, Db::Firmalar, "insert into KKATEGORI(kategori) values(?)"},
    {Sql::CompanyCategoryDelete, Db::Firmalar, "delete from KATEGORI where kodu=?"},
    {Sql::PersonCategoryDelete, Db::Firmalar, "delete from KKATEGORI where kodu=?"},
    {Sql::PasswordRead, Db::Parola, "select parola  from parola"},
    {Sql::PasswordUpdate, Db::Parola, "update parola set parola =?"},
    {Sql::MailGroupAdd, Db::Meltrabulten, "insert into gruplar(grupadi) values(?)"},
    {Sql::MailAddressAdd, Db::Meltrabulten, "insert into mailler(grupadi,mail) values(?,?)"},
    {Sql::MailSettingsAdd, Db::Meltrabulten,
     "insert into ayarlar(infMailSunucu,infMailKullaniciAdi,infMailSifre,infMailYollayanadi) "
     "values(?,?,?,?)"},
    {Sql::MailSettingsList, Db::Meltrabulten,
     "select * from ayarlar order by infMailKullaniciAdi ASC"},
    // The id arrives as text; cdbl on both sides compares the two as numbers.
    {Sql::MailSettingsDelete, Db::Meltrabulten, "delete from ayarlar where cdbl(id)=cdbl(?)"},
    {Sql::MailGroupFind, Db::Meltrabulten, "select grupadi from gruplar where grupadi =?"},
    {Sql::CompanyKeyRange, Db::Firmalar,
     "select (select min(kodu) from KAYITLAR), (select max(kodu) from KAYITLAR)"},
    {Sql::PersonKeyRange, Db::Firmalar,
     "select (select min(kodu) from KISILER), (select max(kodu) from KISILER)"},
    {Sql::CompanyListPart, Db::Firmalar,
     "select * from KAYITLAR where kodu between ? and ? order by kodu ASC"},
    {Sql::PersonListPart, Db::Firmalar,
     "select * from KISILER where kodu between ? and ? order by kodu ASC"},
    {Sql::CompanyListCategories, Db::Firmalar,
     "select distinct kategori from KAYITLAR where kategori =kategori order by kategori ASC"},
    {Sql::PersonListCategories, Db::Firmalar,
     "select distinct kategori from KISILER where kategori =kategori order by kategori ASC"},
    {Sql::MailAddressFind, Db::Meltrabulten,
     "select grupadi from mailler where grupadi =? and mail =?"},
    {Sql::CompanyRecord, Db::Firmalar, "select * from KAYITLAR where kodu=?"},
    {Sql::PersonRecord, Db::Firmalar, "select * from KISILER where kodu=?"},
}};

}  // namespace

// Sql numbers start at 1 and run to the table's size (35).
const Statement& statement(Sql id)
{
    const int n = static_cast<int>(id);
    // Any number outside 1..35, such as 0 or 36, throws std::out_of_range rather than StoreError.
    if (n < 1 || n > static_cast<int>(kCatalogue.size()))
        throw std::out_of_range("unknown statement");
    // Sql::CompanyList (1) reads element 0, and Sql::PersonRecord (35) reads element 34.
    const Statement& s = kCatalogue[static_cast<size_t>(n - 1)];
    // The catalogue lists the statements in the order of their numbers.
    Q_ASSERT(s.id == id);
    // The reference points into a static table, so it stays valid for the program's life.
    return s;
}

QString statementText(Sql id, bool allCategories)
{
    // The table's texts are read as UTF-8.
    QString text = QString::fromUtf8(statement(id).text);
    // Replaces every %F, and only statements 1 and 2 carry one. "kategori =%F" becomes "kategori
    // =kategori" with no parameter to bind, or "kategori =?" with one.
    text.replace(QLatin1String("%F"),
                 allCategories ? QLatin1String("kategori") : QLatin1String("?"));
    return text;
}

}  // namespace store
