#include "ZipParts.h"

#include "ArchiveReader.h"

#include <QFile>

namespace importing {

namespace {

std::string nameBytes(const QString& name)
{
    return name.toUtf8().toStdString();
}

}  // namespace

ZipParts::ZipParts(const QString& path, Damaged damaged)
    : path_(path),
      damaged_(std::move(damaged)),
      reader_(std::make_unique<qzcore::ArchiveReader>())
{
    // The reader keeps its descriptor and closes it when it goes, on every
    // path (also when this constructor throws).
    switch (reader_->open(QFile::encodeName(path).toStdString())) {
    case qzcore::ArchiveReader::Status::ok:
        return;
    case qzcore::ArchiveReader::Status::cannotOpen:
        throw ReadError(QStringLiteral("DOSYA AÇILAMADI: %1").arg(path));
    default:
        // Local records that disagree with the directory, or overlap, make
        // a damaged document, as they make a damaged archive.
        throw damaged_({});
    }
}

ZipParts::~ZipParts() = default;

bool ZipParts::has(const QString& name) const
{
    return reader_->find(nameBytes(name)) != nullptr;
}

QByteArray ZipParts::part(const QString& name)
{
    const std::string key = nameBytes(name);
    const qzcore::ArchiveReader::Entry* entry = reader_->find(key);
    if (!entry)
        throw damaged_(QStringLiteral("%1 YOK").arg(name));
    if (entry->encrypted)
        throw ReadError(QStringLiteral("DOSYA ŞİFRELİ, OKUNAMIYOR: %1").arg(path_));
    const auto tooLarge = [this] {
        return ReadError(QStringLiteral("DOSYA ÇOK BÜYÜK: %1 (AÇILDIĞINDA %2 MB'I AŞIYOR).")
                             .arg(path_)
                             .arg(kInflatedLimit >> 20));
    };
    if (entry->size > kInflatedLimit - inflated_)
        throw tooLarge();
    QByteArray out;
    switch (reader_->read(key, kInflatedLimit - inflated_, out)) {
    case qzcore::ArchiveReader::Status::ok:
        break;
    case qzcore::ArchiveReader::Status::encrypted:
        throw ReadError(QStringLiteral("DOSYA ŞİFRELİ, OKUNAMIYOR: %1").arg(path_));
    case qzcore::ArchiveReader::Status::tooLarge:
        throw tooLarge();
    default:
        throw damaged_(name);
    }
    inflated_ += uint64_t(out.size());
    return out;
}

}  // namespace importing
