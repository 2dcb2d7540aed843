/*
 * Builds the control's modal about dialog: a read-only text describing what the control does, and
 * an Exit button that closes it. The object names frmAbout, Text1 and Command1 let a test find the
 * dialog and its parts by name.
 */
#include "AboutBox.h"

#include "EngineHost.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace qorazip {

AboutBox::AboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QLatin1String(kControlTitle));
    setModal(true);

    auto* text = new QPlainTextEdit(this);
    text->setObjectName(QStringLiteral("Text1"));
    text->setReadOnly(true);
    text->setPlainText(
        QStringLiteral("QoraZip compresses folders into ZIP archives and extracts archives, "
                       "optionally protected by a password.\n"
                       "The work runs in the background, on worker threads of its two engine "
                       "libraries; the control reports progress, status and completion through "
                       "its events, and can pause, resume and cancel a running job.\n"
                       "It also lists the entries of an archive and reports the processor's "
                       "clock, vendor and brand."));

    auto* exit = new QPushButton(QStringLiteral("Exit"), this);
    exit->setObjectName(QStringLiteral("Command1"));
    exit->setDefault(true);
    // Accepting ends the modal run that the caller started, such as QoraZip::About through its
    // seam.
    connect(exit, &QPushButton::clicked, this, &QDialog::accept);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(text);
    layout->addWidget(exit, 0, Qt::AlignRight);
    resize(420, 220);
}

}  // namespace qorazip
