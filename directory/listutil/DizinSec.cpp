#include "DizinSec.h"

#include "Seam.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QUrl>

namespace listutil::DizinSec {

namespace {
QWidget* mainWindow()
{
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops)
        if (w->objectName() == QLatin1String("Form1"))
            return w;
    return QApplication::activeWindow();
}
}  // namespace

QString ChooseFolder(const QString& initialFolder, QWidget* owner)
{
    QFileDialog dialog(owner ? owner : mainWindow(), QStringLiteral("AKTARIM İÇİN HEDEF SEÇİN"));
    dialog.setObjectName(QStringLiteral("DizinSec"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    if (!initialFolder.isEmpty())
        dialog.setDirectory(initialFolder);

    if (seam::showModal(&dialog) != QDialog::Accepted)
        return {};
    const QUrl chosen = dialog.selectedUrls().value(0);
    if (!chosen.isLocalFile())
        return {};
    const QString path = chosen.toLocalFile();
    if (!QDir::isAbsolutePath(path))
        return {};
    return QDir::cleanPath(path);
}

}  // namespace listutil::DizinSec
