#include "Matcher.h"

#include "Utf8.h"
#include "store/Turkish.h"

namespace search {

const std::vector<char16_t>& foldTable()
{
    static const std::vector<char16_t> table = [] {
        QString all(0x10000, Qt::Uninitialized);
        for (int c = 0; c < 0x10000; ++c)
            all[c] = QChar(char16_t(c));
        const QString folded = Turkish::BuyukHarfYap(all);
        std::vector<char16_t> t(0x10000);
        for (int c = 0; c < 0x10000; ++c)
            t[static_cast<size_t>(c)] = folded[c].unicode();
        return t;
    }();
    return table;
}

QString foldedNeedle(const QString& searchText)
{
    QString needle = Turkish::BuyukHarfYap(searchText);
    needle.remove(QChar(kFoldSeparator));
    return needle;
}

Matcher::Matcher(const QString& searchText) : table_(foldTable()), needle_(foldedNeedle(searchText))
{
    prepareScan();
}

bool Matcher::found(const QByteArrayView* values)
{
    if (needle_.isEmpty()) {
        // The empty text occurs in every value that is not empty.
        for (int v = 0; v < kValueCount; ++v)
            if (!values[v].isEmpty())
                return true;
        return false;
    }
    if (scan_) {
        for (int v = 0; v < kValueCount; ++v)
            if (scan(values[v]))
                return true;
        return false;
    }
    size_t units = 0;
    for (int v = 0; v < kValueCount; ++v)
        units += static_cast<size_t>(values[v].size()) + 1;
    // A UTF-8 sequence never decodes to more UTF-16 units than it has
    // bytes.
    if (buffer_.size() < units)
        buffer_.resize(units * 2);
    char16_t* out = buffer_.data();
    for (int v = 0; v < kValueCount; ++v) {
        out = appendFolded(values[v], out);
        *out++ = kFoldSeparator;
    }
    return QStringView(buffer_.data(), out - buffer_.data()).indexOf(needle_) >= 0;
}

// Most values do not hold the search text, and most of their bytes can be
// passed over without decoding: the text can only begin at a byte that
// starts the encoding of a character folding to its first character. Only
// there is the value decoded and compared. A search text holding the
// replacement character or a lone surrogate is left to the full decoding.
void Matcher::prepareScan()
{
    scan_ = false;
    startBytes_.fill(false);
    if (needle_.isEmpty() || needle_.contains(QChar(QChar::ReplacementCharacter)))
        return;
    for (qsizetype i = 0; i < needle_.size(); ++i) {
        const QChar c = needle_.at(i);
        if (c.isHighSurrogate()) {
            if (i + 1 >= needle_.size() || !needle_.at(i + 1).isLowSurrogate())
                return;
            ++i;
        } else if (c.isLowSurrogate()) {
            return;
        }
    }
    const char16_t first = needle_.at(0).unicode();
    if (QChar::isHighSurrogate(first)) {
        for (unsigned b = 0xF0; b <= 0xF4; ++b)
            startBytes_[b] = true;
    } else {
        for (char32_t u = 0; u < 0x10000; ++u) {
            if (table_[u] != first || QChar::isSurrogate(u))
                continue;
            const unsigned lead = u < 0x80 ? u : u < 0x800 ? 0xC0 | (u >> 6) : 0xE0 | (u >> 12);
            startBytes_[lead] = true;
        }
    }
    scan_ = true;
}

bool Matcher::scan(QByteArrayView utf8) const
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    for (; p < end; ++p)
        if (startBytes_[*p] && matchesAt(p, end))
            return true;
    return false;
}

// Whether the folded text from p on begins with the search text.
bool Matcher::matchesAt(const unsigned char* p, const unsigned char* end) const
{
    const auto* n = reinterpret_cast<const char16_t*>(needle_.utf16());
    const char16_t* const nEnd = n + needle_.size();
    while (n < nEnd) {
        if (p >= end)
            return false;
        char32_t cp = 0;
        const int len = decodeUtf8(p, end, cp);
        if (len == 0)
            return false;
        p += len;
        if (cp < 0x10000) {
            if (table_[cp] != *n++)
                return false;
        } else {
            if (QChar::highSurrogate(cp) != *n++ || n >= nEnd || QChar::lowSurrogate(cp) != *n++)
                return false;
        }
    }
    return true;
}

char16_t* appendFolded(QByteArrayView utf8, char16_t* out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
    const auto* end = p + utf8.size();
    char16_t* const start = out;
    const char16_t* table = foldTable().data();
    while (p < end) {
        const unsigned b = *p;
        if (b < 0x80) {
            *out++ = table[b];
            ++p;
            continue;
        }
        char32_t cp = 0;
        const int len = decodeUtf8(p, end, cp);
        if (len == 0) {
            // Malformed text is decoded as the rest of the program decodes
            // it.
            out = start;
            for (const QChar c : QString::fromUtf8(utf8))
                *out++ = table[c.unicode()];
            return out;
        }
        if (cp < 0x10000) {
            *out++ = table[cp];
        } else {
            // Surrogates fold to themselves.
            *out++ = QChar::highSurrogate(cp);
            *out++ = QChar::lowSurrogate(cp);
        }
        p += len;
    }
    return out;
}

}  // namespace search
