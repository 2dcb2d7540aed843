/*
 * Reads the records a Selection asks for through the list search and gives each kind its telephone
 * values. readRecords keeps the found rows as they came and writes the phone-list order into a
 * separate index vector. Records::value reaches a row through that order, so a writer walks n from
 * 0 to size() and reads values by number.
 */
#include "Records.h"

#include "listutil/LVSirala.h"
#include "search/ListSearch.h"

#include <QCollatorSortKey>
#include <QFont>

#include <algorithm>
#include <numeric>

namespace exporting {

QString Records::value(qsizetype n, int value) const
{
    // Values are numbered from 1 while a row's cells start at 0, so value 1 reads cell 0 of the
    // row that order puts n-th; n must lie in 0..size()-1.
    return rows.text(order[static_cast<size_t>(n)], value - 1);
}

const std::array<PhoneValue, 6>& phoneValues(store::Kind kind)
{
    // Each table holds two values of each type, first then second, so a writer that follows table
    // order puts work numbers before mobiles before faxes.
    static constexpr std::array<PhoneValue, 6> company = {{{5, PhoneValue::Work},
                                                           {6, PhoneValue::Work},
                                                           {4, PhoneValue::Cell},
                                                           {8, PhoneValue::Cell},
                                                           {9, PhoneValue::Fax},
                                                           {10, PhoneValue::Fax}}};
    static constexpr std::array<PhoneValue, 6> person = {{{7, PhoneValue::Work},
                                                          {8, PhoneValue::Work},
                                                          {5, PhoneValue::Cell},
                                                          {6, PhoneValue::Cell},
                                                          {9, PhoneValue::Fax},
                                                          {10, PhoneValue::Fax}}};
    return kind == store::Kind::Company ? company : person;
}

Records readRecords(const Selection& selection)
{
    Records out;
    out.kind = selection.kind;
    out.rows =
        search::searchRecords(selection.kind, selection.category, selection.searchText, QFont())
            .rows;
    const qsizetype n = out.rows.size();
    out.order.resize(static_cast<size_t>(n));
    // order starts as 0..n-1, the search's own order, which the stable sort keeps among records
    // equal in every key.
    std::iota(out.order.begin(), out.order.end(), qsizetype(0));

    // Category, then name (a person's name and surname), in the lists'
    // Turkish text order with digit runs compared by value ("ŞUBE 9" before
    // "ŞUBE 10").
    QCollator order = listutil::textOrder();
    order.setNumericMode(true);
    // One sort key per row and column is made here, so the n log n comparisons compare prepared
    // keys instead of collating the strings again.
    const auto keysOf = [&](int column) {
        std::vector<QCollatorSortKey> keys;
        keys.reserve(static_cast<size_t>(n));
        for (qsizetype r = 0; r < n; ++r)
            keys.push_back(order.sortKey(out.rows.text(r, column)));
        return keys;
    };
    const bool person = selection.kind == store::Kind::Person;
    const std::vector<QCollatorSortKey> category = keysOf(0);
    const std::vector<QCollatorSortKey> name = keysOf(1);
    const std::vector<QCollatorSortKey> surname =
        person ? keysOf(2) : std::vector<QCollatorSortKey>();
    std::stable_sort(out.order.begin(), out.order.end(), [&](qsizetype a, qsizetype b) {
        const auto i = static_cast<size_t>(a), j = static_cast<size_t>(b);
        if (const int c = category[i].compare(category[j]); c != 0)
            return c < 0;
        if (const int c = name[i].compare(name[j]); c != 0)
            return c < 0;
        // Only a person has a surname column; the && keeps the empty surname vector from being
        // read for a company, where equal category and name make a tie.
        return person && surname[i].compare(surname[j]) < 0;
    });
    return out;
}

}  // namespace exporting
