// Fitting a report list's columns: each column as wide as its widest cell
// and never narrower than its caption with two leading blanks; the rows
// stay as they were.
#include "listutil/ColumnFit.h"

#include <QFontMetrics>
#include <QHeaderView>
#include <QRandomGenerator>
#include <QTest>
#include <QTreeWidget>

#include <thread>

using namespace Qt::StringLiterals;

namespace {

QStringList texts(const QTreeWidget& list)
{
    QStringList out;
    for (int r = 0; r < list.topLevelItemCount(); ++r)
        for (int c = 0; c < list.columnCount(); ++c)
            out << list.topLevelItem(r)->text(c);
    return out;
}

// Widths in pixels of the caption with its two blanks and of every cell.
void checkRule(QTreeWidget& list)
{
    const QFontMetrics fm(list.font());
    QHeaderView* header = list.header();
    for (int c = 0; c < list.columnCount(); ++c) {
        const int width = header->sectionSize(c);
        int needed = fm.horizontalAdvance(u"  "_s + list.headerItem()->text(c));
        for (int r = 0; r < list.topLevelItemCount(); ++r)
            needed = std::max(needed, fm.horizontalAdvance(list.topLevelItem(r)->text(c)));
        QVERIFY2(width >= needed,
                 qPrintable(u"column %1: %2 < %3"_s.arg(c).arg(width).arg(needed)));
        // ... and not much wider than that (margins, the branch indentation
        // of the first column, the header's own text).
        const int indent = c == 0 && list.rootIsDecorated() ? list.indentation() : 0;
        const int loose = std::max(needed + indent + 12 + needed / 50, header->sectionSizeHint(c));
        QVERIFY2(width <= loose, qPrintable(u"column %1: %2 > %3"_s.arg(c).arg(width).arg(loose)));
    }
}

}  // namespace

class TestColumnFit : public QObject {
    Q_OBJECT
private slots:
    void rule_data()
    {
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<QStringList>>("rows");
        const QStringList three{u"KATEGORİ"_s, u"AÇIK ADRES"_s, u""_s};
        QTest::newRow("empty list") << three << QList<QStringList>{};
        QTest::newRow("cells shorter than captions")
            << three << QList<QStringList>{{u"A"_s, u"B"_s, u"7"_s}};
        QTest::newRow("cells wider than captions")
            << three
            << QList<QStringList>{{u"ÇOK UZUN BİR KATEGORİ ADI"_s,
                                   u"ATATÜRK CAD. NO:12 KADIKÖY/İSTANBUL"_s, u"123456"_s},
                                  {u"KISA"_s, u""_s, u"1"_s}};
        // Fewer characters can be wider: the widest, not the longest, counts.
        QTest::newRow("wide letters beat many narrow ones")
            << QStringList{u"X"_s}
            << QList<QStringList>{
                   {u"iiiiiiiiiiiiiiii"_s}, {u"WWWWWWWWWWW"_s}, {u"llllllllllllllllll"_s}};
        QTest::newRow("characters beyond the basic plane")
            << QStringList{u"X"_s} << QList<QStringList>{{u"a"_s}, {u"𝒜𝒜𝒜𝒜𝒜𝒜𝒜𝒜"_s}};
        QTest::newRow("rows shorter than the header")
            << three << QList<QStringList>{{u"TEK HÜCRELİ SATIR"_s}};
    }
    void rule()
    {
        QFETCH(QStringList, captions);
        QFETCH(QList<QStringList>, rows);
        QTreeWidget list;
        list.header()->setStretchLastSection(false);
        list.setHeaderLabels(captions);
        for (const QStringList& r : rows)
            list.addTopLevelItem(new QTreeWidgetItem(r));
        list.show();
        const QStringList before = texts(list);
        listutil::SutunlariSigdir(&list);
        QCOMPARE(texts(list), before);
        QCOMPARE(list.topLevelItemCount(), rows.size());
        checkRule(list);
    }

    // A long list, where only the widest estimated cells are measured: the
    // rule still holds for every cell, and measuring the cells as they are
    // made gives the same widths.
    void longList()
    {
        const QString alphabet = u"AİIWMiılj .,0123456789ÇĞÖŞÜçğöşü@-/"_s;
        QRandomGenerator rng(7);
        QList<QStringList> rows;
        for (int r = 0; r < 3000; ++r) {
            QStringList row;
            for (int c = 0; c < 4; ++c) {
                QString s;
                const int n = int(rng.bounded(1, 40));
                for (int i = 0; i < n; ++i)
                    s += alphabet.at(int(rng.bounded(int(alphabet.size()))));
                row << s;
            }
            rows << row;
        }
        QTreeWidget list;
        list.header()->setStretchLastSection(false);
        list.setHeaderLabels({u"A"_s, u"B"_s, u"C"_s, u"D"_s});
        for (const QStringList& r : rows)
            list.addTopLevelItem(new QTreeWidgetItem(r));
        list.show();
        listutil::SutunlariSigdir(&list);
        checkRule(list);

        QList<int> widths;
        for (int c = 0; c < 4; ++c)
            widths << list.header()->sectionSize(c);
        for (int c = 0; c < 4; ++c)
            list.header()->resizeSection(c, 5);
        listutil::ColumnWidths incremental(&list);
        for (const QStringList& r : rows)
            incremental.addRow(r);
        incremental.apply(&list);
        for (int c = 0; c < 4; ++c)
            QCOMPARE(list.header()->sectionSize(c), widths[c]);

        // The same cells as UTF-8, half of them measured on another thread,
        // the two measurings merged.
        for (int c = 0; c < 4; ++c)
            list.header()->resizeSection(c, 5);
        QList<QList<QByteArray>> utf8;
        for (const QStringList& r : rows) {
            QList<QByteArray> u;
            for (const QString& cell : r)
                u << cell.toUtf8();
            utf8 << u;
        }
        listutil::ColumnWidths first(&list), second(&list);
        const auto feed = [&](listutil::ColumnWidths& w, qsizetype from, qsizetype to) {
            for (qsizetype r = from; r < to; ++r)
                for (int c = 0; c < 4; ++c)
                    w.add(c, QByteArrayView(utf8[r][c]));
        };
        std::thread other([&] { feed(second, utf8.size() / 3, utf8.size()); });
        feed(first, 0, utf8.size() / 3);
        other.join();
        first.merge(second);
        first.apply(&list);
        for (int c = 0; c < 4; ++c)
            QCOMPARE(list.header()->sectionSize(c), widths[c]);
    }

    // A list without columns is left alone.
    void noColumns()
    {
        QTreeWidget list;
        list.setColumnCount(0);
        listutil::SutunlariSigdir(&list);
        listutil::SutunlariSigdir(nullptr);
        QCOMPARE(list.columnCount(), 0);
    }
};

QTEST_MAIN(TestColumnFit)
#include "tst_columnfit.moc"
