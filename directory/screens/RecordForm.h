#pragma once
// The shared body of the entry, edit and details screens: a frame with the
// category box Combo1 and the value boxes Text2 to Text17 in two columns,
// each under its label, a heading, and the buttons below the right column.
// Also the key preview of the record screens (F2, Enter as a move to the
// next control, the dropped double quote).

#include "RecordKind.h"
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

// Key preview for a screen: sees the keys of the given controls before they
// do. F2 runs `onF2`; with `enterMoves`, Enter first moves the focus to the
// next control of `order` and then still reaches the control; with
// `dropQuote`, a typed double quote never reaches a control.
class KeyPreview : public QObject {
public:
    KeyPreview(QObject* parent, QList<QWidget*> order);
    std::function<void()> onF2;
    std::function<void()> onF3;
    bool enterMoves = false;
    bool dropQuote = false;
protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
private:
    QList<QWidget*> m_order;
};

class RecordForm : public QDialog {
    Q_OBJECT
public:
    enum class Mode { Entry, Edit, Details };

    RecordForm(const RecordKind& kind, ListHost& list, Mode mode, QWidget* parent);

    const RecordKind& kind() const { return m_kind; }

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
    void clearTexts();   // Text2 to Text17 emptied

    QComboBox* categoryBox() const { return m_combo; }
    QPushButton* saveButton() const { return m_save; }
    QPushButton* closeButton() const { return m_close; }
    QWidget* textBox(int n) const;  // n = 2..17

protected:
    ListHost& list() { return m_list; }
    KeyPreview* keys() const { return m_keys; }
    void selectCategory(const QString& name);

private:
    const RecordKind& m_kind;
    ListHost& m_list;
    Mode m_mode;
    QFrame* m_frame = nullptr;
    QComboBox* m_combo = nullptr;
    std::array<QLineEdit*, 15> m_lines{};  // Text2..Text16
    QPlainTextEdit* m_address = nullptr;   // Text17
    QPushButton* m_save = nullptr;         // Button1, not on the details screen
    QPushButton* m_close = nullptr;        // Button7
    KeyPreview* m_keys = nullptr;
};

} // namespace screens
