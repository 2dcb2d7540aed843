// Prints the cost of one read sequence and one write sequence of the
// directory store on firmalar.mdb (each opens its own keyed connection,
// runs one statement and closes), and of the connection open alone, with
// the unkeyed mailing database for contrast. The first keyed open of each
// file in a process derives the file's key (printed apart); later opens
// reuse it.
//   bench_store [rows]   rows in KAYITLAR for the read (default 2000)
#include "store/Store.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>
#include <vector>

namespace {

QStringList record(int i)
{
    QStringList v;
    v << QStringLiteral("KATEGORİ %1").arg(i % 20) << QStringLiteral("FİRMA %1").arg(i);
    for (int c = 3; c <= 17; ++c)
        v << QStringLiteral("DEĞER %1-%2").arg(i).arg(c);
    return v;
}

struct Figures {
    double median;
    double best;
};

template <typename F>
Figures measure(int repeats, F f)
{
    std::vector<double> ms;
    for (int i = 0; i < repeats; ++i) {
        QElapsedTimer t;
        t.start();
        f();
        ms.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    return {ms[ms.size() / 2], ms.front()};
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    const int rows = argc > 1 ? std::max(0, atoi(argv[1])) : 2000;

    QTemporaryDir dir;
    store::createDatabaseFiles(dir.path());
    store::setProgramFolder(dir.path());
    QElapsedTimer first;
    first.start();
    {
        store::Connection c(store::Db::Firmalar);
    }
    const double firstOpen = first.nsecsElapsed() / 1e6;
    {
        // Filling runs in one transaction on one connection; the figures
        // below are of the program's own sequences.
        store::Connection c(store::Db::Firmalar);
        c.execute(QStringLiteral("begin"));
        for (int i = 0; i < rows; ++i)
            c.execute(store::statementText(store::Sql::CompanyInsert), record(i));
        c.execute(QStringLiteral("commit"));
    }

    const Figures open = measure(30, [] { store::Connection c(store::Db::Firmalar); });
    const Figures plainOpen = measure(30, [] { store::Connection c(store::Db::Meltrabulten); });
    int seen = 0;
    const Figures read = measure(30, [&] {
        seen = 0;
        store::readRows(
            store::Sql::CompanyList, {},
            [&](const store::RecordSet& rs) {
                for (const char* col : {"kategori", "firma_adi", "ilgili1", "cep1", "is1", "is2",
                                        "ilgili2", "cep2", "faks1", "faks2", "ulke", "sehir",
                                        "ilce", "postakodu", "email", "web", "acikadres", "kodu"})
                    rs.field(col);
                ++seen;
                return true;
            },
            true);
    });
    int n = rows;
    const Figures write =
        measure(30, [&] { store::execute(store::Sql::CompanyInsert, record(n++)); });
    const Figures plainWrite = measure(30, [&] {
        store::execute(store::Sql::MailAddressAdd,
                       {QStringLiteral("GRUP"), QStringLiteral("a@b.c")});
    });

    out << "firmalar.mdb, " << rows << " companies (median / best of 30, ms)\n";
    out << QStringLiteral("  first keyed open (derives the key) %1\n").arg(firstOpen, 0, 'f', 2);
    out << QStringLiteral("  keyed connection open and close   %1 / %2\n")
               .arg(open.median, 0, 'f', 2)
               .arg(open.best, 0, 'f', 2);
    out << QStringLiteral("  read sequence, statement 1, %3 rows  %1 / %2\n")
               .arg(read.median, 0, 'f', 2)
               .arg(read.best, 0, 'f', 2)
               .arg(seen);
    out << QStringLiteral("  write sequence, statement 9        %1 / %2\n")
               .arg(write.median, 0, 'f', 2)
               .arg(write.best, 0, 'f', 2);
    out << QStringLiteral("meltrabulten.mdb (no key)\n");
    out << QStringLiteral("  connection open and close          %1 / %2\n")
               .arg(plainOpen.median, 0, 'f', 2)
               .arg(plainOpen.best, 0, 'f', 2);
    out << QStringLiteral("  write sequence, statement 22       %1 / %2\n")
               .arg(plainWrite.median, 0, 'f', 2)
               .arg(plainWrite.best, 0, 'f', 2);
    return 0;
}
