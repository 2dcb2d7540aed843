#include "ListScreen.h"

#include "RecordKind.h"
#include "RecordListModel.h"
#include "ScreenActions.h"
#include "Seam.h"
#include "listutil/ColumnFit.h"
#include "listutil/ListActions.h"
#include "shell/Failure.h"
#include "search/ListSearch.h"
#include "store/Store.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTreeView>

#include <array>
#include <optional>

namespace screens {

namespace {

// Form lengths are given in twips; 15 twips make a pixel.
constexpr int px(int twips) { return twips / 15; }

struct Placement {
    const char* name;
    const char* caption;
    int left, top, width, height; // twips inside the panel or strip
};

// What the two list screens place differently; everything else comes from
// the RecordKind.
struct Layout {
    int clientWidth, clientHeight; // twips
    int panelHeight;               // bottom panel
    int stripHeight;               // strip above it (0: none)
    int listHeightCut;             // resize rule: outer height minus this
    const char* searchCaption;
    std::array<Placement, 6> buttons;   // Button1, 3, 5, 6, export, close (may be unnamed)
    Placement searchLabel, searchBox, searchButton, countLabel, combo;
    bool exportInStrip;
};

const Layout kCompanyLayout{
    13935, 9075, 1695, 885, 3000,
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

const Layout kPersonLayout{
    10500, 7800, 2235, 0, 2650,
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

const Layout& layoutOf(const RecordKind& kind)
{
    return kind.kind == Kind::Company ? kCompanyLayout : kPersonLayout;
}

QString u(const char* text) { return QString::fromUtf8(text); }

void place(QWidget* w, const Placement& p)
{
    w->setObjectName(QString::fromLatin1(p.name));
    w->setGeometry(px(p.left), px(p.top), px(p.width), px(p.height));
}

} // namespace

ListScreen::ListScreen(const RecordKind& kind, QWidget* parent)
    : QDialog(parent), m_kind(kind)
{
    setObjectName(u(kind.listForm));
    setWindowTitle(u(kind.listCaption));
    setSizeGripEnabled(true);
    buildControls();
    qApp->installEventFilter(this);
}

ListScreen::~ListScreen()
{
    qApp->removeEventFilter(this);
}

QStringList ListScreen::captions() const
{
    QStringList c;
    for (int v = 1; v <= kValueCount; ++v)
        c << m_kind.label(v);
    c << QString();
    return c;
}

void ListScreen::buildControls()
{
    const Layout& l = layoutOf(m_kind);
    resize(px(l.clientWidth), px(l.clientHeight));

    m_model = new RecordListModel(captions(), this);
    m_list = new QTreeView(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setModel(m_model);
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setItemsExpandable(false);
    m_list->setAllColumnsShowFocus(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSortingEnabled(false);
    QHeaderView* header = m_list->header();
    header->setStretchLastSection(false);
    header->setSectionsClickable(true);
    header->setSectionsMovable(false);
    header->setDefaultSectionSize(px(1440));
    header->setMinimumSectionSize(0);
    // The key column is never shown, and cannot be dragged open.
    header->setSectionResizeMode(kValueCount, QHeaderView::Fixed);
    header->resizeSection(kValueCount, 0);
    connect(header, &QHeaderView::sectionClicked, this, &ListScreen::sortByColumn);
    m_list->viewport()->installEventFilter(this);

    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("panel"));
    QWidget* exportParent = m_panel;
    if (l.stripHeight > 0) {
        m_strip = new QWidget(this);
        m_strip->setObjectName(QStringLiteral("strip"));
        if (l.exportInStrip)
            exportParent = m_strip;
    }

    auto* label2 = new QLabel(u(l.searchCaption), m_panel);
    place(label2, l.searchLabel);
    m_search = new QLineEdit(m_panel);
    place(m_search, l.searchBox);
    auto* search = new QPushButton(u(l.searchButton.caption), m_panel);
    place(search, l.searchButton);
    m_count = new QLabel(m_panel);
    place(m_count, l.countLabel);
    setCount(0);
    m_combo = new QComboBox(m_panel);
    place(m_combo, l.combo);
    m_combo->setEditable(false);

    connect(search, &QPushButton::clicked, this, &ListScreen::DetayliAra);
    connect(m_search, &QLineEdit::returnPressed, this, &ListScreen::DetayliAra);
    if (m_kind.kind == Kind::Company)
        connect(m_combo, &QComboBox::activated, this, &ListScreen::DetayliAra);

    using Action = void (ListScreen::*)();
    const std::array<Action, 6> actions = {&ListScreen::addRecord, &ListScreen::deleteSelected,
                                           &ListScreen::editSelected, &ListScreen::openCategories,
                                           &ListScreen::exportRows, &ListScreen::reject};
    for (size_t i = 0; i < l.buttons.size(); ++i) {
        const Placement& p = l.buttons[i];
        if (!p.name)
            continue;
        auto* b = new QPushButton(u(p.caption), i == 4 ? exportParent : m_panel);
        place(b, p);
        connect(b, &QPushButton::clicked, this, actions[i]);
    }
    search->setAutoDefault(false);
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    applyResizeRule();
}

void ListScreen::setCount(int n)
{
    m_count->setText(u(m_kind.countPrefix) + QString::number(n));
}

void ListScreen::load()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (m_kind.kind == Kind::Company) {
        DetayliAra();
        KATEGORIYukle();
    } else {
        KATEGORIYukle();
        DetayliAra();
    }
}

// The buttons keep their places and sizes; a caption the style's font
// cannot show within its button is set in a smaller size instead of being
// cut off.
static void fitCaptions(QWidget* window)
{
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        QStyleOptionButton option;
        option.initFrom(b);
        const int room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b).width() - 4;
        QFont f = b->font();
        while (QFontMetrics(f).horizontalAdvance(b->text()) > room && f.pointSizeF() > 6) {
            f.setPointSizeF(f.pointSizeF() - 0.5);
            b->setFont(f);
        }
    }
}

void ListScreen::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (!m_loaded) {
        fitCaptions(this);
        load();
    }
}

void ListScreen::KATEGORIYukle()
{
    m_combo->clear();
    m_combo->addItem(QStringLiteral("TÜMÜ"));
    // Nothing is selected until the box is full.
    m_combo->setCurrentIndex(-1);
    try {
        store::readRows(m_kind.categoriesSorted, {}, [this](const store::RecordSet& rs) {
            m_combo->addItem(rs.field("kategori"));
            return true;
        });
    } catch (const store::StoreError& e) {
        // The company list's loader stops silently where it failed: no
        // entry is selected and no search runs.
        if (m_kind.kind == Kind::Company)
            return;
        shell::reportStoreError(this, e);
    }
    m_combo->setCurrentIndex(0);
    if (m_kind.kind == Kind::Company)
        DetayliAra();
}

void ListScreen::DetayliAra()
{
    m_model->clear();
    std::optional<QString> category;
    if (m_combo->currentIndex() != 0)
        category = m_combo->currentText();
    std::optional<search::Found> found;
    try {
        found.emplace(search::searchRecords(m_kind.kind, category, m_search->text(), m_list->font()));
    } catch (const store::StoreError& e) {
        listutil::SutunlariSigdir(m_list, {});
        m_list->header()->resizeSection(kValueCount, 0);
        setCount(0);
        shell::reportStoreError(this, e);
        return;
    }
    m_model->setRows(std::move(found->rows));
    if (m_model->rowCount() > 0)
        selectRow(0);
    listutil::SutunlariSigdir(m_list, found->widths);
    m_list->header()->resizeSection(kValueCount, 0);
    setCount(m_model->rowCount());
}

const QList<QStringList>& ListScreen::rows() const { return m_model->rows(); }

void ListScreen::setRows(QList<QStringList> rows)
{
    const QStringList selected = selectedRow();
    m_model->setRows(std::move(rows));
    int select = m_model->rowCount() > 0 ? 0 : -1;
    if (!selected.isEmpty()) {
        const QString key = selected.value(kValueCount);
        const QList<QStringList>& r = m_model->rows();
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
    const QModelIndex i = m_list->currentIndex();
    return i.isValid() && i.row() < m_model->rowCount() ? i.row() : -1;
}

void ListScreen::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    const QModelIndex i = m_model->index(row, 0);
    m_list->selectionModel()->setCurrentIndex(
        i, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_list->scrollTo(i);
}

QStringList ListScreen::selectedRow() const
{
    const int i = selectedIndex();
    return i < 0 ? QStringList() : m_model->row(i);
}

bool ListScreen::refuseOnEmpty(const char* text)
{
    if (m_model->rowCount() > 0)
        return false;
    seam::message(this, u(text), seam::Buttons::Ok, seam::Icon::Information,
                  u(m_kind.nothingTitle));
    return true;
}

void ListScreen::addRecord() { openEntryScreen(m_kind, *this); }

void ListScreen::deleteSelected()
{
    if (refuseOnEmpty(m_kind.nothingToDelete))
        return;
    const QStringList row = selectedRow();
    if (row.size() <= kValueCount)
        return;
    const QString question = row.at(1) + u(m_kind.deleteQuestionSuffix);
    if (seam::message(this, question, seam::Buttons::YesNo, seam::Icon::Question)
        != seam::Answer::Yes)
        return;
    try {
        store::execute(m_kind.remove, {row.at(kValueCount)});
    } catch (const store::StoreError& e) {
        shell::reportStoreError(this, e);
        return;
    }
    DetayliAra();
}

void ListScreen::editSelected()
{
    if (refuseOnEmpty(m_kind.nothingToEdit))
        return;
    openEditScreen(m_kind, *this);
}

void ListScreen::showDetails()
{
    if (refuseOnEmpty(m_kind.nothingToView))
        return;
    openDetailsScreen(m_kind, *this);
}

void ListScreen::openCategories() { openCategoryScreen(m_kind, *this); }

void ListScreen::exportRows() { listutil::exportList(this, m_kind, captions(), m_model->rows()); }

void ListScreen::sortByColumn(int column)
{
    QList<QStringList> r = m_model->rows();
    if (!listutil::SortListView(r, column, m_kind))
        return;
    setRows(std::move(r));
    m_list->header()->resizeSection(kValueCount, 0);
}

bool ListScreen::functionKey(int key)
{
    switch (key) {
    case Qt::Key_F2: addRecord(); return true;
    case Qt::Key_F3: deleteSelected(); return true;
    case Qt::Key_F4: editSelected(); return true;
    case Qt::Key_F5: openCategories(); return true;
    default: return false;
    }
}

bool ListScreen::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this) {
        // Key preview: the window sees a function key before its controls.
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key >= Qt::Key_F2 && key <= Qt::Key_F7 && functionKey(key))
            return true;
    } else if (type == QEvent::MouseButtonDblClick && watched == m_list->viewport()) {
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

void ListScreen::applyResizeRule()
{
    const Layout& l = layoutOf(m_kind);
    const int w = width();
    const int h = height();
    const int panelH = px(l.panelHeight);
    const int stripH = px(l.stripHeight);
    m_panel->setGeometry(0, h - panelH, w, panelH);
    if (m_strip)
        m_strip->setGeometry(0, h - panelH - stripH, w, stripH);
    // The list: outer width minus 200 twips, outer height minus the kind's
    // cut. A window too small for that leaves the list as it is.
    const QRect outer = frameGeometry();
    const int listW = outer.width() - px(200);
    const int listH = outer.height() - px(l.listHeightCut);
    if (listW <= 0 || listH <= 0)
        return;
    m_list->setGeometry(0, 0, listW, std::min(listH, h - panelH - stripH));
}

} // namespace screens
