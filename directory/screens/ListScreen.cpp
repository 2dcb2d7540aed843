/*
 * Builds and runs one record kind's list window. buildControls places the tree view, the bottom
 * panel and, on the company layout, the strip from a per-kind Layout in twips, and ties the
 * buttons, search box, category box and header to methods. On first show the window fixes its
 * minimum size, and load runs the category loader and the search in the kind's order. A search
 * fills the RecordListModel from search::searchRecords, either at once on this thread (DetayliAra)
 * or after a typing pause on a worker thread (searchAsTyped). Both take a new newestSearch_
 * number, and a worker's rows are shown only while its number is still the newest. An
 * application-wide event filter turns function keys, Enter and double clicks in this window into
 * the same actions as the buttons.
 */
#include "ListScreen.h"

#include "ButtonStrips.h"
#include "Conflict.h"
#include "RecordKind.h"
#include "RecordListModel.h"
#include "ScreenActions.h"
#include "Seam.h"
#include "listutil/ColumnFit.h"
#include "listutil/ListActions.h"
#include "search/ListSearch.h"
#include "store/Store.h"
#include "widgets/Failure.h"
#include "widgets/Twips.h"

#include <QApplication>
#include <QComboBox>
#include <QFutureWatcher>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTimer>
#include <QTreeView>
#include <QtConcurrent/QtConcurrentRun>

#include <array>
#include <optional>

namespace screens {

namespace {

using widgets::px;

// One control's object name, caption and geometry. A nullptr caption means the text is set
// elsewhere, and a nullptr name marks an unused button slot.
struct Placement {
    const char* name;
    const char* caption;
    int left, top, width, height;  // twips inside the panel or strip
};

// What the two list screens place differently; everything else comes from
// the RecordKind.
struct Layout {
    int clientWidth, clientHeight;  // twips
    int panelHeight;                // bottom panel
    int stripHeight;                // strip above it (0: none)
    int listHeightCut;              // resize rule: outer height minus this
    const char* searchCaption;
    std::array<Placement, 6> buttons;  // Button1, 3, 5, 6, export, close (may be unnamed)
    Placement searchLabel, searchBox, searchButton, countLabel, combo;
    // True puts the export button (slot 4) into the strip instead of the panel; it only matters
    // when stripHeight is above 0.
    bool exportInStrip;
};

// The company list has an 885-twip strip that holds only Button10, at top 90 inside the strip. Its
// sixth button slot is empty, so this layout has no close button.
const Layout kCompanyLayout{
    13935,
    9075,
    1695,
    885,
    3000,
    "FİRMA ARABUL (Tüm Bilgiler)",
    {{{"Button1", "FİRMA EKLE -F2-", 60, 870, 1815, 705},
      {"Button3", "FİRMA SİL -F3-", 1920, 870, 1815, 705},
      {"Button5", "FİRMA DÜZENLE -F4-", 3780, 870, 1815, 705},
      {"Button6", "KATEGORİ EKLE -F5-", 5640, 870, 1815, 705},
      {"Button10", "EXCEL'E AKTAR", 60, 90, 1845, 675},
      {nullptr, nullptr, 0, 0, 0, 0}}},
    {"Label2", nullptr, 7530, 90, 2775, 240},
    {"Text1", nullptr, 7500, 330, 2775, 375},
    {"Button8", "Ara-Enter", 10380, 300, 1425, 405},
    {"Label1", nullptr, 7530, 750, 4275, 240},
    {"Combo1", nullptr, 7500, 1170, 2775, 375},
    true,
};

// The person list has no strip, so all six buttons, ANA MENÜ included, stand in one row of the
// 2235-twip panel. Each is 1665 twips wide with 45 between them: 60, 1770, 3480 and so on.
const Layout kPersonLayout{
    10500,
    7800,
    2235,
    0,
    2650,
    "KİŞİ ARABUL (Tüm Bilgiler)",
    {{{"Button1", "KİŞİ EKLE -F2-", 60, 1170, 1665, 945},
      {"Button3", "KİŞİ SİL -F3-", 1770, 1170, 1665, 945},
      {"Button5", "KİŞİ  DÜZENLE -F4-", 3480, 1170, 1665, 945},
      {"Button6", "KATEGORİ EKLE -F5-", 5190, 1170, 1665, 945},
      {"Button2", "MS EXCEL'E AKTAR", 6900, 1170, 1665, 945},
      {"Button7", "ANA MENÜ", 8610, 1170, 1665, 945}}},
    {"Label2", nullptr, 90, 90, 2775, 240},
    {"Text1", nullptr, 60, 330, 2775, 375},
    {"Button8", "Ara-Enter", 2880, 300, 1425, 405},
    {"Label1", nullptr, 2910, 810, 4275, 240},
    {"Combo1", nullptr, 60, 750, 2775, 375},
    false,
};

// Picks the layout by the kind's enum value. The static_assert ties the array order to Company = 0
// and Person = 1, so a reordered enum fails to compile instead of swapping the layouts.
const Layout& layoutOf(const RecordKind& kind)
{
    static const std::array<const Layout*, 2> layouts{&kCompanyLayout, &kPersonLayout};
    static_assert(int(Kind::Company) == 0 && int(Kind::Person) == 1);
    return *layouts[static_cast<size_t>(kind.kind)];
}

// The pause in typing after which the list follows the search box.
constexpr int kSearchPauseMs = 300;

// A search's outcome, carried from the worker thread.
struct Outcome {
    // The worker sets exactly one of the two: found on success, or error for a StoreError or any
    // other std::exception.
    std::optional<search::Found> found;
    std::optional<store::StoreError> error;
};

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// Object names are read as Latin-1, while captions go through u as UTF-8; the geometry is
// converted from twips to pixels with px.
void place(QWidget* w, const Placement& p)
{
    w->setObjectName(QString::fromLatin1(p.name));
    w->setGeometry(px(p.left), px(p.top), px(p.width), px(p.height));
}

}  // namespace

ListScreen::ListScreen(const RecordKind& kind, QWidget* parent) : QDialog(parent), kind_(kind)
{
    setObjectName(u(kind.listForm));
    setWindowTitle(u(kind.listCaption));
    setSizeGripEnabled(true);
    buildControls();
    // The filter goes on the whole application, not on this window, so key presses aimed at any
    // child of this window pass through eventFilter first.
    qApp->installEventFilter(this);
}

ListScreen::~ListScreen()
{
    qApp->removeEventFilter(this);
    // A typed search still running measures in the list's font: it ends
    // before the window (and perhaps the application) goes.
    for (QFutureWatcherBase* watcher : running_)
        watcher->waitForFinished();
}

// One caption per value label, then an empty one for the key column, matching the model's columns.
QStringList ListScreen::captions() const
{
    QStringList c;
    for (int v = 1; v <= kValueCount; ++v)
        c << kind_.label(v);
    c << QString();
    return c;
}

// Runs once, from the constructor, before any search. It ends with applyResizeRule so that the
// panel, strip and list fit the initial size.
void ListScreen::buildControls()
{
    const Layout& l = layoutOf(kind_);
    resize(px(l.clientWidth), px(l.clientHeight));

    model_ = new RecordListModel(captions(), this);
    list_ = new QTreeView(this);
    list_->setObjectName(QStringLiteral("ListView1"));
    list_->setModel(model_);
    list_->setRootIsDecorated(false);
    list_->setUniformRowHeights(true);
    list_->setItemsExpandable(false);
    list_->setAllColumnsShowFocus(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setSelectionBehavior(QAbstractItemView::SelectRows);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setSortingEnabled(false);
    QHeaderView* header = list_->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setDefaultSectionSize(px(1440));
    header->setMinimumSectionSize(0);
    // The key column is never shown, and cannot be dragged open.
    header->setSectionResizeMode(kValueCount, QHeaderView::Fixed);
    header->resizeSection(kValueCount, 0);
    // Header clicks sort through sortByColumn, and the view's own sorting stays off. The model's
    // row order is therefore the shown order that rows() returns.
    connect(header, &QHeaderView::sectionClicked, this, &ListScreen::sortByColumn);
    // Double clicks are watched on the viewport, which is where the view receives its mouse
    // events.
    list_->viewport()->installEventFilter(this);

    panel_ = new QWidget(this);
    panel_->setObjectName(QStringLiteral("panel"));
    QWidget* exportParent = panel_;
    // The strip exists only when the layout gives it a height. The export button goes into it only
    // if exportInStrip is set; otherwise it stays in the panel.
    if (l.stripHeight > 0) {
        strip_ = new QWidget(this);
        strip_->setObjectName(QStringLiteral("strip"));
        if (l.exportInStrip)
            exportParent = strip_;
    }

    auto* label2 = new QLabel(u(l.searchCaption), panel_);
    place(label2, l.searchLabel);
    search_ = new QLineEdit(panel_);
    place(search_, l.searchBox);
    auto* search = new QPushButton(u(l.searchButton.caption), panel_);
    place(search, l.searchButton);
    count_ = new QLabel(panel_);
    place(count_, l.countLabel);
    setCount(0);
    combo_ = new QComboBox(panel_);
    place(combo_, l.combo);
    combo_->setEditable(false);

    pause_ = new QTimer(this);
    pause_->setObjectName(QStringLiteral("searchPause"));
    pause_->setSingleShot(true);
    pause_->setInterval(kSearchPauseMs);
    connect(pause_, &QTimer::timeout, this, &ListScreen::searchAsTyped);
    // textEdited fires on user edits, not on setText, and each edit restarts the single-shot
    // timer. The typed search therefore runs 300 ms after the last keystroke: typing "abc" quickly
    // starts one search, not three.
    connect(search_, &QLineEdit::textEdited, pause_, qOverload<>(&QTimer::start));

    connect(search, &QPushButton::clicked, this, &ListScreen::DetayliAra);
    connect(search_, &QLineEdit::returnPressed, this, &ListScreen::DetayliAra);
    // Choosing a category searches at once only where the kind says so. Otherwise the choice takes
    // effect on the next search.
    if (kind_.categoryChoiceSearches)
        connect(combo_, &QComboBox::activated, this, &ListScreen::DetayliAra);

    using Action = void (ListScreen::*)();
    // Slot i of the layout's button array runs actions[i]. In both layouts slot 4 is the export
    // button, which is why only it may go to exportParent.
    const std::array<Action, 6> actions = {&ListScreen::addRecord,    &ListScreen::deleteSelected,
                                           &ListScreen::editSelected, &ListScreen::openCategories,
                                           &ListScreen::exportRows,   &ListScreen::reject};
    for (size_t i = 0; i < l.buttons.size(); ++i) {
        const Placement& p = l.buttons[i];
        if (!p.name)
            continue;
        auto* b = new QPushButton(u(p.caption), i == 4 ? exportParent : panel_);
        place(b, p);
        connect(b, &QPushButton::clicked, this, actions[i]);
    }
    search->setAutoDefault(false);
    // No button may be auto-default, so none becomes the dialog's default on focus, and Enter is
    // left to the search box and the list.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    applyResizeRule();
}

void ListScreen::setCount(int n)
{
    count_->setText(u(kind_.countPrefix) + QString::number(n));
}

void ListScreen::load()
{
    // loaded_ makes the sequence run once, however often load is called; showEvent calls it on the
    // first show.
    if (loaded_)
        return;
    loaded_ = true;
    if (kind_.searchBeforeCategories) {
        DetayliAra();
        KATEGORIYukle();
    } else {
        KATEGORIYukle();
        DetayliAra();
    }
}

void ListScreen::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show fits the captions, fixes the minimum size and loads. The minimum size is
    // measured after fitStripCaptions has run.
    if (!loaded_) {
        fitStripCaptions(this);
        setMinimumSize(minimumScreenSize());
        load();
    }
}

void ListScreen::KATEGORIYukle()
{
    combo_->clear();
    combo_->addItem(QStringLiteral("TÜMÜ"));
    // Nothing is selected until the box is full.
    combo_->setCurrentIndex(-1);
    try {
        // Each row of the kind's categoriesSorted query adds its kategori field after TÜMÜ, in the
        // order the store returns the rows.
        store::readRows(kind_.categoriesSorted, {}, [this](const store::RecordSet& rs) {
            combo_->addItem(rs.field("kategori"));
            return true;
        });
    } catch (const store::StoreError& e) {
        // The company list's loader stops silently where it failed: no
        // entry is selected and no search runs.
        if (kind_.listCategoriesFailSilently)
            return;
        // Elsewhere the failure is reported and the loader goes on. The box keeps TÜMÜ and the
        // names read so far, TÜMÜ gets selected, and the search may still run.
        widgets::reportStoreError(this, e);
    }
    combo_->setCurrentIndex(0);
    if (kind_.categoryChoiceSearches)
        DetayliAra();
}

void ListScreen::DetayliAra()
{
    // At once: no typed search still to come or running is shown after it.
    pause_->stop();
    // A new number makes every typed search still running stale: its finished handler compares its
    // own number with newestSearch_ and drops its rows.
    ++newestSearch_;
    model_->clear();
    std::optional<QString> category;
    // Only index 0 (TÜMÜ) searches without a category. Any other index, -1 included, filters by
    // the box's current text.
    if (combo_->currentIndex() != 0)
        category = combo_->currentText();
    try {
        // Runs on this thread, so the window waits for the store. The list's font goes along
        // because the found column widths are measured in it.
        search::Found found =
            search::searchRecords(kind_.kind, category, search_->text(), list_->font());
        showFound(&found, nullptr);
    } catch (const store::StoreError& e) {
        showFound(nullptr, &e);
    }
}

void ListScreen::searchAsTyped()
{
    pause_->stop();
    const quint64 number = ++newestSearch_;
    std::optional<QString> category;
    if (combo_->currentIndex() != 0)
        category = combo_->currentText();
    // Everything the worker needs is copied into the lambda here on the GUI thread, so the worker
    // reads no widget.
    auto run = [kind = kind_.kind, category, text = search_->text(), font = list_->font()] {
        Outcome o;
        try {
            o.found.emplace(search::searchRecords(kind, category, text, font));
        } catch (const store::StoreError& e) {
            o.error = e;
        } catch (const std::exception& e) {
            // Mostly a lack of memory.
            o.error = store::StoreError(QString::fromLocal8Bit(e.what()));
        }
        return o;
    };
    // The watcher is a child of this window and is listed in running_, so the destructor can wait
    // for it.
    auto* watcher = new QFutureWatcher<Outcome>(this);
    running_.append(watcher);
    // When the search finishes, the watcher leaves running_ and is deleted later. Only the newest
    // search replaces the list, while typedSearchDone goes out either way. Example: searches 5 and
    // 6 both run; 5 finishes after 6 started, 5 differs from newestSearch_ (6), and its rows are
    // dropped.
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, number] {
        running_.removeOne(watcher);
        watcher->deleteLater();
        if (number == newestSearch_) {
            Outcome o = watcher->future().takeResult();
            model_->clear();
            showFound(o.found ? &*o.found : nullptr, o.error ? &*o.error : nullptr);
        }
        emit typedSearchDone();
    });
    // The future is set after the finished connection is made, so a search that ends at once still
    // reaches the handler.
    watcher->setFuture(QtConcurrent::run(std::move(run)));
}

void ListScreen::showFound(search::Found* found, const store::StoreError* error)
{
    // On failure the list stays empty: the columns are fitted with no widths, the key column is
    // closed again, the count reads 0 and the error is reported. error must not be null on this
    // path.
    if (!found) {
        listutil::SutunlariSigdir(list_, {});
        list_->header()->resizeSection(kValueCount, 0);
        setCount(0);
        widgets::reportStoreError(this, *error);
        return;
    }
    model_->setRows(std::move(found->rows));
    if (model_->rowCount() > 0)
        selectRow(0);
    listutil::SutunlariSigdir(list_, found->widths);
    // The key column is set back to width 0 after fitting, so it stays hidden whatever fitting did
    // to it.
    list_->header()->resizeSection(kValueCount, 0);
    setCount(model_->rowCount());
}

const QList<QStringList>& ListScreen::rows() const
{
    return model_->rows();
}

void ListScreen::setRows(QList<QStringList> rows)
{
    // The selection is read before the model changes. The record is then found again by its key
    // cell (index kValueCount). Example: key K7 at row 2 before a sort and at row 9 after it gives
    // select = 9. A key not found falls back to row 0, and no rows select nothing.
    const QStringList selected = selectedRow();
    model_->setRows(std::move(rows));
    int select = model_->rowCount() > 0 ? 0 : -1;
    if (!selected.isEmpty()) {
        const QString key = selected.value(kValueCount);
        const QList<QStringList>& r = model_->rows();
        for (int i = 0; i < r.size(); ++i)
            if (r[i].value(kValueCount) == key) {
                select = i;
                break;
            }
    }
    if (select >= 0)
        selectRow(select);
}

int ListScreen::selectedIndex() const
{
    const QModelIndex i = list_->currentIndex();
    // A current index that is invalid or past the last row counts as no selection.
    return i.isValid() && i.row() < model_->rowCount() ? i.row() : -1;
}

void ListScreen::selectRow(int row)
{
    // Rows out of range are ignored. ClearAndSelect with Rows makes the given row the only
    // selected one and the current one, then scrolls it into view.
    if (row < 0 || row >= model_->rowCount())
        return;
    const QModelIndex i = model_->index(row, 0);
    list_->selectionModel()->setCurrentIndex(i, QItemSelectionModel::ClearAndSelect |
                                                    QItemSelectionModel::Rows);
    list_->scrollTo(i);
}

QStringList ListScreen::selectedRow() const
{
    const int i = selectedIndex();
    return i < 0 ? QStringList() : model_->row(i);
}

bool ListScreen::refuseOnEmpty(const char* text)
{
    // Returns true, after showing the kind's message, only when the list has no rows; the callers
    // stop then.
    if (model_->rowCount() > 0)
        return false;
    seam::message(this, u(text), seam::Buttons::Ok, seam::Icon::Information, u(kind_.nothingTitle));
    return true;
}

void ListScreen::addRecord()
{
    openEntryScreen(kind_, *this);
}

void ListScreen::deleteSelected()
{
    if (refuseOnEmpty(kind_.nothingToDelete))
        return;
    const QStringList row = selectedRow();
    // A row without the store's full cell count is not deleted, and no message is shown.
    if (row.size() != store::kRecordCells)
        return;
    // The question starts with cell 1, the record's second value.
    const QString question = row.at(1) + u(kind_.deleteQuestionSuffix);
    if (seam::message(this, question, seam::Buttons::YesNo, seam::Icon::Question) !=
        seam::Answer::Yes)
        return;
    // Deleted only as the list read it: a record another desk changed since
    // (or a key given again) is left alone.
    store::VersionedWrite write;
    try {
        write = store::deleteRecord(kind_.kind, row);
    } catch (const store::StoreError& e) {
        widgets::reportStoreError(this, e);
        return;
    }
    // Any outcome but Written is shown as a conflict, and either way the list is searched again to
    // show the store as it is now. A store error returns before that reload.
    if (write.outcome != store::WriteOutcome::Written)
        reportDeleteConflict(this, kind_.kind, row, write);
    DetayliAra();
}

void ListScreen::editSelected()
{
    if (refuseOnEmpty(kind_.nothingToEdit))
        return;
    openEditScreen(kind_, *this);
}

void ListScreen::showDetails()
{
    if (refuseOnEmpty(kind_.nothingToView))
        return;
    openDetailsScreen(kind_, *this);
}

void ListScreen::openCategories()
{
    openCategoryScreen(kind_, *this);
    refreshCategories();
}

void ListScreen::refreshCategories()
{
    QStringList names;
    // All names are read before the box is cleared, so a read that fails partway leaves the box
    // and its choice untouched.
    try {
        store::readRows(kind_.categoriesSorted, {}, [&](const store::RecordSet& rs) {
            names.append(rs.field("kategori"));
            return true;
        });
    } catch (const store::StoreError&) {
        // The category screen has told the user; the box stays as it was.
        return;
    }
    const int before = combo_->currentIndex();
    const QString chosen = combo_->currentText();
    combo_->clear();
    combo_->addItem(QStringLiteral("TÜMÜ"));
    combo_->addItems(names);
    int at = before;  // nothing chosen, or "TÜMÜ"
    if (before > 0) {
        // The chosen name is looked up by exact text among the new names, shifted by one for TÜMÜ.
        // Example: before = 3 ("B") and new names ["A", "B"] give found 1 and at 2; with "B" gone,
        // at is 0.
        const int found = static_cast<int>(names.indexOf(chosen));
        at = found >= 0 ? found + 1 : 0;
    }
    combo_->setCurrentIndex(at);
    // A chosen category that is gone leaves "TÜMÜ" chosen; the company list
    // searches on a new choice, as when the user makes one.
    if (before > 0 && at == 0 && kind_.kind == Kind::Company)
        DetayliAra();
}

void ListScreen::exportRows()
{
    // Exports the rows as listed now, in their shown order, together with the captions.
    listutil::exportList(this, kind_, captions(), model_->rows());
}

void ListScreen::sortByColumn(int column)
{
    QList<QStringList> r = model_->rows();
    // SortListView works on a copy; when it returns false the list is left untouched.
    if (!listutil::SortListView(r, column, kind_))
        return;
    // setRows keeps the selected record selected. The key column is closed again because setRows
    // leaves column widths alone.
    setRows(std::move(r));
    list_->header()->resizeSection(kValueCount, 0);
}

// Handles F2 to F5 here and returns false for any other key, which then goes on to its widget.
// Overrides can add keys within the F2 to F7 range that eventFilter offers.
bool ListScreen::functionKey(int key)
{
    switch (key) {
    case Qt::Key_F2:
        addRecord();
        return true;
    case Qt::Key_F3:
        deleteSelected();
        return true;
    case Qt::Key_F4:
        editSelected();
        return true;
    case Qt::Key_F5:
        openCategories();
        return true;
    default:
        return false;
    }
}

bool ListScreen::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // As an application-wide filter it sees events for every object, so it acts only on widgets
    // whose window is this one. Dialogs opened from this screen are other windows and keep their
    // own keys.
    if (type == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this) {
        // Key preview: the window sees a function key before its controls.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key >= Qt::Key_F2 && key <= Qt::Key_F7 && functionKey(key))
            return true;
        // Enter on a row opens its details, as a double click does.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && watched == list_) {
            showDetails();
            return true;
        }
    } else if (type == QEvent::MouseButtonDblClick && watched == list_->viewport()) {
        showDetails();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ListScreen::keyPressEvent(QKeyEvent* event)
{
    // No key but the function keys is bound: Esc does not close the screen
    // and Enter presses no default button.
    switch (event->key()) {
    case Qt::Key_Escape:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        event->accept();
        return;
    default:
        QDialog::keyPressEvent(event);
    }
}

void ListScreen::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    applyResizeRule();
}

QSize ListScreen::minimumScreenSize() const
{
    // Every control of the panel and the strip keeps its place, and the list
    // keeps room for its header and a few rows.
    int right = 0;
    // Width is the right edge of the rightmost direct child of the panel or strip, plus 60 twips.
    // Height is panel plus strip plus the list: its header, four rows of font height + 6 pixels,
    // and its frame. With a 16-pixel font the rows take 4 × 22 = 88 pixels.
    for (const QWidget* area : {panel_, strip_})
        if (area)
            for (const QWidget* w : area->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
                right = std::max(right, w->geometry().right() + 1);
    const Layout& l = layoutOf(kind_);
    const int rows = 4 * (list_->fontMetrics().height() + 6);
    const int list = list_->header()->sizeHint().height() + rows + 2 * list_->frameWidth();
    return {right + px(60), px(l.panelHeight) + px(l.stripHeight) + list};
}

void ListScreen::applyResizeRule()
{
    const Layout& l = layoutOf(kind_);
    const int w = width();
    const int h = height();
    const int panelH = px(l.panelHeight);
    const int stripH = px(l.stripHeight);
    // The panel is pinned to the bottom edge across the full width, with the strip right above it,
    // so only the list changes height as the window grows.
    panel_->setGeometry(0, h - panelH, w, panelH);
    if (strip_)
        strip_->setGeometry(0, h - panelH - stripH, w, stripH);
    // The list: outer width minus 200 twips, outer height minus the kind's
    // cut. A window too small for that leaves the list as it is.
    const QRect outer = frameGeometry();
    // The rule measures the outer frame, title bar and borders included, and caps the list height
    // at the client space above the strip. Example, company list: the cut is 3000 twips, so an
    // outer height of 10000 twips asks for 7000, at most the client height minus 1695 and 885.
    const int listW = outer.width() - px(200);
    const int listH = outer.height() - px(l.listHeightCut);
    if (listW <= 0 || listH <= 0)
        return;
    list_->setGeometry(0, 0, listW, std::min(listH, h - panelH - stripH));
}

}  // namespace screens
