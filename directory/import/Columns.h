#pragma once
// Which directory value each column of a list fills, found by the column's
// caption: the directory's own captions, the usual Turkish ones and the
// layouts of mail clients and web mail, compared after folding by the
// Turkish alphabet, with the Turkish letters read as their plain Latin ones
// and blanks and punctuation left out ("Cep Tel 1", "CEP TEL-1" and
// "cep tel-1" are one caption). Numbered captions of web mail ("Phone 2 -
// Value") are found with their number left out.
//
// A column does not own its value: several telephone or e-mail columns, or
// two columns of one caption, fill the record's free values of their kind
// row by row, in column order, and what finds no free value is kept as a
// line of the address.

#include "screens/RecordKind.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace importing {

enum class Role {
    None,
    Value,       // the value `value`, or the next free one of its kind
    Category,    // value 1; web mail's "* myContacts ::: Aile" reads as AİLE
    FullName,    // "Adı Soyadı": split into name and surname, or the contact
    GivenName,   // joined with blanks into the name (the contact for companies)
    FamilyName,  // the surname (the contact for companies)
    TypedPhone,  // web mail's "Phone n - Value": its kind is in `typeColumn`
    Note,        // no value of its own: a line of the address
};

struct Column {
    Role role = Role::None;
    int value = 0;        // 1..17 for Value, Category
    int typeColumn = -1;  // for TypedPhone
    QString caption;      // as written in the file, trimmed
};

struct ColumnMap {
    QList<Column> columns;
    // Captions of the columns that fill nothing, in list order. Empty
    // captions (the key column of an export) are not named.
    QStringList ignored;
    bool any() const;
    // A column that names the record: the company or its contact, a
    // person's name or surname.
    bool hasName() const;
    // "Tel No → İŞ TEL-1" for every column that fills something, for the
    // preview.
    QStringList placement(screens::Kind kind) const;
};

ColumnMap matchColumns(const QStringList& header, screens::Kind kind);

// True when the cells read as a caption row for either book (a title row
// above the captions does not).
bool looksLikeCaptions(const QStringList& cells);

// The comparison form of a caption.
QString captionKey(const QString& caption);

// The values of a kind that one column may fill, the given one first;
// {value} for a value of a kind of its own.
QList<int> valuesOfKind(int value, screens::Kind kind);

}  // namespace importing
