#pragma once
// The mailing rows a company save leaves in meltrabulten.mdb: its category
// as a mailing group and its e-mail address under that group. Written only,
// never read back by the directory program.

#include <QString>

namespace mailing {

// Adds the group named after the category (folded) unless a group of that
// name is there already. Throws store::StoreError.
void GrupKaydet(const QString& category);

// Adds one address row: the folded category and the address as typed, also
// when the address is empty or the same row exists already. Throws
// store::StoreError.
void MailKaydet(const QString& category, const QString& address);

}  // namespace mailing
