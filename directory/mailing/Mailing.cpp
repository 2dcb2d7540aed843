/*
 * Both functions store the category folded by Turkish::BuyukHarfYap; GrupKaydet queries for the
 * folded name first and inserts only when no row came back.
 */
#include "Mailing.h"

#include "store/Store.h"
#include "store/Turkish.h"

namespace mailing {

void GrupKaydet(const QString& category)
{
    const QString group = Turkish::BuyukHarfYap(category);
    bool present = false;
    store::readRows(store::Sql::MailGroupFind, {group}, [&](const store::RecordSet&) {
        present = true;
        // One row settles it, so the callback returns false at once.
        return false;
    });
    if (!present)
        store::execute(store::Sql::MailGroupAdd, {group});
}

void MailKaydet(const QString& category, const QString& address)
{
    store::execute(store::Sql::MailAddressAdd, {Turkish::BuyukHarfYap(category), address});
}

}  // namespace mailing
