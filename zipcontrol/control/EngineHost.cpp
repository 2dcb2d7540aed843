#include "EngineHost.h"

#include "EngineResources.h"
#include "Seam.h"

#include <QFile>

#include <cerrno>
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qorazip {

namespace {

// Every text buffer handed to an engine is at least this long, whatever the
// caller passed: an engine's longest output (a result text of up to 999
// bytes and its NUL) always fits.
constexpr qsizetype kMinimumBuffer = 1024;

constexpr char kContactAddress[] = "destek@velmora.com.tr";

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

// The folder without its trailing "/", so that lstat looks at a symbolic
// link itself instead of following it.
QByteArray nativeFolder(QString folder)
{
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    return native(folder);
}

// A folder of the user's own that nobody else may enter or change.
bool isPrivateFolder(const QByteArray& folder)
{
    struct stat st {};
    if (::lstat(folder.constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool isRegularFile(const QByteArray& path)
{
    struct stat st {};
    return ::lstat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

// A text as the engine gets it: UTF-8 with a NUL, padded with NULs.
QByteArray toBuffer(const QString& text)
{
    QByteArray bytes = text.toUtf8();
    bytes.append('\0');
    if (bytes.size() < kMinimumBuffer)
        bytes.append(QByteArray(kMinimumBuffer - bytes.size(), '\0'));
    return bytes;
}

QString fromBuffer(const QByteArray& bytes)
{
    return QString::fromUtf8(bytes.constData(), qstrnlen(bytes.constData(), bytes.size()));
}

[[noreturn]] void failPreparation()
{
    throw ControlError(kPrepareError, prepareErrorDescription());
}

}  // namespace

QString prepareErrorDescription()
{
    return QStringLiteral("Unexpected error , please contact the developer ") +
           QLatin1String(kContactAddress);
}

EngineHost::EngineHost(const EngineKind& kind) : kind_(kind)
{}

EngineHost::~EngineHost() = default;

void EngineHost::Init(bool fOrceinit)
{
    if (!fOrceinit && initialized_)
        return;

    const QString folder = EngineFolder();
    enginePath_ = folder + QLatin1String(kind_.fileName);

    // The folder comes first: a file in a folder that others can change
    // proves nothing, whatever its checksum.
    const QByteArray folderPath = nativeFolder(folder);
    struct stat st {};
    if (::lstat(folderPath.constData(), &st) != 0) {
        if (errno != ENOENT || !CreateNewDirectory(folder))
            failPreparation();
    }
    if (!isPrivateFolder(folderPath))
        failPreparation();

    const int32_t expected = ExtractResAdler32(kind_.resourceNumber);
    const QByteArray filePath = native(enginePath_);
    bool written = false;
    if (isRegularFile(filePath)) {
        const std::optional<int32_t> actual = Adler32file(enginePath_);
        if (!actual)
            failPreparation();
        if (*actual != expected) {
            QoraKill(enginePath_);
            ExtractRes(enginePath_, kind_.resourceNumber);
            written = true;
        }
    } else {
        ExtractRes(enginePath_, kind_.resourceNumber);
        written = true;
    }
    // A file that could not be (re)written is never loaded.
    if (written && (!isRegularFile(filePath) || Adler32file(enginePath_) != expected))
        failPreparation();

    if (module_) {
        ::dlclose(module_);
        module_ = nullptr;
        entry_ = nullptr;
    }
    // The library stays mapped after dlclose: a worker thread that has just
    // cleared its running flag may still be on its way out through the
    // engine's code.
    module_ = ::dlopen(filePath.constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!module_) {
        loadFailure_ = QLatin1String(kLoadFailedText);
        showMessage(loadFailure_);
        return;
    }
    entry_ = reinterpret_cast<Entry>(::dlsym(module_, "interface1"));
    if (!entry_) {
        loadFailure_ = QLatin1String(kEntryMissingText);
        showMessage(loadFailure_);
        return;
    }
    loadFailure_.clear();
    initialized_ = true;
}

void EngineHost::Deinit()
{
    if (initialized_ && module_)
        ::dlclose(module_);
    module_ = nullptr;
    entry_ = nullptr;
    initialized_ = false;
}

bool EngineHost::callable()
{
    if (!module_) {
        showMessage(QLatin1String(kLoadFailedText));
        return false;
    }
    if (!entry_) {
        showMessage(QLatin1String(kEntryMissingText));
        return false;
    }
    return true;
}

void EngineHost::showMessage(const QString& text)
{
    seam::message(seam_ ? *seam_ : seam::current(), nullptr, text, seam::Buttons::Ok,
                  seam::Icon::Critical, QLatin1String(kControlTitle));
}

int32_t EngineHost::CallWindow2(const QString& string11, QString& string22, QString& string33,
                                int32_t string44)
{
    if (!callable())
        return 0;
    const QByteArray command = string11.toUtf8();
    QByteArray text1 = toBuffer(string22);
    QByteArray text2 = toBuffer(string33);
    const int32_t result = entry_(command.constData(), reinterpret_cast<intptr_t>(text1.data()),
                                  reinterpret_cast<intptr_t>(text2.data()), string44);
    string22 = fromBuffer(text1);
    string33 = fromBuffer(text2);
    return result;
}

int32_t EngineHost::CallWindowLONG(const QString& string11, intptr_t& string22, intptr_t& string33,
                                   intptr_t string44)
{
    if (!callable())
        return 0;
    const QByteArray command = string11.toUtf8();
    return entry_(command.constData(), string22, string33, string44);
}

int32_t EngineHost::ask(const QString& command, intptr_t argument1)
{
    intptr_t argument2 = 0;
    return CallWindowLONG(command, argument1, argument2, 0);
}

void EngineHost::ExtractRes(const QString& OutFile, int ResNumber)
{
    // Written beside the target and renamed into place, so the file never
    // exists half-written.
    const QByteArrayView bytes = engineResource(ResNumber);
    const QByteArray target = native(OutFile);
    QByteArray temporary = target + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0)
        return;
    bool ok = true;
    qsizetype done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        ok = n > 0;
        if (ok)
            done += n;
    }
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temporary.constData(), target.constData()) != 0)
        ::unlink(temporary.constData());
}

int32_t EngineHost::ExtractResAdler32(int ResNumber)
{
    return Adler32(engineResource(ResNumber));
}

std::optional<int32_t> EngineHost::Adler32file(const QString& Inputfile)
{
    const int fd = ::open(native(Inputfile).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return std::nullopt;
    QByteArray bytes;
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0)
            break;
        bytes.append(chunk, n);
    }
    ::close(fd);
    return Adler32(bytes);
}

int32_t EngineHost::Adler32(QByteArrayView gData)
{
    int32_t s1 = 0;
    int32_t s2 = 0;
    for (const char c : gData) {
        s1 += static_cast<unsigned char>(c);
        s2 += s1;
        if (s1 > 65531)
            s1 %= 65531;
        if (s2 > 32761)
            s2 %= 32761;
    }
    return SetHILOword(s1, s2);
}

int32_t EngineHost::SetHILOword(int32_t Loword, int32_t Hiword)
{
    const uint32_t value = (uint32_t(Hiword) & 0xFFFFu) << 16 | (uint32_t(Loword) & 0xFFFFu);
    return static_cast<int32_t>(value);
}

QString EngineHost::GetTempPathString()
{
    QString folder = QFile::decodeName(qgetenv("TMPDIR"));
    if (folder.isEmpty())
        folder = QStringLiteral("/tmp");
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

QString EngineHost::EngineFolder()
{
    // The user's runtime folder belongs to the user alone, so nobody else can
    // have made, or replace, a folder below it. It counts only when it is the
    // user's own and closed to everyone else; else the folder lies below the
    // shared temporary folder under a name that carries the user id, so that
    // another user's engine folder there is never this user's.
    const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
    if (runtime.startsWith('/')) {
        struct stat st {};
        if (::stat(runtime.constData(), &st) == 0 && S_ISDIR(st.st_mode) &&
            st.st_uid == ::geteuid() && (st.st_mode & 077) == 0) {
            QString folder = QFile::decodeName(runtime);
            if (!folder.endsWith(QLatin1Char('/')))
                folder += QLatin1Char('/');
            return folder + QLatin1String(kEngineFolderName);
        }
    }
    QString name = QLatin1String(kEngineFolderName);
    name.chop(1);
    return GetTempPathString() + name + QLatin1Char('-') +
           QString::number(qulonglong(::geteuid())) + QLatin1Char('/');
}

bool EngineHost::CreateNewDirectory(const QString& NewDirectory)
{
    QString path = NewDirectory;
    if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (path.at(i) == QLatin1Char('/'))
            ::mkdir(native(path.left(i + 1)).constData(), 0700);
    }
    struct stat st {};
    return ::stat(native(path).constData(), &st) == 0 && S_ISDIR(st.st_mode);
}

void EngineHost::QoraKill(const QString& path)
{
    ::unlink(native(path).constData());
}

}  // namespace qorazip
