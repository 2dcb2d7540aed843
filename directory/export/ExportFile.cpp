#include "ExportFile.h"

#include "listutil/ListActions.h"

namespace exporting {

namespace {
constexpr qsizetype kBufferSize = 1 << 20;
}

ExportFile::ExportFile(const QString& path) : path_(path), file_(path)
{}

ExportFile::~ExportFile()
{
    if (!done_)
        cancel();
}

bool ExportFile::open()
{
    // QSaveFile writes over a file that exists in place, without the
    // rename, when it may not create one beside it; an export never does.
    file_.setDirectWriteFallback(false);
    if (!file_.open(QIODevice::WriteOnly) ||
        !file_.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        fail();
        return false;
    }
    buffer_.reserve(kBufferSize);
    return true;
}

bool ExportFile::write(const QByteArray& bytes)
{
    if (!failure_.isEmpty())
        return false;
    buffer_.append(bytes);
    return buffer_.size() < kBufferSize || flush();
}

bool ExportFile::flush()
{
    if (!failure_.isEmpty())
        return false;
    if (!buffer_.isEmpty() && file_.write(buffer_) != buffer_.size()) {
        fail();
        return false;
    }
    buffer_.clear();
    return true;
}

bool ExportFile::commit()
{
    if (!flush())
        return false;
    if (!file_.commit()) {
        fail();
        done_ = true;
        return false;
    }
    done_ = true;
    return true;
}

void ExportFile::cancel()
{
    if (file_.isOpen())
        file_.cancelWriting();
    if (file_.isOpen())
        file_.commit();  // after cancelWriting: removes the temporary file
    done_ = true;
}

QString ExportFile::failure() const
{
    // A writer that wrote to device() itself left its failure on the file.
    if (failure_.isEmpty() && file_.error() != QFileDevice::NoError)
        return listutil::writeFailureReason(file_.error(), path_);
    return failure_;
}

void ExportFile::fail()
{
    if (failure_.isEmpty())
        failure_ = listutil::writeFailureReason(file_.error(), path_);
}

}  // namespace exporting
