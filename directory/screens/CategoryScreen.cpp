#include "CategoryScreen.h"

#include "ButtonStrips.h"
#include "RecordForm.h"
#include "RecordKind.h"
#include "Seam.h"
#include "listutil/ColumnFit.h"
#include "widgets/Failure.h"
#include "store/Store.h"
#include "store/Turkish.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

namespace screens {

namespace {
QString u8(const char* s) { return QString::fromUtf8(s); }
}

CategoryScreen::CategoryScreen(const RecordKind& kind, QWidget* parent)
    : QDialog(parent), m_kind(kind)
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

    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("Text1"));
    m_name->setGeometry(12, 60, 336, 25);
    nameLabel->setBuddy(m_name);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setColumnCount(1);
    m_list->setHeaderLabels({QStringLiteral("KATEGORİ ADI")});
    m_list->setRootIsDecorated(false);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setGeometry(12, 95, 336, 270);

    m_count = new QLabel(u8(kind.categoryCountPrefix) + QLatin1Char('0'), this);
    m_count->setObjectName(QStringLiteral("Label1"));
    m_count->setGeometry(12, 370, 336, 20);

    auto* add = new QPushButton(QStringLiteral("EKLE -F2-"), this);
    add->setObjectName(QStringLiteral("Button1"));
    auto* del = new QPushButton(QStringLiteral("SİL -F3-"), this);
    del->setObjectName(QStringLiteral("Button2"));
    auto* close = new QPushButton(QStringLiteral("KAPAT -ESC-"), this);
    close->setObjectName(QStringLiteral("Button7"));
    const QList<QPushButton*> buttons{add, del, close};
    for (int i = 0; i < buttons.size(); ++i) {
        buttons[i]->setGeometry(12 + i * 114, 400, 108, 45);
        buttons[i]->setAutoDefault(false);
    }
    connect(add, &QPushButton::clicked, this, &CategoryScreen::add);
    connect(del, &QPushButton::clicked, this, &CategoryScreen::remove);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    // Tab order: name box, list, add, close, delete.
    setTabOrder(m_name, m_list);
    setTabOrder(m_list, add);
    setTabOrder(add, close);
    setTabOrder(close, del);

    auto* keys = new KeyPreview(this, {m_name, m_list, add, close, del});
    keys->onF2 = [this] { this->add(); };
    keys->onF3 = [this] { this->remove(); };
    fitStripCaptions(this);

    KATEGORIYukle();
}

void CategoryScreen::KATEGORIYukle()
{
    m_list->clear();
    QList<QTreeWidgetItem*> items;
    try {
        store::readRows(m_kind.categoryScreen, {}, [&](const store::RecordSet& row) {
            auto* item = new QTreeWidgetItem(QStringList{row.field("kategori")});
            item->setData(0, Qt::UserRole, row.field("kodu"));
            items.append(item);
            return true;
        });
    } catch (const store::StoreError& e) {
        m_list->addTopLevelItems(items);
        widgets::reportStoreError(this, e);
        items.clear();
    }
    m_list->addTopLevelItems(items);
    if (m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    m_count->setText(u8(m_kind.categoryCountPrefix)
                     + QString::number(m_list->topLevelItemCount()));
    listutil::SutunlariSigdir(m_list);
}

void CategoryScreen::KategoriEkle()
{
    store::execute(m_kind.categoryAdd, {Turkish::BuyukHarfYap(m_name->text())});
}

bool CategoryScreen::exists(const QString& folded) const
{
    // Read from the store, not from the list: another program may have
    // added or deleted categories since the list was loaded.
    bool found = false;
    store::readRows(m_kind.categoryScreen, {}, [&](const store::RecordSet& row) {
        found = Turkish::BuyukHarfYap(row.field("kategori")) == folded;
        return !found;
    });
    return found;
}

void CategoryScreen::add()
{
    if (m_name->text().isEmpty()) {
        seam::message(this, u8(m_kind.categoryEmptyName), seam::Buttons::Ok,
                      seam::Icon::Critical, QStringLiteral("UYARI"));
    } else {
        try {
            if (exists(Turkish::BuyukHarfYap(m_name->text()))) {
                seam::message(this, QStringLiteral("BU KATEGORİ ZATEN VAR."), seam::Buttons::Ok,
                              seam::Icon::Critical, QStringLiteral("UYARI"));
                m_name->selectAll();
                m_name->setFocus();
                return;
            }
            KategoriEkle();
            KATEGORIYukle();
            m_name->clear();
        } catch (const store::StoreError& e) {
            widgets::reportStoreError(this, e);
        }
    }
    m_name->setFocus();
}

void CategoryScreen::remove()
{
    QTreeWidgetItem* item = m_list->currentItem();
    if (!item) {
        seam::message(this, QStringLiteral("SİLİNECEK KATEGORİ YOK."), seam::Buttons::Ok,
                      seam::Icon::Information, QStringLiteral("KATEGORİ YOK"));
        return;
    }
    const QString question = item->text(0) + u8(m_kind.categoryDeleteSuffix);
    if (seam::message(this, question, seam::Buttons::YesNo, seam::Icon::Question)
        != seam::Answer::Yes)
        return;
    try {
        store::execute(m_kind.categoryDelete, {item->data(0, Qt::UserRole).toString()});
    } catch (const store::StoreError& e) {
        widgets::reportStoreError(this, e);
        return;
    }
    KATEGORIYukle();
}

} // namespace screens
