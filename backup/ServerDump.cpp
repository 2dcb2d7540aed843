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

bool offerServerDumpRestore(QWidget* parent, const QString& programFolder)
{
    const QString dump = dumpPath(programFolder);
    if (!QFile::exists(dump) || !store::serverBacked(programFolder))
        return true;
    QString server;
    try {
        server = store::readServerFile(programFolder).describe();
    } catch (const store::StoreError& e) {
        seam::message(parent, failureText(QString(), e), seam::Buttons::Ok, seam::Icon::Critical,
                      QStringLiteral("HATA"));
        return false;
    }
    const seam::Answer answer =
        seam::message(parent,
                      QStringLiteral("YEDEKTEKİ REHBER VERİLERİ ") + server +
                          QStringLiteral(" SUNUCUSUNA GERİ YÜKLENSİN Mİ?") + QChar(13) +
                          QStringLiteral("SUNUCUDAKİ GÜNCEL VERİLERİN YERİNİ YEDEKTEKİLER ALIR."),
                      seam::Buttons::YesNo, seam::Icon::Question);
    bool ok = true;
    if (answer == seam::Answer::Yes) {
        try {
            store::loadServerDump(programFolder, dump);
        } catch (const store::StoreError& e) {
            seam::message(parent, failureText(QStringLiteral("SUNUCUYA GERİ YÜKLENEMEDİ."), e),
                          seam::Buttons::Ok, seam::Icon::Critical, QStringLiteral("HATA"));
            ok = false;
        }
    }
    QFile::remove(dump);
    return ok;
}

}  // namespace backup
