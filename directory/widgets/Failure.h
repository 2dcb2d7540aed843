#pragma once
// How a failed store operation is reported: in Turkish capitals, stop icon,
// title "HATA", what happened on a second line (the engine's own words only
// when the cause is not one the user can be told about). The screen stays
// usable; no success message follows.

class QWidget;
class QString;
namespace store {
class StoreError;
}

namespace widgets {
void reportStoreError(QWidget* parent, const store::StoreError& error);
// `text` on the first line, the cause of `error` on the second; the headline
// gives way to "SUNUCUYA BAĞLANILAMADI." when the store's server could not be
// reached.
void reportStoreError(QWidget* parent, const QString& text, const store::StoreError& error);
void reportFailure(QWidget* parent, const QString& text, const QString& detail);
// The second line of a store failure.
QString failureCause(const store::StoreError& error);
}  // namespace widgets
