/*
 * Holds the two list descriptions as function statics built on the first call; any kind other than
 * Company gets the person description.
 */
#include "ListKind.h"

#include <initializer_list>

namespace listutil {

namespace {

std::array<bool, store::kValueCount> columnSet(std::initializer_list<int> columns)
{
    std::array<bool, store::kValueCount> set{};
    // Indices are 0-based columns: the company's {0, 1, 10, 11, 12} are values 1, 2, 11, 12 and
    // 13, as isSortableColumn reads them.
    for (const int c : columns)
        set[static_cast<size_t>(c)] = true;
    return set;
}

}  // namespace

const ListKind& listKind(store::Kind kind)
{
    static const ListKind company{
        "Form1",
        "ExcelDokum.xls",
        columnSet({0, 1, 10, 11, 12}),
        {"KATEGORİ", "FİRMA ADI", "İLGİLİ KİŞİ-1", "CEP TEL-1", "İŞ TEL-1", "İŞ TEL-2",
         "İLGİLİ KİŞİ-2", "CEP TEL-2", "FAKS-1", "FAKS-2", "ÜLKE", "ŞEHİR", "İLÇE", "POSTA KODU",
         "E-MAIL", "WEB SİTE", "AÇIK ADRES"},
    };
    static const ListKind person{
        "Form6",
        "ExcelKisiDokum.xls",
        columnSet({0, 1, 2, 10, 11, 12}),
        {"KATEGORİ", "KİŞİ ADI", "SOYADI", "TC KİMLİK", "CEP TEL-1", "CEP TEL-2", "İŞ TEL-1",
         "İŞ TEL-2", "FAKS-1", "FAKS-2", "ÜLKE", "ŞEHİR", "İLÇE", "POSTA KODU", "E-MAIL",
         "WEB SİTE", "AÇIK ADRES"},
    };
    return kind == store::Kind::Company ? company : person;
}

}  // namespace listutil
