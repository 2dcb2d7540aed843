// Export through the real list screens: the export button of each list over
// records in real database files, read back by xlrd.

#include "../RecordScreensSupport.h"
#include "ProgramFolder.h"
#include "ScriptedSeam.h"
#include "XlsReaders.h"
#include "screens/ListScreen.h"

#include <QFileDialog>
#include <QHeaderView>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeView>

using namespace screens;

// Registering the pointer type lets the data table carry a RecordKind and lets QFETCH read it
// back.
Q_DECLARE_METATYPE(const screens::RecordKind*)

class TestExportListScreen : public QObject {
    Q_OBJECT
private slots:
    void buttonExportsTheShownList_data();
    void buttonExportsTheShownList();
};

// Each row names a record kind, the object name of that list's export button, the caption the
// button must show, and the file name the export writes.
void TestExportListScreen::buttonExportsTheShownList_data()
{
    QTest::addColumn<const RecordKind*>("kind");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("file");
    QTest::newRow("company") << &company() << "Button10"
                             << "EXCEL'E AKTAR"
                             << "ExcelDokum.xls";
    QTest::newRow("person") << &person() << "Button2"
                            << "MS EXCEL'E AKTAR"
                            << "ExcelKisiDokum.xls";
}

void TestExportListScreen::buttonExportsTheShownList()
{
    QFETCH(const RecordKind*, kind);
    QFETCH(QString, button);
    QFETCH(QString, caption);
    QFETCH(QString, file);
    ProgramFolder folder;
    QVERIFY(folder.ok());
    addCategories(*kind, {"MÜŞTERİ"});
    // After the sort by name, "=1+1" comes first and "ŞUBE 9" second, which is where the checks on
    // the expected rows look. "=1+1" also shows whether a formula-like text is read back as text.
    const QStringList names{QStringLiteral("ŞUBE 10"), QStringLiteral("=1+1"),
                            QStringLiteral("ŞUBE 9")};
    for (const QString& name : names) {
        QStringList v = sampleValues("MÜŞTERİ", name);
        v[1] = name;
        v[3] = "05321234567";
        // A full address of several lines is exported as stored, not as the
        // list shows it.
        if (name == "ŞUBE 9")
            v[16] = "KADIKÖY MAH.\nMODA CAD.\r\nİSTANBUL";
        addRecord(*kind, v);
    }

    // The seam records every message shown and answers each modal dialog with the next handler
    // pushed onto it.
    ScriptedSeam seam;
    ListScreen list(*kind);
    list.show();
    list.load();
    QCOMPARE(list.rows().size(), 3);
    // The list is sorted by name before export, so the row order the file must have is the one the
    // screen shows.
    list.sortByColumn(1);

    QTemporaryDir target;
    // The first modal dialog is taken to be the file dialog. Pointing it at the temporary folder
    // and accepting makes the export write `file` there.
    seam.modalHandlers.push_back([&](QDialog* d) {
        static_cast<QFileDialog*>(d)->setDirectory(target.path());
        d->accept();
        return d->result();
    });
    auto* exportButton = list.findChild<QPushButton*>(button);
    QVERIFY(exportButton);
    QCOMPARE(exportButton->text(), caption);
    QTest::mouseClick(exportButton, Qt::LeftButton);

    const QString path = target.path() + "/" + file;
    // The completion notice must be the only message, and it names the full target path.
    QCOMPARE(seam.messages.size(), 1);
    QCOMPARE(seam.messages[0].text, "AKTARIM İŞLEMİ TAMAMLANDI\nHEDEF:" + path);

    // The shown columns and the key; the change counter stays out.
    QList<QStringList> expected{list.captions()};
    // Each row of rows() is cut to as many cells as there are captions. The first expected row is
    // the captions themselves.
    for (const QStringList& row : list.rows())
        expected += row.mid(0, list.captions().size());
    // Index 0 of expected is the caption row, so index 1 is the first record after the sort.
    QCOMPARE(expected.value(1).value(1), QStringLiteral("=1+1"));
    QCOMPARE(expected.value(2).value(16), QStringLiteral("KADIKÖY MAH.\nMODA CAD.\r\nİSTANBUL"));
    const xls::Book book = xls::read(xls::Reader::Xlrd, path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheets.size(), 1);
    QCOMPARE(book.sheets[0].name, QStringLiteral("Sayfa1"));
    // No cell may come back as a number or formula. This covers "=1+1" and the digits of the phone
    // number.
    QCOMPARE(book.sheets[0].nonTextCells, 0);
    // The sheet is compared with expected after xls::trimmed, cell for cell and row for row.
    QCOMPARE(book.sheets[0].rows, xls::trimmed(expected));
}

QTEST_MAIN(TestExportListScreen)
#include "tst_export_listscreen.moc"
