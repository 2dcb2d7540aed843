#include "KeyPreview.h"

#include "Keyboard.h"

#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

namespace widgets {

KeyPreview::KeyPreview(QObject* parent, QList<QWidget*> order)
    : QObject(parent),
      order_(std::move(order))
{
    for (QWidget* w : order_) {
        w->installEventFilter(this);
        keyboard::handlesEnter(w);
    }
}

bool KeyPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_F2 && onF2) {
        onF2();
        return true;
    }
    if (key->key() == Qt::Key_F3 && onF3) {
        onF3();
        return true;
    }
    if (dropQuote && key->text() == QLatin1String("\""))
        return true;
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
        auto* text = qobject_cast<QPlainTextEdit*>(watched);
        // Shift+Enter or Ctrl+Enter is the line break of a multi-line box.
        if (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) {
            if (text && !text->isReadOnly())
                text->insertPlainText(QStringLiteral("\n"));
            return text != nullptr;
        }
        if (enterMoves) {
            // The move comes first; the key then still reaches a button as a
            // click. A multi-line box does not get it: a line break left
            // behind would stand under the caret of a box that lost the
            // focus.
            const qsizetype at = order_.indexOf(static_cast<QWidget*>(watched));
            for (qsizetype i = 1; at >= 0 && i <= order_.size(); ++i) {
                QWidget* next = order_[(at + i) % order_.size()];
                if (next->isEnabled() && next->isVisible()) {
                    next->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
            if (text)
                return true;
        }
        // Buttons are not dialog defaults (Enter in a box must not save), so
        // a focused button takes Enter as a click here.
        if (auto* button = qobject_cast<QPushButton*>(watched)) {
            button->click();
            return true;
        }
    }
    return false;
}

}  // namespace widgets
