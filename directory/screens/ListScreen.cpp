#include "ListScreen.h"

#include "ButtonStrips.h"
#include "RecordKind.h"
#include "RecordListModel.h"
#include "ScreenActions.h"
#include "Seam.h"
#include "listutil/ColumnFit.h"
#include "listutil/ListActions.h"
#include "shell/Failure.h"
#include "store/Store.h"
#include "store/Turkish.h"

#include <QApplication>
#include <QComboBox>
#include <QFileInfo>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeView>

#include <sqlcipher/sqlite3.h>

#include <array>
#include <optional>
#include <thread>
#include <vector>

namespace screens {

namespace {

// Form lengths are given in twips; 15 twips make a pixel.
constexpr int px(int twips) { return twips / 15; }

struct Placement {
    const char* name;
    const char* caption;
    int left, top, width, height; // twips inside the panel or strip
};

// What the two list screens place differently; everything else comes from
// the RecordKind.
struct Layout {
    int clientWidth, clientHeight; // twips
    int panelHeight;               // bottom panel
    int stripHeight;               // strip above it (0: none)
    int listHeightCut;             // resize rule: outer height minus this
    const char* searchCaption;
    std::array<Placement, 6> buttons;   // Button1, 3, 5, 6, export, close (may be unnamed)
    Placement searchLabel, searchBox, searchButton, countLabel, combo;
    bool exportInStrip;
};

const Layout kCompanyLayout{
    13935, 9075, 1695, 885, 3000,
    "FİRMA ARABUL (Tüm Bilgiler)",
    {{{"Button1", "FİRMA EKLE -F2-", 60, 870, 1815, 705},
      {"Button3", "FİRMA SİL -F3-", 1920, 870, 1815, 705},
      {"Button5", "FİRMA DÜZENLE -F4-", 3780, 870, 1815, 705},
      {"Button6", "KATEGORİ EKLE -F5-", 5640, 870, 1815, 705},
      {"Button10", "EXCEL'E AKTAR", 60, 90, 1845, 675},
      {nullptr, nullptr, 0, 0, 0, 0}}},
    {"Label2", nullptr, 7530, 90, 2775, 240},
    {"Text1", nullptr, 7500, 330, 2775, 375},
    {"Button8", "Ara-Enter", 10380, 300, 1425, 405},
    {"Label1", nullptr, 7530, 750, 4275, 240},
    {"Combo1", nullptr, 7500, 1170, 2775, 375},
    true,
};

const Layout kPersonLayout{
    10500, 7800, 2235, 0, 2650,
    "KİŞİ ARABUL (Tüm Bilgiler)",
    {{{"Button1", "KİŞİ EKLE -F2-", 60, 1170, 1665, 945},
      {"Button3", "KİŞİ SİL -F3-", 1770, 1170, 1665, 945},
      {"Button5", "KİŞİ  DÜZENLE -F4-", 3480, 1170, 1665, 945},
      {"Button6", "KATEGORİ EKLE -F5-", 5190, 1170, 1665, 945},
      {"Button2", "MS EXCEL'E AKTAR", 6900, 1170, 1665, 945},
      {"Button7", "ANA MENÜ", 8610, 1170, 1665, 945}}},
    {"Label2", nullptr, 90, 90, 2775, 240},
    {"Text1", nullptr, 60, 330, 2775, 375},
    {"Button8", "Ara-Enter", 2880, 300, 1425, 405},
    {"Label1", nullptr, 2910, 810, 4275, 240},
    {"Combo1", nullptr, 60, 750, 2775, 375},
    false,
};

const Layout& layoutOf(const RecordKind& kind)
{
    return kind.kind == Kind::Company ? kCompanyLayout : kPersonLayout;
}

QString u(const char* text) { return QString::fromUtf8(text); }

void place(QWidget* w, const Placement& p)
{
    w->setObjectName(QString::fromLatin1(p.name));
    w->setGeometry(px(p.left), px(p.top), px(p.width), px(p.height));
}

// BuyukHarfYap maps every UTF-16 unit to one unit on its own, so it is a
// table: folding a value during the search is one look-up per unit.
const std::vector<char16_t>& foldTable()
{
    static const std::vector<char16_t> table = [] {
        QString all(0x10000, Qt::Uninitialized);
        for (int c = 0; c < 0x10000; ++c)
            all[c] = QChar(char16_t(c));
        const QString folded = Turkish::BuyukHarfYap(all);
        std::vector<char16_t> t(0x10000);
        for (int c = 0; c < 0x10000; ++c)
            t[static_cast<size_t>(c)] = folded[c].unicode();
        return t;
    }();
    return table;
}

// The read sequence of a search statement on a connection of its own,
// reading each row's values as the store's UTF-8 bytes, so that a row the
// search does not find costs no text objects. The connection is opened by
// the constructor; the rows may then be read on another thread.
class SearchCursor {
public:
    // `bind` binds the statement's parameters.
    template <typename Bind>
    SearchCursor(store::Db db, const QString& text, Bind bind, bool largeCache = false)
        : m_conn(db, store::Connection::OneThreadAtATime{})
    {
        const QByteArray sql = text.toUtf8();
        sqlite3* h = m_conn.handle();
        // The rows of statement 1 / 2 come in category order through the
        // index, so the table's pages are visited out of order: a page cache
        // large enough for the whole table reads and decrypts each page once.
        // The cache goes with the connection when the search ends.
        if (largeCache)
            sqlite3_exec(h, "PRAGMA cache_size = -262144", nullptr, nullptr, nullptr);
        if (sqlite3_prepare_v2(h, sql.constData(), static_cast<int>(sql.size()), &m_stmt,
                               nullptr) != SQLITE_OK)
            fail();
        if (bind(m_stmt) != SQLITE_OK)
            fail();
    }
    ~SearchCursor()
    {
        if (m_stmt)
            sqlite3_finalize(m_stmt);
    }
    SearchCursor(const SearchCursor&) = delete;
    SearchCursor& operator=(const SearchCursor&) = delete;

    // Reads the record columns by name (the search statements).
    void mapRecordColumns()
    {
        const int n = sqlite3_column_count(m_stmt);
        for (int v = 0; v <= kValueCount; ++v) {
            const char* name = v < kValueCount ? kColumns[static_cast<size_t>(v)] : "kodu";
            int found = -1;
            for (int i = 0; i < n && found < 0; ++i)
                if (sqlite3_stricmp(sqlite3_column_name(m_stmt, i), name) == 0)
                    found = i;
            if (found < 0) {
                sqlite3_finalize(m_stmt);
                m_stmt = nullptr;
                throw store::StoreError(QStringLiteral("böyle bir sütun yok: ") + QString::fromUtf8(name));
            }
            m_index[static_cast<size_t>(v)] = found;
        }
        m_width = kValueCount + 1;
    }
    // Reads the statement's first `n` columns in their order.
    void mapFirstColumns(int n)
    {
        for (int i = 0; i < n; ++i)
            m_index[static_cast<size_t>(i)] = i;
        m_width = n;
    }

    // Moves to the next row and reads its cells; false at the end. A cell
    // holding NULL has no data at all; an empty text has data of length 0.
    bool next()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_ROW) {
            if (rc != SQLITE_DONE)
                fail();
            return false;
        }
        // The connection's lock is taken once for the row's cells instead of
        // once for each read.
        sqlite3_mutex* lock = sqlite3_db_mutex(m_conn.handle());
        sqlite3_mutex_enter(lock);
        for (int v = 0; v < m_width; ++v) {
            const int i = m_index[static_cast<size_t>(v)];
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i));
            m_cells[static_cast<size_t>(v)] =
                t ? QByteArrayView(t, sqlite3_column_bytes(m_stmt, i)) : QByteArrayView();
        }
        sqlite3_mutex_leave(lock);
        return true;
    }
    // The current row's cells (the 17 values and the key), valid until the
    // next step.
    const QByteArrayView* cells() const { return m_cells.data(); }

    store::Connection& connection() { return m_conn; }

private:
    [[noreturn]] void fail()
    {
        const QString m = QString::fromUtf8(sqlite3_errmsg(m_conn.handle()));
        const store::FailureCause cause = store::causeOfSqliteResult(sqlite3_errcode(m_conn.handle()));
        if (m_stmt)
            sqlite3_finalize(m_stmt);
        m_stmt = nullptr;
        throw store::StoreError(m, cause);
    }

    store::Connection m_conn;
    sqlite3_stmt* m_stmt = nullptr;
    int m_width = 0;
    std::array<int, kValueCount + 1> m_index{};
    std::array<QByteArrayView, kValueCount + 1> m_cells{};
};

// Tells whether the folded search text occurs in one of a row's folded
// values. The values are decoded from UTF-8 and folded in one pass into one
// buffer, separated by a character that no search text holds, so a match
// never spans two values.
class Matcher {
public:
    explicit Matcher(const QString& searchText)
        : m_table(foldTable()), m_needle(Turkish::BuyukHarfYap(searchText))
    {
        m_needle.remove(QChar(kSeparator));
        prepareScan();
    }

    // `values`: the 17 values of a row as UTF-8.
    bool found(const QByteArrayView* values)
    {
        if (m_needle.isEmpty()) {
            // The empty text occurs in every value that is not empty.
            for (int v = 0; v < kValueCount; ++v)
                if (!values[v].isEmpty())
                    return true;
            return false;
        }
        if (m_scan) {
            for (int v = 0; v < kValueCount; ++v)
                if (scan(values[v]))
                    return true;
            return false;
        }
        size_t units = 0;
        for (int v = 0; v < kValueCount; ++v)
            units += static_cast<size_t>(values[v].size()) + 1;
        // A UTF-8 sequence never decodes to more UTF-16 units than it has
        // bytes.
        if (m_buffer.size() < units)
            m_buffer.resize(units * 2);
        char16_t* out = m_buffer.data();
        for (int v = 0; v < kValueCount; ++v) {
            out = appendFolded(values[v], out);
            *out++ = kSeparator;
        }
        return QStringView(m_buffer.data(), out - m_buffer.data()).indexOf(m_needle) >= 0;
    }

private:
    static constexpr char16_t kSeparator = 0;

    // Most values do not hold the search text, and most of their bytes can
    // be passed over without decoding: the text can only begin at a byte
    // that starts the encoding of a character folding to its first
    // character. Only there is the value decoded and compared. A search
    // text holding the replacement character or a lone surrogate is left to
    // the full decoding.
    void prepareScan()
    {
        m_scan = false;
        m_startBytes.fill(false);
        if (m_needle.isEmpty() || m_needle.contains(QChar(QChar::ReplacementCharacter)))
            return;
        for (qsizetype i = 0; i < m_needle.size(); ++i) {
            const QChar c = m_needle.at(i);
            if (c.isHighSurrogate()) {
                if (i + 1 >= m_needle.size() || !m_needle.at(i + 1).isLowSurrogate())
                    return;
                ++i;
            } else if (c.isLowSurrogate()) {
                return;
            }
        }
        const char16_t first = m_needle.at(0).unicode();
        if (QChar::isHighSurrogate(first)) {
            for (unsigned b = 0xF0; b <= 0xF4; ++b)
                m_startBytes[b] = true;
        } else {
            for (char32_t u = 0; u < 0x10000; ++u) {
                if (m_table[u] != first || QChar::isSurrogate(u))
                    continue;
                const unsigned lead = u < 0x80 ? u : u < 0x800 ? 0xC0 | (u >> 6) : 0xE0 | (u >> 12);
                m_startBytes[lead] = true;
            }
        }
        m_scan = true;
    }

    // One character of valid UTF-8 at p: its length, or 0 when malformed.
    static int decodeOne(const unsigned char* p, const unsigned char* end, char32_t& cp)
    {
        const unsigned b = *p;
        int len = 0;
        if (b < 0x80) {
            cp = b;
            return 1;
        }
        if (b >= 0xC2 && b <= 0xDF) {
            cp = b & 0x1F;
            len = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            cp = b & 0x0F;
            len = 3;
        } else if (b >= 0xF0 && b <= 0xF4) {
            cp = b & 0x07;
            len = 4;
        } else {
            return 0;
        }
        if (end - p < len)
            return 0;
        for (int i = 1; i < len; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return 0;
            cp = (cp << 6) | (p[i] & 0x3F);
        }
        if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
            || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
            return 0;
        return len;
    }

    bool scan(QByteArrayView utf8) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        const auto* end = p + utf8.size();
        for (; p < end; ++p)
            if (m_startBytes[*p] && matchesAt(p, end))
                return true;
        return false;
    }

    // Whether the folded text from p on begins with the search text.
    bool matchesAt(const unsigned char* p, const unsigned char* end) const
    {
        const auto* n = reinterpret_cast<const char16_t*>(m_needle.utf16());
        const char16_t* const nEnd = n + m_needle.size();
        while (n < nEnd) {
            if (p >= end)
                return false;
            char32_t cp = 0;
            const int len = decodeOne(p, end, cp);
            if (len == 0)
                return false;
            p += len;
            if (cp < 0x10000) {
                if (m_table[cp] != *n++)
                    return false;
            } else {
                if (QChar::highSurrogate(cp) != *n++ || n >= nEnd
                    || QChar::lowSurrogate(cp) != *n++)
                    return false;
            }
        }
        return true;
    }

    char16_t* appendFolded(QByteArrayView utf8, char16_t* out) const
    {
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        const auto* end = p + utf8.size();
        char16_t* const start = out;
        const char16_t* table = m_table.data();
        while (p < end) {
            const unsigned b = *p;
            if (b < 0x80) {
                *out++ = table[b];
                ++p;
                continue;
            }
            char32_t cp = 0;
            int len = 0;
            if (b >= 0xC2 && b <= 0xDF) {
                cp = b & 0x1F;
                len = 2;
            } else if (b >= 0xE0 && b <= 0xEF) {
                cp = b & 0x0F;
                len = 3;
            } else if (b >= 0xF0 && b <= 0xF4) {
                cp = b & 0x07;
                len = 4;
            }
            bool valid = len > 0 && end - p >= len;
            for (int i = 1; valid && i < len; ++i) {
                valid = (p[i] & 0xC0) == 0x80;
                cp = (cp << 6) | (p[i] & 0x3F);
            }
            valid = valid
                    && !(len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF)))
                    && !(len == 4 && (cp < 0x10000 || cp > 0x10FFFF));
            if (!valid) {
                // Malformed text is decoded as the rest of the program
                // decodes it.
                out = start;
                for (const QChar c : QString::fromUtf8(utf8))
                    *out++ = table[c.unicode()];
                return out;
            }
            if (cp < 0x10000) {
                *out++ = table[cp];
            } else {
                // Surrogates fold to themselves.
                *out++ = QChar::highSurrogate(cp);
                *out++ = QChar::lowSurrogate(cp);
            }
            p += len;
        }
        return out;
    }

    const std::vector<char16_t>& m_table;
    QString m_needle;
    std::vector<char16_t> m_buffer;
    bool m_scan = false;
    std::array<bool, 256> m_startBytes{};
};

// What a search found: the rows, and the measure of their cells for the
// column fitting, taken while each row is fresh in memory.
struct Found {
    explicit Found(const QTreeView* list) : widths(list) {}
    RowStore rows;
    listutil::ColumnWidths widths;

    void add(const QByteArrayView* cells)
    {
        rows.append(cells);
        for (int c = 0; c < RowStore::kCells; ++c)
            widths.add(c, cells[c]);
    }
};

// The search with one category chosen: statement 1 / 2 read as it is.
void searchCategory(const RecordKind& kind, const QString& category, const QString& text,
                    Found& found)
{
    const QByteArray c = category.toUtf8();
    SearchCursor cursor(
        store::statement(kind.list).db, store::statementText(kind.list, false),
        [&](sqlite3_stmt* st) {
            return sqlite3_bind_text(st, 1, c.constData(), static_cast<int>(c.size()),
                                     SQLITE_TRANSIENT);
        },
        true);
    cursor.mapRecordColumns();
    Matcher matcher(text);
    while (cursor.next())
        if (matcher.found(cursor.cells()))
            found.add(cursor.cells());
}

// The search over all categories, statement 1 / 2 with the bare column as
// the filter. Its rows come ordered by category and, within one category,
// by key (the order of the category index; the collation calls only
// identical texts equal). Reading them through the index visits the table's
// pages out of order, so the records are read here in key order instead,
// in two halves of the key range at once, each on its own connection and
// thread, and then put in that same order: category by category in the
// order the store gives the categories, and by key within each.
struct Part {
    explicit Part(const QTreeView* list) : found(list) {}
    Found found;
    std::vector<int> category;          // per row: index into `categories`
    std::vector<QByteArray> categories; // the distinct categories met
    QString error;
    store::FailureCause cause = store::FailureCause::Unknown;
    bool failed = false;
};

void scanPart(SearchCursor& cursor, const QString& text, Part& part)
{
    Matcher matcher(text);
    QHash<QByteArray, int> ids;
    while (cursor.next()) {
        const QByteArrayView* cells = cursor.cells();
        // kategori =kategori holds for every category but NULL.
        if (!cells[0].data() || !matcher.found(cells))
            continue;
        const QByteArray name = QByteArray::fromRawData(cells[0].data(), cells[0].size());
        auto it = ids.constFind(name);
        if (it == ids.constEnd()) {
            part.categories.emplace_back(cells[0].data(), cells[0].size());
            it = ids.insert(part.categories.back(), static_cast<int>(part.categories.size()) - 1);
        }
        part.category.push_back(it.value());
        part.found.add(cells);
    }
}

struct KindStatements {
    store::Sql keyRange, part, categories;
};

KindStatements statementsOf(const RecordKind& kind)
{
    using store::Sql;
    return kind.kind == Kind::Company
               ? KindStatements{Sql::CompanyKeyRange, Sql::CompanyListPart, Sql::CompanyListCategories}
               : KindStatements{Sql::PersonKeyRange, Sql::PersonListPart, Sql::PersonListCategories};
}

// False: the store changed between the statements (a category found in the
// records is missing from their categories); the caller then reads the
// single statement.
bool searchAllInParts(const RecordKind& kind, const QString& text, Found& found,
                      const QTreeView* list)
{
    const KindStatements st = statementsOf(kind);
    const store::Db db = store::statement(st.part).db;
    auto none = [](sqlite3_stmt*) { return SQLITE_OK; };
    qint64 low = 0, high = -1;
    {
        SearchCursor range(db, store::statementText(st.keyRange), none);
        range.mapFirstColumns(2);
        if (range.next() && range.cells()[0].data() && range.cells()[1].data()) {
            low = range.cells()[0].toByteArray().toLongLong();
            high = range.cells()[1].toByteArray().toLongLong();
        }
    }
    if (high < low)
        return true;
    const qint64 middle = low + (high - low) / 2;
    auto between = [](qint64 a, qint64 b) {
        return [a, b](sqlite3_stmt* s) {
            const int rc = sqlite3_bind_int64(s, 1, a);
            return rc != SQLITE_OK ? rc : sqlite3_bind_int64(s, 2, b);
        };
    };
    // Every connection is opened here, on this thread; the second half and
    // the categories are read on a thread of their own.
    SearchCursor first(db, store::statementText(st.part), between(low, middle));
    first.mapRecordColumns();
    SearchCursor second(db, store::statementText(st.part), between(middle + 1, high));
    second.mapRecordColumns();
    SearchCursor order(db, store::statementText(st.categories), none);
    order.mapFirstColumns(1);
    foldTable();

    Part a(list), b(list);
    // The texts of a half take at most about its share of the file; room
    // that is reserved but never written costs no memory.
    const qint64 file = QFileInfo(store::parseConnectionString(store::connectionString(db)).file).size();
    const qint64 keys = high - low + 1;
    a.found.rows.reserve(middle - low + 1, file);
    b.found.rows.reserve(high - middle, file * (high - middle) / keys + 4096);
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
        } catch (const std::exception& e) {
            // Mostly a lack of memory; it comes back as a failure of the
            // search on the list's own thread.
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
        throw store::StoreError(b.error, b.cause);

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
    std::vector<RowStore::RowRef> order_(a.category.size() + b.category.size());
    for (size_t p = 0; p < parts.size(); ++p)
        for (size_t i = 0; i < parts[p]->category.size(); ++i) {
            const int r = ranks[p][static_cast<size_t>(parts[p]->category[i])];
            order_[static_cast<size_t>(start[static_cast<size_t>(r)]++)] = {
                static_cast<int>(p), static_cast<qsizetype>(i)};
        }
    std::vector<RowStore> stores;
    stores.push_back(std::move(a.found.rows));
    stores.push_back(std::move(b.found.rows));
    found.rows = RowStore::gather(stores, order_);
    found.widths.merge(a.found.widths);
    found.widths.merge(b.found.widths);
    return true;
}

void searchAll(const RecordKind& kind, const QString& text, Found& found, const QTreeView* list)
{
    if (searchAllInParts(kind, text, found, list))
        return;
    SearchCursor cursor(store::statement(kind.list).db, store::statementText(kind.list, true),
                        [](sqlite3_stmt*) { return SQLITE_OK; }, true);
    cursor.mapRecordColumns();
    Matcher matcher(text);
    while (cursor.next())
        if (matcher.found(cursor.cells()))
            found.add(cursor.cells());
}

} // namespace

ListScreen::ListScreen(const RecordKind& kind, QWidget* parent)
    : QDialog(parent), m_kind(kind)
{
    setObjectName(u(kind.listForm));
    setWindowTitle(u(kind.listCaption));
    setSizeGripEnabled(true);
    buildControls();
    qApp->installEventFilter(this);
}

ListScreen::~ListScreen()
{
    qApp->removeEventFilter(this);
}

QStringList ListScreen::captions() const
{
    QStringList c;
    for (int v = 1; v <= kValueCount; ++v)
        c << m_kind.label(v);
    c << QString();
    return c;
}

void ListScreen::buildControls()
{
    const Layout& l = layoutOf(m_kind);
    resize(px(l.clientWidth), px(l.clientHeight));

    m_model = new RecordListModel(captions(), this);
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setItemsExpandable(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSortingEnabled(false);
    QHeaderView* header = m_list->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setDefaultSectionSize(px(1440));
    header->setMinimumSectionSize(0);
    // The key column is never shown, and cannot be dragged open.
    header->setSectionResizeMode(kValueCount, QHeaderView::Fixed);
    header->resizeSection(kValueCount, 0);
    connect(header, &QHeaderView::sectionClicked, this, &ListScreen::sortByColumn);
    m_list->viewport()->installEventFilter(this);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("panel"));
    QWidget* exportParent = m_panel;
    if (l.stripHeight > 0) {
        m_strip = new QWidget(this);
        m_strip->setObjectName(QStringLiteral("strip"));
        if (l.exportInStrip)
            exportParent = m_strip;
    }

    auto* label2 = new QLabel(u(l.searchCaption), m_panel);
    place(label2, l.searchLabel);
    m_search = new QLineEdit(m_panel);
    place(m_search, l.searchBox);
    auto* search = new QPushButton(u(l.searchButton.caption), m_panel);
    place(search, l.searchButton);
    m_count = new QLabel(m_panel);
    place(m_count, l.countLabel);
    setCount(0);
    m_combo = new QComboBox(m_panel);
    place(m_combo, l.combo);
    m_combo->setEditable(false);

    connect(search, &QPushButton::clicked, this, &ListScreen::DetayliAra);
    connect(m_search, &QLineEdit::returnPressed, this, &ListScreen::DetayliAra);
    if (m_kind.kind == Kind::Company)
        connect(m_combo, &QComboBox::activated, this, &ListScreen::DetayliAra);

    using Action = void (ListScreen::*)();
    const std::array<Action, 6> actions = {&ListScreen::addRecord, &ListScreen::deleteSelected,
                                           &ListScreen::editSelected, &ListScreen::openCategories,
                                           &ListScreen::exportRows, &ListScreen::reject};
    for (size_t i = 0; i < l.buttons.size(); ++i) {
        const Placement& p = l.buttons[i];
        if (!p.name)
            continue;
        auto* b = new QPushButton(u(p.caption), i == 4 ? exportParent : m_panel);
        place(b, p);
        connect(b, &QPushButton::clicked, this, actions[i]);
    }
    search->setAutoDefault(false);
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    applyResizeRule();
}

void ListScreen::setCount(int n)
{
    m_count->setText(u(m_kind.countPrefix) + QString::number(n));
}

void ListScreen::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (m_kind.kind == Kind::Company) {
        DetayliAra();
        KATEGORIYukle();
    } else {
        KATEGORIYukle();
        DetayliAra();
    }
}

void ListScreen::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_loaded) {
        fitStripCaptions(this);
        setMinimumSize(minimumScreenSize());
        load();
    }
}

void ListScreen::KATEGORIYukle()
{
    m_combo->clear();
    m_combo->addItem(QStringLiteral("TÜMÜ"));
    // Nothing is selected until the box is full.
    m_combo->setCurrentIndex(-1);
    try {
        store::readRows(m_kind.categoriesSorted, {}, [this](const store::RecordSet& rs) {
            m_combo->addItem(rs.field("kategori"));
            return true;
        });
    } catch (const store::StoreError& e) {
        // The company list's loader stops silently where it failed: no
        // entry is selected and no search runs.
        if (m_kind.kind == Kind::Company)
            return;
        shell::reportStoreError(this, e);
    }
    m_combo->setCurrentIndex(0);
    if (m_kind.kind == Kind::Company)
        DetayliAra();
}

void ListScreen::DetayliAra()
{
    m_model->clear();
    const bool allCategories = m_combo->currentIndex() == 0;
    const QString category = m_combo->currentText();
    Found found(m_list);
    try {
        if (allCategories)
            searchAll(m_kind, m_search->text(), found, m_list);
        else
            searchCategory(m_kind, category, m_search->text(), found);
    } catch (const store::StoreError& e) {
        listutil::SutunlariSigdir(m_list, {});
        m_list->header()->resizeSection(kValueCount, 0);
        setCount(0);
        shell::reportStoreError(this, e);
        return;
    }
    m_model->setRows(std::move(found.rows));
    if (m_model->rowCount() > 0)
        selectRow(0);
    found.widths.apply(m_list);
    m_list->header()->resizeSection(kValueCount, 0);
    setCount(m_model->rowCount());
}

const QList<QStringList>& ListScreen::rows() const { return m_model->rows(); }

void ListScreen::setRows(QList<QStringList> rows)
{
    const QStringList selected = selectedRow();
    m_model->setRows(std::move(rows));
    int select = m_model->rowCount() > 0 ? 0 : -1;
    if (!selected.isEmpty()) {
        const QString key = selected.value(kValueCount);
        const QList<QStringList>& r = m_model->rows();
        for (int i = 0; i < r.size(); ++i)
            if (r[i].value(kValueCount) == key) {
                select = i;
                break;
            }
    }
    if (select >= 0)
        selectRow(select);
}

int ListScreen::selectedIndex() const
{
    const QModelIndex i = m_list->currentIndex();
    return i.isValid() && i.row() < m_model->rowCount() ? i.row() : -1;
}

void ListScreen::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex i = m_model->index(row, 0);
    m_list->selectionModel()->setCurrentIndex(
        i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(i);
}

QStringList ListScreen::selectedRow() const
{
    const int i = selectedIndex();
    return i < 0 ? QStringList() : m_model->row(i);
}

bool ListScreen::refuseOnEmpty(const char* text)
{
    if (m_model->rowCount() > 0)
        return false;
    seam::message(this, u(text), seam::Buttons::Ok, seam::Icon::Information,
                  u(m_kind.nothingTitle));
    return true;
}

void ListScreen::addRecord() { openEntryScreen(m_kind, *this); }

void ListScreen::deleteSelected()
{
    if (refuseOnEmpty(m_kind.nothingToDelete))
        return;
    const QStringList row = selectedRow();
    if (row.size() <= kValueCount)
        return;
    const QString question = row.at(1) + u(m_kind.deleteQuestionSuffix);
    if (seam::message(this, question, seam::Buttons::YesNo, seam::Icon::Question)
        != seam::Answer::Yes)
        return;
    try {
        store::execute(m_kind.remove, {row.at(kValueCount)});
    } catch (const store::StoreError& e) {
        shell::reportStoreError(this, e);
        return;
    }
    DetayliAra();
}

void ListScreen::editSelected()
{
    if (refuseOnEmpty(m_kind.nothingToEdit))
        return;
    openEditScreen(m_kind, *this);
}

void ListScreen::showDetails()
{
    if (refuseOnEmpty(m_kind.nothingToView))
        return;
    openDetailsScreen(m_kind, *this);
}

void ListScreen::openCategories()
{
    openCategoryScreen(m_kind, *this);
    refreshCategories();
}

void ListScreen::refreshCategories()
{
    QStringList names;
    try {
        store::readRows(m_kind.categoriesSorted, {}, [&](const store::RecordSet& rs) {
            names.append(rs.field("kategori"));
            return true;
        });
    } catch (const store::StoreError&) {
        // The category screen has told the user; the box stays as it was.
        return;
    }
    const int before = m_combo->currentIndex();
    const QString chosen = m_combo->currentText();
    m_combo->clear();
    m_combo->addItem(QStringLiteral("TÜMÜ"));
    m_combo->addItems(names);
    int at = before;   // nothing chosen, or "TÜMÜ"
    if (before > 0) {
        const int found = static_cast<int>(names.indexOf(chosen));
        at = found >= 0 ? found + 1 : 0;
    }
    m_combo->setCurrentIndex(at);
    // A chosen category that is gone leaves "TÜMÜ" chosen; the company list
    // searches on a new choice, as when the user makes one.
    if (before > 0 && at == 0 && m_kind.kind == Kind::Company)
        DetayliAra();
}

void ListScreen::exportRows() { listutil::exportList(this, m_kind, captions(), m_model->rows()); }

void ListScreen::sortByColumn(int column)
{
    QList<QStringList> r = m_model->rows();
    if (!listutil::SortListView(r, column, m_kind))
        return;
    setRows(std::move(r));
    m_list->header()->resizeSection(kValueCount, 0);
}

bool ListScreen::functionKey(int key)
{
    switch (key) {
    case Qt::Key_F2: addRecord(); return true;
    case Qt::Key_F3: deleteSelected(); return true;
    case Qt::Key_F4: editSelected(); return true;
    case Qt::Key_F5: openCategories(); return true;
    default: return false;
    }
}

bool ListScreen::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        // Key preview: the window sees a function key before its controls.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key >= Qt::Key_F2 && key <= Qt::Key_F7 && functionKey(key))
            return true;
        // Enter on a row opens its details, as a double click does.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched == m_list) {
            showDetails();
            return true;
        }
    } else if (type == QEvent::MouseButtonDblClick && watched == m_list->viewport()) {
        showDetails();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ListScreen::keyPressEvent(QKeyEvent* event)
{
    // No key but the function keys is bound: Esc does not close the screen
    // and Enter presses no default button.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void ListScreen::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    applyResizeRule();
}

QSize ListScreen::minimumScreenSize() const
{
    // Every control of the panel and the strip keeps its place, and the list
    // keeps room for its header and a few rows.
    int right = 0;
    for (const QWidget* area : {m_panel, m_strip})
        if (area)
            for (const QWidget* w : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                right = std::max(right, w->geometry().right() + 1);
    const Layout& l = layoutOf(m_kind);
    const int rows = 4 * (m_list->fontMetrics().height() + 6);
    const int list = m_list->header()->sizeHint().height() + rows + 2 * m_list->frameWidth();
    return {right + px(60), px(l.panelHeight) + px(l.stripHeight) + list};
}

void ListScreen::applyResizeRule()
{
    const Layout& l = layoutOf(m_kind);
    const int w = width();
    const int h = height();
    const int panelH = px(l.panelHeight);
    const int stripH = px(l.stripHeight);
    m_panel->setGeometry(0, h - panelH, w, panelH);
    if (m_strip)
        m_strip->setGeometry(0, h - panelH - stripH, w, stripH);
    // The list: outer width minus 200 twips, outer height minus the kind's
    // cut. A window too small for that leaves the list as it is.
    const QRect outer = frameGeometry();
    const int listW = outer.width() - px(200);
    const int listH = outer.height() - px(l.listHeightCut);
    if (listW <= 0 || listH <= 0)
        return;
    m_list->setGeometry(0, 0, listW, std::min(listH, h - panelH - stripH));
}

} // namespace screens
