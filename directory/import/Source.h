#pragma once
// What the readers hand to the importer: a table of text cells with the
// place each row came from, or (for vCard) records already laid out in the
// directory's 17 values.

#include <QList>
#include <QString>
#include <QStringList>
#include <stdexcept>

namespace importing {

// `text` cut to at most `limit` characters, "..." marking the cut: file
// contents quoted in a message never grow it past what a screen shows.
inline QString shortened(const QString& text, qsizetype limit)
{
    return text.size() <= limit ? text : text.left(limit - 3) + QStringLiteral("...");
}

// A file that cannot be read: missing, damaged, of an unknown encoding.
// The text is Turkish and complete, ready to be shown as it is, and short.
class ReadError : public std::runtime_error {
public:
    static constexpr qsizetype kLimit = 1000;
    explicit ReadError(const QString& text)
        : std::runtime_error(shortened(text, kLimit).toStdString()),
          text_(shortened(text, kLimit))
    {}
    QString text() const { return text_; }

private:
    QString text_;
};

struct SourceRow {
    QString where;  // the row's place for messages: "12", "Sayfa2:5"
    QStringList cells;
    // A value stands far to the right of any list's captions (kept as this
    // mark, not as a cell): the row has cells beyond the captions.
    bool far = false;
};

// A spreadsheet or CSV file: the first row holds the captions.
struct Table {
    QStringList header;
    QList<SourceRow> rows;
};

// The reader that fits the file's name: .xls, .xlsx, .ods, .csv/.txt,
// .htm/.html, .vcf/.vcard.
enum class Format { Unknown, Xls, Xlsx, Ods, Csv, Html, VCard };
Format formatOf(const QString& path);

}  // namespace importing
