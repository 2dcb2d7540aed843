#include "ButtonStrips.h"

#include <QFontMetricsF>
#include <QList>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>

namespace screens {

namespace {

constexpr qreal kSmallest = 6;
constexpr qreal kStep = 0.5;

// The room a caption has on its button, a few pixels kept free at the sides.
qreal roomFor(const QPushButton* b)
{
    QStyleOptionButton option;
    option.initFrom(b);
    option.text = b->text();
    qreal room = b->style()->subElementRect(QStyle::SE_PushButtonContents, &option, b).width() - 4;
    if (!b->icon().isNull())
        room -= b->iconSize().width() + 4;
    return room;
}

bool fits(const QList<QPushButton*>& strip, const QFont& f)
{
    const QFontMetricsF metrics(f);
    for (const QPushButton* b : strip)
        if (metrics.horizontalAdvance(b->text()) > roomFor(b))
            return false;
    return true;
}

}  // namespace

void fitStripCaptions(QWidget* window)
{
    QList<QPushButton*> buttons;
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        // Buttons of screens opened from this one are not its own.
        if (b->window() == window)
            buttons.append(b);
    }
    QFont f = window->font();
    if (buttons.isEmpty() || f.pointSizeF() <= 0)
        return;  // a pixel-sized font: left as it is
    // One size for every button of the window: strips in different sizes
    // read as a patchwork.
    while (!fits(buttons, f) && f.pointSizeF() - kStep >= kSmallest)
        f.setPointSizeF(f.pointSizeF() - kStep);
    for (QPushButton* b : buttons)
        b->setFont(f);
}

}  // namespace screens
