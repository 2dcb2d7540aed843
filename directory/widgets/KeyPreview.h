#pragma once
// The key preview of a screen (what a form with KeyPreview set does): the
// screen sees the keys of its controls before they do.

#include <QList>
#include <QObject>

#include <functional>

class QWidget;

namespace widgets {

// Key preview for a screen: sees the keys of the given controls before they
// do. F2 runs `onF2`; with `enterMoves`, Enter first moves the focus to the
// next control of `order` and then still reaches a button as a click (a
// multi-line box never gets it); with `dropQuote`, a typed double quote
// never reaches a control. Shift+Enter or Ctrl+Enter in a multi-line box
// inserts a line break.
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
    QList<QWidget*> order_;
};

}  // namespace widgets
