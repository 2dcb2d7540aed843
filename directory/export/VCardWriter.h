#pragma once
// vCard 3.0 for phones and address books: one card per record, UTF-8, lines
// ended by CR LF and folded at 75 octets, text values with their backslash
// escapes.
//
// A company's card is the company (ORG) with its first contact person as
// the card's name; a person's card is the person (N: surname; name). The
// telephones are TEL with TYPE cell, work or fax, the address fields one
// ADR (street; district; city; postal code; country), the category
// CATEGORIES. A value without a property of its own (a company's second
// contact person, a person's identity number) is a NOTE of its own, led by
// the list caption of the value ("İLGİLİ KİŞİ-2: ..."), by which the import
// puts it back in its place.

#include "ExportFile.h"
#include "Progress.h"
#include "Records.h"

#include <QByteArray>
#include <QStringList>

namespace exporting {

// The card of one record (its 17 values), lines folded, ended by CR LF.
QByteArray vCard(store::Kind kind, const QStringList& values);

// Writes the cards of the records in order. False when the progress asked to
// stop or a write failed (see file.failure()); the file is not committed.
bool writeVCards(ExportFile& file, const Records& records, const Progress& progress);

}  // namespace exporting
