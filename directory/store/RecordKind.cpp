/*
 * Builds each kind's statement and table description once, as a function-local static, so every
 * caller shares the same object; kindStatements picks between them by tag.
 */
#include "RecordKind.h"

namespace store {

const RecordKind& company()
{
    // The initializers follow RecordKind's member order: the statements first, then the two table
    // names.
    static const RecordKind k{
        Kind::Company,
        Sql::CompanyList,
        Sql::CompanyCategoriesSorted,
        Sql::CompanyCategories,
        Sql::CompanyCategoryScreen,
        Sql::CompanyInsert,
        Sql::CompanyUpdate,
        Sql::CompanyDelete,
        Sql::CompanyCategoryAdd,
        Sql::CompanyCategoryDelete,
        "KAYITLAR",
        "KATEGORI",
    };
    return k;
}

const RecordKind& person()
{
    static const RecordKind k{
        Kind::Person,
        Sql::PersonList,
        Sql::PersonCategoriesSorted,
        Sql::PersonCategories,
        Sql::PersonCategoryScreen,
        Sql::PersonInsert,
        Sql::PersonUpdate,
        Sql::PersonDelete,
        Sql::PersonCategoryAdd,
        Sql::PersonCategoryDelete,
        "KISILER",
        "KKATEGORI",
    };
    return k;
}

const RecordKind& kindStatements(Kind kind)
{
    // Any tag other than Company gives the person description.
    return kind == Kind::Company ? company() : person();
}

}  // namespace store
