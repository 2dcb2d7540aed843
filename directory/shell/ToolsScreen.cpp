/*
 * Builds the ARAÇLAR dialog as one column of six icon buttons. Each button opens another screen
 * modally with this dialog as its parent, or starts the backup utility; KAPAT rejects the dialog.
 * startBackup looks for the executable yedekle in the store's program folder and starts it
 * detached, with the access code as its only argument and that folder as its working directory.
 * openToolsScreen runs the dialog modally as a local object.
 */
#include "ToolsScreen.h"

#include "PasswordScreen.h"
#include "Seam.h"
#include "import/ImportScreen.h"
#include "mailing/MailSettings.h"
#include "screens/ExportScreen.h"
#include "store/Store.h"
#include "Centre.h"
#include "widgets/Failure.h"

#include <QFileInfo>
#include <QFrame>
#include <QProcess>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace shell {

ToolsScreen::ToolsScreen(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form12"));
    setWindowTitle(QStringLiteral("ARAÇLAR"));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(frame);
    // The lambda captures frame, column and this by reference; the order of the calls below sets
    // the order of the buttons from top to bottom.
    const auto button = [&](const char* name, const QString& caption, QStyle::StandardPixmap icon) {
        // The icons come from the current style, so their look follows whatever style the
        // application uses.
        auto* b = new QPushButton(style()->standardIcon(icon), caption, frame);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        b->setMinimumSize(197, 63);  // 2955 by 945 twips
        b->setIconSize(QSize(24, 24));
        column->addWidget(b);
        return b;
    };
    QPushButton* password =
        button("Button1", QStringLiteral("ŞİFRE DEĞİŞTİR"), QStyle::SP_DialogApplyButton);
    QPushButton* backup = button("Button3", QStringLiteral("YEDEKLEME"), QStyle::SP_DriveHDIcon);
    QPushButton* close =
        button("Button7", QStringLiteral("KAPAT -ESC-"), QStyle::SP_DialogCloseButton);
    // The mail server settings sit below the other three.
    QPushButton* mail =
        button("Button6", QStringLiteral("SERVER AYARLARI"), QStyle::SP_FileDialogDetailedView);
    // The import of lists sits below the mail server settings.
    QPushButton* importButton =
        button("Button8", QStringLiteral("İÇE AKTAR"), QStyle::SP_DialogOpenButton);
    // The export beside it.
    QPushButton* exportButton =
        button("Button9", QStringLiteral("DIŞA AKTAR"), QStyle::SP_DialogSaveButton);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);

    // Every sub-screen gets this dialog as its parent, so it opens above the tools screen rather
    // than the main window.
    connect(password, &QPushButton::clicked, this, [this] { openPasswordScreen(this); });
    connect(backup, &QPushButton::clicked, this, [this] { startBackup(this); });
    connect(mail, &QPushButton::clicked, this, [this] { mailing::openMailSettings(this); });
    connect(importButton, &QPushButton::clicked, this,
            [this] { importing::openImportScreen(this); });
    connect(exportButton, &QPushButton::clicked, this, [this] { screens::openExportScreen(this); });
    // KAPAT, Esc and the close box close the screen.
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    seam::centreOnScreen(this);
}

bool startBackup(QWidget* parent)
{
    const QString folder = store::programFolder();
    const QString program = folder + QStringLiteral("/yedekle");
    // The file is checked first, so a missing utility gets a plain information message instead of
    // a failed start.
    if (!QFileInfo(program).isFile()) {
        seam::message(parent, QStringLiteral("YEDEKLEME ÜNİTESİNE ULAŞILAMIYOR.."),
                      seam::Buttons::Ok, seam::Icon::Information);
        return false;
    }
    // No shell, no waiting; the utility lives on by itself.
    if (!QProcess::startDetached(program, {QString::fromLatin1(velmora::kAccessCode)}, folder)) {
        // startDetached returns false when the process could not be started; the program's path is
        // shown as the detail.
        widgets::reportFailure(parent, QStringLiteral("YEDEKLEME ÜNİTESİ BAŞLATILAMADI."), program);
        return false;
    }
    return true;
}

void openToolsScreen(QWidget* parent)
{
    // Lives on the stack and is destroyed when the modal run ends.
    ToolsScreen screen(parent);
    seam::showModal(&screen);
}

}  // namespace shell
