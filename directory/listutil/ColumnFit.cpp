#include "ColumnFit.h"

#include <QAbstractItemModel>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QStyle>
#include <QTreeView>

#include <algorithm>
#include <cmath>
#include <vector>

namespace listutil {

namespace {

// Measuring every cell of a long list with the font engine is slow, so each
// cell's width is first estimated as the sum of its characters' advances
// (one table look-up per character). Shaping can only move a text's width a
// little away from that sum (kerning, ligatures), by at most `slack`. Only
// the cells with the largest estimates are then measured exactly; every
// other cell is bounded by its estimate plus the slack.
constexpr int kMeasuredPerColumn = 64;

qreal slack(qreal estimate) { return 2.0 + estimate * 0.02; }

class AdvanceTable {
public:
    explicit AdvanceTable(const QFont& font) : m_fm(font), m_advance(0x10000, -1.0) {}

    // The estimated width of `text`; negative when the text holds characters
    // (surrogate pairs) that cannot be estimated one unit at a time.
    qreal estimate(const QString& text)
    {
        qreal sum = 0;
        for (const QChar ch : text) {
            const char16_t u = ch.unicode();
            if (ch.isSurrogate())
                return -1;
            qreal& a = m_advance[u];
            if (a < 0)
                a = m_fm.horizontalAdvance(ch);
            sum += a;
        }
        return sum;
    }
    qreal exact(const QString& text) const { return m_fm.horizontalAdvance(text); }

private:
    QFontMetricsF m_fm;
    std::vector<qreal> m_advance;
};

struct Estimated {
    qreal width;
    int row;
};

qreal widestCell(AdvanceTable& table, const QList<QStringList>& rows, int column,
                 std::vector<Estimated>& scratch)
{
    scratch.clear();
    qreal widest = 0;
    for (int r = 0, n = static_cast<int>(rows.size()); r < n; ++r) {
        const QStringList& row = rows.at(r);
        if (column >= row.size())
            continue;
        const QString& text = row.at(column);
        if (text.isEmpty())
            continue;
        const qreal e = table.estimate(text);
        if (e < 0)
            widest = std::max(widest, table.exact(text));
        else
            scratch.push_back({e, r});
    }
    if (scratch.empty())
        return widest;
    const auto byWidth = [](const Estimated& a, const Estimated& b) { return a.width > b.width; };
    const size_t measured = std::min(scratch.size(), size_t(kMeasuredPerColumn));
    if (measured < scratch.size()) {
        std::nth_element(scratch.begin(), scratch.begin() + static_cast<ptrdiff_t>(measured),
                         scratch.end(), byWidth);
        // Every cell not measured is at most this wide.
        const qreal bound = scratch[measured].width;
        widest = std::max(widest, bound + slack(bound));
    }
    for (size_t i = 0; i < measured; ++i)
        widest = std::max(widest, table.exact(rows.at(scratch[i].row).at(column)));
    return widest;
}

} // namespace

void SutunlariSigdir(QTreeView* list, const QList<QStringList>& rows)
{
    if (!list || !list->model())
        return;
    QHeaderView* header = list->header();
    const int columns = list->model()->columnCount();
    if (columns <= 0)
        return;

    AdvanceTable table(list->font());
    // The item view draws a cell's text inside a margin on either side.
    const int margin =
        2 * (list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1);
    std::vector<Estimated> scratch;
    scratch.reserve(static_cast<size_t>(rows.size()));
    for (int c = 0; c < columns; ++c) {
        const QString caption =
            QStringLiteral("  ") + list->model()->headerData(c, Qt::Horizontal).toString();
        qreal w = std::max(table.exact(caption), widestCell(table, rows, c, scratch));
        int width = static_cast<int>(std::ceil(w)) + margin;
        if (c == 0 && list->rootIsDecorated())
            width += list->indentation();
        width = std::max(width, header->sectionSizeHint(c));
        header->resizeSection(c, width);
    }
}

void SutunlariSigdir(QTreeView* list)
{
    if (!list || !list->model())
        return;
    const QAbstractItemModel* model = list->model();
    const int columns = model->columnCount();
    QList<QStringList> rows;
    rows.reserve(model->rowCount());
    for (int r = 0, n = model->rowCount(); r < n; ++r) {
        QStringList row;
        row.reserve(columns);
        for (int c = 0; c < columns; ++c)
            row.append(model->index(r, c).data().toString());
        rows.append(std::move(row));
    }
    SutunlariSigdir(list, rows);
}

} // namespace listutil
