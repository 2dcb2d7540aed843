/*
 * Turns a typed password into the decimal text it is stored as. Reads and writes the one stored
 * password through the store's read and update statements, throwing StoreError with the same
 * restore message when no row is found or none changed.
 */
#include "Password.h"

#include "Store.h"

namespace store {

std::optional<QString> passwordNumber(const QString& text)
{
    QString whole;
    QString fraction;
    bool comma = false;
    // A second comma falls to the last branch and makes the text no number, as any other character
    // does.
    for (const QChar c : text) {
        if (c == QLatin1Char(',') && !comma)
            comma = true;
        else if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            (comma ? fraction : whole).append(c);
        else
            return std::nullopt;
    }
    if (whole.isEmpty() && fraction.isEmpty())
        return std::nullopt;
    // For "00,50", whole "00" is stripped to empty and becomes "0", and fraction "50" loses its
    // trailing zero, giving "0,5".
    qsizetype lead = 0;
    while (lead < whole.size() && whole[lead] == QLatin1Char('0'))
        ++lead;
    whole = whole.mid(lead);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    while (fraction.endsWith(QLatin1Char('0')))
        fraction.chop(1);
    return fraction.isEmpty() ? whole : whole + QLatin1Char(',') + fraction;
}

QString readPassword()
{
    std::optional<QString> stored;
    readRows(Sql::PasswordRead, {}, [&](const RecordSet& rs) {
        stored = rs.field("parola");
        // Returning false stops reading after the first row.
        return false;
    });
    if (!stored)
        throw StoreError(
            QStringLiteral("KAYITLI ŞİFRE BULUNAMADI. VERİLERİ SON YEDEKTEN GERİ YÜKLEYİNİZ."));
    return *stored;
}

void writePassword(const QString& number)
{
    if (execute(Sql::PasswordUpdate, {number}) < 1)
        throw StoreError(
            QStringLiteral("KAYITLI ŞİFRE BULUNAMADI. VERİLERİ SON YEDEKTEN GERİ YÜKLEYİNİZ."));
}

}  // namespace store
