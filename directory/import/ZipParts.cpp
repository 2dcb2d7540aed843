#include "ZipParts.h"

#include "ZipFormat.h"

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace importing {

struct ZipParts::Entry {
    qzcore::zip::CentralEntry e;
};

ZipParts::ZipParts(const QString& path, Damaged damaged) : path_(path), damaged_(std::move(damaged))
{
    fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd_ < 0)
        throw ReadError(QStringLiteral("DOSYA AÇILAMADI: %1").arg(path));
    // The destructor does not run for a constructor that throws: the
    // descriptor is closed here on every failure.
    try {
        struct stat st {};
        if (fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode))
            throw ReadError(QStringLiteral("DOSYA AÇILAMADI: %1").arg(path));
        qzcore::zip::Directory directory;
        std::vector<qzcore::zip::LocalRecord> records;
        // Local records that disagree with the directory, or overlap, make
        // a damaged document, as they make a damaged archive.
        if (qzcore::zip::readCentralDirectory(fd_, uint64_t(st.st_size), directory) !=
                qzcore::zip::DirectoryStatus::ok ||
            qzcore::zip::checkLocalRecords(fd_, uint64_t(st.st_size), directory, records) !=
                qzcore::zip::DirectoryStatus::ok)
            throw damaged_({});
        size_ = uint64_t(st.st_size);
        for (size_t i = 0; i < directory.size(); ++i) {
            qzcore::zip::CentralEntry e = directory.entry(i);
            const QString name = QString::fromUtf8(e.name.data(), qsizetype(e.name.size()));
            if (!entries_.contains(name))
                entries_.insert(name, new Entry{e});
        }
    } catch (...) {
        qDeleteAll(entries_);
        ::close(fd_);
        throw;
    }
}

ZipParts::~ZipParts()
{
    qDeleteAll(entries_);
    ::close(fd_);
}

bool ZipParts::has(const QString& name) const
{
    return entries_.contains(name);
}

QByteArray ZipParts::part(const QString& name)
{
    const auto it = entries_.constFind(name);
    if (it == entries_.cend())
        throw damaged_(QStringLiteral("%1 YOK").arg(name));
    const qzcore::zip::CentralEntry& e = (*it)->e;
    if (e.encrypted())
        throw ReadError(QStringLiteral("DOSYA ŞİFRELİ, OKUNAMIYOR: %1").arg(path_));
    if (inflated_ + uint64_t(e.uncompressedSize) > kInflatedLimit)
        throw ReadError(QStringLiteral("DOSYA ÇOK BÜYÜK: %1 (AÇILDIĞINDA %2 MB'I AŞIYOR).")
                            .arg(path_)
                            .arg(kInflatedLimit >> 20));
    inflated_ += uint64_t(e.uncompressedSize);
    unsigned char local[qzcore::zip::localHeaderSize];
    if (!qzcore::zip::readAt(fd_, local, sizeof local, e.localOffset) ||
        qzcore::zip::get32(local) != qzcore::zip::localSignature)
        throw damaged_(name);
    const uint64_t data = uint64_t(e.localOffset) + sizeof local + qzcore::zip::get16(local + 26) +
                          qzcore::zip::get16(local + 28);
    if (data + e.compressedSize > size_)
        throw damaged_(name);
    QByteArray packed(qsizetype(e.compressedSize), Qt::Uninitialized);
    if (e.compressedSize && !qzcore::zip::readAt(fd_, packed.data(), size_t(packed.size()), data))
        throw damaged_(name);
    QByteArray out;
    if (e.method == qzcore::zip::methodStored) {
        out = packed;
    } else if (e.method == qzcore::zip::methodDeflated) {
        out.resize(qsizetype(e.uncompressedSize));
        z_stream z{};
        if (inflateInit2(&z, -MAX_WBITS) != Z_OK)
            throw damaged_(name);
        z.next_in = reinterpret_cast<Bytef*>(packed.data());
        z.avail_in = uInt(packed.size());
        z.next_out = reinterpret_cast<Bytef*>(out.data());
        z.avail_out = uInt(out.size());
        const int rc = inflate(&z, Z_FINISH);
        const uLong produced = z.total_out;
        inflateEnd(&z);
        if (rc != Z_STREAM_END || produced != e.uncompressedSize)
            throw damaged_(name);
    } else {
        throw damaged_(name);
    }
    if (uint32_t(out.size()) != e.uncompressedSize ||
        crc32(0, reinterpret_cast<const Bytef*>(out.constData()), uInt(out.size())) != e.crc)
        throw damaged_(name);
    return out;
}

}  // namespace importing
