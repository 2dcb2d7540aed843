/*
 * Builds the Form11 dialog: two password boxes in a grid beside ONAYLA and VAZGEÇ, and the checks
 * ONAYLA runs before anything is stored. Button1_Click refuses an empty box, or one whose text
 * passwordNumber rejects, and then compares the two numbers. Only when they match does it pass the
 * first one to SifreKaydet, which writes it through the store and reports any StoreError. The
 * dialog is accepted only after a successful write; every refusal leaves it open.
 * openPasswordScreen runs the dialog modally as a local object.
 */
#include "PasswordScreen.h"

#include "Seam.h"
#include "SignInPasswordBox.h"
#include "store/Password.h"
#include "store/Store.h"
#include "Centre.h"
#include "widgets/Failure.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace shell {

PasswordScreen::PasswordScreen(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form11"));
    setWindowTitle(QStringLiteral("ŞİFRE BELİRLE"));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    // Each label gets an object name so it can be found by name; it is parented to the frame, and
    // the grid places it.
    const auto label = [frame](const char* name, const QString& text) {
        auto* l = new QLabel(text, frame);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    QLabel* l2 = label("Label2", QStringLiteral("ŞİFRE"));
    first_ = new PasswordBox(QStringLiteral("xpText1"), frame);
    QLabel* l3 = label("Label3", QStringLiteral("ŞİFRE TEKRAR"));
    second_ = new PasswordBox(QStringLiteral("xpText2"), frame);
    QLabel* l4 =
        label("Label4",
              QStringLiteral("BELİRLEMİŞ OLDUĞUNUZ ŞİFRE İLE ARTIK PROGRAMINIZI AÇABİLİRSİNİZ."));
    l4->setWordWrap(true);
    auto* ok = new QPushButton(QStringLiteral("ONAYLA"), frame);
    ok->setObjectName(QStringLiteral("Button1"));
    auto* cancel = new QPushButton(QStringLiteral("VAZGEÇ -ESC-"), frame);
    cancel->setObjectName(QStringLiteral("Button2"));
    for (QPushButton* b : {ok, cancel}) {
        b->setAutoDefault(false);
        b->setMinimumSize(131, 61);  // 1965 by 915 twips
    }
    first_->setMinimumWidth(285);  // 4275 twips

    auto* grid = new QGridLayout(frame);
    grid->addWidget(l2, 0, 0);
    grid->addWidget(first_, 1, 0);
    grid->addWidget(l3, 2, 0);
    grid->addWidget(second_, 3, 0);
    grid->addWidget(l4, 4, 0);
    // Each button spans two rows, so ONAYLA sits beside the first label and box, and VAZGEÇ beside
    // the second pair.
    grid->addWidget(ok, 0, 1, 2, 1);
    grid->addWidget(cancel, 2, 1, 2, 1);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);

    connect(ok, &QPushButton::clicked, this, &PasswordScreen::Button1_Click);
    // VAZGEÇ, Esc and the close box leave without saving.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    first_->setFocus();
    seam::centreOnScreen(this);
}

void PasswordScreen::refuse(PasswordBox* box)
{
    seam::message(this,
                  QStringLiteral(" ŞİFRELER SADECE RAKAMLARDAN OLUŞABİLİR. BOŞLUK KULLLANMAYINIZ."),
                  seam::Buttons::Ok, seam::Icon::Critical, QStringLiteral("UYARI"));
    box->setFocus();
}

void PasswordScreen::Button1_Click()
{
    // The first box is checked before the second, so when both are empty the focus goes to the
    // first. An empty box gets the same digits-only message as bad text.
    if (first_->text().isEmpty())
        return refuse(first_);
    if (second_->text().isEmpty())
        return refuse(second_);
    // A text that names no number (a lone comma) is refused like an empty
    // box: nothing is written.
    const std::optional<QString> first = store::passwordNumber(first_->text());
    if (!first)
        return refuse(first_);
    const std::optional<QString> second = store::passwordNumber(second_->text());
    if (!second)
        return refuse(second_);
    // The comparison uses passwordNumber's results, not the typed texts, so two texts it maps to
    // the same value count as equal.
    if (*first != *second) {
        seam::message(this, QStringLiteral("ŞİFRELER UYUŞMUYOR"), seam::Buttons::Ok,
                      seam::Icon::Critical, QStringLiteral("UYARI"));
        return;
    }
    // On failure SifreKaydet has already shown the error, and the dialog stays open so the user
    // can try again.
    if (!SifreKaydet(*first))
        return;
    seam::message(this, QStringLiteral("ŞİFRE DEĞİŞTİRİLDİ."), seam::Buttons::Ok,
                  seam::Icon::Information, QStringLiteral("TAMAM"));
    accept();
}

bool PasswordScreen::SifreKaydet(const QString& number)
{
    // Only StoreError is caught here; any other exception leaves this method.
    try {
        store::writePassword(number);
    } catch (const store::StoreError& e) {
        widgets::reportStoreError(this, QStringLiteral("ŞİFRE DEĞİŞTİRİLEMEDİ."), e);
        return false;
    }
    return true;
}

void openPasswordScreen(QWidget* parent)
{
    // The dialog lives on the stack and is destroyed when this function returns, after the modal
    // run ends.
    PasswordScreen screen(parent);
    seam::showModal(&screen);
}

}  // namespace shell
