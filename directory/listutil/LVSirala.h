#pragma once
// Natural order of list cells. A cell's sort key puts what follows its last
// dot (its extension) first, padded with spaces to a common width, then the
// rest of the text with every digit run padded with zeros to a common width,
// so that runs compare by value: "Şube 9" becomes " Şube 009" beside
// " Şube 010". Keys are compared by the Turkish, case-insensitive text order.

#include <QCollator>
#include <QList>
#include <QStringList>

namespace listutil {

// How many digit runs of a text are padded; later runs stay as they are.
inline constexpr int kMaxDigitRuns = 128;

// The Turkish, case-insensitive text order of the lists.
QCollator textOrder();

// The keys of `texts`, with the run and extension widths taken over all of
// them.
QStringList naturalSortKeys(const QStringList& texts);

// Sorts texts[first..last] (clamped to the list) ascending by the text order
// of their keys; keys equal as text put the ordinally greater key first (for
// ASCII letters the lower-case form), keys equal both ways keep their order.
void NaturalSortTexts(QStringList& texts, qsizetype first, qsizetype last);

// The pairwise rule of the list's column sort for the cells of `column`:
// -1 when row1 comes first, +1 when row2 does; never 0. Cells equal as text
// answer -1 in both orders, so the rule is not a consistent ordering and is
// never handed to a sorting routine. `descending` negates the answer.
int CompareListItems(const QStringList& row1, const QStringList& row2, int column, bool descending);

// Sorts `rows` stably by their cells in `column` (a missing cell counts as
// empty) in a consistent ordering that gives CompareListItems' answer
// wherever that answer is consistent:
//  - cells equal as text keep their input order;
//  - otherwise the keys in text order;
//  - keys equal as text: the ordinally greater key first;
//  - keys equal both ways keep their input order.
// A group of cells equal as text is placed by the ordinally greatest key in
// it. Descending reverses the order of every pair not kept in input order.
void sortRowsNaturally(QList<QStringList>& rows, int column, bool descending);

}  // namespace listutil
