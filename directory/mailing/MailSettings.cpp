/*
 * Builds the mail server settings dialog and drives it against the MailAccounts functions. The
 * constructor lays out four boxes, the account list and three buttons, then fills the list with
 * DetayliAra; each row keeps its store id under kIdRole on column 0. Saving checks that all four
 * boxes are filled, inserts, reloads and ends the program; the leave button ends it too, and the
 * delete button removes the current row after a Yes answer and reloads. Each store failure is
 * shown through widgets::reportStoreError and leaves the screen open.
 */
#include "MailSettings.h"

#include "MailAccounts.h"
#include "Seam.h"
#include "listutil/ColumnFit.h"
#include "store/Store.h"
#include "widgets/Failure.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <limits>

namespace mailing {

namespace {
// Item data role under which column 0 of each row keeps the account id, read back by
// Button3_Click.
constexpr int kIdRole = Qt::UserRole;
}

MailSettingsScreen::MailSettingsScreen(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form15"));
    setWindowTitle(QStringLiteral("SERVER AYARLARI"));

    // Labels and boxes are parented to the dialog, which therefore owns and deletes them.
    const auto label = [this](const char* name, const QString& text) {
        auto* l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    const auto box = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setMaxLength(std::numeric_limits<int>::max());  // no length limit
        // Each box selects its whole content when it receives the focus.
        e->installEventFilter(this);
        return e;
    };

    QLabel* heading = label("Label4", QStringLiteral("SERVER AYARLARINIZ"));
    QFont f = heading->font();
    f.setBold(true);
    heading->setFont(f);
    QLabel* l2 = label("Label2", QStringLiteral("MAİL SUNUCUSU (mail.firmaniz.com.tr)"));
    server_ = box("Text1");
    QLabel* l3 = label("Label3", QStringLiteral("MAİL KULLANICI ADI (bilgi@firmaniz.com.tr)"));
    user_ = box("Text2");
    QLabel* l1 = label("Label1", QStringLiteral("MAİL ŞİFRESİ"));
    password_ = box("Text3");
    password_->setEchoMode(QLineEdit::Password);
    // "*" for each character, whatever the style's own masking character.
    password_->setStyleSheet(QStringLiteral("lineedit-password-character: 42;"));
    QLabel* l5 = label("Label5", QStringLiteral("GÖRÜNEN AD, GÖNDEREN"));
    sender_ = box("Text4");
    QLabel* note = label("Label6", QStringLiteral("BU BÖLÜM TOPLU MAİL MODULÜ İLE ÇALIŞMAKTADIR."));

    list_ = new QTreeWidget(this);
    list_->setObjectName(QStringLiteral("ListView1"));
    list_->setHeaderLabels({QStringLiteral("MAİL SUNUCUSU"), QStringLiteral("MAİL KULLANICI ADI"),
                            QStringLiteral("GÖRÜNEN AD, GÖNDEREN")});
    list_->setRootIsDecorated(false);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setAllColumnsShowFocus(true);
    // Sorting is off so the rows stay in the order readMailAccounts returns.
    list_->setSortingEnabled(false);
    list_->setMinimumSize(480, 160);

    auto* save = new QPushButton(QStringLiteral("KAYDET"), this);
    save->setObjectName(QStringLiteral("Button1"));
    auto* leave = new QPushButton(QStringLiteral("VAZGEÇ -ESC-"), this);
    leave->setObjectName(QStringLiteral("Button2"));
    auto* remove = new QPushButton(QStringLiteral("SEÇİLENİ SİL"), this);
    remove->setObjectName(QStringLiteral("Button3"));
    for (QPushButton* b : {save, leave, remove}) {
        b->setAutoDefault(false);  // Enter clicks nothing either
        b->setMinimumHeight(36);
    }

    auto* fields = new QGridLayout;
    fields->addWidget(l2, 0, 0);
    fields->addWidget(server_, 1, 0);
    fields->addWidget(l3, 0, 1);
    fields->addWidget(user_, 1, 1);
    fields->addWidget(l1, 2, 0);
    fields->addWidget(password_, 3, 0);
    fields->addWidget(l5, 2, 1);
    fields->addWidget(sender_, 3, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(save);
    buttons->addWidget(leave);
    buttons->addStretch();
    buttons->addWidget(remove);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addLayout(fields);
    layout->addLayout(buttons);
    // Stretch 1 gives the list all extra height when the dialog grows.
    layout->addWidget(list_, 1);
    layout->addWidget(note);

    connect(save, &QPushButton::clicked, this, &MailSettingsScreen::Button1_Click);
    connect(leave, &QPushButton::clicked, this, &MailSettingsScreen::Button2_Click);
    connect(remove, &QPushButton::clicked, this, &MailSettingsScreen::Button3_Click);

    DetayliAra();
}

void MailSettingsScreen::keyPressEvent(QKeyEvent* event)
{
    // Esc is swallowed here; every other key goes to QDialog as usual.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool MailSettingsScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusIn) {
        // With e as the context object, the queued call is dropped if the box is destroyed before
        // it runs.
        if (auto* e = qobject_cast<QLineEdit*>(watched)) {
            // After the click that gave the focus has placed the cursor.
            QTimer::singleShot(0, e, &QLineEdit::selectAll);
        }
    }
    // The event is passed on rather than consumed, so the box still handles its own focus change.
    return QDialog::eventFilter(watched, event);
}

void MailSettingsScreen::DetayliAra()
{
    // Cleared before reading, so a failed read leaves the list empty.
    list_->clear();
    QList<MailAccount> accounts;
    try {
        accounts = readMailAccounts();
    } catch (const store::StoreError& e) {
        widgets::reportStoreError(this, e);
        return;
    }
    QList<QTreeWidgetItem*> items;
    for (const MailAccount& a : accounts) {
        auto* item = new QTreeWidgetItem(QStringList{a.server, a.user, a.sender});
        item->setData(0, kIdRole, a.id);
        items.append(item);
    }
    list_->addTopLevelItems(items);
    // Making the first row current gives Button3_Click a row without any click on the list.
    if (!items.isEmpty())
        list_->setCurrentItem(items.first());
    listutil::SutunlariSigdir(list_);
}

bool MailSettingsScreen::KullaniciKaydet()
{
    try {
        addMailAccount(
            {QString(), server_->text(), user_->text(), password_->text(), sender_->text()});
    } catch (const store::StoreError& e) {
        widgets::reportStoreError(this, e);
        return false;
    }
    return true;
}

void MailSettingsScreen::Button1_Click()
{
    // Checked in this order; the first empty box gets a message and the focus, and nothing is
    // saved. Only emptiness counts, so a box holding spaces passes.
    const struct {
        QLineEdit* box;
        const char* message;
    } checks[] = {
        {server_, "MAİL SUNUCUSUNU YAZMADINIZ."},
        {user_, "KULLANICI ADINI YAZMADINIZ."},
        {password_, "ŞİFREYİ YAZMADINIZ."},
        {sender_, "GÖNDERENİ YAZMADINIZ."},
    };
    for (const auto& c : checks) {
        if (c.box->text().isEmpty()) {
            seam::message(this, QString::fromUtf8(c.message), seam::Buttons::Ok,
                          seam::Icon::Critical, QStringLiteral("UYARI"));
            c.box->setFocus();
            return;
        }
    }
    // A refused insert keeps the boxes and the program: nothing was saved.
    if (!KullaniciKaydet())
        return;
    // The boxes are cleared and the list reloaded only after a successful insert.
    for (const auto& c : checks)
        c.box->clear();
    DetayliAra();
    seam::message(this, QStringLiteral("SERVER AYARLARINIZI BİTİRDİKTEN SONRA PROGRAMI KAPATIP "
                                       "AÇMANIZ GEREKMEKTEDİR."));
    seam::endProgram(0);
}

void MailSettingsScreen::Button2_Click()
{
    seam::message(this, QStringLiteral("SERVER AYARLARINDAN SONRA PROGRAM TEKRAR AÇILMALIDIR."),
                  seam::Buttons::Ok, seam::Icon::Information, QStringLiteral("UYARI"));
    seam::endProgram(0);
}

void MailSettingsScreen::Button3_Click()
{
    // With no rows nothing is asked or deleted.
    if (list_->topLevelItemCount() == 0) {
        seam::message(this, QStringLiteral("SİLİNECEK AYAR YOK."), seam::Buttons::Ok,
                      seam::Icon::Information, QStringLiteral("AYAR YOK"));
        return;
    }
    // The row the list shows as current; the list keeps one while it has rows.
    QTreeWidgetItem* item = list_->currentItem();
    if (!item)
        item = list_->topLevelItem(0);
    // Column 1 holds the user name, which names the row in the question.
    if (seam::message(this, item->text(1) + QStringLiteral(" SİLİNSİN Mİ?"), seam::Buttons::YesNo,
                      seam::Icon::Question) != seam::Answer::Yes)
        return;
    try {
        // The id stored under kIdRole at load time names the row to delete.
        deleteMailAccount(item->data(0, kIdRole).toString());
    } catch (const store::StoreError& e) {
        widgets::reportStoreError(this, e);
        return;
    }
    // Reloaded so the list and its current row match the table again.
    DetayliAra();
}

void openMailSettings(QWidget* parent)
{
    // The dialog lives on the stack, so it is destroyed when this function returns.
    MailSettingsScreen screen(parent);
    seam::showModal(&screen);
}

}  // namespace mailing
