#pragma once
class QWidget;

namespace shell {
// Opens the tools screen (F7, "ARAÇLAR -F7-") modally.
void openToolsScreen(QWidget* parent);
}
