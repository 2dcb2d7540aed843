/*
 * Backs up the program folder into an archive inside a dated folder under a chosen target, lists
 * past backups, and restores from a listed or picked archive. load decides whether the window
 * stays open: an unattended run goes straight into runBackup and ends the program, and otherwise
 * the buttons drive everything. A backup checks its paths, reserves the archive, fills a mirror
 * and checks its databases, then runs a compress job and a test job. A restore runs a test job and
 * an extract job into a staging folder, then installStaged moves the files through a written plan.
 * The run methods wait in runProgressWindow while the QoraZip1 signals advance phase_ and call
 * endRun. endRun sets runOver_, runOk_ and runFailure_, which are shared between the two sides,
 * and every finished run ends the program through seam::endProgram.
 */
#include "BackupWindow.h"

#include "FolderDialog.h"
#include "Interruption.h"
#include "ProgressWindow.h"
#include "QoraZip.h"
#include "RecordFile.h"
#include "RestoreJournal.h"
#include "Seam.h"
#include "ServerDump.h"
#include "Start.h"
#include "WorkFolder.h"
#include "contract/CompressionResults.h"
#include "contract/ExtractionResults.h"
#include "contract/ControlErrors.h"
#include "store/DatabaseCheck.h"
#include "store/Server.h"

#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <cerrno>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace backup {

namespace {

// The static is created on first use and starts empty. setClock and now() both reach the same
// object through this function.
BackupWindow::Clock& clockFunction()
{
    static BackupWindow::Clock clock;
    return clock;
}

// Every timestamp of a run (the dated folder, the archive name and the list entry) comes from
// here. An installed clock fixes all of them together, and an empty one falls back to the current
// local time.
QDateTime now()
{
    return clockFunction() ? clockFunction()() : QDateTime::currentDateTime();
}

// A folder and a name joined by one "/".
QString joinPath(const QString& folder, const QString& name)
{
    // For example, "/a/" or "/a" joined with "b" both give "/a/b". An empty name gives the folder
    // with one trailing slash, which extractOptions relies on for its destination.
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// This is put in front of every failure text by failure(). endFailedRun also uses it for the one
// line printed when a signal stops a run.
const QString kFailed = QStringLiteral("İŞLEM BAŞARISIZ OLDU.");

bool stopPending()
{
    // Any nonzero value from Interruption::pending counts as a requested stop. It is passed to
    // buildMirror and is also checked by the run between its steps, without taking the request.
    return Interruption::pending() != 0;
}

// The longest option string the engines take, in bytes.
constexpr qsizetype kOptionLimit = 999;

// Removes a file (or a folder with everything in it) without following a
// symbolic link.
void removeEntry(const QString& path)
{
    // lstat is used rather than stat, so a link in place of the path is looked at as a link and
    // removed with unlink, never followed. A path that does not exist returns quietly.
    const QByteArray native = QFile::encodeName(path);
    struct stat st {};
    if (::lstat(native.constData(), &st) != 0)
        return;
    // Only a real directory, not a link to one, reaches removeRecursively.
    if (S_ISDIR(st.st_mode))
        QDir(path).removeRecursively();
    else
        ::unlink(native.constData());
}

// True when `child` is `folder` or lies below it (both made canonical).
bool isWithin(const QString& child, const QString& folder)
{
    // canonicalFilePath resolves links and is empty for a missing path, so both paths must exist
    // to match. Adding the slash stops "/data/prog2" from counting as inside "/data/prog".
    const QString c = QFileInfo(child).canonicalFilePath();
    const QString f = QFileInfo(folder).canonicalFilePath();
    return !c.isEmpty() && !f.isEmpty() &&
           (c == f || c.startsWith(f.endsWith(QLatin1Char('/')) ? f : f + QLatin1Char('/')));
}

bool ownedByUserOrRoot(const struct stat& st)
{
    // The file or folder is accepted when its owner is the effective user or root (uid 0).
    return st.st_uid == ::geteuid() || st.st_uid == 0;
}

}  // namespace

// cleanPath drops a trailing slash and "." or ".." parts. Every record file path and every
// isWithin comparison then starts from one spelling of the folder.
BackupWindow::BackupWindow(const QString& programFolder, QWidget* parent)
    : QWidget(parent),
      programFolder_(QDir::cleanPath(programFolder))
{
    // The title is set before the form is built, so any message from then on carries it.
    seam::setProgramTitle(QStringLiteral("yedekle"));
    buildForm();
}

BackupWindow::~BackupWindow() = default;

void BackupWindow::setClock(Clock clock)
{
    // This replaces the clock for every window, because the function-local static is shared.
    // Passing an empty function brings back the system time.
    clockFunction() = std::move(clock);
}

void BackupWindow::buildForm()
{
    // The object names set here let findChild find each widget by name.
    setObjectName(QStringLiteral("Yedek_Al_anaform"));
    setWindowTitle(QStringLiteral("YEDEKLEME ÜNİTESİ"));

    const QColor background(181, 182, 181);
    // Without autoFillBackground the Window colour in the palette would not be painted behind the
    // widget.
    auto paint = [&](QWidget* w) {
        QPalette p = w->palette();
        p.setColor(QPalette::Window, background);
        w->setPalette(p);
        w->setAutoFillBackground(true);
    };
    auto label = [](const char* name, const QString& text, QWidget* parent) {
        auto* l = new QLabel(text, parent);
        l->setObjectName(QLatin1String(name));
        return l;
    };
    auto button = [](const char* name, const QString& text, QWidget* parent) {
        auto* b = new QPushButton(text, parent);
        b->setObjectName(QLatin1String(name));
        return b;
    };

    // Frame2 holds the choice of target and the backup button. Frame1 further down holds the
    // backup list and the restore buttons.
    Frame2 = new QGroupBox(QStringLiteral("YEDEKLEME SEÇENEKLERİ"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Label1 = label("Label1", QStringLiteral("Nereye Yedeklensin"), Frame2);
    Text1 = new QLineEdit(Frame2);
    Text1->setObjectName(QStringLiteral("Text1"));
    Command1 = button("Command1", QStringLiteral("GÖZAT..."), Frame2);
    Label3 = label("Label3", QStringLiteral("Yedeklenen Klasör"), Frame2);
    Text2 = new QLineEdit(Frame2);
    Text2->setObjectName(QStringLiteral("Text2"));
    // Text2 is only shown to the user; load fills it with the program folder.
    Text2->setReadOnly(true);
    Command2 = button("Command2", QStringLiteral("YEDEK AL"), Frame2);
    Label4 = label("Label4",
                   QStringLiteral("Yedek aldığınız klasör programın kurulu olduğu klasörden farklı "
                                  "bir yer olmalıdır. Örneğin bir flash disk veya harici harddisk "
                                  "olmasına özen gösteriniz."),
                   Frame2);
    Label5 = label("Label5",
                   QStringLiteral("Yedek almak için öncelikle GÖZAT butonunu kullanıp bir klasör "
                                  "seçtikten sonra YEDEK AL butonu ile yedek alma işlemini "
                                  "tamamlıyoruz."),
                   Frame2);
    Label4->setWordWrap(true);
    Label5->setWordWrap(true);
    // QoraZip1 runs both engines through the forwarding seam. Its Progress, Finished and ErrorCode
    // signals are connected at the end of buildForm.
    QoraZip1 = new QoraZip(Frame2);
    QoraZip1->setSeam(&seam::forwarding());
    QoraZip1->setObjectName(QStringLiteral("QoraZip1"));

    auto* g2 = new QGridLayout(Frame2);
    g2->addWidget(Label1, 0, 0);
    g2->addWidget(Text1, 0, 1);
    g2->addWidget(Command1, 0, 2);
    g2->addWidget(Label3, 1, 0);
    g2->addWidget(Text2, 1, 1);
    g2->addWidget(Command2, 1, 2);
    g2->addWidget(Label4, 2, 0, 1, 3);
    g2->addWidget(Label5, 3, 0, 1, 3);
    // The control sits in column 3 and spans rows 0 and 1 beside the two path rows.
    g2->addWidget(QoraZip1, 0, 3, 2, 1, Qt::AlignTop);
    g2->setColumnStretch(1, 1);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    ListView1 = new QTreeWidget(Frame1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    // The three columns hold the three fields of each list record (date, time, archive path).
    // removeSelected and restoreSelected read the path from column 2.
    ListView1->setColumnCount(3);
    ListView1->setHeaderLabels(
        {QStringLiteral("TARİH"), QStringLiteral("SAAT"), QStringLiteral("YEDEKLEME YERİ")});
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setSelectionMode(QAbstractItemView::SingleSelection);
    ListView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    ListView1->header()->setStretchLastSection(true);
    ListView1->setColumnWidth(0, 100);
    ListView1->setColumnWidth(1, 80);
    Command3 = button("Command3", QStringLiteral("İPTAL ET"), Frame1);
    Command4 = button("Command4", QStringLiteral("GERİ YÜKLE"), Frame1);
    Command6 = button("Command6", QStringLiteral("GÖZAT..."), Frame1);
    Command5 = button("Command5", QStringLiteral("KAPAT"), Frame1);
    // Remove and restore start disabled. rowChosen enables them, and removeSelected disables them
    // again after each removal.
    Command3->setEnabled(false);
    Command4->setEnabled(false);
    Label6 = label("Label6",
                   QStringLiteral("Daha önceden alınmış yedekleri geri yüklemek için GÖZAT "
                                  "butonuna tıklayıp yedeklerimizin bulunduğu klasörün içinden "
                                  "istediğimiz yedek dosyasını seçip Aç butonuna tıklıyoruz."),
                   Frame1);
    Label6->setWordWrap(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Command3);
    buttons->addWidget(Command4);
    buttons->addStretch(1);
    buttons->addWidget(Command6);
    buttons->addWidget(Command5);
    auto* v1 = new QVBoxLayout(Frame1);
    v1->addWidget(ListView1, 1);
    v1->addLayout(buttons);
    v1->addWidget(Label6);

    auto* main = new QVBoxLayout(this);
    main->addWidget(Frame2);
    main->addWidget(Frame1, 1);
    resize(640, 560);

    paint(this);
    paint(Frame1);
    paint(Frame2);

    connect(Command1, &QPushButton::clicked, this, &BackupWindow::chooseTarget);
    connect(Command2, &QPushButton::clicked, this, &BackupWindow::backup);
    connect(Command3, &QPushButton::clicked, this, &BackupWindow::removeSelected);
    connect(Command4, &QPushButton::clicked, this, &BackupWindow::restoreSelected);
    connect(Command5, &QPushButton::clicked, this, &BackupWindow::closeProgram);
    connect(Command6, &QPushButton::clicked, this, &BackupWindow::restoreFromFile);
    // The item is null when a click lands outside any row; in that case the buttons stay as they
    // are.
    auto rowChosen = [this](QTreeWidgetItem* item) {
        if (item) {
            Command3->setEnabled(true);
            Command4->setEnabled(true);
        }
    };
    connect(ListView1, &QTreeWidget::itemClicked, this, rowChosen);
    connect(ListView1, &QTreeWidget::itemActivated, this, rowChosen);

    // These three signals are the only way a job reports back. Each of them changes the run state
    // only while phase_ is not Idle.
    connect(QoraZip1, &QoraZip::Progress, this, &BackupWindow::onProgress);
    connect(QoraZip1, &QoraZip::Finished, this, &BackupWindow::onFinished);
    connect(QoraZip1, &QoraZip::ErrorCode, this, &BackupWindow::onErrorCode);
    // When no Interruption instance exists, stop requests are never delivered to this window.
    if (Interruption* interruption = Interruption::instance())
        connect(interruption, &Interruption::stopRequested, this, &BackupWindow::onStopRequested);
}

QString BackupWindow::listFile() const
{
    // The list file holds one record per backup taken: date, time and archive path.
    return joinPath(programFolder_, QStringLiteral("yedekleme.lst"));
}
QString BackupWindow::targetFile() const
{
    // The target file holds a single record whose first field is the target folder.
    return joinPath(programFolder_, QStringLiteral("yedekleme.dat"));
}
QString BackupWindow::markerFile() const
{
    // The marker file is truncated to empty after a successful restore; only its presence is
    // written.
    return joinPath(programFolder_, QStringLiteral("prgcik.dat"));
}

QString BackupWindow::dateText(const QDateTime& t)
{
    // Day and month are zero-padded, so all dated folders from one day share one name under the
    // target.
    return t.toString(QStringLiteral("dd.MM.yyyy"));
}
QString BackupWindow::timeText(const QDateTime& t)
{
    // This time string goes into the list entry only; archive names use archiveBaseName instead.
    return t.toString(QStringLiteral("HH:mm:ss"));
}

QString BackupWindow::archiveBaseName(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    // The parts are not zero-padded, so the times 1:23:4 and 12:3:4 on one day both give ".1234".
    // The suffix loop in reserveArchiveName handles such collisions.
    return QString::number(d.day()) + QString::number(d.month()) + QString::number(d.year()) +
           QLatin1Char('.') + QString::number(c.hour()) + QString::number(c.minute()) +
           QString::number(c.second());
}

QString BackupWindow::reserveArchiveName(const QString& folder, const QDateTime& t,
                                         const std::function<bool(const QString&)>& beforeCreating)
{
    // Names are tried in order: base.vmd, base-2.vmd, up to base-9999.vmd. The last one is the
    // longest name that runBackup measures against kOptionLimit.
    const QString base = archiveBaseName(t);
    for (int n = 1; n < 10000; ++n) {
        const QString name =
            n == 1 ? base + QStringLiteral(".vmd")
                   : base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".vmd");
        const QString path = joinPath(folder, name);
        // The callback sees each candidate path before its file exists. Returning false stops the
        // search and the method gives an empty name.
        if (beforeCreating && !beforeCreating(path))
            return QString();
        // O_CREAT with O_EXCL fails with EEXIST for any existing entry, including a link, so only
        // a file this call made can be returned. The new file is empty, has mode 0600 and is
        // closed at once.
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        // Any failure other than an existing name (a missing folder, no permission, a full disk)
        // ends the search with an empty name. Using up all 9999 names does the same.
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

QString BackupWindow::compressOptions(const QString& source, const QString& datedFolder,
                                      const QString& archiveName, const QString& temporaryFolder)
{
    // The paths go into the string as they are. Each caller passes them through optionPathProblem
    // before any string is built. The add-to-zipfile mode writes into the empty file that
    // reserveArchiveName created.
    return QStringLiteral("<password=") + kArchivePassword +
           QStringLiteral("><recurse-on-subfolders><include-system-and-hidden-files>"
                          "<zip-compression-mode=add-to-zipfile><compression-level=6>"
                          "<directory-with-the-files-to-compress=") +
           source + QStringLiteral("><destination-directory=") + datedFolder +
           QStringLiteral("><destination-zipfile=") + archiveName +
           QStringLiteral("><files-selection=*.*><set-zip-temp-path=") + temporaryFolder +
           QStringLiteral(">");
}

QString BackupWindow::testOptions(const QString& archive)
{
    // One string serves two jobs: the test after a compression, and the test of an archive before
    // it is extracted.
    return QStringLiteral("<zipfile=") + archive +
           QStringLiteral("><files-selection=*.*><password=") + kArchivePassword +
           QStringLiteral("><test-zipfile>");
}

QString BackupWindow::extractOptions(const QString& archive, const QString& destination)
{
    // The destination always ends in one slash. Overwrite mode is used because the staging folder
    // is new and empty for each restore.
    return QStringLiteral("<zipfile=") + archive +
           QStringLiteral("><files-selection=*.*><password=") + kArchivePassword +
           QStringLiteral("><destination-path=") + joinPath(destination, QString()) +
           QStringLiteral("><file-extraction-mode=overwrite>");
}

QString BackupWindow::explainResult(bool compression, int code, const QString& text)
{
    namespace zipresult = qzcontract::zipresult;
    namespace unzipresult = qzcontract::unzipresult;
    // cause stays empty for any code that neither table knows, and then the engine's text or the
    // bare code is used.
    QString cause;
    // Both engines give one code for a cancelled job.
    static_assert(zipresult::kUserAbort == unzipresult::kUserAbort);
    // Abort is checked before the tables, so a cancelled job of either engine always reads as
    // kStopped.
    if (code == zipresult::kUserAbort) {
        cause = kStopped;
    } else if (compression) {
        switch (code) {
        case zipresult::kTempFile:
        case zipresult::kWrite:
        case zipresult::kCreate:
            cause = QStringLiteral(
                "YEDEK DOSYASI YAZILAMADI: HEDEF DİSK DOLU YA DA SALT OKUNUR OLABİLİR.");
            break;
        case zipresult::kOpenSource:
            cause = QStringLiteral("YEDEKLENECEK DOSYALARDAN BİRİ OKUNAMADI.");
            break;
        case zipresult::kUnexpectedEnd:
        case zipresult::kSevereFormat:
        case zipresult::kReadSeek:
            cause = QStringLiteral("HEDEFTEKİ YEDEK DOSYASI BOZUK.");
            break;
        case zipresult::kSplitTooLarge:
            cause = QStringLiteral("YEDEK, BİR ARŞİVİN ALABİLECEĞİNDEN BÜYÜK.");
            break;
        case zipresult::kOutOfMemory:
            cause = QStringLiteral("BELLEK YETMEDİ.");
            break;
        default:
            break;
        }
    } else {
        switch (code) {
        case unzipresult::kBadPassword:
            cause = QStringLiteral("YEDEK DOSYASININ ŞİFRESİ TUTMUYOR.");
            break;
        case unzipresult::kFormat:
        case unzipresult::kSevereFormat:
        case unzipresult::kNoArchive:
        case unzipresult::kPrematureEnd:
            cause = QStringLiteral("YEDEK DOSYASI BOZUK YA DA BİR YEDEK DOSYASI DEĞİL.");
            break;
        case unzipresult::kWarning:
        case unzipresult::kUnsupported:
            cause = QStringLiteral("YEDEK DOSYASINDAKİ BAZI DOSYALAR AÇILAMADI.");
            break;
        case unzipresult::kCannotWrite:
            cause =
                QStringLiteral("DOSYALAR YAZILAMADI: DİSK DOLU YA DA KLASÖR SALT OKUNUR OLABİLİR.");
            break;
        case unzipresult::kNoMatch:
            cause = QStringLiteral("YEDEK DOSYASINDA GERİ YÜKLENECEK DOSYA YOK.");
            break;
        default:
            break;
        }
    }
    // A known result is told in Turkish alone; the engine's own (English)
    // text stands only for a result without a Turkish cause.
    if (!cause.isEmpty())
        return cause;
    // An unknown code 42 with the text "x" gives "HATA KODU 42: x". With an empty text it gives
    // just "HATA KODU 42".
    return text.isEmpty() ? QStringLiteral("HATA KODU ") + QString::number(code)
                          : QStringLiteral("HATA KODU %1: ").arg(code) + text;
}

// This returns true only when the window should stay open for the user. Every false return follows
// a call to seam::endProgram, either here, in runBackup or in endFailedRun.
bool BackupWindow::load(const QString& commandLine)
{
    // Without the code the program ends before it reads anything, so that
    // not even an unreadable list file can make it say a word.
    if (!hasAccessCode(commandLine)) {
        seam::endProgram(0);
        return false;
    }
    // unattended_ is set before clearLeftovers, so a problem it reports goes through stopMessage
    // as a printed line rather than a dialog.
    unattended_ = isUnattended(commandLine);
    // Only one run works on a program folder at a time, so whatever a run
    // left in the work folder, or as an archive it never listed, is left
    // over from a run that was killed.
    if (const QString problem = WorkFolder(programFolder_).clearLeftovers(listFile());
        !problem.isEmpty()) {
        stopMessage(problem);
        seam::endProgram(1);
        return false;
    }
    // The list comes before the target. In an unattended run YedekListesiniYukle returns without
    // reading anything.
    YedekListesiniYukle();
    HedefYukle();
    Text2->setText(programFolder_);
    if (unattended_) {
        if (Text1->text().isEmpty()) {
            seam::message(
                nullptr,
                QStringLiteral("YEDEKLEME HEDEFİ GİRİLMEDİĞİNDEN OTOMATİK YEDEKLEME ÇALIŞMAYACAK"),
                seam::Buttons::Ok, seam::Icon::Information);
            seam::endProgram(1);
            return false;
        }
        // A failed unattended backup exits with 1, unless the run has already ended the program
        // itself (ended_). A successful one has already called endProgram.
        if (!runBackup() && !ended_)
            seam::endProgram(1);
        return false;
    }
    unattended_ = false;
    sayac_ = 0;
    return true;
}

// ---- record files ---------------------------------------------------------

void BackupWindow::YedekListesiniYukle()
{
    // An unattended run shows no list: a long one would only cost memory.
    if (unattended_)
        return;
    // A missing list file is not an error: the tree simply stays empty.
    const QString path = listFile();
    if (!QFileInfo::exists(path))
        return;
    QList<records::Record> list;
    // An unreadable list is reported and the rows already shown are kept, because the tree is
    // cleared only after a good read.
    if (!records::read(path, &list)) {
        stopMessage(QStringLiteral("YEDEK LİSTESİ OKUNAMADI: ") + path);
        return;
    }
    // Each record fills three columns. value(c) gives an empty text for a field the record does
    // not have.
    ListView1->clear();
    for (const records::Record& r : list) {
        auto* item = new QTreeWidgetItem(ListView1);
        for (int c = 0; c < 3; ++c)
            item->setText(c, r.fields.value(c));
    }
}

bool BackupWindow::YedekListesineEkle(const QString& date, const QString& time, const QString& path)
{
    // The owner is changed even when the append failed. The result returned is only the append's.
    const bool ok = records::append(listFile(), {date, time, path});
    giveToFolderOwner(listFile());
    return ok;
}

void BackupWindow::giveToFolderOwner(const QString& path) const
{
    // A run as root in a user's folder leaves the record files the user's,
    // so that the user's own runs can still write them.
    if (::geteuid() != 0)
        return;
    // The owner is changed only when the program folder itself is not root's. lchown changes a
    // link itself rather than the file it points to.
    struct stat folder {};
    if (::stat(QFile::encodeName(programFolder_).constData(), &folder) == 0 && folder.st_uid != 0)
        ::lchown(QFile::encodeName(path).constData(), folder.st_uid, folder.st_gid);
}

QString BackupWindow::foreignFilesProblem() const
{
    // A root run can rewrite any of these files, so it is never refused here.
    if (::geteuid() == 0)
        return QString();
    QStringList foreign;
    for (const QString& path :
         {listFile(), targetFile(), markerFile(), WorkFolder(programFolder_).path()}) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || st.st_uid == ::geteuid())
            continue;
        const passwd* owner = ::getpwuid(st.st_uid);
        foreign << path + QStringLiteral(" (") +
                       (owner ? QFile::decodeName(owner->pw_name) : QString::number(st.st_uid)) +
                       QLatin1Char(')');
    }
    if (foreign.isEmpty())
        return QString();
    // The entries are joined with character 13 as line breaks. stopMessage turns these into spaces
    // in an unattended run.
    return QStringLiteral("PROGRAM KLASÖRÜNDE BAŞKA BİR KULLANICIYA AİT DOSYALAR VAR, YEDEKLEME "
                          "ÜNİTESİ BUNLARI DEĞİŞTİREMEZ:") +
           QChar(13) + foreign.join(QChar(13)) + QChar(13) +
           QStringLiteral("DOSYALARIN SAHİBİNİ DÜZELTİN (ÖRNEĞİN chown İLE).");
}

bool BackupWindow::HedefKaydet()
{
    // The target is written as one record holding one field, the text now in Text1.
    if (records::writeSingle(targetFile(), {Text1->text()})) {
        giveToFolderOwner(targetFile());
        return true;
    }
    stopMessage(QStringLiteral("YEDEKLEME HEDEFİ KAYDEDİLEMEDİ: ") + targetFile());
    return false;
}

void BackupWindow::HedefYukle()
{
    const QString path = targetFile();
    if (!QFileInfo::exists(path))
        return;
    QList<records::Record> list;
    if (!records::read(path, &list)) {
        stopMessage(QStringLiteral("YEDEKLEME HEDEFİ OKUNAMADI: ") + path);
        return;
    }
    // Only the first field of the first record is used. An empty file leaves Text1 as it was.
    if (!list.isEmpty())
        Text1->setText(list.first().fields.value(0));
}

// ---- buttons --------------------------------------------------------------

void BackupWindow::chooseTarget()
{
    // A cancelled choice keeps the saved target: an empty one would stop
    // every unattended backup from then on.
    const QString chosen =
        QoraZip1->QoraBrowseForFolder(QStringLiteral("Nereye Yedek Alınsın?"), QString());
    if (chosen.isEmpty())
        return;
    // The same path check that runBackup makes is applied at choosing time, so a path it would
    // refuse is never saved.
    const QString problem = optionPathProblem(chosen);
    if (!problem.isEmpty()) {
        stopMessage(QStringLiteral("BU KLASÖR YEDEKLEME HEDEFİ OLAMAZ.") + QChar(13) + problem +
                    QChar(13) + chosen);
        return;
    }
    Text1->setText(chosen);
    // The choice is written to the target file at once, not only when the window closes.
    HedefKaydet();
}

void BackupWindow::backup()
{
    // A second press while a job runs, or while a run sits between jobs with phase_ Idle, does
    // nothing.
    if (phase_ != Phase::Idle || runActive_)
        return;
    runBackup();
}

void BackupWindow::removeSelected()
{
    if (ListView1->topLevelItemCount() == 0)
        return;
    if (seam::message(this, QStringLiteral("Seçmiş Olduğunuz Yedek Birimi Silinsin mi?"),
                      seam::Buttons::YesNo, seam::Icon::Question,
                      QStringLiteral("UYARI")) != seam::Answer::Yes)
        return;
    // With no current row, nothing is removed and only the two buttons are disabled.
    QTreeWidgetItem* item = ListView1->currentItem();
    if (item && QFileInfo::exists(listFile())) {
        // The paths are compared in upper case, and every record with that path goes, not only the
        // selected row. Only the list changes here; the archive file is not touched by this
        // method.
        const QString selected = item->text(2).toUpper();
        QList<records::Record> list;
        if (!records::read(listFile(), &list)) {
            stopMessage(QStringLiteral("YEDEK LİSTESİ OKUNAMADI: ") + listFile());
        } else {
            QList<records::Record> kept;
            for (const records::Record& r : list)
                if (r.fields.value(2).toUpper() != selected)
                    kept << r;
            // A failed rewrite is reported, but the list is reloaded either way, so the tree shows
            // what the file now holds.
            if (!records::rewrite(listFile(),
                                  joinPath(programFolder_, QStringLiteral("yedek.yedek")), kept))
                stopMessage(QStringLiteral("YEDEK LİSTESİ YAZILAMADI: ") + listFile());
            YedekListesiniYukle();
        }
    }
    Command3->setEnabled(false);
    Command4->setEnabled(false);
}

void BackupWindow::restoreSelected()
{
    if (ListView1->topLevelItemCount() == 0 || !ListView1->currentItem())
        return;
    // The path is read before the question is asked, while the selected row is still certain.
    const QString path = ListView1->currentItem()->text(2);
    if (seam::message(this, QStringLiteral("SEÇİLİ YEDEK GERİ YÜKLENSİN Mİ?"), seam::Buttons::YesNo,
                      seam::Icon::Question) != seam::Answer::Yes)
        return;
    // A listed archive that no longer exists skips these checks. YEDEKLEE_BASLA then reports it as
    // unreachable.
    if (QFileInfo::exists(path)) {
        if (const QString problem = listedArchiveProblem(path); !problem.isEmpty()) {
            stopMessage(problem);
            return;
        }
    }
    YEDEKLEE_BASLA(path);
}

void BackupWindow::restoreFromFile()
{
    QFileDialog dosyaAc(this);
    dosyaAc.setObjectName(QStringLiteral("dosyaAc"));
    dosyaAc.setNameFilter(QStringLiteral("Yedek Dosyası (*.vmd)"));
    dosyaAc.setFileMode(QFileDialog::ExistingFile);
    dosyaAc.setAcceptMode(QFileDialog::AcceptOpen);
    // The dialog opens where seam::chooserStart points, and rememberChoice stores the file picked
    // for the next time.
    dosyaAc.setDirectory(seam::chooserStart());
    if (seam::showModal(&dosyaAc) != QDialog::Accepted)
        return;
    const QStringList files = dosyaAc.selectedFiles();
    // A dialog accepted without a usable file does nothing.
    if (files.isEmpty() || files.first().isEmpty())
        return;
    seam::rememberChoice(files.first());
    if (seam::message(this, QStringLiteral("SEÇİLİ YEDEK GERİ YÜKLENSİN Mİ?"), seam::Buttons::YesNo,
                      seam::Icon::Information) != seam::Answer::Yes)
        return;
    geriYuklenenDosya = files.first();
    // sayac_ is reset before the run starts. YEDEKLEE_BASLA resets it again once its checks pass.
    sayac_ = 0;
    YEDEKLEE_BASLA(files.first());
}

void BackupWindow::closeProgram()
{
    // The target is saved even when it is empty. The exit status is 0 whether or not the save
    // worked.
    HedefKaydet();
    seam::endProgram(0);
}

void BackupWindow::closeEvent(QCloseEvent* event)
{
    // Closing is refused while a job is running. Any other close saves the target first.
    if (phase_ != Phase::Idle) {
        event->ignore();
        return;
    }
    HedefKaydet();
    event->accept();
}

// ---- runs -----------------------------------------------------------------

bool BackupWindow::runBackup()
{
    // Every check up to takeDatedFolder runs before anything is created on disk, so each early
    // return leaves nothing behind.
    const QString target = Text1->text();
    if (target.isEmpty()) {
        seam::message(this, QStringLiteral("YEDEKLEME HEDEFİ SEÇİN"), seam::Buttons::Ok,
                      seam::Icon::Critical, QStringLiteral("HATA"));
        return false;
    }
    const QFileInfo targetInfo(target);
    if (!targetInfo.isAbsolute() || !targetInfo.isDir()) {
        stopMessage(
            QStringLiteral("YEDEKLEME HEDEFİNE ULAŞILAMIYOR.KLASÖRÜN VAR OLDUĞUNDAN EMİN OLUN!") +
            QChar(13) + target);
        return false;
    }
    // Paths that an option string cannot carry are refused before anything
    // is made: the job would fail, or a later restore could not use them.
    if (const QString problem = optionPathProblem(programFolder_); !problem.isEmpty()) {
        stopMessage(QStringLiteral("PROGRAM KLASÖRÜNÜN YOLU YEDEKLEMEDE KULLANILAMIYOR.") +
                    QChar(13) + problem + QChar(13) + programFolder_);
        return false;
    }
    if (const QString problem = optionPathProblem(target); !problem.isEmpty()) {
        stopMessage(QStringLiteral("YEDEKLEME HEDEFİNİN YOLU KULLANILAMIYOR.") + QChar(13) +
                    problem + QChar(13) + target);
        return false;
    }
    if (const QString problem = targetProblem(target); !problem.isEmpty()) {
        stopMessage(problem);
        return false;
    }
    if (const QString problem = foreignFilesProblem(); !problem.isEmpty()) {
        stopMessage(problem);
        return false;
    }
    WorkFolder work(programFolder_);
    // runStart_ is read once, so the dated folder, the archive name and the list entry all agree
    // even across midnight.
    runStart_ = now();
    const QString dated = joinPath(target, dateText(runStart_));
    {
        // A name with the suffix -9999 is the longest that reserveArchiveName can give. If both
        // option strings fit with it, they fit with any name this run reserves.
        const QString longest =
            joinPath(dated, archiveBaseName(runStart_) + QStringLiteral("-9999.vmd"));
        if (compressOptions(work.mirror(), dated, QFileInfo(longest).fileName(),
                            archiveTemporaryFolder(longest))
                    .toUtf8()
                    .size() > kOptionLimit ||
            testOptions(longest).toUtf8().size() > kOptionLimit) {
            stopMessage(QStringLiteral("KLASÖR YOLLARI ÇOK UZUN, YEDEK ALINAMAZ.") + QChar(13) +
                        programFolder_ + QChar(13) + target);
            return false;
        }
    }
    // datedMade records whether this run created the dated folder. Cleanup removes only a folder
    // it made, and rmdir fails anyway on a folder that still holds other archives.
    bool datedMade = false;
    if (const QString problem = takeDatedFolder(dated, &datedMade); !problem.isEmpty()) {
        stopMessage(problem);
        return false;
    }
    if (!work.create()) {
        if (datedMade)
            QDir().rmdir(dated);
        stopMessage(QStringLiteral("YEDEKLEME İÇİN GEÇİCİ KLASÖR OLUŞTURULAMADI. DİSKTEKİ BOŞ YERİ "
                                   "VE YAZMA İZNİNİZİ DENETLEYİNİZ.") +
                    QChar(13) + work.path());
        return false;
    }
    // The name is taken by creating the file exclusively, so no other run
    // can ever write into this archive; the work folder notes it first, so
    // that a run killed from here on leaves nothing the next run cannot find.
    archivePath_.clear();
    arsivAdi = reserveArchiveName(dated, runStart_,
                                  [&](const QString& path) { return work.noteReservation(path); });
    if (arsivAdi.isEmpty()) {
        work.remove();
        if (datedMade)
            QDir().rmdir(dated);
        stopMessage(QStringLiteral("YEDEK DOSYASI OLUŞTURULAMADI.") + QChar(13) + dated);
        return false;
    }
    archivePath_ = joinPath(dated, arsivAdi);
    const QString temporary = archiveTemporaryFolder(archivePath_);
    // From here a stop request only cancels the current job. The run itself notices the request
    // and cleans up through failBackup.
    runActive_ = true;
    holdAt(QStringLiteral("arsiv"));
    // buildMirror fills work.mirror() from the program folder, given the database file names, a
    // connection for each name and stopPending. A non-empty result is the failure text.
    const QString mirrorProblem = buildMirror(
        programFolder_, work.mirror(), store::databaseFileNames(),
        [this](const QString& name) { return store::databaseConnection(name, programFolder_); },
        stopPending);
    if (!mirrorProblem.isEmpty())
        return failBackup(mirrorProblem, dated, datedMade);
    // A damaged database is never packed: a restore would refuse the
    // archive, long after the backup said it was taken.
    for (const store::DatabaseVerdict& v : store::checkDatabases(work.mirror(), true)) {
        if (v.kind != store::DatabaseVerdict::Sound)
            return failBackup(QStringLiteral("VERİTABANI SAĞLAM DEĞİL, YEDEK ALINMADI: ") +
                                  QDir(programFolder_).filePath(v.name) + QChar(13) +
                                  store::verdictLine(v),
                              dated, datedMade);
    }
    // A folder whose directory lies on a server packs a dump of its tables.
    if (const QString dumpFailure = writeServerDumpForBackup(programFolder_, work.mirror());
        !dumpFailure.isEmpty())
        return failBackup(dumpFailure, dated, datedMade);
    // Made after the tree, so that a target inside the program folder does
    // not bring it into the archive.
    if (::mkdir(QFile::encodeName(temporary).constData(), 0700) != 0)
        return failBackup(QStringLiteral("GEÇİCİ KLASÖR OLUŞTURULAMADI: ") + temporary, dated,
                          datedMade);

    // The run state is reset before startJob, because a ControlError inside startJob calls endRun
    // at once. runProgressWindow then sees runOver_ and does not wait.
    islemTuru = QStringLiteral("ziping");
    phase_ = Phase::Compressing;
    runOver_ = false;
    runOk_ = false;
    runFailure_.clear();
    sayac_ = 0;
    holdAt(QStringLiteral("paketle"));
    // Finished from this job moves phase_ to TestingBackup and starts the test job.
    // runProgressWindow blocks until endRun has run for one of the two.
    startJob(true, compressOptions(work.mirror(), dated, arsivAdi, temporary));
    runProgressWindow();

    // A stop that arrives after the test has passed still fails the run, and the reserved archive
    // is dropped.
    if (!runOk_ || stopPending())
        return failBackup(runFailure_, dated, datedMade);
    // Listed first: from then on the archive is a backup that a cleanup
    // leaves alone.
    if (datedMade)
        giveToFolderOwner(dated);
    giveToFolderOwner(archivePath_);
    bool listed = YedekListesineEkle(dateText(runStart_), timeText(runStart_), archivePath_);
    // Temporary files go only after the entry is written; the archive itself stays.
    QDir(temporary).removeRecursively();
    work.remove();
    runActive_ = false;
    YedekListesiniYukle();
    if (!listed)
        stopMessage(QStringLiteral("YEDEK ALINDI, ANCAK YEDEK LİSTESİNE EKLENEMEDİ.") + QChar(13) +
                    archivePath_);
    if (!unattended_)
        seam::message(
            this,
            QStringLiteral("YEDEK ALMA İŞLEMİ TAMAMLANDI.") + QChar(13) +
                QStringLiteral("SAĞLIKLI BİR KULLANIM İÇİN PROGRAMINIZI TEKRAR BAŞLATIN."),
            seam::Buttons::Ok, seam::Icon::Information);
    const bool saved = HedefKaydet();
    ended_ = true;
    // An interactive run always exits with 0. An unattended one exits with 1 when the list entry
    // or the target save failed; for example, listed true and saved false gives 1.
    seam::endProgram(unattended_ && !(listed && saved) ? 1 : 0);
    return true;
}

QString BackupWindow::targetProblem(const QString& target) const
{
    // The archive would land in the tree it packs, and the next backup
    // would pack it again.
    if (isWithin(target, programFolder_))
        return QStringLiteral("YEDEKLEME HEDEFİ PROGRAM KLASÖRÜNÜN İÇİNDE OLAMAZ.") + QChar(13) +
               target;
    // In a folder that everyone may write without the sticky bit, any user
    // can rename or replace the dated folder and the archives in it.
    struct stat st {};
    // stat follows a link to the folder itself. A mode of 0777 is refused, while 1777, which has
    // the sticky bit, passes. A target that stat cannot read skips this check.
    if (::stat(QFile::encodeName(target).constData(), &st) == 0 && (st.st_mode & S_IWOTH) &&
        !(st.st_mode & S_ISVTX))
        return QStringLiteral("YEDEKLEME HEDEFİNE HERKES YAZABİLİYOR VE KLASÖR KORUMALI DEĞİL "
                              "(YAPIŞKAN BİT YOK); BAŞKA BİR KULLANICI YEDEKLERİ "
                              "DEĞİŞTİREBİLİR.") +
               QChar(13) + target;
    return QString();
}

QString BackupWindow::takeDatedFolder(const QString& dated, bool* made) const
{
    const QByteArray native = QFile::encodeName(dated);
    *made = false;
    // A new folder is made with mode 0700, so only its owner can enter it.
    if (::mkdir(native.constData(), 0700) == 0) {
        *made = true;
        return QString();
    }
    if (errno != EEXIST)
        return QStringLiteral("YEDEKLEME KLASÖRÜ OLUŞTURULAMADI.") + QChar(13) + dated;
    // One that is there already must be the user's own folder, not a link
    // and not another user's: its archives would be theirs to change.
    struct stat st {};
    // lstat is used, so a link named like the dated folder is refused instead of being followed.
    if (::lstat(native.constData(), &st) != 0 || !S_ISDIR(st.st_mode))
        return QStringLiteral("YEDEKLEME KLASÖRÜ BİR KLASÖR DEĞİL (BAĞLANTI YA DA DOSYA), YEDEK "
                              "ALINMADI.") +
               QChar(13) + dated;
    // Here the owner must be exactly the effective user; unlike listedArchiveProblem, root is not
    // accepted.
    if (st.st_uid != ::geteuid())
        return QStringLiteral("YEDEKLEME KLASÖRÜ BAŞKA BİR KULLANICIYA AİT, YEDEK ALINMADI.") +
               QChar(13) + dated;
    return QString();
}

QString BackupWindow::listedArchiveProblem(const QString& archive)
{
    struct stat st {};
    const QByteArray native = QFile::encodeName(archive);
    // A missing archive is not a problem at this point: the caller decides what to say about it.
    if (::lstat(native.constData(), &st) != 0)
        return QString();
    if (!S_ISREG(st.st_mode))
        return QStringLiteral("YEDEK DOSYASI SIRADAN BİR DOSYA DEĞİL (BAĞLANTI YA DA KLASÖR), "
                              "GERİ YÜKLENMEDİ.") +
               QChar(13) + archive;
    if (!ownedByUserOrRoot(st))
        return QStringLiteral("YEDEK DOSYASI BAŞKA BİR KULLANICIYA AİT, GERİ YÜKLENMEDİ.") +
               QChar(13) + archive;
    const QString folder = QFileInfo(archive).absolutePath();
    struct stat fs {};
    // The folder must be a real directory owned by the user or root. Group or other write access
    // is allowed only with the sticky bit: 0775 is refused, 1777 passes.
    if (::lstat(QFile::encodeName(folder).constData(), &fs) != 0 || !S_ISDIR(fs.st_mode) ||
        !ownedByUserOrRoot(fs) || ((fs.st_mode & (S_IWGRP | S_IWOTH)) && !(fs.st_mode & S_ISVTX)))
        return QStringLiteral("YEDEK DOSYASININ KLASÖRÜNÜ BAŞKA KULLANICILAR DEĞİŞTİREBİLİR, "
                              "GERİ YÜKLENMEDİ.") +
               QChar(13) + folder;
    return QString();
}

// failBackup always returns false, passing on the result of endFailedRun.
bool BackupWindow::failBackup(const QString& text, const QString& dated, bool datedMade)
{
    // Nothing refers to the reserved archive: it goes with its temporary
    // folder, the work folder and a dated folder that this run made. What
    // cannot go now (the target went away) stays noted for the next run.
    dropArchive(archivePath_);
    // removeUnlessReserved keeps the work folder's note while the reserved archive could not be
    // removed, so the next run's clearLeftovers still finds it.
    WorkFolder(programFolder_).removeUnlessReserved();
    if (datedMade)
        QDir().rmdir(dated);
    return endFailedRun(text);
}

void BackupWindow::YEDEKLEE_BASLA(const QString& dosyaAdi)
{
    // The same guard as backup(): no restore starts while another job or run is busy.
    if (phase_ != Phase::Idle || runActive_)
        return;
    if (!QFileInfo(dosyaAdi).isFile()) {
        seam::message(this,
                      QStringLiteral("YEDEK DOSYASINA ULAŞILAMIYOR.SİLİNMEDİĞİNDEN EMİN OLUN!"),
                      seam::Buttons::Ok, seam::Icon::Critical);
        return;
    }
    if (const QString problem = optionPathProblem(programFolder_); !problem.isEmpty()) {
        stopMessage(QStringLiteral("PROGRAM KLASÖRÜNÜN YOLU GERİ YÜKLEMEDE KULLANILAMIYOR.") +
                    QChar(13) + problem + QChar(13) + programFolder_);
        return;
    }
    if (const QString problem = foreignFilesProblem(); !problem.isEmpty()) {
        stopMessage(problem);
        return;
    }
    // The absolute path is what goes into the option strings and archivePath_, independent of the
    // working directory.
    const QString archive = QFileInfo(dosyaAdi).absoluteFilePath();
    if (const QString problem = optionPathProblem(archive); !problem.isEmpty()) {
        stopMessage(QStringLiteral("YEDEK DOSYASININ YOLU KULLANILAMIYOR.") + QChar(13) + problem +
                    QChar(13) + archive);
        return;
    }
    WorkFolder work(programFolder_);
    // Both option strings of the restore are measured with the real archive path and staging
    // folder before anything is created.
    if (extractOptions(archive, work.restore()).toUtf8().size() > kOptionLimit ||
        testOptions(archive).toUtf8().size() > kOptionLimit) {
        stopMessage(QStringLiteral("KLASÖR YOLLARI ÇOK UZUN, GERİ YÜKLEME YAPILAMAZ.") + QChar(13) +
                    archive);
        return;
    }
    // When the work folder was made but the staging folder inside it was not, work.remove() clears
    // the part that was made.
    if (!work.create() || !QDir().mkdir(work.restore())) {
        work.remove();
        stopMessage(QStringLiteral("YEDEKLEME İÇİN GEÇİCİ KLASÖR OLUŞTURULAMADI. DİSKTEKİ BOŞ YERİ "
                                   "VE YAZMA İZNİNİZİ DENETLEYİNİZ.") +
                    QChar(13) + work.path());
        return;
    }
    geriYuklenenDosya = dosyaAdi;
    archivePath_ = archive;
    islemTuru = QStringLiteral("unziping");
    runActive_ = true;
    // TestingRestore makes onFinished read the result, and on success start the extract job into
    // work.restore().
    phase_ = Phase::TestingRestore;
    runOver_ = false;
    runOk_ = false;
    runFailure_.clear();
    sayac_ = 0;
    // The archive is read through once before anything is written: a wrong
    // password or a damaged entry ends the restore before it begins.
    startJob(false, testOptions(archive));
    runProgressWindow();
    if (!runOk_ || stopPending()) {
        endFailedRun(runFailure_);
        return;
    }

    // installStaged reports its own failure through endFailedRun, which has already reset the run
    // state.
    if (!installStaged(work)) {
        return;
    }
    // runActive_ is cleared only after the files have moved, so a stop from now on ends the
    // program directly.
    runActive_ = false;
    QFile marker(markerFile());
    // Truncate leaves the marker empty whether or not it existed before. Failing to write it still
    // exits with 1, even though the data is already restored.
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        stopMessage(QStringLiteral("VERİLER GERİ YÜKLENDİ, ANCAK GERİ YÜKLEME KAYDI YAZILAMADI.") +
                    QChar(13) + markerFile() + QChar(13) +
                    QStringLiteral("PROGRAMI KAPATIP TEKRAR AÇINIZ."));
        ended_ = true;
        seam::endProgram(1);
        return;
    }
    marker.close();
    giveToFolderOwner(markerFile());
    seam::message(this,
                  QStringLiteral("VERİLERİN YEDEKTEN GERİ YÜKLENMESİ TAMAMLANDI.") + QChar(13) +
                      QStringLiteral("PROGRAM KAPATIP TEKRAR AÇINIZ."),
                  seam::Buttons::Ok, seam::Icon::Information);
    ended_ = true;
    seam::endProgram(0);
}

bool BackupWindow::installStaged(WorkFolder& work)
{
    const QString staging = work.restore();
    const QString unchanged = QStringLiteral("HİÇBİR DOSYA DEĞİŞTİRİLMEDİ.");
    // The desk's connection file stays the desk's: an old one would bring
    // back an old server or password, or turn the folder to another store.
    removeEntry(joinPath(staging, QString::fromLatin1(store::kServerFileName)));

    // A folder on a server takes its records from a dump of the server;
    // one on its files from the files. An archive of the other kind would
    // restore nothing of the records.
    const QString dump = joinPath(staging, QString::fromLatin1(store::kServerDumpFileName));
    // The archive and the program folder must be of the same kind: both with a dump, or both
    // without one.
    const bool hasDump = QFileInfo(dump).isFile();
    const bool serverBacked = store::serverBacked(programFolder_);
    if (serverBacked && !hasDump)
        return endFailedRun(QStringLiteral("BU YEDEK, REHBER ") + serverName(programFolder_) +
                            QStringLiteral(" SUNUCUSUNA TAŞINMADAN ÖNCE ALINMIŞ; İÇİNDEKİ "
                                           "KAYITLAR SUNUCUYA YÜKLENMEZ.") +
                            QChar(13) + unchanged);
    if (!serverBacked && hasDump)
        return endFailedRun(QStringLiteral("BU YEDEK SUNUCUDAKİ REHBERDEN ALINMIŞ, BU PROGRAM "
                                           "KLASÖRÜ İSE BİR SUNUCUYA BAĞLI DEĞİL.") +
                            QChar(13) + unchanged);

    // What the archive holds is looked at before any database in it is
    // opened: a journal shipped beside one would be applied by the opening.
    QList<restorejournal::Move> moves;
    // planRestore looks at the staging folder before checkDatabases opens any database in it.
    if (const QString problem =
            planRestore(staging, programFolder_, store::databaseFileNames(), &moves);
        !problem.isEmpty())
        return endFailedRun(problem + QChar(13) + unchanged);

    // The databases must open with the program's key, hold the program's
    // tables and pass the engine's integrity check before any of them
    // replaces a file; an archive of the files must hold all three.
    for (const store::DatabaseVerdict& v : store::checkDatabases(staging, hasDump)) {
        if (stopPending())
            return endFailedRun(kStopped);
        if (v.kind != store::DatabaseVerdict::Sound)
            return endFailedRun(
                QStringLiteral("YEDEKTEKİ VERİTABANI SAĞLAM DEĞİL, HİÇBİR DOSYA DEĞİŞTİRİLMEDİ.") +
                QChar(13) + store::verdictLine(v));
    }
    if (stopPending())
        return endFailedRun(kStopped);
    // The list keeps the backups taken since: the archive's records, then
    // the current ones whose archives are still there.
    const QString stagedList = joinPath(staging, QStringLiteral("yedekleme.lst"));
    QList<records::Record> archived, current;
    // The current list's read result is ignored: a missing or unreadable current list simply
    // counts as empty.
    const bool archiveHasList = records::read(stagedList, &archived);
    records::read(listFile(), &current);
    // With no list in the archive and an empty current list, no list file is written into staging.
    if (archiveHasList || !current.isEmpty()) {
        if (!records::rewrite(stagedList, joinPath(staging, QStringLiteral("yedek.yedek")),
                              mergedList(archived, current)))
            return endFailedRun(
                QStringLiteral("YEDEK LİSTESİ YAZILAMADI, HİÇBİR DOSYA DEĞİŞTİRİLMEDİ.") +
                QChar(13) + stagedList);
    }
    // The moves, now with the list as it goes in.
    moves.clear();
    if (const QString problem =
            planRestore(staging, programFolder_, store::databaseFileNames(), &moves);
        !problem.isEmpty())
        return endFailedRun(problem + QChar(13) + unchanged);
    // The dump travels to the server only, never into the folder.
    moves.removeIf([](const restorejournal::Move& m) {
        // A move is dropped when its path is exactly the dump's file name.
        return m.path == QByteArray(store::kServerDumpFileName);
    });

    holdAt(QStringLiteral("denetim"));

    // The server's records first: when they cannot be loaded, no file has
    // moved yet.
    if (hasDump) {
        QString failure;
        // Declined goes on with the file moves just like Loaded. Only Failed stops the run, and
        // then before any file has moved.
        switch (offerServerDumpRestore(this, programFolder_, dump, &failure)) {
        case DumpLoad::Failed:
            return endFailedRun(failure + QChar(13) + unchanged);
        case DumpLoad::Loaded:
        case DumpLoad::Declined:
            break;
        }
    }

    const restorejournal::Folders folders(programFolder_);
    // The plan is written to folders.plan before the first move, and a failure to write it leaves
    // the folder untouched.
    if (!restorejournal::writePlan(folders, moves))
        return endFailedRun(QStringLiteral("GERİ YÜKLEME PLANI YAZILAMADI, HİÇBİR DOSYA "
                                           "DEĞİŞTİRİLMEDİ.") +
                            QChar(13) + QFile::decodeName(folders.plan));
    // The callback is called with each move's index and returns false once a stop is pending.
    const QString problem = restorejournal::carryOut(folders, moves, [](int index) {
        holdAt(QStringLiteral("tasi-") + QString::number(index));
        return !stopPending();
    });
    if (!problem.isEmpty())
        return endFailedRun(
            QStringLiteral("GERİ YÜKLEME TAMAMLANAMADI, PROGRAM KLASÖRÜ ESKİ HALİNE GETİRİLDİ.") +
            QChar(13) + problem);
    holdAt(QStringLiteral("tamam"));
    restorejournal::recoverHoldingLock(programFolder_);
    // The staging folder is removed only after every move has been carried out.
    work.remove();
    return true;
}

bool BackupWindow::endFailedRun(const QString& text)
{
    // A run stopped by a signal ends the program; any other failure is
    // reported and the window stays.
    WorkFolder(programFolder_).removeUnlessReserved();
    runActive_ = false;
    phase_ = Phase::Idle;
    // take() returns the pending signal number and consumes the request. A nonzero value ends the
    // program with stoppedStatus instead of showing the failure.
    if (const int signalNumber = Interruption::take()) {
        printError(kFailed + QLatin1Char(' ') + kStopped);
        ended_ = true;
        seam::endProgram(stoppedStatus(signalNumber));
        return false;
    }
    failure(text);
    return false;
}

void BackupWindow::onStopRequested(int signalNumber)
{
    // Between jobs phase_ is Idle, so nothing is cancelled here. The pending request is not taken,
    // so endFailedRun still finds it.
    if (runActive_) {
        // The run notices the request where it stands: a job is cancelled
        // here, the steps between jobs look at it themselves.
        if (phase_ != Phase::Idle)
            QoraZip1->QoraZipCancel();
        return;
    }
    // Outside a run the request is taken here. ended_ keeps a second request from ending the
    // program twice.
    if (ended_ || !Interruption::take())
        return;
    ended_ = true;
    seam::endProgram(stoppedStatus(signalNumber));
}

void BackupWindow::startJob(bool compress, const QString& options)
{
    // The engines report through the QoraZip1 signals. Only a ControlError thrown while starting a
    // job ends the run here.
    try {
        if (compress)
            QoraZip1->QoraZipCompress(options);
        else
            QoraZip1->QoraZipUncompress(options);
    } catch (const qorazip::ControlError& e) {
        // endRun sets runOver_ at once, so the following runProgressWindow returns without showing
        // anything.
        endRun(false, e.description());
    }
}

void BackupWindow::runProgressWindow()
{
    // A job that has already ended, for example through a ControlError, needs no window.
    if (runOver_)
        return;
    // The window reads sayac_ through the lambda. progress_ points at this window only while it
    // exists, so endRun never reaches a destroyed one.
    ProgressWindow window([this] { return sayac_; }, this);
    progress_ = &window;
    seam::showModal(&window);
    if (!runOver_) {
        // The modal showing came back before the job ended (only a scripted
        // seam does that): wait for the end all the same.
        QEventLoop loop;
        connect(this, &BackupWindow::runEnded, &loop, &QEventLoop::quit);
        // runOver_ is checked again after connecting. If endRun had already emitted runEnded, exec
        // would otherwise wait forever.
        if (!runOver_)
            loop.exec();
    }
    progress_ = nullptr;
}

void BackupWindow::onProgress(int value)
{
    switch (phase_) {
    case Phase::Compressing:
    case Phase::TestingRestore:
        // Each run has two jobs, and each fills half of the 0–100 scale. A first job at 60 gives
        // 30, and the second job at 60 gives 80.
        sayac_ = value / 2;
        break;
    case Phase::TestingBackup:
    case Phase::Extracting:
        sayac_ = 50 + value / 2;
        break;
    case Phase::Idle:
        break;
    }
}

void BackupWindow::onFinished(int code, const QString& text)
{
    // The text is worked out before phase_ changes. Only the compress job uses the zip table; both
    // tests and the extraction use the unzip table.
    const QString failureText = explainResult(phase_ == Phase::Compressing, code, text);
    switch (phase_) {
    case Phase::Idle:
        return;
    case Phase::Compressing:
        if (code != 0) {
            endRun(false, failureText);
            return;
        }
        phase_ = Phase::TestingBackup;
        // The next job starts from the event loop after this slot returns. The lambda checks
        // phase_ again in case endRun has meanwhile set it to Idle.
        QTimer::singleShot(0, this, [this] {
            if (phase_ != Phase::TestingBackup)
                return;
            if (stopPending())
                endRun(false, kStopped);
            else
                startJob(false, testOptions(archivePath_));
        });
        return;
    case Phase::TestingRestore:
        if (code != 0) {
            endRun(false, failureText);
            return;
        }
        phase_ = Phase::Extracting;
        QTimer::singleShot(0, this, [this] {
            if (phase_ != Phase::Extracting)
                return;
            if (stopPending())
                endRun(false, kStopped);
            else
                startJob(false, extractOptions(archivePath_, WorkFolder(programFolder_).restore()));
        });
        return;
    case Phase::TestingBackup:
    case Phase::Extracting:
        // The result of the second job decides the whole run.
        endRun(code == 0, failureText);
        return;
    }
}

void BackupWindow::onErrorCode(int code, const QString& text)
{
    if (phase_ == Phase::Idle)
        return;
    namespace controlerror = qzcontract::controlerror;
    // The two busy codes get a message of their own; any other control error shows its code and
    // text.
    if (code == controlerror::kZipBusy || code == controlerror::kUnzipBusy)
        endRun(false, QStringLiteral("SIKIŞTIRMA DENETİMİ BAŞKA BİR İŞİ SÜRDÜRÜYOR. "
                                     "O İŞ BİTTİKTEN SONRA TEKRAR DENEYİNİZ."));
    else
        endRun(false, QStringLiteral("HATA KODU %1: ").arg(code) + text);
}

void BackupWindow::endRun(bool ok, const QString& failureText)
{
    // Only the first call counts: a later signal for the same run cannot overwrite the result.
    if (runOver_)
        return;
    runOver_ = true;
    runOk_ = ok;
    runFailure_ = failureText;
    phase_ = Phase::Idle;
    // sayac_ is set to 100 only on success; a failure leaves it where it stopped.
    if (ok)
        sayac_ = 100;
    if (progress_)
        progress_->finish();
    // runEnded wakes the wait loop in runProgressWindow when the modal showing returned early.
    emit runEnded();
}

void BackupWindow::failure(const QString& text)
{
    // Every failure is shown with the same heading on its own line above the cause.
    stopMessage(kFailed + QChar(13) + text);
}

void BackupWindow::stopMessage(const QString& text)
{
    if (unattended_) {
        // Unattended, character 13 and newline become spaces, so each message prints as one line.
        printError(QString(text)
                       .replace(QChar(13), QLatin1Char(' '))
                       .replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return;
    }
    // Interactive failures are shown as a critical dialog with an OK button.
    seam::message(this, text, seam::Buttons::Ok, seam::Icon::Critical, QStringLiteral("HATA"));
}

}  // namespace backup
