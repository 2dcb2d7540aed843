#pragma once
// Reading UTF-8 one character at a time, for the loops that pass over the
// store's bytes without making text objects (the search's matcher, the
// column fitting's estimate).

namespace search {

// The character of well-formed UTF-8 at p (p < end) in `cp`; returns its
// length in bytes, or 0 when the bytes there are malformed (overlong forms,
// surrogates, values past U+10FFFF and cut-off sequences included). A
// caller meeting 0 decodes the whole text as QString::fromUtf8 does, which
// is how the rest of the program reads malformed text.
inline int decodeUtf8(const unsigned char* p, const unsigned char* end, char32_t& cp)
{
    const unsigned b = *p;
    int len = 0;
    if (b < 0x80) {
        cp = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        // Most letters beyond ASCII (the Turkish ones among them) take two
        // bytes: read them without the general loop.
        if (end - p < 2 || (p[1] & 0xC0) != 0x80)
            return 0;
        cp = ((b & 0x1F) << 6) | (p[1] & 0x3F);
        return 2;
    }
    if (b >= 0xE0 && b <= 0xEF) {
        cp = b & 0x0F;
        len = 3;
    } else if (b >= 0xF0 && b <= 0xF4) {
        cp = b & 0x07;
        len = 4;
    } else {
        return 0;
    }
    if (end - p < len)
        return 0;
    for (int i = 1; i < len; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
        (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
        return 0;
    return len;
}

}  // namespace search
