#include "EditScreen.h"

#include "Conflict.h"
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
    read_ = row;
}

void EditScreen::BilgiDuzenle()
{
    // Folded like the entry screens, so that a record reads and searches the
    // same whichever screen saved it; the two addresses stay as typed.
    QStringList values;
    for (int n = 1; n <= kValueCount; ++n)
        values.append(n == kEmail || n == kWeb ? value(n) : Turkish::BuyukHarfYap(value(n)));

    // Saved only over the record as this screen read it: a record another
    // desk changed or deleted meanwhile stays as that desk left it, and the
    // user's input stays on the screen unless the current values are asked
    // for.
    store::VersionedWrite write;
    try {
        write = store::updateRecord(kind().kind, values, read_);
    } catch (const store::StoreError& e) {
        widgets::reportStoreError(this, e);
        return;
    }
    if (write.outcome != store::WriteOutcome::Written) {
        if (reportEditConflict(this, kind().kind, read_, write))
            fillFrom(write.current);
        return;
    }

    list().DetayliAra();
    seam::message(this, QString::fromUtf8(kind().updated), seam::Buttons::Ok,
                  seam::Icon::Information, QStringLiteral("GÜNCELLENDİ"));
    accept();
}

}  // namespace screens
