#pragma once
// How a failed store operation is reported: in Turkish capitals, stop icon,
// title "HATA", the engine's own words on a second line. The screen stays
// usable; no success message follows.

class QWidget;
class QString;
namespace store { class StoreError; }

namespace shell {
void reportStoreError(QWidget* parent, const store::StoreError& error);
// The same with the operation's own headline, which gives way to
// "SUNUCUYA BAĞLANILAMADI." when the store's server could not be reached.
void reportStoreError(QWidget* parent, const QString& text, const store::StoreError& error);
void reportFailure(QWidget* parent, const QString& text, const QString& detail);
}
