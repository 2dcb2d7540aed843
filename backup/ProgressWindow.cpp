/*
 * Shows the run's progress in a modal dialog: a 10 ms timer polls the callback given at
 * construction and clamps its value into the bar, and the finishing_ flag, set only by finish(),
 * is what lets reject() and closeEvent() actually close the dialog.
 */
#include "ProgressWindow.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QTimer>
#include <QVBoxLayout>

namespace backup {

ProgressWindow::ProgressWindow(std::function<int()> sayac, QWidget* parent)
    : QDialog(parent),
      sayac_(std::move(sayac))
{
    setObjectName(QStringLiteral("Progressing"));
    setWindowTitle(QString());
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint);
    setModal(true);

    Label2 = new QLabel(QStringLiteral("YEDEKLEME ÜNİTESİ"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    QFont big = Label2->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.3);
    Label2->setFont(big);
    Label2->setAlignment(Qt::AlignCenter);
    Label1 = new QLabel(QStringLiteral("İŞLEM YAPILIRKEN LÜTFEN BEKLEYİN..."), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setAlignment(Qt::AlignCenter);
    Cubuk = new QProgressBar(this);
    Cubuk->setObjectName(QStringLiteral("Cubuk"));
    Cubuk->setRange(0, 100);
    Cubuk->setValue(0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(Label2);
    layout->addWidget(Label1);
    layout->addWidget(Cubuk);
    setMinimumWidth(360);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(10);
    connect(Timer1, &QTimer::timeout, this, &ProgressWindow::tick);
    Timer1->start();
}

void ProgressWindow::tick()
{
    // An empty callback reads as 0; a value outside 0 to 100, say 130, shows as 100.
    const int v = sayac_ ? sayac_() : 0;
    Cubuk->setValue(qBound(0, v, 100));
}

void ProgressWindow::finish()
{
    finishing_ = true;
    // The timer stops first and one more tick copies the final value, so the bar ends on it rather
    // than on a reading up to 10 ms old.
    Timer1->stop();
    tick();
    done(QDialog::Accepted);
}

void ProgressWindow::reject()
{
    if (finishing_)
        QDialog::reject();
}

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    if (finishing_)
        QDialog::closeEvent(event);
    else
        event->ignore();
}

}  // namespace backup
