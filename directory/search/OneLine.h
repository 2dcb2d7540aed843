#pragma once
// How a list cell shows a value of several lines (a full address typed with
// Enter): on one line, its lines joined by " / ", so that every row of a list
// keeps one height. Only the showing changes; the value stays as stored.

#include <QString>
#include <QStringView>

namespace search {

// True when `text` holds a line break (LF or CR).
bool hasLineBreak(QStringView text);

// The one-line form: each line break ("\r\n", "\n" or "\r") becomes " / ";
// blanks around a break and empty lines are dropped. A text without a
// line break comes back unchanged.
QString oneLine(const QString& text);

}  // namespace search
