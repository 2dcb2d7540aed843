// A desk writing while a backup runs: commits a company to firmalar.mdb
// (encrypted) and a mailing group to meltrabulten.mdb (plain) again and
// again, each in its own connection and transaction, and makes and deletes a
// file now and then, until the stop file appears.
//
//   backup_test_writer PROGRAM-FOLDER STOP-FILE
//
// Prints "yaziyor" once the first commits are in, and at the end the number
// of rounds.
#include "setup/SampleData.h"
#include "store/Store.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 3)
        return 2;
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString stop = QString::fromLocal8Bit(argv[2]);
    store::setProgramFolder(folder);
    QDir().mkpath(folder + QStringLiteral("/gelip-giden"));
    int round = 0;
    try {
        for (; !QFileInfo::exists(stop); ++round) {
            store::execute(store::Sql::CompanyInsert, setup::sampleCompany(7, round));
            store::execute(store::Sql::MailGroupAdd, {QStringLiteral("GRUP %1").arg(round)});
            // A file that lives for one round only.
            const QString file = folder + QStringLiteral("/gelip-giden/dosya-%1.txt").arg(round);
            QFile f(file);
            if (f.open(QIODevice::WriteOnly))
                f.write(QByteArray(4096, 'x'));
            f.close();
            QFile::remove(folder + QStringLiteral("/gelip-giden/dosya-%1.txt").arg(round - 1));
            if (round == 2) {
                std::printf("yaziyor\n");
                std::fflush(stdout);
            }
        }
    } catch (const store::StoreError& e) {
        std::fprintf(stderr, "%s\n", e.message().toLocal8Bit().constData());
        return 1;
    }
    std::printf("%d\n", round);
    return 0;
}
