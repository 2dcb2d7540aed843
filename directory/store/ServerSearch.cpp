#include "ServerSearch.h"

#include "Backend.h"
#include "ConnectionAccess.h"
#include "Schema.h"
#include "Server.h"
#include "Store.h"
#include "Turkish.h"

#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>

namespace store {

namespace {

// Separates the folded values of a record on the server: a search text
// holding it is searched on the desk instead, so that a match never spans
// two values.
constexpr char16_t kSeparator = 1;

// The rows of the first piece; each piece after it is ten times larger, up
// to the largest: the first rows come at once, many rows in few round
// trips.
constexpr int kFirstPiece = 200;
constexpr int kLargestPiece = 50000;

std::atomic<qint64> g_bytesReceived{0};

// Folders whose server cannot hold the folded tables (the desk's user may
// not make them and the set-up tool has not run since): searched on the
// desk until the program starts again.
std::mutex g_unavailableMutex;
QSet<QString> g_unavailable;

QString tableOf(Kind kind)
{
    return QString::fromLatin1(schema::tables()[kind == Kind::Company ? 0 : 1].name).toLower();
}

QString foldedTableOf(Kind kind)
{
    return tableOf(kind) + QStringLiteral("_arama");
}

// The record's values joined by the separator, each column prefixed.
QString joinedValues(const QString& prefix)
{
    QStringList parts;
    for (const char* c : kColumns)
        parts << prefix + QString::fromLatin1(c);
    return parts.join(QStringLiteral("||chr(1)||"));
}

QString quoted(QString text)
{
    return QLatin1Char('\'') + text.replace(QLatin1Char('\''), QStringLiteral("''")) +
           QLatin1Char('\'');
}

QString codePoint(char32_t c)
{
    if (!QChar::requiresSurrogates(c))
        return QString(QChar(char16_t(c)));
    const QChar pair[2] = {QChar(QChar::highSurrogate(c)), QChar(QChar::lowSurrogate(c))};
    return QString(pair, 2);
}

char32_t firstCodePoint(const QString& text)
{
    if (text.isEmpty())
        return 0;
    if (text.size() > 1 && text[0].isHighSurrogate() && text[1].isLowSurrogate())
        return QChar::surrogateToUcs4(text[0], text[1]);
    return text[0].unicode();
}

// The desk's fold table (search::foldTable: BuyukHarfYap of each UTF-16
// unit on its own, so a character outside the BMP stays as it is) as a map
// of the characters it changes.
std::map<char32_t, char32_t> foldChanges()
{
    std::map<char32_t, char32_t> changes;
    for (char32_t c = 1; c < 0x10000; ++c) {
        if (QChar::isSurrogate(c))
            continue;
        const char32_t f = firstCodePoint(Turkish::BuyukHarfYap(codePoint(c)));
        if (f != c)
            changes.emplace(c, f);
    }
    return changes;
}

void run(backend::Connection& c, const QString& sql)
{
    c.prepare(sql)->step();
}

// The regular expression's bracket of the given characters, as ranges.
QString bracket(const std::vector<char32_t>& chars)
{
    const auto escape = [](char32_t c) {
        return c > 0xFFFF ? QStringLiteral("\\U%1").arg(uint(c), 8, 16, QLatin1Char('0'))
                          : QStringLiteral("\\u%1").arg(uint(c), 4, 16, QLatin1Char('0'));
    };
    QString out = QStringLiteral("[");
    for (size_t i = 0; i < chars.size();) {
        size_t j = i;
        while (j + 1 < chars.size() && chars[j + 1] == chars[j] + 1)
            ++j;
        out += escape(chars[i]);
        if (j > i)
            out += QLatin1Char('-') + escape(chars[j]);
        i = j + 1;
    }
    return out + QLatin1Char(']');
}

// velmora_katla(text): the text folded as BuyukHarfYap folds it. The
// server's upper() in the Turkish collation is compared with BuyukHarfYap
// character by character; the characters they fold differently send a
// text to translate() by the whole table.
void makeFoldFunction(backend::Connection& c)
{
    const std::map<char32_t, char32_t> changes = foldChanges();
    QString all;
    for (char32_t ch = 1; ch < 0x20000; ++ch)
        if (!QChar::isSurrogate(ch))
            all += codePoint(ch);
    const std::unique_ptr<backend::Statement> s =
        c.prepare(QStringLiteral("select c, upper(c collate turkce) from "
                                 "regexp_split_to_table(?, '') as c where upper(c collate turkce) "
                                 "<> c"));
    s->bindText(0, all.toUtf8());
    std::map<char32_t, QString> server;
    while (s->step())
        server.emplace(firstCodePoint(QString::fromUtf8(s->cell(0))),
                       QString::fromUtf8(s->cell(1)));
    std::vector<char32_t> differ;
    for (char32_t ch = 1; ch < 0x20000; ++ch) {
        if (QChar::isSurrogate(ch))
            continue;
        const auto f = changes.find(ch);
        const QString mine = codePoint(f == changes.end() ? ch : f->second);
        const auto u = server.find(ch);
        if ((u == server.end() ? codePoint(ch) : u->second) != mine)
            differ.push_back(ch);
    }
    QString from, to;
    for (const auto& [a, b] : changes) {
        from += codePoint(a);
        to += codePoint(b);
    }
    const QString translated = QStringLiteral("translate(t, %1, %2)").arg(quoted(from), quoted(to));
    const QString body =
        differ.empty()
            ? QStringLiteral("select upper(t collate turkce)")
            : QStringLiteral("select case when t ~ %1 then %2 else upper(t collate turkce) end")
                  .arg(quoted(bracket(differ)), translated);
    run(c, QStringLiteral("create or replace function velmora_katla(t text) returns text "
                          "language sql immutable strict parallel safe as $katla$ %1 $katla$")
               .arg(body));
}

void installFor(backend::Connection& c, Kind kind, bool trigramIndex)
{
    const QString table = tableOf(kind);
    const QString folded = foldedTableOf(kind);
    const QString fold = QStringLiteral("velmora_katla(%1)").arg(joinedValues(QString()));
    run(c, QStringLiteral("create table if not exists %1 (kodu integer primary key references "
                          "%2(kodu) on delete cascade on update cascade, arama text collate "
                          "\"C\" not null)")
               .arg(folded, table));
    // One statement folds all the rows an insert or update wrote (a bulk
    // load's too).
    const QString upsert =
        QStringLiteral("insert into %1(kodu, arama) select kodu, %2 from %3 "
                       "on conflict (kodu) do update set arama = excluded.arama");
    run(c, QStringLiteral("create or replace function %1_yaz() returns trigger language plpgsql "
                          "as $yaz$ begin %2; return null; end $yaz$")
               .arg(folded, upsert.arg(folded, fold, QStringLiteral("yeni"))));
    for (const char* event : {"insert", "update"})
        run(c, QStringLiteral("create or replace trigger %1_%2 after %2 on %3 referencing new "
                              "table as yeni for each statement execute function %1_yaz()")
                   .arg(folded, QLatin1String(event), table));
    // The records already there, and those folded by an older table.
    run(c, upsert.arg(folded, fold, table) +
               QStringLiteral(" where %1.arama <> excluded.arama").arg(folded));
    if (trigramIndex)
        run(c, QStringLiteral("create index if not exists %1_trgm on %1 using gin (arama "
                              "gin_trgm_ops)")
                   .arg(folded));
    run(c, QStringLiteral("analyze ") + folded);
}

QString folderOf(Db db)
{
    return QFileInfo(parseConnectionString(connectionString(db)).file).absolutePath();
}

// The folded tables made by a desk that finds them missing, under the same
// lock as the set-up tool's schema work. False when the server refuses.
bool installFromDesk(Db db)
{
    try {
        Connection conn(db);
        backend::Connection& c = ConnectionAccess::link(conn);
        backend::Transaction tx(c, backend::TransactionKind::Write);
        c.lockForBulkWork({});
        installServerSearch(c);
        tx.commit();
        return true;
    } catch (const StoreError& e) {
        if (e.isServerUnreachable())
            throw;
        return false;
    }
}

// The search statement and its values: the LIKE pattern of the needle,
// then the category.
QString searchStatement(Kind kind, bool byCategory, bool anyText)
{
    QStringList columns;
    for (const char* c : kColumns)
        columns << QStringLiteral("k.") + QString::fromLatin1(c);
    columns << QStringLiteral("k.") + QString::fromLatin1(kKeyColumn);
    columns << QStringLiteral("k.") + QString::fromLatin1(kCounterColumn);
    QString sql = QStringLiteral("declare velmora_arama no scroll cursor for select %1 from %2 k")
                      .arg(columns.join(QLatin1Char(',')), tableOf(kind));
    if (anyText)
        sql += QStringLiteral(" where %1 <> ''")
                   .arg(joinedValues(QStringLiteral("k."))
                            .replace(QStringLiteral("||chr(1)||"), QStringLiteral("||")));
    else
        sql += QStringLiteral(" join %1 a on a.kodu = k.kodu where a.arama like ?")
                   .arg(foldedTableOf(kind));
    if (byCategory)
        sql += QStringLiteral(" and k.kategori = ?");
    return sql + QStringLiteral(" order by k.kategori, k.kodu");
}

QByteArray likePattern(const QString& needle)
{
    QByteArray p = "%";
    for (const char b : needle.toUtf8()) {
        if (b == '%' || b == '_' || b == '\\')
            p += '\\';
        p += b;
    }
    return p + '%';
}

}  // namespace

struct ServerSearch::State {
    explicit State(Db db) : conn(db, Connection::OneThreadAtATime{}) {}
    Connection conn;
    std::unique_ptr<backend::Transaction> tx;
    int piece = kFirstPiece;
    std::unique_ptr<backend::Statement> fetch;

    void prepareFetch()
    {
        fetch = ConnectionAccess::link(conn).prepare(
            QStringLiteral("fetch forward %1 from velmora_arama").arg(piece));
    }
};

std::unique_ptr<ServerSearch> ServerSearch::start(Kind kind, const std::optional<QString>& category,
                                                  const QString& foldedNeedle)
{
    const Db db = statement(listStatements(kind).list).db;
    const QString folder = folderOf(db);
    if (!serverBacked(folder) || foldedNeedle.contains(QChar(kSeparator)))
        return nullptr;
    {
        std::lock_guard lock(g_unavailableMutex);
        if (g_unavailable.contains(folder))
            return nullptr;
    }
    const bool anyText = foldedNeedle.isEmpty();
    const QString sql = searchStatement(kind, category.has_value(), anyText);
    for (int attempt = 0;; ++attempt) {
        auto state = std::make_unique<State>(db);
        backend::Connection& c = ConnectionAccess::link(state->conn);
        state->tx = std::make_unique<backend::Transaction>(c, backend::TransactionKind::Snapshot);
        try {
            // A cursor is planned for its first rows by default: a search
            // with a text wants all it finds (the count, the column
            // fitting), which the trigram index gives at once; the search
            // of every row reads the category index from its start.
            if (!anyText)
                run(c, QStringLiteral("set local cursor_tuple_fraction = 1"));
            const std::unique_ptr<backend::Statement> declare = c.prepare(sql);
            int at = 0;
            if (!anyText)
                declare->bindText(at++, likePattern(foldedNeedle));
            if (category)
                declare->bindText(at++, category->toUtf8());
            declare->step();
        } catch (const StoreError& e) {
            if (e.isServerUnreachable() || e.cause() != FailureCause::SchemaMismatch || attempt > 0)
                throw;
            state.reset();
            if (!installFromDesk(db)) {
                std::lock_guard lock(g_unavailableMutex);
                g_unavailable.insert(folder);
                return nullptr;
            }
            continue;
        }
        state->prepareFetch();
        return std::unique_ptr<ServerSearch>(new ServerSearch(std::move(state)));
    }
}

ServerSearch::ServerSearch(std::unique_ptr<State> state) : state_(std::move(state))
{
    // The 17 values, the key and the change counter.
    for (int i = 0; i <= kValueCount + 1; ++i)
        columns_.push_back(i);
    cells_.resize(columns_.size());
}

ServerSearch::~ServerSearch() = default;

bool ServerSearch::next()
{
    while (!done_) {
        backend::Statement& s = *state_->fetch;
        if (s.step()) {
            s.cells(columns_, cells_.data());
            // DataRow: type byte, length, column count, then each value's
            // length and bytes (a NULL has the length only).
            qint64 bytes = 1 + 4 + 2;
            for (const QByteArrayView& v : cells_)
                bytes += 4 + v.size();
            g_bytesReceived += bytes;
            ++rows_;
            ++inPiece_;
            return true;
        }
        // The piece is read; a short one was the last.
        if (inPiece_ < state_->piece) {
            done_ = true;
            state_->tx->commit();
            break;
        }
        state_->piece = std::min(state_->piece * 10, kLargestPiece);
        state_->prepareFetch();
        inPiece_ = 0;
    }
    return false;
}

qint64 serverSearchBytesReceived()
{
    return g_bytesReceived.load();
}

void installServerSearch(backend::Connection& c)
{
    // The trigram index needs pg_trgm; without it the folded tables are
    // read whole, which is still far less than every record sent.
    bool trigram = true;
    // "already exists, skipping" is no news on a second run.
    run(c, QStringLiteral("set local client_min_messages = warning"));
    run(c, QStringLiteral("savepoint velmora_trgm"));
    try {
        run(c, QStringLiteral("create extension if not exists pg_trgm"));
        run(c, QStringLiteral("release savepoint velmora_trgm"));
    } catch (const StoreError& e) {
        if (e.isServerUnreachable())
            throw;
        run(c, QStringLiteral("rollback to savepoint velmora_trgm"));
        trigram = false;
    }
    makeFoldFunction(c);
    for (const Kind kind : {Kind::Company, Kind::Person})
        installFor(c, kind, trigram);
}

}  // namespace store
