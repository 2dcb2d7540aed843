#include "ServerSetup.h"

#include "store/Server.h"
#include "store/Store.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <cstring>

namespace setup {

namespace {

int reportError(QTextStream& err, const QString& headline, const store::StoreError& e)
{
    err << (e.isServerUnreachable() ? QString::fromUtf8(store::kServerUnreachable) : headline)
        << "\n"
        << store::causeText(e.cause(), e.message()) << "\n";
    return 1;
}

int pointAtServer(const QString& connection, const QString& folder, QTextStream& out,
                  QTextStream& err)
{
    if (!QFileInfo(folder).isDir()) {
        err << "KLASÖR BULUNAMADI: " << folder << "\n";
        return 1;
    }
    QString uri = connection;
    if (uri == QLatin1String("-")) {
        QTextStream in(stdin);
        uri = in.readLine();
    }
    try {
        store::ServerSettings settings = store::parseServerUri(uri);
        if (settings.value("password").isEmpty() && !qEnvironmentVariableIsEmpty("PGPASSWORD"))
            settings.values.append({QByteArray("password"), qgetenv("PGPASSWORD")});
        const store::SchemaResult schema = store::ensureServerSchema(settings);
        store::writeServerFile(folder, settings);
        out << (schema == store::SchemaResult::Created ? "Sunucuda tablolar oluşturuldu: "
                                                       : "Sunucudaki tablolar uygun: ")
            << settings.describe() << "\n"
            << "Bağlantı dosyası yazıldı: " << store::serverFilePath(folder) << "\n";
    } catch (const store::StoreError& e) {
        return reportError(err, QStringLiteral("SUNUCU HAZIRLANAMADI."), e);
    }
    return 0;
}

int moveToServer(const QString& folder, QTextStream& out, QTextStream& err)
{
    if (!store::serverBacked(folder)) {
        err << "BU KLASÖR BİR SUNUCUYA BAĞLI DEĞİL: " << folder << "\n"
            << "Önce: velmora-kur --sunucu BAĞLANTI KLASÖR\n";
        return 1;
    }
    try {
        const store::MoveCounts n = store::moveFilesToServer(folder);
        out << "Sunucuya taşındı: " << n.companies << " firma, " << n.persons << " kişi, "
            << n.companyCategories << " firma kategorisi, " << n.personCategories
            << " kişi kategorisi, " << n.mailGroups << " e-posta listesi grubu, " << n.mailAddresses
            << " e-posta adresi, " << n.mailSettings << " posta sunucusu ayarı ve şifre\n";
    } catch (const store::StoreError& e) {
        return reportError(err, QStringLiteral("SUNUCUYA TAŞINAMADI."), e);
    }
    return 0;
}

}  // namespace

void hidePasswordInArguments(int argc, char** argv)
{
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--sunucu") != 0)
            continue;
        // scheme://user:password@host...: the password runs from the first
        // ":" after "//" to the last "@" before the host's "/" or "?".
        char* uri = argv[i + 1];
        char* start = std::strstr(uri, "://");
        if (!start)
            continue;
        start += 3;
        char* end = start + std::strcspn(start, "/?");
        char* at = nullptr;
        for (char* p = start; p < end; ++p)
            if (*p == '@')
                at = p;
        char* colon =
            at ? static_cast<char*>(std::memchr(start, ':', static_cast<size_t>(at - start)))
               : nullptr;
        if (colon)
            std::memset(colon + 1, 'x', static_cast<size_t>(at - colon - 1));
        // keyword=value text: password=...
        for (char* p = std::strstr(uri, "password="); p; p = std::strstr(p + 1, "password=")) {
            char* v = p + 9;
            while (*v && *v != ' ')
                *v++ = 'x';
        }
    }
}

int runServerCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.value(0) == QLatin1String("--sunucu")) {
        if (args.size() != 3) {
            err << "Kullanım: velmora-kur --sunucu BAĞLANTI KLASÖR\n";
            return 2;
        }
        return pointAtServer(args[1], args[2], out, err);
    }
    if (args.value(0) == QLatin1String("--sunucuya-tasi")) {
        if (args.size() != 2) {
            err << "Kullanım: velmora-kur --sunucuya-tasi KLASÖR\n";
            return 2;
        }
        return moveToServer(args[1], out, err);
    }
    return -1;
}

}  // namespace setup
