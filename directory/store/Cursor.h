#pragma once
// A read cursor: one catalogue statement on a connection of its own, handing
// each row's cells as views of the store's UTF-8 bytes, so that a row its
// reader passes over costs no text objects. The interface knows nothing of
// the engine behind it: the statement is the backend's (Backend.h), started
// at once, so that an engine apart from the program (the server) works on
// it while the maker makes other cursors.
//
// The cursor is made (connection opened, statement started) on one thread;
// its rows may then be read on another, by one thread at a time.

#include "Catalogue.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QVariantList>

#include <initializer_list>
#include <memory>
#include <vector>

namespace store {

class Cursor {
public:
    struct Options {
        // Statements 1 and 2: the bare column where the category stands.
        bool allCategories = false;
        // The rows come in an order other than the table's: a page cache
        // large enough for the whole table reads each page once. A backend
        // without such a cache ignores it.
        bool largeCache = false;
    };

    // Runs `statement` with `params` bound in their order: a qint64 as a
    // whole number, anything else as text. Throws StoreError.
    explicit Cursor(Sql statement, const QVariantList& params = {});
    Cursor(Sql statement, const QVariantList& params, Options options);
    ~Cursor();
    Cursor(const Cursor&) = delete;
    Cursor& operator=(const Cursor&) = delete;

    // Reads the named columns (case-insensitive), in the given order; throws
    // StoreError naming the first one the statement does not return.
    void selectColumns(const std::vector<const char*>& names);
    // Reads the statement's first `n` columns in their order.
    void selectFirstColumns(int n);

    // Moves to the next row and reads its cells (select them first); false
    // at the end. A cell
    // holding NULL has no data at all (data() is null); an empty text has
    // data of length 0.
    bool next();
    // The current row's cells, in the selected order, valid until the next
    // step.
    const QByteArrayView* cells() const { return cells_.data(); }
    int width() const { return static_cast<int>(cells_.size()); }

    // What a cursor reads: its statement's columns and rows.
    class Backend {
    public:
        virtual ~Backend() = default;
        // The index of the column named `name` (case-insensitive), or -1.
        virtual int column(const char* name) const = 0;
        // Steps to the next row and fills cells[i] with column columns[i];
        // false at the end. Throws StoreError.
        virtual bool next(const std::vector<int>& columns, QByteArrayView* cells) = 0;
    };

private:
    std::unique_ptr<Backend> backend_;
    std::vector<int> columns_;
    std::vector<QByteArrayView> cells_;
};

// Whether the records of a database are worth reading in two parts of the
// key range at once, each on a cursor of its own (see search/ListSearch).
// An engine for which that gains nothing declines, and the whole list is
// read through statement 1 / 2.
bool readsInKeyParts(Db db);

// The size of a database in bytes, to reserve room for what is read from
// it; 0 when unknown.
qint64 sizeHint(Db db);

}  // namespace store
