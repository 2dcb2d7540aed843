#pragma once
// The folder chooser: the folder dialog through which the user picks the
// folder that an export writes into.

#include <QString>

class QWidget;

namespace listutil::DizinSec {

// Shows the folder dialog (objectName "DizinSec", title "AKTARIM İÇİN HEDEF
// SEÇİN") modally through the seam, opening on `initialFolder` when one is
// given. Returns the chosen folder without a trailing separator ("/" stays
// "/"), or an empty text when the user cancels or the choice is not a local
// folder. The owner is `owner`, else the main window, else the active window.
QString ChooseFolder(const QString& initialFolder, QWidget* owner = nullptr);

}  // namespace listutil::DizinSec
