#pragma once
// The list search run by the database server: only the records that hold
// the search text travel to the desk, in the order of statement 1 / 2.
//
// The server keeps every record's values folded as the desk's search folds
// them (search::foldTable: Turkish::BuyukHarfYap of each UTF-16 unit on its
// own) in a table of their own beside the records'
// table (kayitlar_arama, kisiler_arama: the key and the folded text), kept
// by triggers on every insert and update and emptied with the records by
// the key's cascade, under a trigram index (pg_trgm) that finds a text
// anywhere in a value. The records' tables themselves are not touched, so
// that `select *` and the schema check see them as before.
//
// The folding on the server: upper() in the Turkish collation, which folds
// every character as the desk does except the few whose ICU capital is
// another (ß, the Greek letters with ypogegrammeni, the letters outside the
// BMP, ...; found when the search is installed, by asking the server
// itself); a text holding one of those is folded with translate() by the
// whole table instead.

#include "RecordSchema.h"

#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace store {

namespace backend {
class Connection;
}

class ServerSearch {
public:
    // The search of the records of `kind` (of `category`, or all) whose
    // values hold `foldedNeedle` (the search text folded as the files'
    // search folds it; empty: every record with a value that is not
    // empty). None when the records are not on a server, or the server
    // cannot run this search (the needle holds the character that
    // separates the folded values, or the server lacks the folded table
    // and it cannot be made there): the caller then searches as on files.
    // Throws StoreError.
    static std::unique_ptr<ServerSearch> start(Kind kind, const std::optional<QString>& category,
                                               const QString& foldedNeedle);
    ~ServerSearch();

    // The next row: its 17 values, its key and its change counter, as UTF-8, valid until the
    // next call. The rows come from the server in pieces, a small one first,
    // so that the first rows are there at once.
    bool next();
    const QByteArrayView* cells() const { return cells_.data(); }

    // The rows received in pieces so far.
    qint64 rowsReceived() const { return rows_; }

    struct State;

private:
    explicit ServerSearch(std::unique_ptr<State> state);

    std::unique_ptr<State> state_;
    std::vector<QByteArrayView> cells_;
    std::vector<int> columns_;
    qint64 rows_ = 0;
    int inPiece_ = 0;
    bool done_ = false;
};

// The bytes of the rows that searches of this process received from the
// server so far: every DataRow message of their results as the protocol
// frames it (type, length, column count, and each value with its length).
// What else crosses the wire (the statements, the row description, the
// completions, TLS) is not counted; it is small and the same for every
// search.
qint64 serverSearchBytesReceived();

// Inside the store: makes or renews the folded tables, their triggers and
// index on the server, and folds the records already there. Idempotent;
// run in the set-up tool's schema transaction. Throws StoreError.
void installServerSearch(backend::Connection& connection);

}  // namespace store
