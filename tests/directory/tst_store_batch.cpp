// Many statements in one transaction: all of them or none.
#include "ProgramFolder.h"
#include "store/Batch.h"

#include <QTest>

using namespace Qt::StringLiterals;
using store::Sql;

namespace {

// Collects every category name through the ordinary read path, outside any batch, so it shows only
// what was committed; returning true from the callback keeps the read going to the last row.
QStringList categoryNames()
{
    QStringList out;
    store::readRows(Sql::CompanyCategories, {}, [&](const store::RecordSet& rs) {
        out.append(rs.field("kategori"));
        return true;
    });
    // Sorted so the comparisons do not depend on the order the rows come back in.
    out.sort();
    return out;
}

}  // namespace

class TestStoreBatch : public QObject {
    Q_OBJECT
private slots:
    void commitKeepsEverything()
    {
        ProgramFolder pf;
        {
            store::Batch batch(store::Db::Firmalar);
            for (const QString& name : {u"A"_s, u"B'C"_s, u"D"_s})
                QCOMPARE(batch.execute(Sql::CompanyCategoryAdd, {name}), 1);
            // Reads inside the batch see its own writes.
            int seen = 0;
            // A read through the batch rather than through store::readRows, so it must see the
            // three uncommitted rows.
            batch.readRows(Sql::CompanyCategories, {}, [&](const store::RecordSet&) {
                ++seen;
                return true;
            });
            QCOMPARE(seen, 3);
            batch.commit();
        }
        // After commit the plain read finds all three, with the quote in B'C kept as written.
        QCOMPARE(categoryNames(), (QStringList{u"A"_s, u"B'C"_s, u"D"_s}));
    }

    void withoutCommitOrAfterAFailureNothingStays()
    {
        ProgramFolder pf;
        {
            // This batch leaves its scope without commit, so its one insert must not survive.
            store::Batch batch(store::Db::Firmalar);
            batch.execute(Sql::CompanyCategoryAdd, {u"A"_s});
        }
        QCOMPARE(categoryNames(), QStringList());
        try {
            store::Batch batch(store::Db::Firmalar);
            batch.execute(Sql::CompanyCategoryAdd, {u"A"_s});
            // Two values for a one-value statement must throw StoreError before QFAIL is reached;
            // the first, successful insert of this batch must vanish with it.
            batch.execute(Sql::CompanyCategoryAdd, {u"A"_s, u"fazla"_s});
            QFAIL("a statement with a wrong number of values ran");
        } catch (const store::StoreError&) {
        }
        QCOMPARE(categoryNames(), QStringList());
        // The lock is gone: the ordinary write sequence runs.
        store::execute(Sql::CompanyCategoryAdd, {u"B"_s});
        QCOMPARE(categoryNames(), QStringList{u"B"_s});
    }

    void missingFileIsAStoreError()
    {
        ProgramFolder pf;
        // The second argument names a database file that was never created, and opening it must
        // throw rather than create it.
        QVERIFY_THROWS_EXCEPTION(store::StoreError,
                                 store::Batch(store::Db::Firmalar, pf.path() + u"/yok"_s));
    }
};

QTEST_MAIN(TestStoreBatch)
#include "tst_store_batch.moc"
