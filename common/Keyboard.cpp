/*
 * An application-wide event filter turns Return or keypad Enter on an enabled push button into a
 * click, unless the button carries the handlesEnter property. The filter is a named direct child
 * of the application, which lets pressButtonsOnEnter find it and install it only once.
 */
#include "Keyboard.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPushButton>

namespace keyboard {

namespace {

constexpr char kHandlesEnter[] = "handlesEnter";

class EnterPressesButton : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad modifier is masked out so keypad Enter counts; any other modifier, such as
        // Shift or Ctrl, lets the key pass on unchanged.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier))
            return false;
        auto* button = qobject_cast<QPushButton*>(watched);
        // Disabled buttons and those marked with handlesEnter get the key as usual.
        if (!button || !button->isEnabled() || button->property(kHandlesEnter).toBool())
            return false;
        button->click();
        // Returning true consumes the key, so it reaches neither the button nor its dialog's
        // default-button handling.
        return true;
    }
};

}  // namespace

void pressButtonsOnEnter(QApplication& app)
{
    // One filter per application, however often this is called.
    const QString name = QStringLiteral("EnterPressesButton");
    // Looks only among the application's direct children, where the filter below is parented.
    if (app.findChild<QObject*>(name, Qt::FindDirectChildrenOnly))
        return;
    auto* filter = new EnterPressesButton(&app);
    filter->setObjectName(name);
    app.installEventFilter(filter);
}

void handlesEnter(QWidget* control)
{
    control->setProperty(kHandlesEnter, true);
}

}  // namespace keyboard
