#include "ButtonStrips.h"

#include <QFontMetricsF>
#include <QHash>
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
    QHash<QWidget*, QList<QPushButton*>> strips;
    QList<QWidget*> order;
    for (QPushButton* b : window->findChildren<QPushButton*>()) {
        // Buttons of screens opened from this one are not its own.
        if (b->window() != window)
            continue;
        QWidget* parent = b->parentWidget();
        if (!strips.contains(parent))
            order.append(parent);
        strips[parent].append(b);
    }
    for (QWidget* parent : order) {
        const QList<QPushButton*>& strip = strips[parent];
        QFont f = parent->font();
        if (f.pointSizeF() <= 0)
            continue;  // a pixel-sized font: left as it is
        while (!fits(strip, f) && f.pointSizeF() - kStep >= kSmallest)
            f.setPointSizeF(f.pointSizeF() - kStep);
        for (QPushButton* b : strip)
            b->setFont(f);
    }
}

}  // namespace screens
