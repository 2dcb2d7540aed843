#include "FocusFrames.h"

#include <QApplication>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleOption>

namespace focus {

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
        if (element == CE_PushButton && option && (option->state & State_HasFocus))
            drawButtonFocus(option, painter);
    }
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                            QPainter* painter, const QWidget* widget) const override
    {
        withFocusShown(option, [&](const QStyleOptionComplex* o) {
            QProxyStyle::drawComplexControl(control, o, painter, widget);
        });
    }

private:
    // The styles' own focus frame on a button is a faint dotted or one-pixel
    // line; a frame two pixels wide in the palette's highlight colour is
    // drawn inside the button's edge, where every style leaves room.
    static void drawButtonFocus(const QStyleOption* option, QPainter* painter)
    {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing, false);
        const QColor colour = option->palette.color(QPalette::Active, QPalette::Highlight);
        const QRect r = option->rect.adjusted(kFocusInset, kFocusInset, -kFocusInset, -kFocusInset);
        painter->fillRect(QRect(r.left(), r.top(), r.width(), kFocusWidth), colour);
        painter->fillRect(QRect(r.left(), r.bottom() - kFocusWidth + 1, r.width(), kFocusWidth),
                          colour);
        painter->fillRect(QRect(r.left(), r.top(), kFocusWidth, r.height()), colour);
        painter->fillRect(QRect(r.right() - kFocusWidth + 1, r.top(), kFocusWidth, r.height()),
                          colour);
        painter->restore();
    }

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

}  // namespace focus
