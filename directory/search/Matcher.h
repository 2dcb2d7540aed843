#pragma once
// The list search's test of a record: whether the search text occurs in one
// of its values, both folded with Turkish::BuyukHarfYap (so the search
// ignores the difference between capitals and small letters, i/İ and ı/I
// included).

#include "store/RecordSchema.h"

#include <QByteArrayView>
#include <QString>

#include <array>
#include <vector>

namespace search {

// BuyukHarfYap maps every UTF-16 unit to one unit on its own, so it is a
// table: folding a value during the search is one look-up per unit. Made
// on the first call; safe to call from several threads.
const std::vector<char16_t>& foldTable();

// Writes the folded UTF-16 of a value given as UTF-8 at `out` (room for
// utf8.size() units, which a UTF-8 sequence never exceeds) and returns the
// end. Malformed text is decoded as the rest of the program decodes it.
char16_t* appendFolded(QByteArrayView utf8, char16_t* out);

// The search text as the folded values are searched for it; empty when it
// finds every record with a value that is not empty.
QString foldedNeedle(const QString& searchText);

// What separates the folded values of a row: a character no folded search
// text holds, so that a match never spans two values.
inline constexpr char16_t kFoldSeparator = 0;

// Tells whether the folded search text occurs in one of a row's folded
// values. The values are decoded from UTF-8 and folded in one pass into one
// buffer, separated by a character that no search text holds, so a match
// never spans two values. One matcher serves one thread.
class Matcher {
public:
    explicit Matcher(const QString& searchText);

    // `values`: the 17 values of a row as UTF-8.
    bool found(const QByteArrayView* values);

private:
    static constexpr int kValueCount = store::kValueCount;

    void prepareScan();
    bool scan(QByteArrayView utf8) const;
    bool matchesAt(const unsigned char* p, const unsigned char* end) const;

    const std::vector<char16_t>& table_;
    QString needle_;
    std::vector<char16_t> buffer_;
    bool scan_ = false;
    std::array<bool, 256> startBytes_{};
};

}  // namespace search
