/*
 * Maps each FailureCause to a fixed upper-case Turkish message shown to the user in place of the
 * engine's own text. Only Unknown, or a value outside the enum, returns the engine's text
 * unchanged. The function keeps no state and depends on nothing but its two arguments.
 */
#include "FailureCause.h"

namespace store {

QString causeText(FailureCause cause, const QString& engineText)
{
    // Every enumerator has its own case and there is no default, so compilers that warn on
    // unhandled enum values flag a new cause that has no text.
    switch (cause) {
    case FailureCause::FileMissing:
        return QStringLiteral("VERİTABANI DOSYASI BULUNAMADI.");
    case FailureCause::NotADatabase:
        return QStringLiteral("DOSYANIN ŞİFRESİ YANLIŞ YA DA DOSYA BİR VERİTABANI DEĞİL.");
    // Busy, LockTimeout and Conflict are the causes whose texts ask the user to try again.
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
    case FailureCause::ConnectionLost:
        return QStringLiteral("SUNUCUYLA BAĞLANTI KOPTU.");
    case FailureCause::NoRight:
        return QStringLiteral("SUNUCUDA BU İŞLEM İÇİN YETKİNİZ YOK.");
    case FailureCause::LockTimeout:
        return QStringLiteral("KAYITLAR ŞU AN BAŞKA BİR KULLANICI TARAFINDAN KİLİTLİ. "
                              "LÜTFEN BİRAZ SONRA TEKRAR DENEYİNİZ.");
    case FailureCause::StatementTimeout:
        return QStringLiteral("SUNUCU İŞLEMİ ZAMANINDA BİTİREMEDİ; İŞLEM İPTAL EDİLDİ.");
    case FailureCause::IdleTimeout:
        return QStringLiteral("İŞLEM UZUN SÜRE BEKLEDİĞİ İÇİN SUNUCU TARAFINDAN SONLANDIRILDI.");
    case FailureCause::Duplicate:
        return QStringLiteral("BU KAYIT ZATEN VAR.");
    case FailureCause::Constraint:
        return QStringLiteral("KAYIT VERİTABANININ KURALLARINA UYMUYOR.");
    case FailureCause::Conflict:
        return QStringLiteral("İŞLEM BAŞKA BİR KULLANICININ İŞLEMİYLE ÇAKIŞTI. "
                              "LÜTFEN TEKRAR DENEYİNİZ.");
    // The server causes have texts of their own, apart from the local disk-full and read-only
    // ones.
    case FailureCause::ServerDiskFull:
        return QStringLiteral("SUNUCUNUN DİSKİNDE YETERLİ BOŞ YER YOK.");
    case FailureCause::ServerOutOfMemory:
        return QStringLiteral("SUNUCUNUN BELLEĞİ YETMEDİ.");
    case FailureCause::TooManyConnections:
        return QStringLiteral("SUNUCU YENİ BAĞLANTI KABUL ETMİYOR: BAĞLANTI SINIRI DOLU.");
    case FailureCause::ServerReadOnly:
        return QStringLiteral("SUNUCU ŞU AN DEĞİŞİKLİK KABUL ETMİYOR (SALT OKUNUR).");
    case FailureCause::SchemaMismatch:
        return QStringLiteral("SUNUCUDAKİ TABLOLAR VELMORA'NIN TABLOLARIYLA UYUŞMUYOR.");
    case FailureCause::InvalidValue:
        return QStringLiteral("SUNUCU GİRİLEN DEĞERİ KABUL ETMEDİ.");
    // Unknown breaks out of the switch rather than returning, so it reaches the same fallback as
    // any value outside the enum.
    case FailureCause::Unknown:
        break;
    }
    // The engine text is returned as given, even when it is empty.
    return engineText;
}

}  // namespace store
