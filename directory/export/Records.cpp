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
    return rows.text(order[static_cast<size_t>(n)], value - 1);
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
    std::iota(out.order.begin(), out.order.end(), qsizetype(0));

    // Category, then name (a person's name and surname), each by its sort
    // key in the lists' text order; the store's order within equal keys.
    const QCollator order = listutil::textOrder();
    const int second = selection.kind == store::Kind::Person ? 2 : -1;  // the surname
    std::vector<QCollatorSortKey> category, name, surname;
    category.reserve(static_cast<size_t>(n));
    name.reserve(static_cast<size_t>(n));
    for (qsizetype r = 0; r < n; ++r) {
        category.push_back(order.sortKey(out.rows.text(r, 0)));
        name.push_back(order.sortKey(out.rows.text(r, 1)));
        if (second >= 0)
            surname.push_back(order.sortKey(out.rows.text(r, second)));
    }
    std::stable_sort(out.order.begin(), out.order.end(), [&](qsizetype a, qsizetype b) {
        const auto i = static_cast<size_t>(a), j = static_cast<size_t>(b);
        if (const int c = category[i].compare(category[j]); c != 0)
            return c < 0;
        if (const int c = name[i].compare(name[j]); c != 0)
            return c < 0;
        return second >= 0 && surname[i].compare(surname[j]) < 0;
    });
    return out;
}

}  // namespace exporting
