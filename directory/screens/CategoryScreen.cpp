/*
 * Shows the categories of one record kind in a fixed-size dialog and lets the user add and delete
 * them; every query, caption and message comes from the RecordKind given to the constructor. The
 * constructor places the widgets at fixed pixel positions, connects the buttons and F2/F3 to add
 * and remove, fits the button captions, and then fills the list. add trims the typed name, checks
 * the store for a folded duplicate, inserts the name and reloads. remove asks for confirmation,
 * deletes by the key kept in the row and reloads. Store failures are shown in a dialog and the
 * screen stays open.
 */
#include "CategoryScreen.h"

#include "ButtonStrips.h"
#include "RecordForm.h"
#include "RecordKind.h"
#include "Seam.h"
#include "listutil/ColumnFit.h"
#include "store/Store.h"
#include "store/Turkish.h"
#include "widgets/Failure.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace screens {

namespace {
QString u8(const char* s)
{
    return QString::fromUtf8(s);
}
}  // namespace

// kind_ is a reference, so the RecordKind passed in must outlive the screen.
CategoryScreen::CategoryScreen(const RecordKind& kind, QWidget* parent)
    : QDialog(parent),
      kind_(kind)
{
    setObjectName(QString::fromLatin1(kind.categoryForm));
    setWindowTitle(u8(kind.categoryCaption));
    setFixedSize(360, 460);

    auto* heading = new QLabel(u8(kind.categoryHeading), this);
    heading->setObjectName(QStringLiteral("Label2"));
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    heading->setGeometry(12, 10, 336, 22);

    auto* nameLabel = new QLabel(u8(kind.categoryNameLabel), this);
    nameLabel->setObjectName(QStringLiteral("Label3"));
    nameLabel->setGeometry(12, 40, 336, 18);

    name_ = new QLineEdit(this);
    name_->setObjectName(QStringLiteral("Text1"));
    name_->setGeometry(12, 60, 336, 25);
    nameLabel->setBuddy(name_);

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("ListView1"));
    list_->setColumnCount(1);
    list_->setHeaderLabels({QStringLiteral("KATEGORİ ADI")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    list_->setGeometry(12, 95, 336, 270);

    // Shows a count of 0 until KATEGORIYukle, at the end of the constructor, sets the real count.
    count_ = new QLabel(u8(kind.categoryCountPrefix) + QLatin1Char('0'), this);
    count_->setObjectName(QStringLiteral("Label1"));
    count_->setGeometry(12, 370, 336, 20);

    auto* add = new QPushButton(QStringLiteral("EKLE -F2-"), this);
    add->setObjectName(QStringLiteral("Button1"));
    auto* del = new QPushButton(QStringLiteral("SİL -F3-"), this);
    del->setObjectName(QStringLiteral("Button2"));
    auto* close = new QPushButton(QStringLiteral("KAPAT -ESC-"), this);
    close->setObjectName(QStringLiteral("Button7"));
    const QList<QPushButton*> buttons{add, del, close};
    for (int i = 0; i < buttons.size(); ++i) {
        // The x positions are 12, 126 and 240, with a width of 108 and a 6 px gap; the last button
        // ends at 348, the same right edge as the 336-wide fields that start at x 12.
        buttons[i]->setGeometry(12 + i * 114, 400, 108, 45);
        // With autoDefault off, a button does not become the default button when it has focus, so
        // Enter does not press it.
        buttons[i]->setAutoDefault(false);
    }
    connect(add, &QPushButton::clicked, this, &CategoryScreen::add);
    connect(del, &QPushButton::clicked, this, &CategoryScreen::remove);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Tab order: name box, list, add, close, delete.
    setTabOrder(name_, list_);
    setTabOrder(list_, add);
    setTabOrder(add, close);
    setTabOrder(close, del);

    auto* keys = new KeyPreview(this, {name_, list_, add, close, del});
    // F2 and F3 call the same slots as the EKLE and SİL buttons.
    keys->onF2 = [this] { this->add(); };
    keys->onF3 = [this] { this->remove(); };
    // Runs after all three buttons exist, because fitStripCaptions collects the buttons with
    // findChildren.
    fitStripCaptions(this);

    KATEGORIYukle();
}

void CategoryScreen::KATEGORIYukle()
{
    list_->clear();
    QList<QTreeWidgetItem*> items;
    try {
        // Rows are gathered first and added in one call at the end.
        store::readRows(kind_.categoryScreen, {}, [&](const store::RecordSet& row) {
            auto* item = new QTreeWidgetItem(QStringList{row.field("kategori")});
            // The key stored under Qt::UserRole is what remove deletes by; the visible name is not
            // used for that.
            item->setData(0, Qt::UserRole, row.field("kodu"));
            items.append(item);
            return true;
        });
    } catch (const store::StoreError& e) {
        // On a failure, the rows read before it are still shown. Clearing items then makes the
        // addTopLevelItems call below add nothing, so no row is added twice.
        list_->addTopLevelItems(items);
        widgets::reportStoreError(this, e);
        items.clear();
    }
    list_->addTopLevelItems(items);
    if (list_->topLevelItemCount() > 0)
        list_->setCurrentItem(list_->topLevelItem(0));
    // The count comes from the rows actually in the list, so after a failure it shows only what
    // was read.
    count_->setText(u8(kind_.categoryCountPrefix) + QString::number(list_->topLevelItemCount()));
    listutil::SutunlariSigdir(list_);
}

void CategoryScreen::KategoriEkle()
{
    // Does not check for duplicates; add does that before it calls this.
    store::execute(kind_.categoryAdd, {Turkish::BuyukHarfYap(name_->text())});
}

bool CategoryScreen::exists(const QString& folded) const
{
    // Read from the store, not from the list: another program may have
    // added or deleted categories since the list was loaded.
    bool found = false;
    store::readRows(kind_.categoryScreen, {}, [&](const store::RecordSet& row) {
        found = Turkish::BuyukHarfYap(row.field("kategori")) == folded;
        // Returning false once a match is found ends the read, so a later row that does not match
        // cannot reset found to false.
        return !found;
    });
    return found;
}

void CategoryScreen::add()
{
    name_->setText(name_->text().trimmed());  // " gıda " is GIDA, not a look-alike
    if (name_->text().isEmpty()) {
        seam::message(this, u8(kind_.categoryEmptyName), seam::Buttons::Ok, seam::Icon::Critical,
                      QStringLiteral("UYARI"));
    } else {
        try {
            // Both sides are folded with BuyukHarfYap, so two names that differ only in how that
            // function folds them count as the same category.
            if (exists(Turkish::BuyukHarfYap(name_->text()))) {
                seam::message(this, QStringLiteral("BU KATEGORİ ZATEN VAR."), seam::Buttons::Ok,
                              seam::Icon::Critical, QStringLiteral("UYARI"));
                // On a duplicate the name is selected so the user can retype it; the early return
                // skips the setFocus at the end because focus is already set here.
                name_->selectAll();
                name_->setFocus();
                return;
            }
            // If the insert throws, the reload and the clear are skipped and the typed name stays
            // in the box.
            KategoriEkle();
            KATEGORIYukle();
            name_->clear();
        } catch (const store::StoreError& e) {
            widgets::reportStoreError(this, e);
        }
    }
    // Reached after the empty-name warning, after a successful add and after a store failure.
    name_->setFocus();
}

void CategoryScreen::remove()
{
    // KATEGORIYukle selects the first row, so there is no current item only when the list is
    // empty.
    QTreeWidgetItem* item = list_->currentItem();
    if (!item) {
        seam::message(this, QStringLiteral("SİLİNECEK KATEGORİ YOK."), seam::Buttons::Ok,
                      seam::Icon::Information, QStringLiteral("KATEGORİ YOK"));
        return;
    }
    const QString question = item->text(0) + u8(kind_.categoryDeleteSuffix);
    if (seam::message(this, question, seam::Buttons::YesNo, seam::Icon::Question) !=
        seam::Answer::Yes)
        return;
    try {
        // On failure the method returns before reloading, so the list stays as it was.
        store::execute(kind_.categoryDelete, {item->data(0, Qt::UserRole).toString()});
    } catch (const store::StoreError& e) {
        widgets::reportStoreError(this, e);
        return;
    }
    KATEGORIYukle();
}

}  // namespace screens
