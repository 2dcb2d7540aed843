/*
 * Implements the test seam: each message box is recorded, checked for engine English words and
 * answered from a queue; modal dialogs are shown and handed to queued handlers; program end is
 * only counted. Construction installs the seam and destruction removes it, so it is active only
 * while an instance lives.
 */
#include "ScriptedSeam.h"

#include <QDialog>
#include <QEventLoop>
#include <QPointer>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

using namespace Qt::StringLiterals;

QString englishEngineWord(const QString& text)
{
    // Words of SQLite's, libpq's, strerror's, Qt's file and XML texts and
    // the zip engines' result texts that no Turkish message holds.
    static const QSet<QString> words = {
        u"database"_s,   u"locked"_s,         u"encrypted"_s, u"malformed"_s, u"readonly"_s,
        u"constraint"_s, u"unable"_s,         u"attempt"_s,   u"corrupt"_s,   u"connection"_s,
        u"refused"_s,    u"authentication"_s, u"timeout"_s,   u"timed"_s,     u"could"_s,
        u"permission"_s, u"denied"_s,         u"directory"_s, u"such"_s,      u"space"_s,
        u"exists"_s,     u"failed"_s,         u"error"_s,     u"errors"_s,    u"invalid"_s,
        u"unexpected"_s, u"premature"_s,      u"host"_s,      u"password"_s,  u"file"_s,
        u"disk"_s,       u"warnings"_s,       u"detected"_s,  u"the"_s,       u"not"_s,
        u"cannot"_s,     u"unknown"_s,        u"found"_s,     u"missing"_s,   u"archive"_s,
        u"zipfile"_s,    u"operation"_s,      u"system"_s,    u"device"_s,    u"resource"_s,
    };
    // The zip control's own boxes, English as the control describes them.
    static const QStringList described = {u"error loading the dll"_s,
                                          u"error locating the interface1 function"_s};
    // The control's own described texts are cut out first, so their words such as "error" and
    // "the" do not fail a box that quotes them.
    QString rest = text;
    for (const QString& d : described)
        rest.replace(d, QString());
    static const QRegularExpression word(u"[A-Za-z]+"_s);
    for (const QString& token : rest.split(QRegularExpression(u"\\s+"_s), Qt::SkipEmptyParts)) {
        // A token like "/var/database/x.mdb" is skipped whole.
        if (token.contains(u'/'))
            continue;  // a path: its names are the user's, not the engine's
        // A token like "(Database:" yields the letter run "Database", lowered to "database", which
        // matches.
        for (auto m = word.globalMatch(token); m.hasNext();) {
            const QString w = m.next().captured().toLower();
            if (words.contains(w))
                return w;
        }
    }
    return QString();
}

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
    const QString english = englishEngineWord(title + u'\n' + text);
    if (!allowEnglish && !english.isEmpty())
        QTest::qFail(
            qPrintable(u"a box shows the engine's English word \"%1\": %2"_s.arg(english, text)),
            __FILE__, __LINE__);
    // Ok-only boxes return Ok without taking a queued answer, so the queue lines up with questions
    // only.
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
    // The handler may delete the dialog; the QPointer then becomes null and the hide below is
    // skipped.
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
    // The program keeps running, so code after the end call still executes in tests.
    ++endCalls;
    lastExitCode = exitCode;
}
