// Reads arbitrary bytes as a list file with one of the import's readers,
// chosen when the fuzzer is built (READER_CSV, READER_VCARD, READER_XLSX).
// A reader may refuse the bytes with ReadError; anything else (a crash, a
// sanitizer report, another exception, running out of the memory limit) is
// a finding.
#include "import/Csv.h"
#include "import/Importer.h"  // the layout only: Layout.cpp
#include "import/Spreadsheet.h"
#include "import/VCard.h"

#include <QByteArray>
#include <QFile>

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

// The .xlsx reader reads a file: the bytes are written to one of its own.
QString filePath()
{
    static const QString path = [] {
        char pattern[] = "/tmp/fuzz-import-XXXXXX.xlsx";
        const int fd = mkstemps(pattern, 5);
        if (fd < 0)
            std::abort();
        close(fd);
        return QString::fromLocal8Bit(pattern);
    }();
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
#if defined(READER_CSV)
        importing::RowLayout layout(screens::Kind::Person);
        importing::parseCsv(importing::decodeText(bytes),
                            [&](importing::SourceRow&& row, bool) { layout.add(std::move(row)); });
        layout.take();
#elif defined(READER_VCARD)
        importing::prepareContacts(importing::parseVCards(bytes), screens::Kind::Company);
#elif defined(READER_XLSX)
        QFile f(filePath());
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size())
            std::abort();
        f.close();
        importing::prepareTable(importing::readXlsx(filePath()), screens::Kind::Company);
#else
#error "READER_CSV, READER_VCARD or READER_XLSX"
#endif
    } catch (const importing::ReadError&) {
    }
    return 0;
}
