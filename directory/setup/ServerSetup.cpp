#include "ServerSetup.h"

#include "store/Server.h"
#include "store/Store.h"

#include <QDir>
#include <QFileInfo>
#include <QTextStream>

#include <cstdio>
#include <cstring>
#include <termios.h>
#include <unistd.h>

namespace setup {

namespace {

int reportError(QTextStream& err, const QString& headline, const store::StoreError& e)
{
    err << (e.isServerUnreachable() ? QString::fromUtf8(store::kServerUnreachable) : headline)
        << "\n"
        << store::causeText(e.cause(), e.message()) << "\n";
    return 1;
}

// The connection text from the standard input: typed at a terminal, it is
// not shown (it may carry the password).
QString readConnection(QTextStream& err)
{
    termios saved{};
    const bool terminal = isatty(STDIN_FILENO) && tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        err << "Bağlantı (yazılanlar görünmez): " << Qt::flush;
        termios quiet = saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
    }
    QTextStream in(stdin);
    const QString line = in.readLine();
    if (terminal) {
        tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        err << "\n" << Qt::flush;
    }
    return line;
}

// A password goes only to a server whose identity the connection checks
// (sslmode=verify-full), or over this machine's own socket or loopback.
bool authenticatesServer(const store::ServerSettings& settings)
{
    if (settings.value("sslmode") == "verify-full")
        return true;
    const QByteArray host = settings.value("host");
    const QByteArray addr = settings.value("hostaddr");
    const auto local = [](const QByteArray& h) {
        return h.startsWith('/') || h == "localhost" || h == "127.0.0.1" || h == "::1";
    };
    // No host: the server's socket on this machine.
    return (host.isEmpty() || local(host)) && (addr.isEmpty() || local(addr));
}

int pointAtServer(const QString& connection, const QString& folder, bool unverified,
                  QTextStream& out, QTextStream& err)
{
    if (!QFileInfo(folder).isDir()) {
        err << "KLASÖR BULUNAMADI: " << folder << "\n";
        return 1;
    }
    QString uri = connection;
    if (uri == QLatin1String("-"))
        uri = readConnection(err);
    try {
        store::ServerSettings settings = store::parseServerUri(uri);
        if (settings.value("password").isEmpty() && !qEnvironmentVariableIsEmpty("PGPASSWORD"))
            settings.values.append({QByteArray("password"), qgetenv("PGPASSWORD")});
        if (!settings.value("password").isEmpty() && !unverified &&
            !authenticatesServer(settings)) {
            err << "ŞİFRE KAYDEDİLMEDİ: BAĞLANTI SUNUCUNUN KİMLİĞİNİ DOĞRULAMIYOR.\n"
                << "sslmode=verify-full kullanın (sunucunun sertifikası ve adı denetlenir); "
                   "doğrulamasız bağlantıyı bilerek istiyorsanız --dogrulamasiz ekleyin.\n";
            return 1;
        }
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
    bool afterCommand = false;
    for (int i = 1; i < argc; ++i) {
        // Every argument after --sunucu (--dogrulamasiz may come first).
        if (!afterCommand) {
            afterCommand = std::strcmp(argv[i], "--sunucu") == 0;
            continue;
        }
        // scheme://user:password@host...: the password runs from the first
        // ":" after "//" to the last "@" before the host's "/" or "?".
        char* uri = argv[i];
        if (char* start = std::strstr(uri, "://")) {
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
        }
        // keyword=value text, and a URI's ?password=: the value up to the
        // next blank or "&", or in quotes up to the closing quote.
        for (char* p = std::strstr(uri, "password"); p; p = std::strstr(p + 1, "password")) {
            char* v = p + 8;
            while (*v == ' ')
                ++v;
            if (*v != '=')
                continue;
            ++v;
            while (*v == ' ')
                ++v;
            if (*v == '\'') {
                for (++v; *v && *v != '\''; ++v)
                    *v = 'x';
            } else {
                for (; *v && *v != ' ' && *v != '&'; ++v)
                    *v = 'x';
            }
        }
    }
}

int runServerCommand(const QStringList& args, QTextStream& out, QTextStream& err)
{
    if (args.value(0) == QLatin1String("--sunucu")) {
        const bool unverified = args.value(1) == QLatin1String("--dogrulamasiz");
        const QStringList rest = args.mid(unverified ? 2 : 1);
        if (rest.size() != 2) {
            err << "Kullanım: velmora-kur --sunucu [--dogrulamasiz] BAĞLANTI KLASÖR\n";
            return 2;
        }
        return pointAtServer(rest[0], rest[1], unverified, out, err);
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
