// The generated sample data that the set-up tool adds on request and the
// list benchmark uses.
#include "ProgramFolder.h"
#include "setup/SampleData.h"
#include "store/Store.h"
#include "store/Turkish.h"

#include <QRegularExpression>
#include <QTest>

using namespace Qt::StringLiterals;
using store::Sql;

namespace {

// Reads the seventeen record values of each row, fields 1 to 17, from the given list statement.
QList<QStringList> records(Sql list)
{
    QList<QStringList> out;
    store::readRows(
        list, {},
        [&](const store::RecordSet& rs) {
            QStringList r;
            for (int c = 1; c <= 17; ++c)
                r << rs.field(c);
            out << r;
            return true;
        },
        true);
    return out;
}

QStringList categories(Sql list)
{
    QStringList out;
    store::readRows(list, {}, [&](const store::RecordSet& rs) {
        out << rs.field("kategori");
        return true;
    });
    return out;
}

// An identity number must be eleven digits with no leading zero. The tenth digit must equal (7 ×
// the sum of digits 1,3,5,7,9 − the sum of digits 2,4,6,8) mod 10, and the eleventh the sum of the
// first ten mod 10. For example, 10000000078: odd sum 1, even sum 0, 7·1−0 = 7; then 1+7 = 8.
bool validIdentityNumber(const QString& s)
{
    if (!QRegularExpression(u"^[1-9][0-9]{10}$"_s).match(s).hasMatch())
        return false;
    int d[11];
    for (int i = 0; i < 11; ++i)
        d[i] = s.at(i).digitValue();
    const int odd = d[0] + d[2] + d[4] + d[6] + d[8];
    const int even = d[1] + d[3] + d[5] + d[7];
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += d[i];
    // Adding 10 before the second % 10 keeps the result within 0–9 when 7·odd − even is negative,
    // since % in C++ keeps the sign.
    return d[9] == ((odd * 7 - even) % 10 + 10) % 10 && d[10] == sum % 10;
}

}  // namespace

class TestSampleData : public QObject {
    Q_OBJECT
private slots:
    // Records are stored as the entry screens store them, under the sample
    // categories; adding twice adds the records again but no category twice.
    void addsRecordsAndCategories()
    {
        ProgramFolder pf;
        QVERIFY(pf.ok());
        // GIDA is stored first. Because the set comparison below passes and the counts match, the
        // sample set must include GIDA without adding it twice.
        store::execute(Sql::CompanyCategoryAdd, {u"GIDA"_s});  // already there
        setup::addSampleData(pf.path(), {60, 30});
        // The second run adds all records again, so each kind ends up with twice its count: 2 × 60
        // companies and 2 × 30 persons.
        setup::addSampleData(pf.path(), {60, 30});

        const QStringList companyCats = categories(Sql::CompanyCategories);
        QCOMPARE(companyCats.size(), setup::sampleCompanyCategories().size());
        const QStringList sample = setup::sampleCompanyCategories();
        QCOMPARE(QSet<QString>(companyCats.begin(), companyCats.end()),
                 QSet<QString>(sample.begin(), sample.end()));
        QCOMPARE(categories(Sql::PersonCategories).size(), setup::samplePersonCategories().size());

        const QList<QStringList> companies = records(Sql::CompanyList);
        const QList<QStringList> persons = records(Sql::PersonList);
        QCOMPARE(companies.size(), 120);
        QCOMPARE(persons.size(), 60);
        const QRegularExpression phone(u"^0[2-5][0-9]{2} [0-9]{3} [0-9]{2} [0-9]{2}$"_s);
        for (const QStringList& r : companies) {
            QVERIFY(companyCats.contains(r[0]));
            // These values are stored already folded, so folding them again changes nothing.
            for (int v : {0, 1, 2, 6, 10, 11, 12, 13, 16})
                QCOMPARE(Turkish::BuyukHarfYap(r[v]), r[v]);
            QVERIFY2(phone.match(r[3]).hasMatch(), qPrintable(r[3]));
            QVERIFY2(phone.match(r[4]).hasMatch(), qPrintable(r[4]));
            // The e-mail value contains '@' and is entirely lower case, as entered rather than
            // folded.
            QVERIFY(r[14].contains(u'@') && r[14] == r[14].toLower());
            QCOMPARE(r[10], u"TÜRKİYE"_s);
        }
        for (const QStringList& r : persons) {
            QVERIFY2(validIdentityNumber(r[3]), qPrintable(r[3]));
            QCOMPARE(Turkish::BuyukHarfYap(r[1]), r[1]);
        }
        // The same seed and index give the same record.
        QCOMPARE(setup::sampleCompany(1, 17), setup::sampleCompany(1, 17));
        // A different seed gives a different record for the same index.
        QVERIFY(setup::sampleCompany(1, 17) != setup::sampleCompany(2, 17));
    }

    // Without database files nothing is added and the failure is told.
    void failsWithoutFiles()
    {
        QTemporaryDir empty;
        QVERIFY_THROWS_EXCEPTION(store::StoreError, setup::addSampleData(empty.path(), {5, 5}));
        // After the throw the empty folder still holds no files, so the failed run left nothing
        // behind.
        QVERIFY(QDir(empty.path()).entryList(QDir::Files).isEmpty());
    }
};

QTEST_MAIN(TestSampleData)
#include "tst_listsampledata.moc"
