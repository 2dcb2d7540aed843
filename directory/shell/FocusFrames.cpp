#include "FocusFrames.h"

#include <QApplication>
#include <QProxyStyle>
#include <QStyleOption>

namespace shell {

namespace {

class FocusAlwaysStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override
    {
        withFocusShown(option, [&](const QStyleOption* o) {
            QProxyStyle::drawPrimitive(element, o, painter, widget);
        });
    }
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        withFocusShown(option, [&](const QStyleOption* o) {
            QProxyStyle::drawControl(element, o, painter, widget);
        });
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override
    {
        withFocusShown(option, [&](const QStyleOptionComplex* o) {
            QProxyStyle::drawComplexControl(control, o, painter, widget);
        });
    }

private:
    // The styles draw a focus frame only with State_KeyboardFocusChange;
    // it is added for the call and taken away again, so that the caller's
    // option is left as it was.
    template <typename Option, typename Draw>
    static void withFocusShown(const Option* option, Draw draw)
    {
        if (!option || !(option->state & State_HasFocus) ||
            (option->state & State_KeyboardFocusChange)) {
            draw(option);
            return;
        }
        auto& o = const_cast<Option&>(*option);
        o.state |= State_KeyboardFocusChange;
        draw(&o);
        o.state &= ~State_KeyboardFocusChange;
    }
};

}  // namespace

void showFocusAlways(QApplication& app)
{
    app.setStyle(new FocusAlwaysStyle(QApplication::style()->name()));
}

}  // namespace shell
