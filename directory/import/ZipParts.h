#pragma once
// The parts of a ZIP-packed document (.xlsx, .ods), taken out of the archive
// through the ZIP core's archive reader. The one place the import speaks to
// the ZIP core.

#include "Source.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>

namespace qzcore {
class ArchiveReader;
}

namespace importing {

class ZipParts {
public:
    // `damaged` makes the message for a damaged document, with the reason
    // (empty or a part's name) in brackets. Throws ReadError.
    using Damaged = std::function<ReadError(const QString& why)>;
    ZipParts(const QString& path, Damaged damaged);
    ~ZipParts();
    ZipParts(const ZipParts&) = delete;
    ZipParts& operator=(const ZipParts&) = delete;

    bool has(const QString& name) const;
    // The part's bytes, checked against its CRC. All parts read from one
    // document together inflate to at most kInflatedLimit bytes: a small
    // file that would fill the memory is refused instead.
    QByteArray part(const QString& name);

    static constexpr uint64_t kInflatedLimit = 160ull << 20;

private:
    QString path_;
    Damaged damaged_;
    std::unique_ptr<qzcore::ArchiveReader> reader_;
    uint64_t inflated_ = 0;
};

}  // namespace importing
