#include "Batch.h"
#include "Backend.h"
#include "ConnectionAccess.h"
#include "Schema.h"

namespace store {

struct Batch::Prepared {
    std::unique_ptr<backend::Statement> statement;
};

Batch::Batch(Db db, const QString& folder) : conn_(connectionString(db, folder))
{
    backend::Connection& link = ConnectionAccess::link(conn_);
    link.begin(backend::TransactionKind::Write);
    open_ = true;
    // One batch at a time on the database's tables: a batch reads what is
    // there before it adds (an import leaves out the rows already stored),
    // so a second one started meanwhile waits and then reads the first's
    // rows. A file's write transaction holds the whole file already.
    link.lockForBulkWork(schema::tablesOf(db));
}

Batch::~Batch()
{
    prepared_.clear();
    if (open_)
        ConnectionAccess::link(conn_).rollback();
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
    auto& slot = prepared_[id];
    if (!slot)
        slot = std::make_unique<Prepared>(
            Prepared{ConnectionAccess::link(conn_).prepare(statementText(id))});
    backend::Statement& s = *slot->statement;
    s.reset();
    backend::bindAll(s, params);
    while (s.step()) {
    }
    return s.changes();
}

void Batch::commit()
{
    prepared_.clear();
    ConnectionAccess::link(conn_).commit();
    open_ = false;
}

}  // namespace store
