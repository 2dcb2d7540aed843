#pragma once
// The records of one kind kept between searches: their rows in the order of
// the search over all categories, and every row's values folded as the
// search folds them. A search over them scans the folded text only; nothing
// is read from the store or folded again.

#include "ListSearch.h"
#include "RowStore.h"

#include <QByteArray>
#include <QHash>
#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace search {

class FoldedRows {
public:
    // Takes `rows` (18 cells each, every record with a category, in the
    // order of the search over all categories) and folds them.
    explicit FoldedRows(RowStore rows);

    qsizetype size() const { return rows_.size(); }

    // The rows the list search finds for `category` (none: all of them)
    // and `text`, in the order the search returns them, measured in `font`.
    Found find(const std::optional<QString>& category, const QString& text,
               const QFont& font) const;

private:
    using Run = std::pair<qsizetype, qsizetype>;  // rows [first, second)
    void foldRows(qsizetype first, qsizetype last);
    void collect(Run run, const QString& needle, std::vector<qsizetype>& hits) const;

    RowStore rows_;
    // Row r's folded values, each followed by kFoldSeparator, begin at
    // starts_[r]; room the folding left unused up to starts_[r + 1] holds
    // separators too.
    std::vector<char16_t> folded_;
    std::vector<qsizetype> starts_;
    // The rows of each category (they follow one another in the order).
    QHash<QByteArray, std::vector<Run>> categories_;
};

}  // namespace search
