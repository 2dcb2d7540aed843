#pragma once
// The one seam through which a program shows message boxes, shows screens
// modally and ends itself at once. Production code calls the free functions
// below; tests install a scripted seam that records and answers.

#include <QPoint>
#include <QString>

class QWidget;
class QDialog;
class QCoreApplication;

namespace seam {

enum class Icon { None, Information, Question, Critical, Warning };
enum class Buttons { Ok, YesNo };
enum class Answer { Ok, Yes, No };

class Seam {
public:
    virtual ~Seam() = default;
    // Shows a modal message box; `title` is never empty here (the caller's
    // program title is filled in by message()).
    virtual Answer message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                           Buttons buttons) = 0;
    // Shows a dialog modally and returns its result code.
    virtual int showModal(QDialog* dialog) = 0;
    // Ends the process at once, without running close handlers. In
    // production it does not return; a test seam records it and returns, so
    // callers return right after calling it.
    virtual void endProgram(int exitCode) = 0;
};

// The production seam: QMessageBox, QDialog::exec and _exit.
class WidgetSeam : public Seam {
public:
    Answer message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                   Buttons buttons) override;
    int showModal(QDialog* dialog) override;
    void endProgram(int exitCode) override;
};

// The seam of a program that runs without windows (unattended, or a command
// line tool): every message box becomes one line "title: text" on standard
// error (line breaks as blanks), Ok for a message and No for a question.
class ConsoleSeam : public WidgetSeam {
public:
    Answer message(QWidget* parent, Icon icon, const QString& title, const QString& text,
                   Buttons buttons) override;
};

// Writes one line to standard error.
void printError(const QString& text);

// The seam in force; a WidgetSeam until another is installed. The caller
// keeps ownership of an installed seam; nullptr restores the default.
Seam& current();
void install(Seam* s);

// A seam that hands every call to this program's seam in force (current()).
// A library that shows boxes is given this one, so that its boxes follow
// whatever seam the program installs, now or later.
Seam& forwarding();

// The title a message box shows when it has none of its own.
void setProgramTitle(const QString& title);
QString programTitle();

// Message box through the seam. An empty title shows the program title.
// A carriage return in the text becomes a line break.
Answer message(QWidget* parent, const QString& text, Buttons buttons = Buttons::Ok,
               Icon icon = Icon::None, const QString& title = QString());
// The same through a given seam (a library that was handed one).
Answer message(Seam& through, QWidget* parent, const QString& text, Buttons buttons, Icon icon,
               const QString& title);
int showModal(QDialog* dialog);
void endProgram(int exitCode = 0);

// Where a box opens: centred on the window of `parent` when that window is
// shown, else centred on the screen.
QPoint centredPlace(const QWidget* box, const QWidget* parent);

// Loads Qt's Turkish translation of standard buttons and dialogs
// ("Evet", "Hayır", "Tamam", "İptal").
void installTurkishTranslation(QCoreApplication& app);

}  // namespace seam
