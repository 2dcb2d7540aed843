#include "ScriptedSeam.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>

ScriptedSeam::ScriptedSeam()
{
    seam::install(this);
}
ScriptedSeam::~ScriptedSeam()
{
    seam::install(nullptr);
}

seam::Answer ScriptedSeam::message(QWidget*, seam::Icon icon, const QString& title,
                                   const QString& text, seam::Buttons buttons)
{
    messages.append({icon, title, text, buttons});
    if (buttons == seam::Buttons::Ok)
        return seam::Answer::Ok;
    if (answers.empty())
        return defaultAnswer;
    const seam::Answer a = answers.front();
    answers.pop_front();
    return a;
}

int ScriptedSeam::showModal(QDialog* dialog)
{
    modalShown.append(dialog->objectName());
    QPointer<QDialog> d(dialog);
    d->show();
    if (modalHandlers.empty()) {
        d->reject();
        return QDialog::Rejected;
    }
    auto handler = std::move(modalHandlers.front());
    modalHandlers.pop_front();
    const int r = handler(dialog);
    if (d && d->isVisible())
        d->hide();
    return r;
}

void ScriptedSeam::endProgram(int exitCode)
{
    ++endCalls;
    lastExitCode = exitCode;
}
