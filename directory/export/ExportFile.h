#pragma once
// The file an export writes: its owner's alone (0600), written under a
// temporary name beside its place and renamed into place only when
// complete. A failed or cancelled export leaves no file, and an earlier file
// of that name stays as it was.

#include <QSaveFile>
#include <QString>

namespace exporting {

class ExportFile {
public:
    explicit ExportFile(const QString& path);
    ~ExportFile();  // a file not committed is thrown away
    ExportFile(const ExportFile&) = delete;
    ExportFile& operator=(const ExportFile&) = delete;

    // Opens the temporary file; false (see failure()) when the folder takes
    // no file.
    bool open();
    QFileDevice* device() { return &file_; }
    // Buffered writing for the text writers; false once a write failed.
    bool write(const QByteArray& bytes);
    // Writes what is buffered and renames the file into place.
    bool commit();
    // Throws the file away.
    void cancel();

    // Why the file could not be written, in Turkish (empty when it could).
    QString failure() const;

private:
    bool flush();
    void fail();

    QString path_;
    QSaveFile file_;
    QByteArray buffer_;
    QString failure_;
    bool done_ = false;
};

}  // namespace exporting
