#pragma once
// vCard files (versions 2.1, 3.0 and 4.0), as phones and address books
// export their contacts: folded lines, backslash escapes, QUOTED-PRINTABLE
// values with their CHARSET, types given as TYPE= or bare (2.1).

#include "Source.h"

#include <QByteArray>

namespace importing {

struct VCardPhone {
    QString number;
    QStringList types;  // in capitals: CELL, WORK, HOME, FAX, VOICE, ...
};

struct VCardAddress {
    // post office box, extended address, street, locality, region, postal
    // code, country
    QStringList parts;
};

struct Contact {
    QString where;          // the line of BEGIN:VCARD
    QString formattedName;  // FN
    QStringList name;       // N: family, given, additional, prefixes, suffixes
    QString organisation;   // ORG, its units joined with blanks
    QList<VCardPhone> phones;
    QStringList emails;
    QStringList urls;
    QList<VCardAddress> addresses;
    QStringList notes;
    QStringList categories;  // CATEGORIES: the first is the record's category
};

// Throws ReadError when the file holds no card, a card does not end, or a
// value cannot be decoded.
QList<Contact> parseVCards(const QByteArray& bytes);
QList<Contact> readVCards(const QString& path);

}  // namespace importing
