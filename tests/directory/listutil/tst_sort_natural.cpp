// Natural column sorting of the list screens, on row data.

#include "listutil/LVSirala.h"
#include "listutil/ListActions.h"
#include "screens/RecordKind.h"

#include <QCollator>
#include <QRandomGenerator>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace listutil;

// The same registration as in the list screen test, so the data table can carry a RecordKind
// pointer.
Q_DECLARE_METATYPE(const screens::RecordKind*)

namespace {

// A company row with the given name, city and key; the other cells tell the
// rows apart so that a wrong move shows.
QStringList companyRow(const QString& name, const QString& city, int key)
{
    // Every one of the kValueCount cells gets a text unique to its key and column. For key 3,
    // column 5 holds "d3-5". The name goes at 1, the city at 11, and the key is appended as the
    // last cell.
    QStringList row;
    for (int c = 0; c < screens::kValueCount; ++c)
        row.append(QStringLiteral("d%1-%2").arg(key).arg(c));
    row[1] = name;
    row[11] = city;
    row.append(QString::number(key));
    return row;
}

// The last cell is the key that companyRow appended, so the result shows the rows' order.
QStringList keysOfRows(const QList<QStringList>& rows)
{
    QStringList keys;
    for (const QStringList& r : rows)
        keys.append(r.last());
    return keys;
}

// A count of zero or less gives an empty text.
QString repeated(const QString& part, int times)
{
    QString s;
    for (int i = 0; i < times; ++i)
        s += part;
    return s;
}

// This is the reference for when two sort keys count as equal text: Turkish rules with case
// ignored.
QCollator turkishText()
{
    QCollator c{QLocale(QLocale::Turkish, QLocale::Turkey)};
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

}  // namespace

class TestSortNatural : public QObject {
    Q_OBJECT
private slots:
    void textsSortInNaturalOrder_data();
    void textsSortInNaturalOrder();
    void onlyTheGivenRangeIsSorted();
    void onlySortableColumnsSort_data();
    void onlySortableColumnsSort();
    void orderFlagIsSharedByTheColumns();
    void cellsEqualAsTextKeepTheirOrder();
    void rowSortAgreesWithThePairwiseRule();
    void shownListKeepsItsOwnFlag();
};

void TestSortNatural::textsSortInNaturalOrder_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("expected");

    // The digit runs compare as numbers, so 2 < 9 < 10 < 100 even though "10" < "9" as plain text.
    QTest::newRow("digit runs compare by value")
        << QStringList{"Şube 10", "Şube 9", "Şube 100", "Şube 2a"}
        << QStringList{"Şube 2a", "Şube 9", "Şube 10", "Şube 100"};
    // The first two names have nothing after a last dot and order by the rest of the name. "XYZ
    // A.Ş" has the extension "Ş", so it goes last.
    QTest::newRow("the extension compares first")
        << QStringList{"XYZ A.Ş", "ZEYTİN LTD ŞTİ", "ABC LTD. ŞTİ."}
        << QStringList{"ABC LTD. ŞTİ.", "ZEYTİN LTD ŞTİ", "XYZ A.Ş"};
    // In "a.b/c" and "a.b\c" the dot comes before the last separator, so they have no extension
    // and order before "x.a", whose extension is "a".
    QTest::newRow("a dot before the last separator starts no extension")
        << QStringList{"x.a", "a.b/c", "a.b\\c"} << QStringList{"a.b/c", "a.b\\c", "x.a"};
    // The expected order follows the Turkish alphabet: C Ç D H I(ı) İ(i) S Ş T U Ü.
    QTest::newRow("Turkish alphabet, case ignored")
        << QStringList{"Ş", "ç", "D", "i", "C", "ı", "H", "s", "T", "Ü", "u"}
        << QStringList{"C", "ç", "D", "H", "ı", "i", "s", "Ş", "T", "u", "Ü"};
    // Lower-case letters have greater code units ('a' 97 > 'A' 65, 'n' 110 > 'N' 78), so the order
    // is ankara, Ankara, ANKARA.
    QTest::newRow("keys equal as text: the ordinally greater first")
        << QStringList{"ANKARA", "ankara", "Ankara"} << QStringList{"ankara", "Ankara", "ANKARA"};
    // The three texts are equal both as numbers and as text, so the sort leaves them in input
    // order.
    QTest::newRow("keys equal both ways keep their order")
        << QStringList{"01", "1", "001"} << QStringList{"01", "1", "001"};
    // Only the first 128 digit runs are padded: beyond them "10" orders
    // before "9" as plain text, and nothing fails.
    QTest::newRow("128 runs: the last run is padded")
        << QStringList{repeated("1 ", 127) + "10", repeated("1 ", 127) + "9"}
        << QStringList{repeated("1 ", 127) + "9", repeated("1 ", 127) + "10"};
    QTest::newRow("129 runs: the last run is not")
        << QStringList{repeated("1 ", 128) + "9", repeated("1 ", 128) + "10"}
        << QStringList{repeated("1 ", 128) + "10", repeated("1 ", 128) + "9"};
}

// The bounds are inclusive, so 0 to size − 1 sorts the whole list.
void TestSortNatural::textsSortInNaturalOrder()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, expected);
    NaturalSortTexts(input, 0, input.size() - 1);
    QCOMPARE(input, expected);
}

// The range is inclusive. Bounds outside the list are clamped, as −5..99 sorts all four. A range
// whose end is before its start, or an empty list, changes nothing.
void TestSortNatural::onlyTheGivenRangeIsSorted()
{
    const QStringList texts{"d", "c", "b", "a"};
    QStringList t = texts;
    NaturalSortTexts(t, 1, 2);
    QCOMPARE(t, (QStringList{"d", "b", "c", "a"}));
    t = texts;
    NaturalSortTexts(t, -5, 99);
    QCOMPARE(t, (QStringList{"a", "b", "c", "d"}));
    t = texts;
    NaturalSortTexts(t, 2, 1);
    QCOMPARE(t, texts);
    QStringList none;
    NaturalSortTexts(none, 0, 0);
    QVERIFY(none.isEmpty());
}

// These are the column indexes each kind allows to sort. Every other column must be refused.
void TestSortNatural::onlySortableColumnsSort_data()
{
    QTest::addColumn<const screens::RecordKind*>("kind");
    QTest::addColumn<QList<int>>("sortable");
    QTest::newRow("company") << &screens::company() << QList<int>{0, 1, 10, 11, 12};
    QTest::newRow("person") << &screens::person() << QList<int>{0, 1, 2, 10, 11, 12};
}

void TestSortNatural::onlySortableColumnsSort()
{
    QFETCH(const screens::RecordKind*, kind);
    QFETCH(QList<int>, sortable);
    // Four rows of 18 cells, each holding (c·7 + i·3) mod 4. Column 0, for example, holds 0, 3, 2,
    // 1 down the rows, so every column needs reordering.
    QList<QStringList> rows;
    for (int i = 0; i < 4; ++i) {
        QStringList row;
        for (int c = 0; c < 18; ++c)
            row.append(QString::number((c * 7 + i * 3) % 4));
        rows.append(row);
    }
    for (int column = 0; column < 18; ++column) {
        QList<QStringList> sorted = rows;
        int order = 1;
        // Flag 1 sorts ascending and is flipped to 0. A refused column must leave both the rows
        // and the flag untouched.
        const bool done = SortListView(sorted, column, *kind, order);
        QCOMPARE(done, sortable.contains(column));
        if (!done) {
            QCOMPARE(sorted, rows);
            QCOMPARE(order, 1);
        } else {
            QCOMPARE(order, 0);
            for (qsizetype i = 1; i < sorted.size(); ++i)
                QVERIFY(sorted[i - 1][column] <= sorted[i][column]);
        }
    }
}

void TestSortNatural::orderFlagIsSharedByTheColumns()
{
    // "FİRMA ADI" ascending on a fresh list, then "ŞEHİR" descending; a click
    // on "CEP TEL-1" in between changes neither the rows nor the flag.
    const QList<QStringList> rows{companyRow("Şube 10", "İZMİR", 1),
                                  companyRow("Şube 9", "ADANA", 2), companyRow("ABC", "ÇORUM", 3),
                                  companyRow("Şube 100", "BURSA", 4)};
    QList<QStringList> list = rows;
    int order = 1;
    QVERIFY(SortListView(list, 1, screens::company(), order));
    // Ascending by name: ABC(3), Şube 9(2), Şube 10(1), Şube 100(4).
    QCOMPARE(keysOfRows(list), (QStringList{"3", "2", "1", "4"}));
    const QList<QStringList> byName = list;
    // Column 3 is not among the company's sortable columns, so the flag stays 0.
    QVERIFY(!SortListView(list, 3, screens::company(), order));
    QCOMPARE(list, byName);
    // Flag 0 sorts by city descending: İZMİR(1), ÇORUM(3), BURSA(4), ADANA(2). The flag then flips
    // back, so the next click sorts ascending.
    QVERIFY(SortListView(list, 11, screens::company(), order));
    QCOMPARE(keysOfRows(list), (QStringList{"1", "3", "4", "2"}));
    QVERIFY(SortListView(list, 11, screens::company(), order));
    QCOMPARE(keysOfRows(list), (QStringList{"2", "4", "3", "1"}));
}

void TestSortNatural::cellsEqualAsTextKeepTheirOrder()
{
    const QList<QStringList> rows{companyRow("x", "ankara", 1),  companyRow("x", "İzmir", 2),
                                  companyRow("x", "ANKARA", 3),  companyRow("x", "Adana", 4),
                                  companyRow("x", "Ankara", 5),  companyRow("x", "istanbul", 6),
                                  companyRow("x", "İSTANBUL", 7)};
    QList<QStringList> list = rows;
    // ankara, ANKARA and Ankara (1, 3, 5) keep their input order. "istanbul" folds to İSTANBUL
    // under Turkish rules, so 6 and 7 also keep theirs. Equal cells here do not get the
    // greater-code-unit-first order that NaturalSortTexts gives.
    sortRowsNaturally(list, 11, false);
    QCOMPARE(keysOfRows(list), (QStringList{"4", "1", "3", "5", "6", "7", "2"}));
    list = rows;
    // Descending reverses the groups, while the rows inside each equal group stay in input order.
    sortRowsNaturally(list, 11, true);
    QCOMPARE(keysOfRows(list), (QStringList{"2", "6", "7", "1", "3", "5", "4"}));
}

void TestSortNatural::rowSortAgreesWithThePairwiseRule()
{
    // Wherever the pairwise rule of the list's comparison is consistent (the
    // cells' keys differ as text), the row sort gives its answer.
    const QStringList pieces{"a", "A",  "b", "ş",  "Ş", "i", "İ", "ı", "I",
                             "1", "01", "9", "10", ".", "/", " ", "Z", "ç"};
    // The fixed seed makes the 250 cells the same on every run.
    QRandomGenerator random(20261212);
    QList<QStringList> rows;
    for (int i = 0; i < 250; ++i) {
        QString cell;
        // A cell has between 0 and 5 pieces, so empty cells occur too.
        const int parts = int(random.bounded(6));
        for (int p = 0; p < parts; ++p)
            cell += pieces.at(int(random.bounded(int(pieces.size()))));
        rows.append({cell, QString::number(i)});
    }
    const QCollator text = turkishText();
    for (const bool descending : {false, true}) {
        QList<QStringList> sorted = rows;
        sortRowsNaturally(sorted, 0, descending);
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            for (qsizetype j = i + 1; j < sorted.size(); ++j) {
                const QStringList keys = naturalSortKeys({sorted[i][0], sorted[j][0]});
                if (text.compare(keys[0], keys[1]) == 0)
                    continue;
                // Every earlier row must compare as −1 against every later one in the chosen
                // direction. That is 31125 pairs for each direction.
                if (CompareListItems(sorted[i], sorted[j], 0, descending) != -1)
                    QFAIL(qPrintable(QStringLiteral("«%1» before «%2» (%3)")
                                         .arg(sorted[i][0], sorted[j][0])
                                         .arg(descending ? "descending" : "ascending")));
            }
        }
    }
}

void TestSortNatural::shownListKeepsItsOwnFlag()
{
    // A person list on show keeps the flag on its ListView1: its first click
    // sorts ascending, and a new screen starts afresh.
    const QList<QStringList> rows{companyRow("b", "", 1), companyRow("a", "", 2),
                                  companyRow("c", "", 3)};
    // The same steps run on two fresh forms, and both must give the same results.
    for (int screen = 0; screen < 2; ++screen) {
        // The three-argument SortListView keeps its flag on the shown Form6's ListView1. Both
        // names must match, and the form must be shown.
        auto form = std::make_unique<QWidget>();
        form->setObjectName(QStringLiteral("Form6"));
        auto* view = new QWidget(form.get());
        view->setObjectName(QStringLiteral("ListView1"));
        form->show();

        QList<QStringList> list = rows;
        QVERIFY(SortListView(list, 1, screens::person()));
        QCOMPARE(keysOfRows(list), (QStringList{"2", "1", "3"}));
        // This sort flips the flag, so the next sort by name is ascending again and gives 2, 1, 3.
        QVERIFY(SortListView(list, 0, screens::person()));
        QVERIFY(SortListView(list, 1, screens::person()));
        QCOMPARE(keysOfRows(list), (QStringList{"2", "1", "3"}));
        // Column 3 is not sortable for a person, so the flag stays as it was and the next sort by
        // name runs descending: 3, 1, 2.
        QVERIFY(!SortListView(list, 3, screens::person()));
        QVERIFY(SortListView(list, 1, screens::person()));
        QCOMPARE(keysOfRows(list), (QStringList{"3", "1", "2"}));
    }
}

QTEST_MAIN(TestSortNatural)
#include "tst_sort_natural.moc"
