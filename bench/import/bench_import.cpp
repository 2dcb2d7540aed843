// Prints the time and the peak memory of `velmora-kur --ice-aktar` importing
// a CSV list of generated companies into an empty program folder.
//   bench_import [rows]   rows in the list (default 100000)
#include "setup/SampleData.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <sys/resource.h>

namespace {

// Quotes a value only when it holds a comma, a double quote or a line feed, and doubles any quotes
// inside it, so a"b,c becomes "a""b,c".
QString csvField(const QString& v)
{
    if (!v.contains(u',') && !v.contains(u'"') && !v.contains(u'\n'))
        return v;
    QString q = v;
    q.replace(u"\""_qs, u"\"\""_qs);
    return u'"' + q + u'"';
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    // A first argument that is not a number gives 0 rows, so the list holds only the header line.
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;

    QTemporaryDir dir;
    // The empty database files go into the temporary folder, which is also the folder handed to
    // the import below.
    store::createDatabaseFiles(dir.path());
    const QString file = dir.filePath(QStringLiteral("liste.csv"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly))
            return 1;
        QTextStream s(&f);
        s << "KATEGORİ,FİRMA ADI,İLGİLİ KİŞİ-1,CEP TEL-1,İŞ TEL-1,İŞ TEL-2,İLGİLİ KİŞİ-2,CEP TEL-2,"
             "FAKS-1,FAKS-2,ÜLKE,ŞEHİR,İLÇE,POSTA KODU,E-MAIL,WEB SİTE,AÇIK ADRES\r\n";
        for (int i = 0; i < rows; ++i) {
            QStringList v = setup::sampleCompany(7, i);
            // Every row its own company, so that each one is added.
            v[1] = v[1] + QStringLiteral(" %1").arg(i);
            for (QString& x : v)
                x = csvField(x);
            s << v.join(u',') << "\r\n";
        }
    }
    // The size is read after the block has closed the file, so it counts every byte the stream
    // wrote.
    const qint64 size = QFile(file).size();

    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(QStringLiteral(VELMORA_SETUP), {QStringLiteral("--ice-aktar"), file, dir.path()});
    // With -1 the wait has no timeout, so the elapsed time covers the whole import.
    p.waitForFinished(-1);
    const double seconds = double(t.nsecsElapsed()) / 1e9;
    rusage usage{};
    // RUSAGE_CHILDREN covers children that have been waited for, here the finished import; on
    // Linux ru_maxrss is in KiB, hence the division by 1024 for MB.
    getrusage(RUSAGE_CHILDREN, &usage);

    out << "rows: " << rows << ", file: " << (size / 1024) << " KiB\n";
    out << "result: " << QString::fromUtf8(p.readAllStandardOutput()).trimmed()
        << QString::fromUtf8(p.readAllStandardError()).trimmed() << "\n";
    out << "import time: " << QString::number(seconds, 'f', 2) << " s (limit 5 s)\n";
    const double cpu = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    out << "processor time of the import: " << QString::number(cpu, 'f', 2)
        << " s (the time above includes waiting for a busy machine)\n";
    out << "peak memory: " << QString::number(double(usage.ru_maxrss) / 1024.0, 'f', 1)
        << " MB (limit 200 MB)\n";
    // The import's own exit code becomes this program's result.
    return p.exitCode();
}
