/*
 * Thin wrappers that pass fixed store queries and their arguments; store errors are not caught
 * here and reach the caller.
 */
#include "MailAccounts.h"

#include "store/Store.h"

namespace mailing {

QList<MailAccount> readMailAccounts()
{
    QList<MailAccount> accounts;
    store::readRows(store::Sql::MailSettingsList, {}, [&](const store::RecordSet& rs) {
        accounts.append({rs.field("id"), rs.field("infMailSunucu"), rs.field("infMailKullaniciAdi"),
                         rs.field("infMailSifre"), rs.field("infMailYollayanadi")});
        return true;
    });
    return accounts;
}

void addMailAccount(const MailAccount& account)
{
    store::execute(store::Sql::MailSettingsAdd,
                   {account.server, account.user, account.password, account.sender});
}

void deleteMailAccount(const QString& id)
{
    // The id goes through a number and back: "7" stays "7", and text that is not a number becomes
    // "0".
    store::execute(store::Sql::MailSettingsDelete, {QString::number(id.toDouble(), 'g', 17)});
}

}  // namespace mailing
