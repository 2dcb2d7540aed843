/*
 * Builds natural-order sort keys for list cells and sorts texts or table rows by them. Each text
 * is first measured by shapeOf (extension span, digit runs), Widths gathers the widest extension
 * and run over the whole set, and keyOf then builds every key against those shared widths, so keys
 * only compare meaningfully within the set they were made from. Keys are compared through
 * precomputed sort keys of the Turkish collator from textOrder; keys the collator calls equal fall
 * back to plain ordinal comparison.
 */
#include "LVSirala.h"

#include <QCollator>
#include <QCollatorSortKey>
#include <QLocale>

#include <algorithm>
#include <array>
#include <numeric>
#include <vector>

namespace listutil {

namespace {

// Where the parts of one text lie (0-based).
struct Shape {
    qsizetype nameEnd = 0;    // the name part is [0, nameEnd)
    qsizetype extLength = 0;  // characters after the dot
    // At most kMaxDigitRuns; runStart and runLength hold meaningful values only below this index.
    int runCount = 0;
    std::array<qsizetype, kMaxDigitRuns> runStart{};
    std::array<qsizetype, kMaxDigitRuns> runLength{};
};

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// The extension is what follows the last dot, but only when that dot lies after the last
// separator; a backslash is looked for first, the slash only when there is none. "Şube 9.txt"
// gives nameEnd 6, extLength 3 and one run at 5 of length 1; "a.b/c" has its dot before the slash,
// so it has no extension.
Shape shapeOf(const QString& text)
{
    Shape s;
    const qsizetype length = text.size();
    qsizetype sep = text.lastIndexOf(QLatin1Char('\\'));
    if (sep < 0)
        sep = text.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot < 0 || dot < sep) {
        s.nameEnd = length;
    } else {
        s.nameEnd = dot;
        s.extLength = length - dot - 1;
    }
    // Runs are found left to right in the name part only; once kMaxDigitRuns runs are found, the
    // rest of the name is not scanned and stays unpadded.
    for (qsizetype i = 0; i < s.nameEnd && s.runCount < kMaxDigitRuns;) {
        if (!isDigit(text[i])) {
            ++i;
            continue;
        }
        qsizetype j = i + 1;
        while (j < s.nameEnd && isDigit(text[j]))
            ++j;
        s.runStart[static_cast<size_t>(s.runCount)] = i;
        s.runLength[static_cast<size_t>(s.runCount)] = j - i;
        ++s.runCount;
        i = j;
    }
    return s;
}

// Both widths start at 1 and take one more than the longest extension and run seen, so every key
// gets at least one pad character: runs "9" and "10" give run width 3, hence "009" and "010"; with
// no extension anywhere ext stays 1 and every key starts with one space.
struct Widths {
    qsizetype run = 1;
    qsizetype ext = 1;
    void take(const Shape& s)
    {
        ext = std::max(ext, s.extLength + 1);
        for (int r = 0; r < s.runCount; ++r)
            run = std::max(run, s.runLength[static_cast<size_t>(r)] + 1);
    }
};

// The key is the extension, spaces up to w.ext, then the name part with each counted run
// left-padded with zeros to w.run; the dot itself is dropped. "Şube 9.txt" with ext width 4 and
// run width 3 becomes "txt Şube 009".
QString keyOf(const QString& text, const Shape& s, const Widths& w)
{
    QString key;
    key.reserve(w.ext + s.nameEnd + s.runCount * w.run);
    key += QStringView(text).mid(s.nameEnd + 1, s.extLength);
    key += QString(w.ext - s.extLength, QLatin1Char(' '));
    qsizetype at = 0;
    for (int r = 0; r < s.runCount; ++r) {
        const qsizetype start = s.runStart[static_cast<size_t>(r)];
        const qsizetype len = s.runLength[static_cast<size_t>(r)];
        key += QStringView(text).mid(at, start - at);
        key += QString(w.run - len, QLatin1Char('0'));
        key += QStringView(text).mid(start, len);
        at = start + len;
    }
    // The rest of the name after the last counted run is copied as is, including any runs beyond
    // kMaxDigitRuns.
    key += QStringView(text).mid(at, s.nameEnd - at);
    return key;
}

// A shape holds two kilobytes, so the shapes are made again for the keys
// rather than kept for each of many texts.
template <typename Texts>
QStringList keysOf(const Texts& texts)
{
    Widths w;
    for (const QString& t : texts)
        w.take(shapeOf(t));
    QStringList keys;
    keys.reserve(texts.size());
    for (const QString& t : texts)
        keys.append(keyOf(t, shapeOf(t), w));
    return keys;
}

// One collator sort key per text, so the sort compares prepared keys instead of collating strings
// on every comparison.
std::vector<QCollatorSortKey> sortKeysOf(const QCollator& c, const QStringList& texts)
{
    std::vector<QCollatorSortKey> keys;
    keys.reserve(static_cast<size_t>(texts.size()));
    for (const QString& t : texts)
        keys.push_back(c.sortKey(t));
    return keys;
}

}  // namespace

// Numeric mode is off because the zero padding of keyOf already makes digit runs compare by value;
// punctuation stays significant.
QCollator textOrder()
{
    QCollator c{QLocale(QLocale::Turkish, QLocale::Turkey)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    c.setIgnorePunctuation(false);
    c.setNumericMode(false);
    return c;
}

QStringList naturalSortKeys(const QStringList& texts)
{
    return keysOf(texts);
}

void NaturalSortTexts(QStringList& texts, qsizetype first, qsizetype last)
{
    first = std::max<qsizetype>(first, 0);
    last = std::min<qsizetype>(last, texts.size() - 1);
    // Fewer than two texts in the clamped range, including an inverted or out-of-list range, leave
    // the list untouched.
    if (last - first + 1 < 2)
        return;

    const QStringList range = texts.mid(first, last - first + 1);
    const QStringList keys = keysOf(range);
    const QCollator collator = textOrder();
    const std::vector<QCollatorSortKey> textKeys = sortKeysOf(collator, keys);

    std::vector<qsizetype> order(static_cast<size_t>(range.size()));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(), [&](qsizetype a, qsizetype b) {
        const int c = textKeys[static_cast<size_t>(a)].compare(textKeys[static_cast<size_t>(b)]);
        if (c != 0)
            return c < 0;
        // Collator ties go to the ordinally greater key; equal keys return false both ways, so
        // stable_sort keeps their input order.
        return keys[a] > keys[b];
    });
    for (size_t i = 0; i < order.size(); ++i)
        texts[first + static_cast<qsizetype>(i)] = range[order[i]];
}

// Keys are made from these two cells alone, so the widths come from the pair and a cell's key can
// change with its partner. A missing cell reads as empty through QStringList::value.
int CompareListItems(const QStringList& row1, const QStringList& row2, int column, bool descending)
{
    const QString a = row1.value(column);
    const QString b = row2.value(column);
    const QCollator collator = textOrder();
    int result;
    if (collator.compare(a, b) == 0) {
        result = -1;
    } else {
        const QStringList keys = keysOf(QStringList{a, b});
        const int c = collator.compare(keys[0], keys[1]);
        // Collator-equal keys answer -1 when the first is ordinally greater or equal, so identical
        // keys also give -1.
        result = (c < 0 || (c == 0 && keys[0] >= keys[1])) ? -1 : 1;
    }
    return descending ? -result : result;
}

void sortRowsNaturally(QList<QStringList>& rows, int column, bool descending)
{
    const qsizetype n = rows.size();
    if (n < 2)
        return;

    QStringList cells;
    cells.reserve(n);
    for (const QStringList& row : rows)
        cells.append(row.value(column));
    // Widths here come from the whole column, unlike CompareListItems, which takes them from each
    // pair.
    const QStringList keys = keysOf(cells);
    const QCollator collator = textOrder();

    // Group the cells that are equal as text; each group is placed by the
    // ordinally greatest key among its members.
    std::vector<qsizetype> placedBy(static_cast<size_t>(n));
    {
        const std::vector<QCollatorSortKey> cellKeys = sortKeysOf(collator, cells);
        std::vector<qsizetype> byCell(static_cast<size_t>(n));
        std::iota(byCell.begin(), byCell.end(), 0);
        // Sorting indices by the cells' own collator keys makes every group of collator-equal
        // cells contiguous, so one scan finds each group.
        std::stable_sort(byCell.begin(), byCell.end(), [&](qsizetype a, qsizetype b) {
            return cellKeys[static_cast<size_t>(a)].compare(cellKeys[static_cast<size_t>(b)]) < 0;
        });
        for (size_t start = 0; start < byCell.size();) {
            size_t end = start + 1;
            qsizetype greatest = byCell[start];
            while (end < byCell.size() && cellKeys[static_cast<size_t>(byCell[start])].compare(
                                              cellKeys[static_cast<size_t>(byCell[end])]) == 0) {
                // Strictly greater, so among equal greatest keys the first in byCell order stays
                // the representative.
                if (keys[byCell[end]] > keys[greatest])
                    greatest = byCell[end];
                ++end;
            }
            for (size_t i = start; i < end; ++i)
                placedBy[static_cast<size_t>(byCell[i])] = greatest;
            start = end;
        }
    }

    const std::vector<QCollatorSortKey> textKeys = sortKeysOf(collator, keys);
    // Rows are compared through their group's representative: two rows of one group give c == 0
    // and equal keys, so they keep their input order.
    auto before = [&](qsizetype a, qsizetype b) {
        const qsizetype pa = placedBy[static_cast<size_t>(a)];
        const qsizetype pb = placedBy[static_cast<size_t>(b)];
        const int c = textKeys[static_cast<size_t>(pa)].compare(textKeys[static_cast<size_t>(pb)]);
        if (c != 0)
            return c < 0;
        return keys[pa] > keys[pb];
    };
    std::vector<qsizetype> order(static_cast<size_t>(n));
    std::iota(order.begin(), order.end(), 0);
    // Descending swaps the arguments instead of negating the result, so pairs the comparator calls
    // equal still keep their input order.
    if (descending)
        std::stable_sort(order.begin(), order.end(),
                         [&](qsizetype a, qsizetype b) { return before(b, a); });
    else
        std::stable_sort(order.begin(), order.end(), before);

    QList<QStringList> sorted;
    sorted.reserve(n);
    // Each row is moved out of the caller's list by index; rows is then replaced whole, so the
    // moved-from entries are never read.
    for (qsizetype i : order)
        sorted.append(std::move(rows[i]));
    rows = std::move(sorted);
}

}  // namespace listutil
