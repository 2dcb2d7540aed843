#include "Batch.h"
#include "ConnectionAccess.h"

#include <sqlcipher/sqlite3.h>

namespace store {

namespace {

QString engineText(sqlite3* db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

}  // namespace

struct Batch::Prepared {
    sqlite3_stmt* stmt = nullptr;
    ~Prepared() { sqlite3_finalize(stmt); }
};

Batch::Batch(Db db, const QString& folder) : conn_(connectionString(db, folder))
{
    // On a file the write lock is taken at once; the server takes its locks
    // row by row.
    conn_.execute(ConnectionAccess::onServer(conn_) ? QStringLiteral("begin")
                                                    : QStringLiteral("begin immediate"));
    open_ = true;
}

Batch::~Batch()
{
    prepared_.clear();
    if (!open_)
        return;
    if (ConnectionAccess::onServer(conn_)) {
        try {
            conn_.execute(QStringLiteral("rollback"));
        } catch (const StoreError&) {
            // A connection that broke has rolled back by itself.
        }
        return;
    }
    sqlite3_exec(ConnectionAccess::handle(conn_), "rollback", nullptr, nullptr, nullptr);
}

void Batch::readRows(Sql id, const QStringList& params,
                     const std::function<bool(const RecordSet&)>& onRow, bool allCategories)
{
    RecordSet rs(conn_, statementText(id, allCategories), params);
    while (!rs.eof()) {
        if (!onRow(rs))
            break;
        rs.moveNext();
    }
}

int Batch::execute(Sql id, const QStringList& params)
{
    // The server keeps no statement between calls of this batch.
    if (ConnectionAccess::onServer(conn_))
        return conn_.execute(statementText(id), params);
    sqlite3* db = ConnectionAccess::handle(conn_);
    auto& slot = prepared_[id];
    if (!slot) {
        auto p = std::make_unique<Prepared>();
        const QByteArray sql = statementText(id).toUtf8();
        if (sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &p->stmt, nullptr) !=
            SQLITE_OK)
            throw StoreError(engineText(db));
        slot = std::move(p);
    }
    sqlite3_stmt* stmt = slot->stmt;
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    if (sqlite3_bind_parameter_count(stmt) != params.size())
        throw StoreError(QStringLiteral("parametre sayısı uyuşmuyor: %1 beklenen, %2 verilen")
                             .arg(sqlite3_bind_parameter_count(stmt))
                             .arg(params.size()));
    for (int i = 0; i < params.size(); ++i) {
        const QByteArray u = params[i].toUtf8();
        if (sqlite3_bind_text(stmt, i + 1, u.constData(), int(u.size()), SQLITE_TRANSIENT) !=
            SQLITE_OK)
            throw StoreError(engineText(db));
    }
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE) {
        const QString m = engineText(db);
        sqlite3_reset(stmt);
        throw StoreError(m);
    }
    sqlite3_reset(stmt);
    return sqlite3_changes(db);
}

void Batch::commit()
{
    prepared_.clear();
    conn_.execute(QStringLiteral("commit"));
    open_ = false;
}

}  // namespace store
