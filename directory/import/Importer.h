#pragma once
// The import of a list into one of the two books: the file is read and laid
// out as directory records, then every record that is not there yet is
// added in one transaction, as the entry screen would store it.

#include "Columns.h"
#include "Source.h"
#include "screens/RecordKind.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace importing {

inline constexpr int kEmail = 15;
inline constexpr int kWeb = 16;
inline constexpr int kAddress = 17;
// Lines of the address that hold a further e-mail address or web site:
// their text is kept as written.
inline constexpr const char* kEmailLine = "E-MAIL: ";
inline constexpr const char* kWebLine = "WEB: ";

// The telephone values, in column order; the first one that is filled is
// the record's first telephone number.
QList<int> phoneValues(screens::Kind kind);

// One row of the file as the 17 values of a record, as written in the file.
// The values are kept end to end in one text, so that a list of a hundred
// thousand rows stays small.
class Candidate {
public:
    Candidate() = default;
    Candidate(const QString& where, const QStringList& values, bool misaligned = false);

    QString where;
    // Set when the row cannot be taken as it stands (cells beyond the
    // captions); such a row is rejected.
    bool misaligned = false;

    QString value(int n) const;  // n = 1..17
    QStringList values() const;

private:
    QString text_;
    std::array<quint32, screens::kValueCount> end_{};
};

struct Prepared {
    QList<Candidate> rows;
    QStringList ignoredColumns;
    // The values (1..17) the file fills, in value order: the preview shows
    // these columns.
    QList<int> filled;
    // Where each column goes: "Tel No → İŞ TEL-1".
    QStringList placement;
};

// Reads `path` by its format and lays its rows out for `kind`. Throws
// ReadError: for a file that cannot be read, and for a list none of whose
// captions is known.
Prepared prepareFile(const QString& path, screens::Kind kind);

// Laying out, without the file (also used by the tests).
Prepared prepareTable(const Table& table, screens::Kind kind);

// Lays out the rows of a table one at a time, as a reader hands them over.
class TableLayout {
public:
    // Throws ReadError when none of the captions is known, or none that
    // names the record.
    TableLayout(const QStringList& header, screens::Kind kind);
    void add(const SourceRow& row);
    Prepared take();

private:
    screens::Kind kind_;
    ColumnMap map_;
    quint32 filled_ = 0;  // bit v: some row fills value v
    Prepared out_;
};

// The caption row among the first rows of a file, then the rows after it.
class RowLayout {
public:
    explicit RowLayout(screens::Kind kind);
    void add(SourceRow&& row);
    // Throws ReadError as TableLayout does, or for a file without rows.
    Prepared take();

    // A caption row is looked for among this many rows.
    static constexpr qsizetype kTitleRows = 10;
    // The columns of the widest spreadsheet.
    static constexpr qsizetype kMaxColumns = 16384;

private:
    void startAtFirst();
    screens::Kind kind_;
    std::optional<TableLayout> layout_;
    QList<SourceRow> before_;
};
Prepared prepareContacts(const QList<struct Contact>& contacts, screens::Kind kind);

struct Summary {
    int added = 0;
    int duplicates = 0;
    int categoriesAdded = 0;
    // Places of the rejected rows, by the reason: no category and none
    // given, cells beyond the captions, nothing but a category.
    QStringList withoutCategory;
    QStringList extraCells;
    QStringList withoutValues;
    int rejected() const
    {
        return int(withoutCategory.size() + extraCells.size() + withoutValues.size());
    }
    QStringList ignoredColumns;
    // The records were stored but the mailing rows of the added companies
    // could not be written: the store's failure text.
    QString mailingFailure;
    // Mailing rows added for records found already there (a mailing list
    // that an earlier import could not write).
    int mailingAdded = 0;
    // The one line that tells the user what happened.
    QString text() const;
};

// Called with (rows done, rows in all) now and then; may be called from the
// thread the import runs on.
using Progress = std::function<void(int, int)>;

// Adds the rows to the kind's book in the program folder `folder`:
// values folded as the entry screen folds them (e-mail and web site as
// written), `defaultCategory` for rows without one, missing categories
// created, duplicates skipped. One transaction: on any failure nothing is
// written and store::StoreError is thrown.
Summary importRows(const Prepared& prepared, screens::Kind kind, const QString& defaultCategory,
                   const QString& folder, const Progress& progress = {});

// The values as the entry screen stores them.
QStringList storedValues(const QStringList& values);

}  // namespace importing
