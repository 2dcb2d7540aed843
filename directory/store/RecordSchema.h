#pragma once
// The two record kinds, company and person, as the store sees them: the
// record's values in stored order and the statements that read a kind's
// list. The screens' description of a kind (screens/RecordKind.h) builds on
// this one.

#include "Catalogue.h"

#include <array>

namespace store {

enum class Kind { Company, Person };

// The 17 values of a directory record, in stored order, and the key column.
inline constexpr int kValueCount = 17;
inline constexpr std::array<const char*, kValueCount> kColumns = {
    "kategori", "firma_adi", "ilgili1", "cep1",  "is1",      "is2",
    "ilgili2",  "cep2",      "faks1",   "faks2", "ulke",     "sehir",
    "ilce",     "postakodu", "email",   "web",   "acikadres"};
inline constexpr const char* kKeyColumn = "kodu";
// The change counter every save of a record moves on (Version.h).
inline constexpr const char* kCounterColumn = "surum";

// The statements behind a kind's list.
struct ListStatements {
    Sql list;        // statement 1 / 2: by category, or all with the bare column
    Sql keyRange;    // lowest and highest key
    Sql part;        // the records with a key between ?1 and ?2, in key order
    Sql categories;  // the records' distinct categories in the order of `list`
};

constexpr ListStatements listStatements(Kind kind)
{
    return kind == Kind::Company ? ListStatements{Sql::CompanyList, Sql::CompanyKeyRange,
                                                  Sql::CompanyListPart, Sql::CompanyListCategories}
                                 : ListStatements{Sql::PersonList, Sql::PersonKeyRange,
                                                  Sql::PersonListPart, Sql::PersonListCategories};
}

}  // namespace store
