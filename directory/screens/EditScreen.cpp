#include "EditScreen.h"

#include "ListHost.h"
#include "RecordKind.h"
#include "Seam.h"
#include "store/Store.h"
#include "store/Turkish.h"
#include "widgets/Failure.h"

#include <QPushButton>

namespace screens {

namespace {
constexpr int kEmail = 15;
constexpr int kWeb = 16;
constexpr int kKeyCell = 17;
}  // namespace

EditScreen::EditScreen(const RecordKind& kind, ListHost& list, QWidget* parent)
    : RecordForm(kind, list, Mode::Edit, parent)
{
    keys()->onF2 = [this] { BilgiDuzenle(); };
    // Only the person screen turns Enter into a move and drops the double quote.
    keys()->enterMoves = kind.editEnterAndQuote;
    keys()->dropQuote = kind.editEnterAndQuote;
    connect(saveButton(), &QPushButton::clicked, this, &EditScreen::BilgiDuzenle);
}

void EditScreen::fillFrom(const QStringList& row)
{
    fill(row);
    key_ = row.size() > kKeyCell ? row[kKeyCell] : QString();
}

void EditScreen::BilgiDuzenle()
{
    // Folded like the entry screens, so that a record reads and searches the
    // same whichever screen saved it; the two addresses stay as typed.
    QStringList values;
    for (int n = 1; n <= kValueCount; ++n)
        values.append(n == kEmail || n == kWeb ? value(n) : Turkish::BuyukHarfYap(value(n)));
    values.append(key_);

    int changed = 0;
    try {
        changed = store::execute(kind().update, values);
    } catch (const store::StoreError& e) {
        widgets::reportStoreError(this, e);
        return;
    }
    if (changed == 0) {
        // Deleted elsewhere (another program window) while being edited.
        widgets::reportFailure(
            this, QStringLiteral("KAYIT BULUNAMADI, DEĞİŞİKLİKLER KAYDEDİLEMEDİ."), QString());
        return;
    }

    list().DetayliAra();
    seam::message(this, QString::fromUtf8(kind().updated), seam::Buttons::Ok,
                  seam::Icon::Information, QStringLiteral("GÜNCELLENDİ"));
    accept();
}

}  // namespace screens
