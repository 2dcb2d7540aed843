#include "ListSearch.h"

#include "FoldedRows.h"
#include "Matcher.h"
#include "store/ChangeMarker.h"
#include "store/Cursor.h"
#include "store/ServerSearch.h"
#include "store/Store.h"

#include <QHash>

#include <array>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace search {

namespace {

// The record columns by name, then the key and the change counter.
const std::vector<const char*>& recordColumns()
{
    static const std::vector<const char*> names = [] {
        std::vector<const char*> n(store::kColumns.begin(), store::kColumns.end());
        n.push_back(store::kKeyColumn);
        n.push_back(store::kCounterColumn);
        return n;
    }();
    return names;
}

// Which rows a read keeps: those holding the search text, measured for the
// column fitting, or (no text) every row, unmeasured, for the folded rows.
class RowTest {
public:
    explicit RowTest(const std::optional<QString>& text)
    {
        if (text)
            matcher_.emplace(*text);
    }
    bool keeps(const QByteArrayView* cells) { return !matcher_ || matcher_->found(cells); }
    void add(Found& found, const QByteArrayView* cells) const
    {
        found.rows.append(cells);
        if (matcher_)
            for (int c = 0; c < RowStore::kCells; ++c)
                found.widths.add(c, cells[c]);
    }

private:
    std::optional<Matcher> matcher_;
};

// The search with one category chosen: statement 1 / 2 read as it is.
void searchCategory(store::Kind kind, const QString& category, const QString& text, Found& found)
{
    store::Cursor cursor(store::listStatements(kind).list, {category}, {false, true});
    cursor.selectColumns(recordColumns());
    RowTest test(text);
    while (cursor.next())
        if (test.keeps(cursor.cells()))
            test.add(found, cursor.cells());
}

// The search over all categories, statement 1 / 2 with the bare column as
// the filter. Its rows come ordered by category and, within one category,
// by key (the order of the category index; the collation calls only
// identical texts equal). Reading them through the index visits the table's
// pages out of order, so the records are read here in key order instead,
// in two halves of the key range at once, each on its own cursor and
// thread, and then put in that same order: category by category in the
// order the store gives the categories, and by key within each.
struct Part {
    explicit Part(const QFont& font) : found{RowStore(), ColumnWidths(font)} {}
    Found found;
    std::vector<int> category;           // per row: index into `categories`
    std::vector<QByteArray> categories;  // the distinct categories met
    QString error;
    store::FailureCause cause = store::FailureCause::Unknown;
    bool failed = false;
    bool serverUnreachable = false;  // the store's server went away
};

void scanPart(store::Cursor& cursor, const std::optional<QString>& text, Part& part)
{
    RowTest test(text);
    QHash<QByteArray, int> ids;
    while (cursor.next()) {
        const QByteArrayView* cells = cursor.cells();
        // kategori =kategori holds for every category but NULL.
        if (!cells[0].data() || !test.keeps(cells))
            continue;
        const QByteArray name = QByteArray::fromRawData(cells[0].data(), cells[0].size());
        auto it = ids.constFind(name);
        if (it == ids.constEnd()) {
            part.categories.emplace_back(cells[0].data(), cells[0].size());
            it = ids.insert(part.categories.back(), static_cast<int>(part.categories.size()) - 1);
        }
        part.category.push_back(it.value());
        test.add(part.found, cells);
    }
}

// False: the store changed between the statements (a category found in the
// records is missing from their categories); the caller then reads the
// single statement.
bool searchAllInParts(store::Kind kind, const std::optional<QString>& text, Found& found,
                      const QFont& font)
{
    const store::ListStatements st = store::listStatements(kind);
    qint64 low = 0, high = -1;
    {
        store::Cursor range(st.keyRange);
        range.selectFirstColumns(2);
        if (range.next() && range.cells()[0].data() && range.cells()[1].data()) {
            low = range.cells()[0].toByteArray().toLongLong();
            high = range.cells()[1].toByteArray().toLongLong();
        }
    }
    if (high < low)
        return true;
    const qint64 middle = low + (high - low) / 2;
    // Every cursor is made here, on this thread; the second half and the
    // categories are read on a thread of their own.
    store::Cursor first(st.part, {low, middle});
    first.selectColumns(recordColumns());
    store::Cursor second(st.part, {middle + 1, high});
    second.selectColumns(recordColumns());
    store::Cursor order(st.categories);
    order.selectFirstColumns(1);
    foldTable();

    Part a(font), b(font);
    // The texts of a half take at most about its share of the store; room
    // that is reserved but never written costs no memory.
    const qint64 size = store::sizeHint(store::statement(st.part).db);
    const qint64 keys = high - low + 1;
    a.found.rows.reserve(middle - low + 1, size);
    b.found.rows.reserve(high - middle, size * (high - middle) / keys + 4096);
    QHash<QByteArray, int> rank;
    std::thread worker([&] {
        try {
            scanPart(second, text, b);
            for (int r = 0; order.next(); ++r)
                if (order.cells()[0].data())
                    rank.insert(order.cells()[0].toByteArray(), r);
        } catch (const store::StoreError& e) {
            b.error = e.message();
            b.cause = e.cause();
            b.failed = true;
            b.serverUnreachable = e.isServerUnreachable();
        } catch (const std::exception& e) {
            // Mostly a lack of memory; it comes back as a failure of the
            // search on the caller's thread.
            b.error = QString::fromLocal8Bit(e.what());
            b.failed = true;
        }
    });
    try {
        scanPart(first, text, a);
    } catch (...) {
        worker.join();
        throw;
    }
    worker.join();
    if (b.failed)
        throw b.serverUnreachable ? store::StoreError::serverUnreachable(b.error)
                                  : store::StoreError(b.error, b.cause);

    // Rows per category rank, the first half's before the second's.
    std::vector<qsizetype> start(static_cast<size_t>(rank.size()) + 1, 0);
    std::array<Part*, 2> parts{&a, &b};
    std::array<std::vector<int>, 2> ranks;
    for (size_t p = 0; p < parts.size(); ++p) {
        for (const QByteArray& c : parts[p]->categories) {
            const auto it = rank.constFind(c);
            if (it == rank.constEnd())
                return false;
            ranks[p].push_back(it.value());
        }
        for (const int c : parts[p]->category)
            ++start[static_cast<size_t>(ranks[p][static_cast<size_t>(c)]) + 1];
    }
    for (size_t r = 1; r < start.size(); ++r)
        start[r] += start[r - 1];
    std::vector<RowStore::RowRef> rowOrder(a.category.size() + b.category.size());
    for (size_t p = 0; p < parts.size(); ++p)
        for (size_t i = 0; i < parts[p]->category.size(); ++i) {
            const int r = ranks[p][static_cast<size_t>(parts[p]->category[i])];
            rowOrder[static_cast<size_t>(start[static_cast<size_t>(r)]++)] = {
                static_cast<int>(p), static_cast<qsizetype>(i)};
        }
    std::vector<RowStore> stores;
    stores.push_back(std::move(a.found.rows));
    stores.push_back(std::move(b.found.rows));
    found.rows = RowStore::gather(stores, rowOrder);
    found.widths.merge(a.found.widths);
    found.widths.merge(b.found.widths);
    return true;
}

// `text`: none reads every row with a category, unmeasured.
void searchAll(store::Kind kind, const std::optional<QString>& text, Found& found,
               const QFont& font)
{
    const store::ListStatements st = store::listStatements(kind);
    if (store::readsInKeyParts(store::statement(st.part).db) &&
        searchAllInParts(kind, text, found, font))
        return;
    found.rows = RowStore();
    store::Cursor cursor(st.list, {}, {true, true});
    cursor.selectColumns(recordColumns());
    RowTest test(text);
    while (cursor.next())
        if (test.keeps(cursor.cells()))
            test.add(found, cursor.cells());
}

store::Db databaseOf(store::Kind kind)
{
    return store::statement(store::listStatements(kind).part).db;
}

// The folded rows of each kind, with the mark of the database they were
// read at. A search takes a reference, so that a newer read may replace
// them while an older search still scans them.
struct Kept {
    QByteArray marker;
    std::shared_ptr<const FoldedRows> rows;
};
std::mutex keptMutex;
std::array<Kept, 2> kept;
// Held while the rows of a kind are read and folded, so that two searches
// at once read them once.
std::array<std::mutex, 2> readMutex;

Kept& keptFor(store::Kind kind)
{
    return kept[static_cast<size_t>(kind)];
}

}  // namespace

Found searchRecordsUncached(store::Kind kind, const std::optional<QString>& category,
                            const QString& text, const QFont& font)
{
    Found found{RowStore(), ColumnWidths(font)};
    if (category)
        searchCategory(kind, *category, text, found);
    else
        searchAll(kind, text, found, font);
    return found;
}

Found searchRecords(store::Kind kind, const std::optional<QString>& category, const QString& text,
                    const QFont& font)
{
    // On a server the server searches, and only the rows found come.
    if (const std::unique_ptr<store::ServerSearch> onServer =
            store::ServerSearch::start(kind, category, foldedNeedle(text))) {
        Found found{RowStore(), ColumnWidths(font)};
        while (onServer->next()) {
            found.rows.append(onServer->cells());
            for (int c = 0; c < RowStore::kCells; ++c)
                found.widths.add(c, onServer->cells()[c]);
        }
        return found;
    }
    // The mark is taken before the rows are read: a change committed while
    // they are read changes the mark, and the next search reads again.
    const std::optional<QByteArray> marker = store::changeMarker(databaseOf(kind));
    if (!marker) {
        forgetFoldedRows(kind);
        return searchRecordsUncached(kind, category, text, font);
    }
    const auto keptRows = [&] {
        std::lock_guard lock(keptMutex);
        Kept& k = keptFor(kind);
        if (k.rows && k.marker == *marker)
            return k.rows;
        k = Kept();  // its memory is free once no search scans it
        return std::shared_ptr<const FoldedRows>();
    };
    std::shared_ptr<const FoldedRows> rows = keptRows();
    if (!rows) {
        std::lock_guard reading(readMutex[static_cast<size_t>(kind)]);
        rows = keptRows();  // another search may have read them meanwhile
        if (!rows) {
            Found all{RowStore(), ColumnWidths(font)};
            searchAll(kind, std::nullopt, all, font);
            rows = std::make_shared<const FoldedRows>(std::move(all.rows));
            std::lock_guard lock(keptMutex);
            keptFor(kind) = {*marker, rows};
        }
    }
    return rows->find(category, text, font);
}

void forgetFoldedRows(store::Kind kind)
{
    std::lock_guard lock(keptMutex);
    keptFor(kind) = Kept();
}

}  // namespace search
