#pragma once
// How a failed store operation is reported: in Turkish capitals, stop icon,
// title "HATA", the engine's own words on a second line. The screen stays
// usable; no success message follows.

class QWidget;
class QString;
namespace store { class StoreError; }

namespace widgets {
void reportStoreError(QWidget* parent, const store::StoreError& error);
void reportFailure(QWidget* parent, const QString& text, const QString& detail);
} // namespace widgets
