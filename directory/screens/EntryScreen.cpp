#include "EntryScreen.h"

#include "ListHost.h"
#include "RecordKind.h"
#include "Seam.h"
#include "mailing/Mailing.h"
#include "store/Store.h"
#include "store/Turkish.h"
#include "widgets/Failure.h"

#include <QComboBox>
#include <QPushButton>

namespace screens {

namespace {
constexpr int kEmail = 15;
constexpr int kWeb = 16;
}  // namespace

EntryScreen::EntryScreen(const RecordKind& kind, ListHost& list, QWidget* parent)
    : RecordForm(kind, list, Mode::Entry, parent)
{
    keys()->onF2 = [this] { save(); };
    keys()->enterMoves = true;
    keys()->dropQuote = true;
    connect(saveButton(), &QPushButton::clicked, this, &EntryScreen::save);
}

void EntryScreen::save()
{
    if (value(1).isEmpty()) {
        seam::message(this, QString::fromUtf8(kind().noCategory), seam::Buttons::Ok,
                      seam::Icon::Critical, QStringLiteral("UYARI"));
        categoryBox()->setFocus();
        return;
    }
    // Declined or failed: nothing is written and the typed record stays.
    if (!kaydet())  // FirmaKaydet / KisiKaydet
        return;

    if (kind().writesMailingRows) {
        try {
            mailing::GrupKaydet(value(1));
            mailing::MailKaydet(value(1), value(kEmail));
        } catch (const store::StoreError& e) {
            // The company itself is stored; only its mailing rows are missing.
            widgets::reportStoreError(
                this, QStringLiteral("FİRMA KAYDEDİLDİ, ANCAK E-POSTA LİSTESİNE YAZILAMADI."), e);
        }
    }

    clearTexts();
    list().DetayliAra();
    textBox(2)->setFocus();
}

bool EntryScreen::kaydet()
{
    if (seam::message(this, QString::fromUtf8(kind().entryQuestion), seam::Buttons::YesNo,
                      seam::Icon::Question) != seam::Answer::Yes)
        return false;

    // Everything is folded but the e-mail and web addresses, which are
    // stored as typed.
    QStringList values;
    for (int n = 1; n <= kValueCount; ++n)
        values.append(n == kEmail || n == kWeb ? value(n) : Turkish::BuyukHarfYap(value(n)));
    try {
        store::execute(kind().insert, values);
    } catch (const store::StoreError& e) {
        widgets::reportStoreError(this, e);
        return false;
    }
    return true;
}

}  // namespace screens
