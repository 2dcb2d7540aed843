#include "FailureCause.h"

#include <sqlcipher/sqlite3.h>

namespace store {

FailureCause causeOfSqliteResult(int resultCode)
{
    switch (resultCode & 0xff) {
    case SQLITE_NOTADB:
        return FailureCause::NotADatabase;
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return FailureCause::Busy;
    case SQLITE_FULL:
        return FailureCause::DiskFull;
    case SQLITE_READONLY:
        return FailureCause::ReadOnly;
    case SQLITE_CANTOPEN:
    case SQLITE_PERM:
    case SQLITE_AUTH:
        return FailureCause::NoAccess;
    case SQLITE_CORRUPT:
        return FailureCause::Corrupt;
    default:
        return FailureCause::Unknown;
    }
}

QString causeText(FailureCause cause, const QString& engineText)
{
    switch (cause) {
    case FailureCause::FileMissing:
        return QStringLiteral("VERİTABANI DOSYASI BULUNAMADI.");
    case FailureCause::NotADatabase:
        return QStringLiteral("DOSYANIN ŞİFRESİ YANLIŞ YA DA DOSYA BİR VERİTABANI DEĞİL.");
    case FailureCause::Busy:
        return QStringLiteral("VERİTABANI ŞU AN BAŞKA BİR PROGRAM TARAFINDAN KULLANILIYOR. "
                              "LÜTFEN BİRAZ SONRA TEKRAR DENEYİNİZ.");
    case FailureCause::DiskFull:
        return QStringLiteral("DİSKTE YETERLİ BOŞ YER YOK.");
    case FailureCause::ReadOnly:
        return QStringLiteral("VERİTABANI DOSYASINA YAZILAMIYOR (SALT OKUNUR).");
    case FailureCause::NoAccess:
        return QStringLiteral("VERİTABANI DOSYASI AÇILAMADI; DOSYAYA ERİŞİM İZNİ YOK.");
    case FailureCause::Corrupt:
        return QStringLiteral("VERİTABANI DOSYASI BOZUK.");
    case FailureCause::Unknown:
        break;
    }
    return engineText;
}

}  // namespace store
