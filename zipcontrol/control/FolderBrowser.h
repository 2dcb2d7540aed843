#pragma once
// The folder chooser of the zip control: a folder dialog without an owner,
// titled with the caller's text, that offers folders of the file system only,
// opens with the given folder selected and shows the selected folder's path
// in a status line below the view.

#include <QString>

namespace seam {
class Seam;
}

namespace qorazip {

// Shows the dialog modally through the given seam (objectName
// "BrowseForFolder", status line "StatusLine"). Returns the chosen folder
// without a trailing "/" ("/" itself stays "/"), or an empty text on cancel.
QString browseForFolder(seam::Seam& through, const QString& title, const QString& initialFolder);

}  // namespace qorazip
