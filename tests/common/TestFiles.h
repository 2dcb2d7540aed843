#pragma once
// Small file helpers shared by the tests that work with archives.

#include <QByteArray>
#include <QFile>
#include <QString>

namespace testfiles {

inline QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Deterministic bytes that hardly deflate, so that compressing them takes a
// while and the archive is about as large as the input.
inline QByteArray noise(int size, quint32 seed)
{
    QByteArray b(size, Qt::Uninitialized);
    quint32 x = seed * 2654435761u + 1;
    for (int i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        b[i] = char(x & 0xFF);
    }
    return b;
}

}  // namespace testfiles
