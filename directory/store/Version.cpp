/*
 * Reads one company or person record and saves or deletes it only as it was read. updateRecord()
 * and deleteRecord() append the key and counter from the read record to the catalogue statement's
 * parameters. A change count above zero means the write applied; otherwise outcomeOfMiss() reads
 * the record again to tell a deleted record from one changed meanwhile.
 */
#include "Version.h"

#include "Store.h"

namespace store {

namespace {

Sql recordStatement(Kind kind)
{
    // Any kind other than Company reads the person statement.
    return kind == Kind::Company ? Sql::CompanyRecord : Sql::PersonRecord;
}

// What became of a record that a statement naming its key and counter left
// unchanged.
VersionedWrite outcomeOfMiss(Kind kind, const QString& key)
{
    VersionedWrite w;
    w.current = readRecord(kind, key);
    // An empty re-read means no row matched the key, so the record counts as deleted.
    w.outcome = w.current.isEmpty() ? WriteOutcome::Deleted : WriteOutcome::Changed;
    return w;
}

QStringList keyAndCounter(const QStringList& read)
{
    Q_ASSERT(read.size() == kRecordCells);
    return {read.value(kKeyCell), read.value(kCounterCell)};
}

}  // namespace

QStringList readRecord(Kind kind, const QString& key)
{
    QStringList cells;
    // Returning false after the first row reads at most one record: the kColumns values, then the
    // key, then the counter.
    readRows(recordStatement(kind), {key}, [&](const RecordSet& rs) {
        for (const char* column : kColumns)
            cells << rs.field(column);
        cells << rs.field(kKeyColumn) << rs.field(kCounterColumn);
        return false;
    });
    return cells;
}

VersionedWrite updateRecord(Kind kind, const QStringList& values, const QStringList& read)
{
    Q_ASSERT(values.size() == kValueCount);
    const Sql update = kind == Kind::Company ? Sql::CompanyUpdate : Sql::PersonUpdate;
    // The parameters are the values followed by the key and the counter, in that order.
    if (execute(update, values + keyAndCounter(read)) > 0)
        return {};
    return outcomeOfMiss(kind, read.value(kKeyCell));
}

VersionedWrite deleteRecord(Kind kind, const QStringList& read)
{
    const Sql remove = kind == Kind::Company ? Sql::CompanyDelete : Sql::PersonDelete;
    if (execute(remove, keyAndCounter(read)) > 0)
        return {};
    return outcomeOfMiss(kind, read.value(kKeyCell));
}

}  // namespace store
