#pragma once
// What the readers hand to the importer: a table of text cells with the
// place each row came from, or (for vCard) records already laid out in the
// directory's 17 values.

#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace importing {

// A file that cannot be read: missing, damaged, of an unknown encoding.
// The text is Turkish and complete, ready to be shown as it is.
class ReadError : public std::runtime_error {
public:
    explicit ReadError(const QString& text) : std::runtime_error(text.toStdString()), text_(text) {}
    QString text() const { return text_; }

private:
    QString text_;
};

struct SourceRow {
    QString where;  // the row's place for messages: "12", "Sayfa2:5"
    QStringList cells;
};

// A spreadsheet or CSV file: the first row holds the captions.
struct Table {
    QStringList header;
    QList<SourceRow> rows;
};

// The reader that fits the file's name: .xls, .xlsx, .csv/.txt, .vcf/.vcard.
enum class Format { Unknown, Xls, Xlsx, Csv, VCard };
Format formatOf(const QString& path);

}  // namespace importing
