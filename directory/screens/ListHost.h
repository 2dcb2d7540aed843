#pragma once
// What the record screens need from the list screen that opened them.

#include <QStringList>

class QWidget;

namespace screens {

class ListHost {
public:
    virtual ~ListHost() = default;
    // Reloads the list: category query, search, fill, fit, count.
    virtual void DetayliAra() = 0;
    // The selected row's 19 cells: values 1 to 17, the key (kodu) and the
    // change counter (surum).
    // Empty when the list has no row.
    virtual QStringList selectedRow() const = 0;
    // The list screen's window, parent of the screens it opens.
    virtual QWidget* hostWidget() = 0;
};

}  // namespace screens
