#include "FolderBrowser.h"

#include "Seam.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>

namespace qorazip {

QString browseForFolder(seam::Seam& through, const QString& title, const QString& initialFolder)
{
    QFileDialog dialog(nullptr, title);
    dialog.setObjectName(QStringLiteral("BrowseForFolder"));
    // Qt's own dialog, so that the status line can be placed in it.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setSupportedSchemes({QStringLiteral("file")});

    auto* status = new QLabel(&dialog);
    status->setObjectName(QStringLiteral("StatusLine"));
    status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    status->setTextFormat(Qt::PlainText);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
        grid->addWidget(status, grid->rowCount(), 0, 1, grid->columnCount());
    else
        dialog.layout()->addWidget(status);
    const auto show = [status](const QString& path) {
        if (!path.isEmpty() && QFileInfo(path).isDir())
            status->setText(QDir::cleanPath(path));
    };
    QObject::connect(&dialog, &QFileDialog::currentChanged, status, show);
    QObject::connect(&dialog, &QFileDialog::directoryEntered, status, show);

    if (!initialFolder.isEmpty() && QFileInfo(initialFolder).isDir()) {
        dialog.setDirectory(initialFolder);
        show(QFileInfo(initialFolder).absoluteFilePath());
    }

    if (through.showModal(&dialog) != QDialog::Accepted)
        return QString();
    const QString chosen = dialog.selectedFiles().value(0);
    if (chosen.isEmpty() || !QDir::isAbsolutePath(chosen) || !QFileInfo(chosen).isDir())
        return QString();
    return QDir::cleanPath(chosen);
}

}  // namespace qorazip
