#include "RowStore.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace search {

void RowStore::append(const QByteArrayView* cells)
{
    qsizetype at = m_text.size();
    qsizetype length = 0;
    for (int c = 0; c < kCells; ++c)
        length += cells[c].size();
    if (m_text.capacity() < at + length)
        m_text.reserve(std::max<qsizetype>(2 * m_text.capacity(), at + length + 4096));
    m_text.resize(at + length);
    char* out = m_text.data();
    m_starts.push_back(at);
    for (int c = 0; c < kCells; ++c) {
        if (!cells[c].isEmpty())
            std::memcpy(out + at, cells[c].data(), static_cast<size_t>(cells[c].size()));
        at += cells[c].size();
        m_ends.push_back(at);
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

void RowStore::reserve(qsizetype rows, qsizetype bytes)
{
    m_text.reserve(bytes);
    m_starts.reserve(static_cast<size_t>(rows));
    m_ends.reserve(static_cast<size_t>(rows) * kCells);
}

QByteArrayView RowStore::cell(qsizetype row, int column) const
{
    const size_t i = static_cast<size_t>(row) * kCells + static_cast<size_t>(column);
    const qsizetype begin = column == 0 ? m_starts[static_cast<size_t>(row)] : m_ends[i - 1];
    return QByteArrayView(m_text.constData() + begin, m_ends[i] - begin);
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
        bytes += parts[p].m_text.size();
    }
    // The first part's block grows into the whole when it has the room.
    if (!parts.empty() && parts[0].m_text.capacity() >= bytes) {
        all.m_text = std::move(parts[0].m_text);
        for (size_t p = 1; p < parts.size(); ++p)
            all.m_text.append(parts[p].m_text);
    } else {
        all.m_text.reserve(bytes);
        for (RowStore& p : parts)
            all.m_text.append(p.m_text);
    }
    all.m_starts.reserve(order.size());
    all.m_ends.reserve(order.size() * kCells);
    for (const RowRef& ref : order) {
        const RowStore& p = parts[static_cast<size_t>(ref.part)];
        const qsizetype shift = base[static_cast<size_t>(ref.part)];
        all.m_starts.push_back(p.m_starts[static_cast<size_t>(ref.row)] + shift);
        const auto first = p.m_ends.begin() + static_cast<ptrdiff_t>(ref.row) * kCells;
        for (auto it = first; it != first + kCells; ++it)
            all.m_ends.push_back(*it + shift);
    }
    for (RowStore& p : parts)
        p = RowStore();
    return all;
}

} // namespace search
