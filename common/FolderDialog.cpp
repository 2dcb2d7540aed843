/*
 * Shows Qt's own folder dialog modally through a Seam and returns a cleaned, absolute local folder
 * path, or an empty text when the user cancels or the choice is unusable. A single function-local
 * static holds the last accepted folder: rememberChoice writes it and chooserStart reads it,
 * falling back to the home folder when it is empty or no longer a folder. chooseFolder opens on
 * the caller's initialFolder when that is a folder, else on chooserStart(), and records every
 * accepted choice so the next chooser opens there.
 */
#include "FolderDialog.h"

#include "Seam.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QUrl>

namespace seam {

namespace {
QString& lastChoice()
{
    // Created on first use and shared by every chooser for the rest of the program's run.
    static QString folder;
    return folder;
}
}  // namespace

QString chooserStart()
{
    const QString& last = lastChoice();
    if (!last.isEmpty() && QFileInfo(last).isDir())
        return last;
    return QDir::homePath();
}

void rememberChoice(const QString& path)
{
    const QFileInfo info(path);
    // A file records its folder ("/home/u/a.txt" gives "/home/u"); a folder records itself.
    lastChoice() = info.isDir() ? info.absoluteFilePath() : info.absolutePath();
}

QString chooseFolder(Seam& through, const FolderDialog& how)
{
    QFileDialog dialog(how.owner, how.title);
    dialog.setObjectName(how.objectName);
    // Qt's own dialog, so that it looks the same everywhere and a status
    // line can be placed in it.
    dialog.setOption(QFileDialog::DontUseNativeDialog, true);
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly, true);
    dialog.setSupportedSchemes({QStringLiteral("file")});

    QLabel* status = nullptr;
    if (how.statusLine) {
        status = new QLabel(&dialog);
        status->setObjectName(QStringLiteral("StatusLine"));
        status->setTextInteractionFlags(Qt::TextSelectableByMouse);
        status->setTextFormat(Qt::PlainText);
        // When the layout is a grid, the status line takes a new row spanning all its columns;
        // otherwise it is appended to the layout.
        if (auto* grid = qobject_cast<QGridLayout*>(dialog.layout()))
            grid->addWidget(status, grid->rowCount(), 0, 1, grid->columnCount());
        else
            dialog.layout()->addWidget(status);
        // Only paths that are folders are shown, so highlighting anything else leaves the previous
        // text; the label as context object ends both connections when it is destroyed.
        const auto show = [status](const QString& path) {
            if (!path.isEmpty() && QFileInfo(path).isDir())
                status->setText(QDir::cleanPath(path));
        };
        QObject::connect(&dialog, &QFileDialog::currentChanged, status, show);
        QObject::connect(&dialog, &QFileDialog::directoryEntered, status, show);
    }

    const QString start = !how.initialFolder.isEmpty() && QFileInfo(how.initialFolder).isDir()
                              ? how.initialFolder
                              : chooserStart();
    dialog.setDirectory(start);
    // Fills the status line before any signal fires, so it is never blank when the dialog opens.
    if (status)
        status->setText(QDir::cleanPath(QFileInfo(start).absoluteFilePath()));

    if (through.showModal(&dialog) != QDialog::Accepted)
        return QString();
    // With no selection, value(0) gives an empty QUrl, which is not a local file, so an empty text
    // is answered.
    const QUrl chosen = dialog.selectedUrls().value(0);
    if (!chosen.isLocalFile())
        return QString();
    const QString path = chosen.toLocalFile();
    // existingOnly rejects a folder that was deleted, or typed but never created, while the dialog
    // was open.
    if (path.isEmpty() || !QDir::isAbsolutePath(path) ||
        (how.existingOnly && !QFileInfo(path).isDir()))
        return QString();
    rememberChoice(path);
    // cleanPath drops a trailing slash: "/home/u/" gives "/home/u".
    return QDir::cleanPath(path);
}

}  // namespace seam
