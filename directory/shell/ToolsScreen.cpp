#include "ToolsScreen.h"

namespace shell {
// Placeholder until the tools screen exists.
void openToolsScreen(QWidget*) {}
}
