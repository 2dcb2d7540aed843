#pragma once
// The folder dialog of every program: Qt's own file dialog for folders of
// the file system only, shown modally through a seam. The directory
// program's export chooser and the zip control's folder browser are this
// one dialog with their own names, titles and owners.

#include <QString>

class QWidget;

namespace seam {

class Seam;

struct FolderDialog {
    QString objectName;  // the dialog's objectName, which tests look for
    QString title;
    QString initialFolder;  // opened on when it is a folder; else chooserStart()
    QWidget* owner = nullptr;
    // A status line under the view (objectName "StatusLine") that shows the
    // selected folder's path.
    bool statusLine = false;
    // Answer only a folder that still exists when the dialog closes.
    bool existingOnly = false;
};

// The chosen folder, without a trailing "/" ("/" itself stays "/"); an
// empty text when the user cancels or the choice is not a local folder.
QString chooseFolder(Seam& through, const FolderDialog& how);

// Where a file or folder chooser opens when it is given no folder of its
// own: the folder of the last choice made in this program, else the user's
// home (never the working folder, which is the program folder when started
// from the menu).
QString chooserStart();
// Remembers a chosen file's folder, or a chosen folder, for chooserStart().
void rememberChoice(const QString& path);

}  // namespace seam
