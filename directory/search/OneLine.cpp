/*
 * Cuts a text at each LF or CR, trims each piece, drops empty pieces and joins the rest with " /
 * ".
 */
#include "OneLine.h"

#include <QStringList>

namespace search {

bool hasLineBreak(QStringView text)
{
    for (const QChar c : text)
        if (c == u'\n' || c == u'\r')
            return true;
    return false;
}

QString oneLine(const QString& text)
{
    if (!hasLineBreak(text))
        return text;
    QStringList lines;
    qsizetype start = 0;
    const auto take = [&](qsizetype end) {
        const QString line = text.mid(start, end - start).trimmed();
        if (!line.isEmpty())
            lines.append(line);
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c != u'\n' && c != u'\r')
            continue;
        take(i);
        // A CR directly followed by LF is one break; skipping the LF keeps it from ending an
        // extra, empty piece.
        if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
        start = i + 1;
    }
    take(text.size());
    return lines.join(QStringLiteral(" / "));
}

}  // namespace search
