/*
 * Maps errno values and QFileDevice error kinds to the fixed Turkish wordings that the programs
 * share. cause() scans a small table. sentence() and fileCause() build on cause(), so the same
 * error always reads the same way wherever it is reported.
 */
#include "SystemError.h"

#include <cerrno>
#include <cstring>

namespace syserr {

namespace {

// One table row. Several numbers may share a text, as EACCES and EPERM do.
struct Cause {
    int error;
    const char* text;
};

// One Turkish wording per cause, shared by every program of the system.
constexpr Cause kCauses[] = {
    {ENOENT, "DOSYA YA DA KLASÖR BULUNAMADI"},
    {EACCES, "ERİŞİM İZNİ YOK"},
    {EPERM, "ERİŞİM İZNİ YOK"},
    {ENOSPC, "DİSKTE YETERLİ BOŞ YER YOK"},
    {EDQUOT, "DİSK KOTANIZ DOLDU"},
    {EROFS, "DİSK SALT OKUNUR"},
    {EEXIST, "AYNI ADLA BİR DOSYA YA DA KLASÖR ZATEN VAR"},
    {ENOTDIR, "YOLUN BİR PARÇASI KLASÖR DEĞİL"},
    {EISDIR, "BU BİR KLASÖR, DOSYA DEĞİL"},
    {ENOTEMPTY, "KLASÖR BOŞ DEĞİL"},
    {ENAMETOOLONG, "DOSYA YOLU ÇOK UZUN"},
    {ELOOP, "SEMBOLİK BAĞLAR BİR DÖNGÜ OLUŞTURUYOR"},
    {EIO, "DİSKTE OKUMA YA DA YAZMA HATASI OLDU"},
    {EFBIG, "DOSYA ÇOK BÜYÜK"},
    {EXDEV, "DOSYA BAŞKA BİR DİSKE TAŞINAMAZ"},
    {EBUSY, "DOSYA YA DA AYGIT KULLANIMDA"},
    {ETXTBSY, "DOSYA ÇALIŞAN BİR PROGRAM TARAFINDAN KULLANILIYOR"},
    {EMFILE, "AYNI ANDA AÇIK DOSYA SAYISI SINIRA ULAŞTI"},
    {ENFILE, "AYNI ANDA AÇIK DOSYA SAYISI SINIRA ULAŞTI"},
    {ENOMEM, "BELLEK YETMEDİ"},
    {ENOEXEC, "DOSYA ÇALIŞTIRILABİLİR BİR PROGRAM DEĞİL"},
    {EINVAL, "GEÇERSİZ DEĞER"},
    {ENODEV, "AYGIT BULUNAMADI"},
    {ENXIO, "AYGIT BULUNAMADI"},
    {ESTALE, "AĞ KLASÖRÜ ARTIK ERİŞİLEMEZ DURUMDA"},
    {ECONNREFUSED, "KARŞI TARAF BAĞLANTIYI REDDETTİ"},
    {ETIMEDOUT, "KARŞI TARAF ZAMANINDA YANIT VERMEDİ"},
    {EHOSTUNREACH, "AĞDA KARŞI TARAFA ULAŞILAMIYOR"},
    {ENETUNREACH, "AĞA ULAŞILAMIYOR"},
    {ECONNRESET, "BAĞLANTI KARŞI TARAFÇA KESİLDİ"},
};

}  // namespace

// Linear scan over thirty rows, where the first match wins. A number not in the table gives the
// BEKLENMEYEN line with the number and strerror's text in the process locale.
QString cause(int error)
{
    for (const Cause& c : kCauses)
        if (c.error == error)
            return QString::fromUtf8(c.text);
    // Unknown here: the number, then the system's own words.
    return QStringLiteral("BEKLENMEYEN SİSTEM HATASI (NUMARA %1): %2")
        .arg(error)
        .arg(QString::fromLocal8Bit(std::strerror(error)));
}

// The full stop is added only when missing, so an unknown-number line whose strerror text already
// ends in one does not get two.
QString sentence(int error)
{
    QString s = cause(error);
    if (!s.endsWith(QLatin1Char('.')))
        s += QLatin1Char('.');
    return s;
}

// A nonzero saved errno always decides. With zero, the permission and resource kinds borrow the
// EACCES and ENOSPC wordings, so a full disk reads the same however it was detected. Read and
// write kinds get fixed texts, and only the rest show Qt's errorString after a Turkish lead.
QString fileCause(const QFileDevice& file, int savedErrno)
{
    if (savedErrno != 0)
        return cause(savedErrno);
    switch (file.error()) {
    case QFileDevice::PermissionsError:
        return cause(EACCES);
    case QFileDevice::ResourceError:
        return cause(ENOSPC);
    case QFileDevice::ReadError:
        return QStringLiteral("DOSYA OKUNAMADI");
    case QFileDevice::WriteError:
        return QStringLiteral("DOSYA YAZILAMADI");
    default:
        return QStringLiteral("BEKLENMEYEN DOSYA HATASI: ") + file.errorString();
    }
}

}  // namespace syserr
