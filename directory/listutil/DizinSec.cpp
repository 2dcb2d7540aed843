/*
 * Asks the user for a transfer target folder through seam::chooseFolder, parented to the given
 * owner or else the main window.
 */
#include "DizinSec.h"

#include "FolderDialog.h"
#include "Seam.h"

#include <QApplication>
#include <QWidget>

namespace listutil::DizinSec {

namespace {
QWidget* mainWindow()
{
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops)
        if (w->objectName() == QLatin1String("Form1"))
            return w;
    // When no top-level widget is named Form1, the active window is used; this can be null.
    return QApplication::activeWindow();
}
}  // namespace

QString ChooseFolder(const QString& initialFolder, QWidget* owner)
{
    return seam::chooseFolder(
        seam::current(), {QStringLiteral("DizinSec"), QStringLiteral("AKTARIM İÇİN HEDEF SEÇİN"),
                          initialFolder, owner ? owner : mainWindow(), false});
}

}  // namespace listutil::DizinSec
