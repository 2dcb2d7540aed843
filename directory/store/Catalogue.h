#pragma once
// Every SQL text the directory program sends, in one place. A "?" stands
// where the statement once carried a quoted value; values are bound.

#include <QString>

namespace store {

enum class Db { Firmalar, Parola, Meltrabulten };

enum class Sql {
    CompanyList = 1,  // select * from KAYITLAR where kategori = F ...
    PersonList = 2,
    CompanyCategoriesSorted = 3,  // company list category box
    PersonCategoriesSorted = 4,
    CompanyCategories = 5,  // entry, edit, details category box (stored order)
    PersonCategories = 6,
    CompanyCategoryScreen = 7,
    PersonCategoryScreen = 8,
    CompanyInsert = 9,
    PersonInsert = 10,
    CompanyUpdate = 11,  // the 17 values, then the key and the change counter read with them
    PersonUpdate = 12,
    CompanyDelete = 13,  // the key and the change counter
    PersonDelete = 14,
    CompanyCategoryAdd = 15,
    PersonCategoryAdd = 16,
    CompanyCategoryDelete = 17,
    PersonCategoryDelete = 18,
    PasswordRead = 19,
    PasswordUpdate = 20,
    MailGroupAdd = 21,
    MailAddressAdd = 22,
    MailSettingsAdd = 23,
    MailSettingsList = 24,
    MailSettingsDelete = 25,
    MailGroupFind = 26,  // company entry: is the mailing group there yet?
    // The list screens' search over all categories reads the records in
    // parts, in key order, and puts them in the order of statement 1 / 2
    // (category, then key) itself.
    CompanyKeyRange = 27,  // lowest and highest key
    PersonKeyRange = 28,
    CompanyListPart = 29,  // the records with a key between ?1 and ?2, in key order
    PersonListPart = 30,
    CompanyListCategories = 31,  // the records' distinct categories in the order of statement 1
    PersonListCategories = 32,
    // Import: is a record's mailing row there yet (group, address)?
    MailAddressFind = 33,
    // One record by its key, with its change counter (surum): what another
    // desk left when a save or delete found the record changed.
    CompanyRecord = 34,
    PersonRecord = 35,
};

struct Statement {
    Sql id;
    Db db;
    const char* text;
};

const Statement& statement(Sql id);

// The text as sent. For statements 1 and 2, `allCategories` puts the bare
// column name where the category value stands (kategori =kategori), so the
// statement then binds no parameter.
QString statementText(Sql id, bool allCategories = false);

// The name of the Turkish collation registered on every connection.
inline constexpr const char* kTurkishCollation = "TURKCE";

}  // namespace store
