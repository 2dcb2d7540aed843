// Column sorting through the real person list screen: header clicks on
// ListView1 over records in real database files.

#include "../RecordScreensSupport.h"
#include "ProgramFolder.h"
#include "ScriptedSeam.h"
#include "screens/ListScreen.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <QTreeView>

#include <memory>

using namespace screens;

namespace {

void clickHeader(ListScreen& list, int column)
{
    QTreeView* view = list.findChild<QTreeView*>(QStringLiteral("ListView1"));
    QHeaderView* header = view->header();
    view->horizontalScrollBar()->setValue(header->sectionPosition(column));
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2,
                    header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

// The shown rows' names (value 2) and cities (value 12).
QStringList shown(const ListScreen& list)
{
    QStringList out;
    const QAbstractItemModel* m = list.listView()->model();
    for (int r = 0; r < m->rowCount(); ++r)
        out.append(m->index(r, 1).data().toString() + "/" + m->index(r, 11).data().toString());
    return out;
}

}  // namespace

class TestSortListScreen : public QObject {
    Q_OBJECT
private slots:
    void headerClicksSortTheList();
};

void TestSortListScreen::headerClicksSortTheList()
{
    ProgramFolder folder;
    QVERIFY(folder.ok());
    const RecordKind& k = person();
    addCategories(k, {"AİLE"});
    const QList<QPair<QString, QString>> people{
        {"ŞUBE 10", "İZMİR"}, {"ŞUBE 9", "ADANA"}, {"ABC", "ÇORUM"}, {"ŞUBE 100", "BURSA"}};
    for (const auto& [name, city] : people) {
        QStringList v = sampleValues("AİLE", name);
        v[1] = name;
        v[11] = city;
        addRecord(k, v);
    }

    ScriptedSeam seam;
    for (int screen = 0; screen < 2; ++screen) {
        auto list = std::make_unique<ListScreen>(k);
        list->show();
        list->load();
        QCOMPARE(list->rows().size(), 4);
        QHeaderView* header = list->listView()->header();

        clickHeader(*list, 1);  // KİŞİ ADI: a fresh screen sorts ascending
        QCOMPARE(shown(*list),
                 (QStringList{"ABC/ÇORUM", "ŞUBE 9/ADANA", "ŞUBE 10/İZMİR", "ŞUBE 100/BURSA"}));
        const QStringList byName = shown(*list);
        clickHeader(*list, 4);  // CEP TEL-1: not sortable, nothing changes
        QCOMPARE(shown(*list), byName);
        clickHeader(*list, 11);  // ŞEHİR: the flag is shared, so descending
        QCOMPARE(shown(*list),
                 (QStringList{"ŞUBE 10/İZMİR", "ABC/ÇORUM", "ŞUBE 100/BURSA", "ŞUBE 9/ADANA"}));
        QCOMPARE(header->sectionSize(kValueCount), 0);
        QCOMPARE(list->rows().size(), 4);
        for (const QStringList& row : list->rows())
            QCOMPARE(row.size(), kValueCount + 2);  // the values, the key, the change counter
    }
    QVERIFY(seam.messages.isEmpty());
}

QTEST_MAIN(TestSortListScreen)
#include "tst_sort_listscreen.moc"
