// velmora-kur: creates the three database files of the directory program in
// a folder. It never overwrites an existing file.
#include "store/Store.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream err(stderr);
    const QStringList args = app.arguments().mid(1);
    if (args.size() != 1) {
        err << "Kullanım: velmora-kur KLASÖR\n";
        return 2;
    }
    try {
        store::createDatabaseFiles(args[0]);
    } catch (const store::StoreError& e) {
        err << "VERİTABANI DOSYALARI OLUŞTURULAMADI: " << e.message() << "\n";
        return 1;
    }
    QTextStream(stdout) << "Veritabanı dosyaları oluşturuldu: " << args[0] << "\n";
    return 0;
}
