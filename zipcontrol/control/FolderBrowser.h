#pragma once
// The folder chooser of the zip control: a folder dialog without an owner,
// titled with the caller's text, that offers folders of the file system only,
// opens with the given folder selected and shows the selected folder's path
// in a status line below the view.

#include <QString>

namespace qorazip {

// Shows the dialog modally through the program's seam (objectName
// "BrowseForFolder", status line "StatusLine"). Returns the chosen folder
// without a trailing "/" ("/" itself stays "/"), or an empty text on cancel.
QString browseForFolder(const QString& title, const QString& initialFolder);

}  // namespace qorazip
