#pragma once
// A seam for tests: records every message box, answers from a script, lets
// a test drive each modal screen, and records program end instead of ending.

#include "Seam.h"

#include <QList>
#include <QString>
#include <deque>
#include <functional>

class QDialog;

struct RecordedMessage {
    seam::Icon icon;
    QString title;
    QString text;
    seam::Buttons buttons;
};

// The first word of the database engines', the system's or the zip
// engines' English failure texts found in `text` ("database", "denied",
// ...), ignoring paths; empty when there is none. Every box a ScriptedSeam
// records is checked with it, and a box that shows one fails the test.
QString englishEngineWord(const QString& text);

class ScriptedSeam : public seam::Seam {
public:
    // Installs itself on construction, restores the default on destruction.
    ScriptedSeam();
    ~ScriptedSeam() override;

    seam::Answer message(QWidget* parent, seam::Icon icon, const QString& title,
                         const QString& text, seam::Buttons buttons) override;
    int showModal(QDialog* dialog) override;
    void endProgram(int exitCode) override;

    // Answers for the next Yes/No questions, in order; when the queue is
    // empty a question is answered with `defaultAnswer`.
    std::deque<seam::Answer> answers;
    seam::Answer defaultAnswer = seam::Answer::Yes;

    // Drives a modal screen: gets the dialog (already shown, not modal) and
    // must finish it (accept/reject/done) or return a result code itself.
    // Handlers are taken in order; without one the dialog is rejected.
    std::deque<std::function<int(QDialog*)>> modalHandlers;

    // A test that shows an engine's text on purpose turns the check off.
    bool allowEnglish = false;

    QList<RecordedMessage> messages;
    QList<QString> modalShown;  // objectName of every dialog shown modally
    int endCalls = 0;
    int lastExitCode = -1;

    // Convenience for assertions.
    QString lastText() const { return messages.isEmpty() ? QString() : messages.last().text; }
    void clear()
    {
        messages.clear();
        modalShown.clear();
        endCalls = 0;
    }
};
