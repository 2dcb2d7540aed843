#include "ColumnWidths.h"

#include "OneLine.h"
#include "Utf8.h"

#include <QFontMetricsF>

#include <algorithm>
#include <vector>

namespace search {

namespace {

// Measuring every cell of a long list with the font engine is slow, so each
// cell's width is first estimated as the sum of its characters' advances
// (one table look-up per character). Shaping moves a text's width only a
// little away from that sum (kerning, ligatures), by less than `slack`. Only
// the cells with the largest estimates are measured exactly; every other
// cell is bounded by its estimate plus the slack.
constexpr size_t kMeasuredPerColumn = 64;

qreal slack(qreal estimate)
{
    return 2.0 + estimate * 0.02;
}

struct Candidate {
    qreal estimate;
    QString text;
};

bool wider(const Candidate& a, const Candidate& b)
{
    return a.estimate > b.estimate;
}

struct Column {
    std::vector<Candidate> candidates;
    qreal threshold = -1;   // cells estimated at or below this are not kept
    qreal bound = 0;        // widest width any dropped cell can have
    qreal exactWidest = 0;  // cells measured exactly on arrival

    // Keeps the widest estimates, dropping the rest in batches.
    void prune()
    {
        Q_ASSERT(candidates.size() > kMeasuredPerColumn);
        std::nth_element(candidates.begin(),
                         candidates.begin() + static_cast<ptrdiff_t>(kMeasuredPerColumn),
                         candidates.end(), wider);
        threshold = candidates[kMeasuredPerColumn].estimate;
        bound = std::max(bound, threshold + slack(threshold));
        candidates.resize(kMeasuredPerColumn);
    }
};

}  // namespace

struct ColumnWidths::Impl {
    explicit Impl(const QFont& font) : fm(font), advance(0x10000, -1.0f) {}

    // The estimated width, or a negative value for a text holding surrogate
    // pairs, which cannot be estimated one unit at a time, or line breaks,
    // which the list shows as " / ".
    qreal estimate(const QString& text)
    {
        qreal sum = 0;
        for (const QChar ch : text) {
            if (ch.isSurrogate() || ch == u'\n' || ch == u'\r')
                return -1;
            float& a = advance[ch.unicode()];
            if (a < 0)
                a = static_cast<float>(fm.horizontalAdvance(ch));
            sum += a;
        }
        return sum;
    }

    // The same for UTF-8; malformed text is decoded as QString decodes it.
    qreal estimate(QByteArrayView utf8)
    {
        qreal sum = 0;
        const auto* p = reinterpret_cast<const unsigned char*>(utf8.data());
        const auto* end = p + utf8.size();
        while (p < end) {
            char32_t cp;
            const int len = decodeUtf8(p, end, cp);
            // Four-byte sequences (surrogate pairs) and malformed text.
            if (len == 0 || cp >= 0x10000)
                return estimate(QString::fromUtf8(utf8));
            if (cp == '\n' || cp == '\r')
                return -1;
            float& a = advance[cp];
            if (a < 0)
                a = static_cast<float>(fm.horizontalAdvance(QChar(char16_t(cp))));
            sum += a;
            p += len;
        }
        return sum;
    }

    void add(int column, qreal e, const auto& text)
    {
        if (static_cast<size_t>(column) >= columns.size())
            columns.resize(static_cast<size_t>(column) + 1);
        Column& c = columns[static_cast<size_t>(column)];
        if (e < 0) {
            c.exactWidest = std::max(c.exactWidest, fm.horizontalAdvance(oneLine(toText(text))));
            return;
        }
        if (e <= c.threshold)
            return;
        c.candidates.push_back({e, toText(text)});
        if (c.candidates.size() >= 4 * kMeasuredPerColumn)
            c.prune();
    }
    static QString toText(const QString& t) { return t; }
    static QString toText(QByteArrayView t) { return QString::fromUtf8(t); }

    QFontMetricsF fm;
    std::vector<float> advance;
    std::vector<Column> columns;
};

ColumnWidths::ColumnWidths(const QFont& font) : d(std::make_unique<Impl>(font))
{}

ColumnWidths::~ColumnWidths() = default;
ColumnWidths::ColumnWidths(ColumnWidths&&) noexcept = default;
ColumnWidths& ColumnWidths::operator=(ColumnWidths&&) noexcept = default;

void ColumnWidths::add(int column, const QString& text)
{
    if (text.isEmpty() || column < 0)
        return;
    d->add(column, d->estimate(text), text);
}

void ColumnWidths::add(int column, QByteArrayView utf8)
{
    if (utf8.isEmpty() || column < 0)
        return;
    d->add(column, d->estimate(utf8), utf8);
}

void ColumnWidths::merge(ColumnWidths& other)
{
    if (other.d->columns.size() > d->columns.size())
        d->columns.resize(other.d->columns.size());
    for (size_t i = 0; i < other.d->columns.size(); ++i) {
        Column& mine = d->columns[i];
        Column& theirs = other.d->columns[i];
        mine.bound = std::max(mine.bound, theirs.bound);
        mine.exactWidest = std::max(mine.exactWidest, theirs.exactWidest);
        for (Candidate& k : theirs.candidates) {
            if (k.estimate <= mine.threshold)
                continue;
            mine.candidates.push_back(std::move(k));
            if (mine.candidates.size() >= 4 * kMeasuredPerColumn)
                mine.prune();
        }
        theirs = Column();
    }
}

void ColumnWidths::addRow(const QStringList& row)
{
    for (int c = 0; c < row.size(); ++c)
        add(c, row.at(c));
}

qreal ColumnWidths::widest(int column, const QString& atLeast)
{
    qreal widest = d->fm.horizontalAdvance(atLeast);
    if (column >= 0 && static_cast<size_t>(column) < d->columns.size()) {
        Column& c = d->columns[static_cast<size_t>(column)];
        if (c.candidates.size() > kMeasuredPerColumn)
            c.prune();
        widest = std::max({widest, c.bound, c.exactWidest});
        for (const Candidate& k : c.candidates)
            widest = std::max(widest, d->fm.horizontalAdvance(k.text));
    }
    return widest;
}

}  // namespace search
