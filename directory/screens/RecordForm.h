#pragma once
// The shared body of the entry, edit and details screens: a frame with the
// category box Combo1 and the value boxes Text2 to Text17 in two columns,
// each under its label, a heading, and the buttons below the right column.

#include "RecordKind.h"
#include "widgets/KeyPreview.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <array>
#include <functional>

class QComboBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace screens {

class ListHost;

// Orders category names by the Turkish alphabet, as the sorted boxes show them.
bool turkishLess(const QString& a, const QString& b);

// The record screens' key preview lives with the widget base.
using widgets::KeyPreview;

class RecordForm : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Entry, Edit, Details };

    RecordForm(const RecordKind& kind, ListHost& list, Mode mode, QWidget* parent);

    const RecordKind& kind() const { return kind_; }

    // Fills the category box with the kind's categories, in Turkish
    // alphabetical order on the entry and edit screens and in stored order on
    // the details screen; nothing is selected. The box
    // keeps what was read before a failure; the company entry screen's
    // loader then stops silently, every other one reports it.
    void KATEGORIYukle();

    // Fills the screen from a list row: value 1 into the category box (an
    // entry of that name is selected, or added when the category no longer
    // exists), values 2 to 17 into Text2 to Text17.
    void fill(const QStringList& row);

    // The text of value n (1 = category box, 2..17 = Text2..Text17).
    QString value(int n) const;
    void clearTexts();  // Text2 to Text17 emptied

    QComboBox* categoryBox() const { return combo_; }
    QPushButton* saveButton() const { return save_; }
    QPushButton* closeButton() const { return close_; }
    QWidget* textBox(int n) const;  // n = 2..17

    // Closing (Escape, KAPAT, the window's close button) with typed changes
    // not saved asks first; No keeps the screen open as it is.
    void reject() override;

protected:
    ListHost& list() { return list_; }
    KeyPreview* keys() const { return keys_; }
    void selectCategory(const QString& name);

private:
    QStringList typedValues() const;  // what closing without saving would lose
    void markUnchanged() { unchanged_ = typedValues(); }

    const RecordKind& kind_;
    ListHost& list_;
    Mode mode_;
    QFrame* frame_ = nullptr;
    QComboBox* combo_ = nullptr;
    std::array<QLineEdit*, 15> lines_{};  // Text2..Text16
    QPlainTextEdit* address_ = nullptr;   // Text17
    QPushButton* save_ = nullptr;         // Button1, not on the details screen
    QPushButton* close_ = nullptr;        // Button7
    KeyPreview* keys_ = nullptr;
    QStringList unchanged_;  // typedValues() as filled, emptied or saved
};

}  // namespace screens
