#include "Turkish.h"

namespace Turkish {

namespace {
// One character's ordinary capital, or the character itself when its full
// capital is not a single UTF-16 unit of the same kind.
inline char16_t upperOne(char16_t c)
{
    if (c < 0x80)
        return (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
    return QChar(c).toUpper().unicode();   // QChar::toUpper is one-to-one
}
} // namespace

QString BuyukHarfYap(const QString& text)
{
    QString out(text.size(), Qt::Uninitialized);
    const QChar* in = text.constData();
    QChar* o = out.data();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = in[i].unicode();
        char16_t r;
        switch (c) {
        case u'i': r = u'\u0130'; break;
        case u'\u0131': r = u'I'; break;
        case u'\u015F': r = u'\u015E'; break;
        case u'\u00F6': r = u'\u00D6'; break;
        case u'\u011F': r = u'\u011E'; break;
        case u'\u00E7': r = u'\u00C7'; break;
        case u'\u00FC': r = u'\u00DC'; break;
        default: r = upperOne(c); break;
        }
        o[i] = QChar(r);
    }
    return out;
}

QString ordinaryUpper(const QString& text)
{
    QString out(text.size(), Qt::Uninitialized);
    const QChar* in = text.constData();
    QChar* o = out.data();
    for (qsizetype i = 0, n = text.size(); i < n; ++i) {
        const char16_t c = in[i].unicode();
        o[i] = QChar(c == u'\u0131' ? u'I' : upperOne(c));
    }
    return out;
}

} // namespace Turkish
