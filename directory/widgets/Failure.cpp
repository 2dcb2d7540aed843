#include "Failure.h"

#include "Seam.h"
#include "store/Store.h"

namespace widgets {

void reportFailure(QWidget* parent, const QString& text, const QString& detail)
{
    seam::message(parent, detail.isEmpty() ? text : text + QLatin1Char('\n') + detail,
                  seam::Buttons::Ok, seam::Icon::Critical, QStringLiteral("HATA"));
}

QString failureCause(const store::StoreError& error)
{
    return store::causeText(error.cause(), error.message());
}

void reportStoreError(QWidget* parent, const QString& text, const store::StoreError& error)
{
    // A server that cannot be reached is named as such, whatever the
    // operation was; the cause stands on the second line.
    reportFailure(parent,
                  error.isServerUnreachable() ? QString::fromUtf8(store::kServerUnreachable) : text,
                  failureCause(error));
}

void reportStoreError(QWidget* parent, const store::StoreError& error)
{
    reportStoreError(parent, QStringLiteral("VERİTABANI İŞLEMİ YAPILAMADI."), error);
}

}  // namespace widgets
