/*
 * Keeps rows of kCells UTF-8 cells in one byte block, with each cell's end offset in ends_ and
 * each row's begin offset in starts_. Rows are appended by copying their cells to the block's end.
 * select and gather build new stores by copying only offsets, so a row's bytes need not follow the
 * previous row's; that is why each row keeps its own start.
 */
#include "RowStore.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace search {

void RowStore::append(const QByteArrayView* cells)
{
    qsizetype at = text_.size();
    qsizetype length = 0;
    for (int c = 0; c < kCells; ++c)
        length += cells[c].size();
    // The capacity at least doubles, plus 4096 bytes of slack, so appending row by row seldom
    // reallocates; a block reserved beforehand is used as it is.
    if (text_.capacity() < at + length)
        text_.reserve(std::max<qsizetype>(2 * text_.capacity(), at + length + 4096));
    text_.resize(at + length);
    char* out = text_.data();
    starts_.push_back(at);
    for (int c = 0; c < kCells; ++c) {
        // An empty cell may have no data pointer, so nothing is copied for it; its end equals its
        // start.
        if (!cells[c].isEmpty())
            std::memcpy(out + at, cells[c].data(), static_cast<size_t>(cells[c].size()));
        at += cells[c].size();
        ends_.push_back(at);
    }
}

void RowStore::append(const QStringList& row)
{
    std::array<QByteArray, kCells> utf8;
    std::array<QByteArrayView, kCells> views;
    for (int c = 0; c < kCells; ++c) {
        utf8[static_cast<size_t>(c)] = row.value(c).toUtf8();
        views[static_cast<size_t>(c)] = utf8[static_cast<size_t>(c)];
    }
    append(views.data());
}

qsizetype RowStore::rowBytes(qsizetype row) const
{
    const size_t r = static_cast<size_t>(row);
    // A row's last cell end is at index (row + 1) * kCells - 1; with 19 cells, row 2 spans from
    // starts_[2] to ends_[56].
    return ends_[(r + 1) * kCells - 1] - starts_[r];
}

RowStore RowStore::select(const std::vector<qsizetype>& rows) const
{
    RowStore s;
    s.text_ = text_;
    s.starts_.reserve(rows.size());
    s.ends_.reserve(rows.size() * kCells);
    for (const qsizetype row : rows) {
        const size_t r = static_cast<size_t>(row);
        s.starts_.push_back(starts_[r]);
        const auto first = ends_.begin() + static_cast<ptrdiff_t>(r * kCells);
        s.ends_.insert(s.ends_.end(), first, first + kCells);
    }
    return s;
}

void RowStore::reserve(qsizetype rows, qsizetype bytes)
{
    text_.reserve(bytes);
    starts_.reserve(static_cast<size_t>(rows));
    ends_.reserve(static_cast<size_t>(rows) * kCells);
}

QByteArrayView RowStore::cell(qsizetype row, int column) const
{
    Q_ASSERT(row >= 0 && row < size() && column >= 0 && column < kCells);
    const size_t i = static_cast<size_t>(row) * kCells + static_cast<size_t>(column);
    // Column 0 begins at the row's start and every other column at the previous cell's end: row 1,
    // column 3 with 19 cells gives i = 22 and begins at ends_[21].
    const qsizetype begin = column == 0 ? starts_[static_cast<size_t>(row)] : ends_[i - 1];
    return QByteArrayView(text_.constData() + begin, ends_[i] - begin);
}

QString RowStore::text(qsizetype row, int column) const
{
    return QString::fromUtf8(cell(row, column));
}

QStringList RowStore::row(qsizetype row) const
{
    QStringList r;
    r.reserve(kCells);
    for (int c = 0; c < kCells; ++c)
        r.append(text(row, c));
    return r;
}

RowStore RowStore::gather(std::vector<RowStore>& parts, const std::vector<RowRef>& order)
{
    RowStore all;
    std::vector<qsizetype> base(parts.size(), 0);
    qsizetype bytes = 0;
    for (size_t p = 0; p < parts.size(); ++p) {
        base[p] = bytes;
        bytes += parts[p].text_.size();
    }
    // The first part's block grows into the whole when it has the room.
    if (!parts.empty() && parts[0].text_.capacity() >= bytes) {
        all.text_ = std::move(parts[0].text_);
        for (size_t p = 1; p < parts.size(); ++p)
            all.text_.append(parts[p].text_);
    } else {
        all.text_.reserve(bytes);
        for (RowStore& p : parts)
            all.text_.append(p.text_);
    }
    all.starts_.reserve(order.size());
    all.ends_.reserve(order.size() * kCells);
    for (const RowRef& ref : order) {
        const RowStore& p = parts[static_cast<size_t>(ref.part)];
        // Offsets count from a part's own block; once the blocks are joined, they shift by the
        // bytes of the parts before it: with a 1000-byte first part, offset 40 in the second part
        // becomes 1040.
        const qsizetype shift = base[static_cast<size_t>(ref.part)];
        all.starts_.push_back(p.starts_[static_cast<size_t>(ref.row)] + shift);
        const auto first = p.ends_.begin() + static_cast<ptrdiff_t>(ref.row) * kCells;
        for (auto it = first; it != first + kCells; ++it)
            all.ends_.push_back(*it + shift);
    }
    for (RowStore& p : parts)
        p = RowStore();
    return all;
}

}  // namespace search
