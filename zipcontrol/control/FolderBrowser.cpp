/*
 * Passes the request to the seam's folder chooser as an ownerless dialog named BrowseForFolder.
 */
#include "FolderBrowser.h"

#include "FolderDialog.h"

namespace qorazip {

QString browseForFolder(seam::Seam& through, const QString& title, const QString& initialFolder)
{
    return seam::chooseFolder(
        through, {QStringLiteral("BrowseForFolder"), title, initialFolder, nullptr, true, true});
}

}  // namespace qorazip
