#include "FoldedRows.h"

#include "Matcher.h"

#include <QStringView>

#include <algorithm>
#include <thread>

namespace search {

namespace {

// Rows worth folding on a second thread.
constexpr qsizetype kRowsForTwoThreads = 4096;

}  // namespace

FoldedRows::FoldedRows(RowStore rows) : rows_(std::move(rows))
{
    const qsizetype n = rows_.size();
    // A value's UTF-8 never decodes to more UTF-16 units than it has bytes;
    // each value gets that room and its separator.
    starts_.resize(static_cast<size_t>(n) + 1);
    qsizetype at = 0;
    for (qsizetype r = 0; r < n; ++r) {
        starts_[static_cast<size_t>(r)] = at;
        at += rows_.rowBytes(r) - rows_.cell(r, store::kValueCount).size() + store::kValueCount;
    }
    starts_[static_cast<size_t>(n)] = at;
    folded_.resize(static_cast<size_t>(at));
    if (n >= kRowsForTwoThreads) {
        std::thread second([&] { foldRows(n / 2, n); });
        foldRows(0, n / 2);
        second.join();
    } else {
        foldRows(0, n);
    }

    for (qsizetype r = 0; r < n;) {
        const QByteArrayView category = rows_.cell(r, 0);
        qsizetype end = r + 1;
        while (end < n && rows_.cell(end, 0) == category)
            ++end;
        categories_[category.toByteArray()].emplace_back(r, end);
        r = end;
    }
}

void FoldedRows::foldRows(qsizetype first, qsizetype last)
{
    for (qsizetype r = first; r < last; ++r) {
        char16_t* out = folded_.data() + starts_[static_cast<size_t>(r)];
        for (int v = 0; v < store::kValueCount; ++v) {
            out = appendFolded(rows_.cell(r, v), out);
            *out++ = kFoldSeparator;
        }
        std::fill(out, folded_.data() + starts_[static_cast<size_t>(r) + 1], kFoldSeparator);
    }
}

void FoldedRows::collect(Run run, const QString& needle, std::vector<qsizetype>& hits) const
{
    if (needle.isEmpty()) {
        // The empty text occurs in every value that is not empty.
        for (qsizetype r = run.first; r < run.second; ++r)
            if (rows_.rowBytes(r) > rows_.cell(r, store::kValueCount).size())
                hits.push_back(r);
        return;
    }
    // One scan over the run's folded text; a match never spans two values,
    // so never two rows. After a match the scan goes on at the next row.
    const qsizetype base = starts_[static_cast<size_t>(run.first)];
    const QStringView text(folded_.data() + base, starts_[static_cast<size_t>(run.second)] - base);
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype at = text.indexOf(needle, from);
        if (at < 0)
            break;
        const auto next = std::upper_bound(starts_.begin() + run.first,
                                           starts_.begin() + run.second + 1, base + at);
        const qsizetype row = (next - starts_.begin()) - 1;
        hits.push_back(row);
        from = *next - base;
    }
}

Found FoldedRows::find(const std::optional<QString>& category, const QString& text,
                       const QFont& font) const
{
    std::vector<Run> runs;
    if (category) {
        const auto it = categories_.constFind(category->toUtf8());
        if (it != categories_.constEnd())
            runs = it.value();
    } else {
        runs.emplace_back(0, size());
    }
    const QString needle = foldedNeedle(text);
    std::vector<qsizetype> hits;
    for (const Run& run : runs)
        collect(run, needle, hits);

    // The rows found share the kept rows' text; the measuring of a long
    // list is shared between two threads.
    Found found{rows_.select(hits), ColumnWidths(font)};
    const auto measure = [&](size_t first, size_t last, ColumnWidths& widths) {
        for (size_t i = first; i < last; ++i)
            for (int c = 0; c < RowStore::kCells; ++c)
                widths.add(c, rows_.cell(hits[i], c));
    };
    if (hits.size() >= static_cast<size_t>(kRowsForTwoThreads)) {
        ColumnWidths second(font);
        std::thread worker([&] { measure(hits.size() / 2, hits.size(), second); });
        measure(0, hits.size() / 2, found.widths);
        worker.join();
        found.widths.merge(second);
    } else {
        measure(0, hits.size(), found.widths);
    }
    return found;
}

}  // namespace search
