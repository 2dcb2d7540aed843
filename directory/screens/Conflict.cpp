/*
 * Builds the messages shown when a save or a delete finds that another desk changed or deleted the
 * record after this desk read it. whose and which pick the company or the person wording from
 * store::Kind, and name takes the record's name from the row as it was read. The edit report asks
 * a Yes/No question for a changed record, while the delete report only informs.
 */
#include "Conflict.h"

#include "Seam.h"
#include "widgets/Failure.h"

namespace screens {

namespace {

QString u(const char* text)
{
    return QString::fromUtf8(text);
}

// "BU FİRMANIN" / "BU KİŞİNİN", "BU FİRMA" / "BU KİŞİ".
QString whose(store::Kind kind)
{
    // Any kind other than Company gets the person wording.
    return u(kind == store::Kind::Company ? "BU FİRMANIN" : "BU KİŞİNİN");
}
QString which(store::Kind kind)
{
    return u(kind == store::Kind::Company ? "BU FİRMA" : "BU KİŞİ");
}

// The record's name as the desk read it.
QString name(const QStringList& read)
{
    // Cell 1 of the row as read, trimmed; a row shorter than two cells gives an empty name.
    return read.value(1).trimmed();
}

}  // namespace

bool reportEditConflict(QWidget* parent, store::Kind kind, const QStringList& read,
                        const store::VersionedWrite& write)
{
    const QString lost = u("DEĞİŞİKLİKLERİNİZ KAYDEDİLMEDİ.");
    if (write.outcome == store::WriteOutcome::Deleted) {
        widgets::reportFailure(parent,
                               which(kind) + u(", SİZ DÜZENLERKEN BAŞKA BİR MASADA SİLİNDİ: ") +
                                   name(read) + u(".\n") + lost,
                               QString());
        // A deleted record has nothing to reload, so the answer is always false.
        return false;
    }
    const QString text = whose(kind) +
                         u(" BİLGİLERİ, SİZ DÜZENLERKEN BAŞKA BİR MASADA DEĞİŞTİRİLDİ: ") +
                         name(read) + u(".\n") + lost +
                         u("\n\nKAYDIN GÜNCEL BİLGİLERİ YÜKLENSİN Mİ? "
                           "(HAYIR: YAZDIKLARINIZ EKRANDA KALIR.)");
    // True only for Yes; the caller then refills the screen from write.current.
    return seam::message(parent, text, seam::Buttons::YesNo, seam::Icon::Warning,
                         QStringLiteral("HATA")) == seam::Answer::Yes;
}

void reportDeleteConflict(QWidget* parent, store::Kind kind, const QStringList& read,
                          const store::VersionedWrite& write)
{
    const QString text =
        write.outcome == store::WriteOutcome::Deleted
            ? which(kind) + u(" BAŞKA BİR MASADA ZATEN SİLİNMİŞ: ") + name(read) + u(".")
            : whose(kind) +
                  u(" BİLGİLERİ, LİSTE OKUNDUKTAN SONRA BAŞKA BİR MASADA "
                    "DEĞİŞTİRİLDİ: ") +
                  name(read) + u(".\nKAYIT SİLİNMEDİ; GÜNCEL BİLGİLERİNE BAKIP YENİDEN DENEYİNİZ.");
    // One message for both outcomes, with no question asked.
    widgets::reportFailure(parent, text, QString());
}

}  // namespace screens
