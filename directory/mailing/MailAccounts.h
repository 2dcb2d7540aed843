#pragma once
// The outgoing mail accounts of the bulk mail module: the rows of `ayarlar`
// in meltrabulten.mdb, as the mail settings screen reads and writes them.
// No widgets here; every function throws store::StoreError.

#include <QList>
#include <QString>

namespace mailing {

struct MailAccount {
    QString id;        // the row's key as the store gives it
    QString server;    // infMailSunucu
    QString user;      // infMailKullaniciAdi
    QString password;  // infMailSifre
    QString sender;    // infMailYollayanadi
};

// Every account, in user-name order.
QList<MailAccount> readMailAccounts();
// Inserts one row (the id is made by the store).
void addMailAccount(const MailAccount& account);
// Deletes the row whose key `id` (as read) names: the key is read back as a
// number and written as its text, "7" for 7.
void deleteMailAccount(const QString& id);

}  // namespace mailing
