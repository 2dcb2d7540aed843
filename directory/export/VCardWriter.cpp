#include "VCardWriter.h"

#include "listutil/ListKind.h"

namespace exporting {

namespace {

// The values by their number (1..17).
enum Value {
    kCategory = 1,
    kEmail = 15,
    kWeb = 16,
    kStreet = 17,
    kCountry = 11,
    kCity = 12,
    kDistrict = 13,
    kPostalCode = 14
};

// A text value: backslash, line break, and (in a value of parts) the
// separators escaped.
QString escaped(const QString& value, bool separators = true)
{
    QString out;
    out.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'\\')
            out += QLatin1String("\\\\");
        else if (c == u'\r' && i + 1 < value.size() && value[i + 1] == u'\n')
            continue;  // CR LF is one line break
        else if (c == u'\n' || c == u'\r')
            out += QLatin1String("\\n");
        else if (separators && (c == u',' || c == u';'))
            out += u'\\' + QString(c);
        else
            out += c;
    }
    return out;
}

// Appends one content line, folded so that no line holds more than 75
// octets before its CR LF; a fold never splits a UTF-8 sequence.
void appendLine(QByteArray& card, const QByteArray& name, const QString& value)
{
    const QByteArray line = name + ':' + value.toUtf8();
    constexpr qsizetype kOctets = 75;
    qsizetype start = 0;
    qsizetype room = kOctets;
    while (line.size() - start > room) {
        qsizetype end = start + room;
        while (end > start && (static_cast<unsigned char>(line[end]) & 0xC0) == 0x80)
            --end;  // back to the first octet of the character
        card += QByteArrayView(line).sliced(start, end - start);
        card += "\r\n ";
        start = end;
        room = kOctets - 1;  // the blank that opens a continued line counts
    }
    card += QByteArrayView(line).sliced(start);
    card += "\r\n";
}

}  // namespace

QByteArray vCard(store::Kind kind, const QStringList& values)
{
    const listutil::ListKind& rk = listutil::listKind(kind);
    const auto v = [&values](int n) { return values.value(n - 1); };
    const bool company = kind == store::Kind::Company;
    QByteArray card = "BEGIN:VCARD\r\nVERSION:3.0\r\n";

    // The name: a company's first contact person (the company when it has
    // none), a person's name and surname.
    QString family, given, formatted;
    if (company) {
        const QString contact = v(3).trimmed();
        const qsizetype blank = contact.lastIndexOf(u' ');
        family = blank < 0 ? contact : contact.mid(blank + 1);
        given = blank < 0 ? QString() : contact.left(blank);
        formatted = contact.isEmpty() ? v(2) : contact;
    } else {
        given = v(2);
        family = v(3);
        formatted = (v(2) + u' ' + v(3)).trimmed();
    }
    appendLine(card, "N", escaped(family) + u';' + escaped(given) + QLatin1String(";;;"));
    appendLine(card, "FN", escaped(formatted));
    if (company && !v(2).isEmpty())
        appendLine(card, "ORG", escaped(v(2)));

    // The telephones, each kind in the order of its values.
    static constexpr const char* types[] = {"work", "cell", "fax"};  // by PhoneValue::Type
    for (const PhoneValue& p : phoneValues(kind))
        if (!v(p.value).isEmpty())
            appendLine(card, QByteArray("TEL;TYPE=") + types[p.type], escaped(v(p.value), false));

    if (!v(kEmail).isEmpty())
        appendLine(card, "EMAIL;TYPE=internet", escaped(v(kEmail)));
    if (!v(kWeb).isEmpty())
        appendLine(card, "URL", escaped(v(kWeb)));

    // The address: a district without a city is a NOTE, since a reader
    // takes the locality of an address without a region for its city.
    QList<int> notes = {company ? 7 : 4};
    const bool districtAlone = v(kCity).isEmpty() && !v(kDistrict).isEmpty();
    if (districtAlone)
        notes.append(kDistrict);
    if (!(v(kStreet).isEmpty() && v(kCity).isEmpty() && v(kDistrict).isEmpty() &&
          v(kPostalCode).isEmpty() && v(kCountry).isEmpty()))
        appendLine(card, "ADR;TYPE=work",
                   QLatin1String(";;") + escaped(v(kStreet)) + u';' +
                       (districtAlone ? QString() : escaped(v(kDistrict))) + u';' +
                       escaped(v(kCity)) + u';' + escaped(v(kPostalCode)) + u';' +
                       escaped(v(kCountry)));
    for (int n : notes)
        if (!v(n).isEmpty())
            appendLine(card, "NOTE", escaped(rk.label(n) + QLatin1String(": ") + v(n)));
    if (!v(kCategory).isEmpty())
        appendLine(card, "CATEGORIES", escaped(v(kCategory)));
    card += "END:VCARD\r\n";
    return card;
}

bool writeVCards(ExportFile& file, const Records& records, const Progress& progress)
{
    QStringList values;
    for (qsizetype n = 0; n < records.size(); ++n) {
        if (n % kProgressStep == 0 && progress && !progress(n))
            return false;
        values.clear();
        for (int v = 1; v <= store::kValueCount; ++v)
            values.append(records.value(n, v));
        if (!file.write(vCard(records.kind, values)))
            return false;
    }
    return !progress || progress(records.size());
}

}  // namespace exporting
