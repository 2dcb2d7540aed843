#pragma once
// Many statements of the catalogue in one transaction on one connection:
// either all of them take effect or, when anything fails or the batch is
// dropped without commit(), none does. Values are bound as everywhere else;
// each statement is prepared once per batch and run as often as needed.

#include "Catalogue.h"
#include "Store.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>

namespace store {

class Batch {
public:
    // Opens the database of `db` in `folder` and begins the transaction,
    // taking the write lock at once: no other desk's batch runs on the
    // database's tables until this one ends, and other desks' changes wait.
    // Throws StoreError.
    explicit Batch(Db db, const QString& folder = programFolder());
    // Rolls back unless commit() succeeded.
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    // The read sequence inside the transaction.
    void readRows(Sql statement, const QStringList& params,
                  const std::function<bool(const RecordSet&)>& onRow, bool allCategories = false);
    // Runs a statement that returns no rows; returns the rows it changed.
    int execute(Sql statement, const QStringList& params = {});
    // Makes every change permanent. Throws StoreError; the batch is rolled
    // back then.
    void commit();

private:
    struct Prepared;
    Connection conn_;
    std::map<Sql, std::unique_ptr<Prepared>> prepared_;
    bool open_ = false;
};

}  // namespace store
