#include "KeyPreview.h"

#include <QKeyEvent>
#include <QPushButton>
#include <QWidget>

namespace widgets {

KeyPreview::KeyPreview(QObject* parent, QList<QWidget*> order)
    : QObject(parent),
      order_(std::move(order))
{
    for (QWidget* w : order_)
        w->installEventFilter(this);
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
        if (enterMoves) {
            // The move comes first; the key then still reaches its control
            // (a line break in the address box, a click on a button).
            const qsizetype at = order_.indexOf(static_cast<QWidget*>(watched));
            for (qsizetype i = 1; at >= 0 && i <= order_.size(); ++i) {
                QWidget* next = order_[(at + i) % order_.size()];
                if (next->isEnabled() && next->isVisible()) {
                    next->setFocus(Qt::TabFocusReason);
                    break;
                }
            }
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
