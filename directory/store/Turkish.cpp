#include "Turkish.h"

namespace Turkish {

namespace {

// Maps every character of `text` to one character: a BMP character through
// `special`, a character outside the BMP (a surrogate pair) to its capital
// when that is again one such character. Characters without a one-to-one
// capital stay as they are (QChar::toUpper is the simple mapping: ß stays ß).
template <typename Special>
QString upperEach(const QString& text, Special special)
{
    QString out = text;
    QChar* o = out.data();
    const qsizetype n = out.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = o[i].unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(o[i + 1].unicode())) {
            const char32_t cp = QChar::surrogateToUcs4(c, o[i + 1].unicode());
            const char32_t up = QChar::toUpper(cp);
            if (QChar::requiresSurrogates(up)) {
                o[i] = QChar(QChar::highSurrogate(up));
                o[i + 1] = QChar(QChar::lowSurrogate(up));
            }
            ++i;
            continue;
        }
        o[i] = QChar(special(c));
    }
    return out;
}

inline char16_t plainUpper(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    const char32_t u = QChar::toUpper(char32_t(c));
    return u <= 0xFFFF ? char16_t(u) : c;
}

}  // namespace

QString BuyukHarfYap(const QString& text)
{
    return upperEach(text, [](char16_t c) -> char16_t {
        switch (c) {
        case u'i':
            return u'\u0130';  // i
        case u'\u0131':
            return u'I';  // ı
        case u'\u015F':
            return u'\u015E';  // ş
        case u'\u00F6':
            return u'\u00D6';  // ö
        case u'\u011F':
            return u'\u011E';  // ğ
        case u'\u00E7':
            return u'\u00C7';  // ç
        case u'\u00FC':
            return u'\u00DC';  // ü
        default:
            return plainUpper(c);
        }
    });
}

QString ordinaryUpper(const QString& text)
{
    // ı has the ordinary capital I already; i (ASCII) becomes I as well.
    return upperEach(text, plainUpper);
}

}  // namespace Turkish
