/*
 * Connects backups and restores to the store's database server. writeServerDumpForBackup dumps the
 * server's tables into the packed tree, but only when the program folder is server-backed.
 * offerServerDumpRestore reads the connection file, asks the user through the seam, and loads the
 * dump on Yes. Every store::StoreError is caught here and turned into Turkish failure text, so
 * callers get return values and never exceptions.
 */
#include "ServerDump.h"

#include "Seam.h"
#include "store/Server.h"
#include "store/Store.h"

#include <QDir>
#include <QFile>

namespace backup {

namespace {

QString dumpPath(const QString& folder)
{
    return QDir(folder).filePath(QString::fromLatin1(store::kServerDumpFileName));
}

// When the error says the server could not be reached, the store's own unreachable text replaces
// the headline; in both cases a CR and the error's cause follow.
QString failureText(const QString& headline, const store::StoreError& e)
{
    return (e.isServerUnreachable() ? QString::fromUtf8(store::kServerUnreachable) : headline) +
           QChar(13) + store::causeText(e.cause(), e.message());
}

}  // namespace

QString writeServerDumpForBackup(const QString& programFolder, const QString& packedFolder)
{
    if (!store::serverBacked(programFolder))
        return {};
    try {
        store::writeServerDump(programFolder, dumpPath(packedFolder));
    } catch (const store::StoreError& e) {
        return failureText(QStringLiteral("SUNUCUDAKİ VERİLER YEDEKLENEMEDİ."), e);
    }
    return {};
}

QString serverName(const QString& programFolder)
{
    try {
        return store::readServerFile(programFolder).describe();
    } catch (const store::StoreError&) {
        return QStringLiteral("?");
    }
}

DumpLoad offerServerDumpRestore(QWidget* parent, const QString& programFolder,
                                const QString& dumpFile, QString* failure)
{
    QString server;
    try {
        // The connection file is read before the question, so a file that cannot be read fails
        // without the user being asked anything.
        server = store::readServerFile(programFolder).describe();
    } catch (const store::StoreError& e) {
        *failure = failureText(QStringLiteral("SUNUCU BAĞLANTI DOSYASI OKUNAMADI."), e);
        return DumpLoad::Failed;
    }
    const seam::Answer answer =
        seam::message(parent,
                      QStringLiteral("YEDEKTEKİ REHBER VERİLERİ ") + server +
                          QStringLiteral(" SUNUCUSUNA GERİ YÜKLENSİN Mİ?") + QChar(13) +
                          QStringLiteral("SUNUCUDAKİ GÜNCEL VERİLERİN YERİNİ YEDEKTEKİLER ALIR."),
                      seam::Buttons::YesNo, seam::Icon::Question);
    // Any answer other than Yes declines, and `failure` is left as it was.
    if (answer != seam::Answer::Yes)
        return DumpLoad::Declined;
    try {
        store::loadServerDump(programFolder, dumpFile);
    } catch (const store::StoreError& e) {
        *failure = failureText(QStringLiteral("SUNUCUYA GERİ YÜKLENEMEDİ."), e);
        return DumpLoad::Failed;
    }
    return DumpLoad::Loaded;
}

}  // namespace backup
