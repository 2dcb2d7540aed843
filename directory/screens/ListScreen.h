#pragma once
// The list and search screen of one record kind: the company list (Form1,
// the main window, see shell::MainWindow) and the person list (Form6, shown
// modally from the main window). One class serves both; everything in which
// they differ comes from the RecordKind.
//
// Controls (objectName): ListView1 (18 columns, the last one the hidden key
// column), Text1 (search text), Label2 (its caption), Button8 (search),
// Combo1 (category box, "TÜMÜ" first), Label1 (count), Button1 (add, F2),
// Button3 (delete, F3), Button5 (edit, F4), Button6 (categories, F5), the
// export button (Button10 on the company list, Button2 on the person list)
// and, on the person list, Button7 "ANA MENÜ".
//
// The list follows the search box as the user types: each edit restarts a
// single-shot timer (objectName "searchPause"), and when it runs out the
// search runs on a worker thread while the window stays live. Enter and
// Button8 search at once, on this thread. The newest search wins: the rows
// of a search started before another one are never shown.

#include "ListHost.h"
#include "RecordKind.h"

#include <QDialog>
#include <QList>
#include <QStringList>

class QComboBox;
class QFutureWatcherBase;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QTreeView;
class QWidget;

namespace search {
struct Found;
}
namespace store {
class StoreError;
}

namespace screens {

class RecordListModel;

class ListScreen : public QDialog, public ListHost {
    Q_OBJECT
public:
    explicit ListScreen(const RecordKind& kind, QWidget* parent = nullptr);
    ~ListScreen() override;

    const RecordKind& kind() const { return kind_; }

    // ListHost
    void DetayliAra() override;
    QStringList selectedRow() const override;
    QWidget* hostWidget() override { return this; }

    // Loads the category box: "TÜMÜ", then the kind's categories in the
    // order the store returns them; selects "TÜMÜ". On the company list the
    // selection runs the search, and a store failure stops the loader
    // silently.
    void KATEGORIYukle();

    // The load sequence, run once when the screen is first shown: search,
    // then category box (company list); category box, then search (person
    // list).
    void load();

    // The rows of the list, 18 cells each, in their shown order. The list
    // keeps its cells as the store's bytes; the texts are made on the first
    // call after a search and kept until the next one.
    const QList<QStringList>& rows() const;
    // Replaces the rows (after a sort); the selected record stays selected
    // when it is still among them. Column widths are kept.
    void setRows(QList<QStringList> rows);
    // The 18 column captions: the kind's 17 labels and the empty caption of
    // the key column.
    QStringList captions() const;
    // 0-based index of the selected row, -1 when the list has no row.
    int selectedIndex() const;
    void selectRow(int row);

    // The actions behind the buttons and function keys.
    void addRecord();       // Button1, F2
    void deleteSelected();  // Button3, F3
    void editSelected();    // Button5, F4
    void showDetails();     // double click on the list, Enter on a row
    void openCategories();  // Button6, F5; the category box follows the changes
    // Reloads the category box after the categories changed, keeping the
    // chosen category when it still exists ("TÜMÜ" otherwise).
    void refreshCategories();
    void exportRows();              // Button10 / Button2
    void sortByColumn(int column);  // header click, 0-based column

    QTreeView* listView() const { return list_; }
    QComboBox* categoryBox() const { return combo_; }
    QLineEdit* searchBox() const { return search_; }
    QLabel* countLabel() const { return count_; }

    // The search after a pause in typing, on a worker thread; what it finds
    // is shown when it is done, unless a newer search started meanwhile.
    void searchAsTyped();
    // Typed searches still running (tests wait for none).
    int searchesRunning() const { return static_cast<int>(running_.size()); }

signals:
    // A typed search came back (shown or, superseded, dropped).
    void typedSearchDone();

protected:
    // The panel at the bottom edge that holds the search area and the
    // buttons; the main window adds its own buttons to it.
    QWidget* bottomPanel() const { return panel_; }
    // A function key pressed anywhere in this window (key preview). Returns
    // true when handled. The main window adds F6 and F7.
    virtual bool functionKey(int key);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void buildControls();
    void applyResizeRule();
    // The smallest size that shows every control of the screen.
    QSize minimumScreenSize() const;
    void setCount(int n);
    bool refuseOnEmpty(const char* text);
    // Shows the outcome of a search: its rows, or its failure.
    void showFound(search::Found* found, const store::StoreError* error);

    const RecordKind& kind_;
    RecordListModel* model_ = nullptr;
    QTreeView* list_ = nullptr;
    QLineEdit* search_ = nullptr;
    QComboBox* combo_ = nullptr;
    QLabel* count_ = nullptr;
    QWidget* panel_ = nullptr;
    QWidget* strip_ = nullptr;  // company list: the strip with Button10
    bool loaded_ = false;
    QTimer* pause_ = nullptr;
    quint64 newestSearch_ = 0;  // the number of the newest search started
    QList<QFutureWatcherBase*> running_;
};

}  // namespace screens
