#include "BackupWindow.h"

#include "FolderDialog.h"
#include "Interruption.h"
#include "ProgressWindow.h"
#include "QoraZip.h"
#include "RecordFile.h"
#include "Seam.h"
#include "ServerDump.h"
#include "Start.h"
#include "WorkFolder.h"
#include "contract/ControlErrors.h"
#include "store/DatabaseCheck.h"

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
#include <sys/stat.h>
#include <unistd.h>

namespace backup {

namespace {

BackupWindow::Clock& clockFunction()
{
    static BackupWindow::Clock clock;
    return clock;
}

QDateTime now()
{
    return clockFunction() ? clockFunction()() : QDateTime::currentDateTime();
}

// A folder and a name joined by one "/".
QString joinPath(const QString& folder, const QString& name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

const QString kFailed = QStringLiteral("İŞLEM BAŞARISIZ OLDU.");

bool stopPending()
{
    return Interruption::pending() != 0;
}

// The longest option string the engines take, in bytes.
constexpr qsizetype kOptionLimit = 999;

}  // namespace

BackupWindow::BackupWindow(const QString& programFolder, QWidget* parent)
    : QWidget(parent),
      programFolder_(QDir::cleanPath(programFolder))
{
    seam::setProgramTitle(QStringLiteral("yedekle"));
    buildForm();
}

BackupWindow::~BackupWindow() = default;

void BackupWindow::setClock(Clock clock)
{
    clockFunction() = std::move(clock);
}

void BackupWindow::buildForm()
{
    setObjectName(QStringLiteral("Yedek_Al_anaform"));
    setWindowTitle(QStringLiteral("YEDEKLEME ÜNİTESİ"));

    const QColor background(181, 182, 181);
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

    Frame2 = new QGroupBox(QStringLiteral("YEDEKLEME SEÇENEKLERİ"), this);
    Frame2->setObjectName(QStringLiteral("Frame2"));
    Label1 = label("Label1", QStringLiteral("Nereye Yedeklensin"), Frame2);
    Text1 = new QLineEdit(Frame2);
    Text1->setObjectName(QStringLiteral("Text1"));
    Command1 = button("Command1", QStringLiteral("GÖZAT..."), Frame2);
    Label3 = label("Label3", QStringLiteral("Yedeklenen Klasör"), Frame2);
    Text2 = new QLineEdit(Frame2);
    Text2->setObjectName(QStringLiteral("Text2"));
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
    g2->addWidget(QoraZip1, 0, 3, 2, 1, Qt::AlignTop);
    g2->setColumnStretch(1, 1);

    Frame1 = new QGroupBox(this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    ListView1 = new QTreeWidget(Frame1);
    ListView1->setObjectName(QStringLiteral("ListView1"));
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
    auto rowChosen = [this](QTreeWidgetItem* item) {
        if (item) {
            Command3->setEnabled(true);
            Command4->setEnabled(true);
        }
    };
    connect(ListView1, &QTreeWidget::itemClicked, this, rowChosen);
    connect(ListView1, &QTreeWidget::itemActivated, this, rowChosen);

    connect(QoraZip1, &QoraZip::Progress, this, &BackupWindow::onProgress);
    connect(QoraZip1, &QoraZip::Finished, this, &BackupWindow::onFinished);
    connect(QoraZip1, &QoraZip::ErrorCode, this, &BackupWindow::onErrorCode);
    if (Interruption* interruption = Interruption::instance())
        connect(interruption, &Interruption::stopRequested, this, &BackupWindow::onStopRequested);
}

QString BackupWindow::listFile() const
{
    return joinPath(programFolder_, QStringLiteral("yedekleme.lst"));
}
QString BackupWindow::targetFile() const
{
    return joinPath(programFolder_, QStringLiteral("yedekleme.dat"));
}
QString BackupWindow::markerFile() const
{
    return joinPath(programFolder_, QStringLiteral("prgcik.dat"));
}

QString BackupWindow::dateText(const QDateTime& t)
{
    return t.toString(QStringLiteral("dd.MM.yyyy"));
}
QString BackupWindow::timeText(const QDateTime& t)
{
    return t.toString(QStringLiteral("HH:mm:ss"));
}

QString BackupWindow::archiveBaseName(const QDateTime& t)
{
    const QDate d = t.date();
    const QTime c = t.time();
    return QString::number(d.day()) + QString::number(d.month()) + QString::number(d.year()) +
           QLatin1Char('.') + QString::number(c.hour()) + QString::number(c.minute()) +
           QString::number(c.second());
}

QString BackupWindow::reserveArchiveName(const QString& folder, const QDateTime& t,
                                         const std::function<bool(const QString&)>& beforeCreating)
{
    const QString base = archiveBaseName(t);
    for (int n = 1; n < 10000; ++n) {
        const QString name =
            n == 1 ? base + QStringLiteral(".vmd")
                   : base + QLatin1Char('-') + QString::number(n) + QStringLiteral(".vmd");
        const QString path = joinPath(folder, name);
        if (beforeCreating && !beforeCreating(path))
            return QString();
        const int fd = ::open(QFile::encodeName(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::close(fd);
            return name;
        }
        if (errno != EEXIST)
            return QString();
    }
    return QString();
}

QString BackupWindow::compressOptions(const QString& source, const QString& datedFolder,
                                      const QString& archiveName, const QString& temporaryFolder)
{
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
    return QStringLiteral("<zipfile=") + archive +
           QStringLiteral("><files-selection=*.*><password=") + kArchivePassword +
           QStringLiteral("><test-zipfile>");
}

QString BackupWindow::extractOptions(const QString& archive, const QString& destination)
{
    return QStringLiteral("<zipfile=") + archive +
           QStringLiteral("><files-selection=*.*><password=") + kArchivePassword +
           QStringLiteral("><destination-path=") + joinPath(destination, QString()) +
           QStringLiteral("><file-extraction-mode=overwrite>");
}

QString BackupWindow::explainResult(bool compression, int code, const QString& text)
{
    QString cause;
    if (code == 83) {
        cause = kStopped;
    } else if (compression) {
        switch (code) {
        case 10:
        case 14:
        case 15:
            cause = QStringLiteral(
                "YEDEK DOSYASI YAZILAMADI: HEDEF DİSK DOLU YA DA SALT OKUNUR OLABİLİR.");
            break;
        case 18:
            cause = QStringLiteral("YEDEKLENECEK DOSYALARDAN BİRİ OKUNAMADI.");
            break;
        case 2:
        case 5:
        case 11:
            cause = QStringLiteral("HEDEFTEKİ YEDEK DOSYASI BOZUK.");
            break;
        case 6:
            cause = QStringLiteral("YEDEK, BİR ARŞİVİN ALABİLECEĞİNDEN BÜYÜK.");
            break;
        case 8:
            cause = QStringLiteral("BELLEK YETMEDİ.");
            break;
        default:
            break;
        }
    } else {
        switch (code) {
        case 82:
            cause = QStringLiteral("YEDEK DOSYASININ ŞİFRESİ TUTMUYOR.");
            break;
        case 2:
        case 3:
        case 9:
        case 51:
            cause = QStringLiteral("YEDEK DOSYASI BOZUK YA DA BİR YEDEK DOSYASI DEĞİL.");
            break;
        case 1:
        case 81:
            cause = QStringLiteral("YEDEK DOSYASINDAKİ BAZI DOSYALAR AÇILAMADI.");
            break;
        case 50:
            cause =
                QStringLiteral("DOSYALAR YAZILAMADI: DİSK DOLU YA DA KLASÖR SALT OKUNUR OLABİLİR.");
            break;
        case 11:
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
    return text.isEmpty() ? QStringLiteral("HATA KODU ") + QString::number(code)
                          : QStringLiteral("HATA KODU %1: ").arg(code) + text;
}

bool BackupWindow::load(const QString& commandLine)
{
    // Without the code the program ends before it reads anything, so that
    // not even an unreadable list file can make it say a word.
    if (!hasAccessCode(commandLine)) {
        seam::endProgram(0);
        return false;
    }
    unattended_ = isUnattended(commandLine);
    // Only one run works on a program folder at a time, so whatever a run
    // left in the work folder, or as an archive it never listed, is left
    // over from a run that was killed.
    WorkFolder(programFolder_).clearLeftovers(listFile());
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
    const QString path = listFile();
    if (!QFileInfo::exists(path))
        return;
    QList<records::Record> list;
    if (!records::read(path, &list)) {
        stopMessage(QStringLiteral("YEDEK LİSTESİ OKUNAMADI: ") + path);
        return;
    }
    ListView1->clear();
    for (const records::Record& r : list) {
        auto* item = new QTreeWidgetItem(ListView1);
        for (int c = 0; c < 3; ++c)
            item->setText(c, r.fields.value(c));
    }
}

bool BackupWindow::YedekListesineEkle(const QString& date, const QString& time, const QString& path)
{
    return records::append(listFile(), {date, time, path});
}

bool BackupWindow::HedefKaydet()
{
    if (records::writeSingle(targetFile(), {Text1->text()}))
        return true;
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
    const QString problem = optionPathProblem(chosen);
    if (!problem.isEmpty()) {
        stopMessage(QStringLiteral("BU KLASÖR YEDEKLEME HEDEFİ OLAMAZ.") + QChar(13) + problem +
                    QChar(13) + chosen);
        return;
    }
    Text1->setText(chosen);
    HedefKaydet();
}

void BackupWindow::backup()
{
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
    QTreeWidgetItem* item = ListView1->currentItem();
    if (item && QFileInfo::exists(listFile())) {
        const QString selected = item->text(2).toUpper();
        QList<records::Record> list;
        if (!records::read(listFile(), &list)) {
            stopMessage(QStringLiteral("YEDEK LİSTESİ OKUNAMADI: ") + listFile());
        } else {
            QList<records::Record> kept;
            for (const records::Record& r : list)
                if (r.fields.value(2).toUpper() != selected)
                    kept << r;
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
    const QString path = ListView1->currentItem()->text(2);
    if (seam::message(this, QStringLiteral("SEÇİLİ YEDEK GERİ YÜKLENSİN Mİ?"), seam::Buttons::YesNo,
                      seam::Icon::Question) != seam::Answer::Yes)
        return;
    YEDEKLEE_BASLA(path);
}

void BackupWindow::restoreFromFile()
{
    QFileDialog dosyaAc(this);
    dosyaAc.setObjectName(QStringLiteral("dosyaAc"));
    dosyaAc.setNameFilter(QStringLiteral("Yedek Dosyası (*.vmd)"));
    dosyaAc.setFileMode(QFileDialog::ExistingFile);
    dosyaAc.setAcceptMode(QFileDialog::AcceptOpen);
    dosyaAc.setDirectory(seam::chooserStart());
    if (seam::showModal(&dosyaAc) != QDialog::Accepted)
        return;
    const QStringList files = dosyaAc.selectedFiles();
    if (files.isEmpty() || files.first().isEmpty())
        return;
    seam::rememberChoice(files.first());
    if (seam::message(this, QStringLiteral("SEÇİLİ YEDEK GERİ YÜKLENSİN Mİ?"), seam::Buttons::YesNo,
                      seam::Icon::Information) != seam::Answer::Yes)
        return;
    geriYuklenenDosya = files.first();
    sayac_ = 0;
    YEDEKLEE_BASLA(files.first());
}

void BackupWindow::closeProgram()
{
    HedefKaydet();
    seam::endProgram(0);
}

void BackupWindow::closeEvent(QCloseEvent* event)
{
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
    WorkFolder work(programFolder_);
    runStart_ = now();
    const QString dated = joinPath(target, dateText(runStart_));
    {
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
    const bool datedMade = !QFileInfo(dated).isDir();
    if (datedMade && !QDir().mkdir(dated)) {
        stopMessage(QStringLiteral("YEDEKLEME KLASÖRÜ OLUŞTURULAMADI.") + QChar(13) + dated);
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
    runActive_ = true;
    const QString mirrorProblem = buildMirror(
        programFolder_, work.mirror(), store::databaseFileNames(),
        [this](const QString& name) { return store::databaseConnection(name, programFolder_); },
        stopPending);
    if (!mirrorProblem.isEmpty())
        return failBackup(mirrorProblem, dated, datedMade);
    // A folder whose directory lies on a server packs a dump of its tables.
    if (const QString dumpFailure = writeServerDumpForBackup(programFolder_, work.mirror());
        !dumpFailure.isEmpty())
        return failBackup(dumpFailure, dated, datedMade);
    // Made after the tree, so that a target inside the program folder does
    // not bring it into the archive.
    if (::mkdir(QFile::encodeName(temporary).constData(), 0700) != 0)
        return failBackup(QStringLiteral("GEÇİCİ KLASÖR OLUŞTURULAMADI: ") + temporary, dated,
                          datedMade);

    islemTuru = QStringLiteral("ziping");
    phase_ = Phase::Compressing;
    runOver_ = false;
    runOk_ = false;
    runFailure_.clear();
    sayac_ = 0;
    startJob(true, compressOptions(work.mirror(), dated, arsivAdi, temporary));
    runProgressWindow();

    if (!runOk_ || stopPending())
        return failBackup(runFailure_, dated, datedMade);
    // Listed first: from then on the archive is a backup that a cleanup
    // leaves alone.
    bool listed = YedekListesineEkle(dateText(runStart_), timeText(runStart_), archivePath_);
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
    seam::endProgram(unattended_ && !(listed && saved) ? 1 : 0);
    return true;
}

bool BackupWindow::failBackup(const QString& text, const QString& dated, bool datedMade)
{
    // Nothing refers to the reserved archive: it goes with its temporary
    // folder, the work folder and a dated folder that this run made.
    dropArchive(archivePath_);
    WorkFolder(programFolder_).remove();
    if (datedMade)
        QDir().rmdir(dated);
    return endFailedRun(text);
}

void BackupWindow::YEDEKLEE_BASLA(const QString& dosyaAdi)
{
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
    const QString archive = QFileInfo(dosyaAdi).absoluteFilePath();
    if (const QString problem = optionPathProblem(archive); !problem.isEmpty()) {
        stopMessage(QStringLiteral("YEDEK DOSYASININ YOLU KULLANILAMIYOR.") + QChar(13) + problem +
                    QChar(13) + archive);
        return;
    }
    WorkFolder work(programFolder_);
    if (extractOptions(archive, work.restore()).toUtf8().size() > kOptionLimit ||
        testOptions(archive).toUtf8().size() > kOptionLimit) {
        stopMessage(QStringLiteral("KLASÖR YOLLARI ÇOK UZUN, GERİ YÜKLEME YAPILAMAZ.") + QChar(13) +
                    archive);
        return;
    }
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

    // The extracted databases must open with their keys and pass the
    // engine's integrity check before any of them replaces a file.
    for (const store::DatabaseVerdict& v : store::checkDatabases(work.restore(), true)) {
        if (stopPending())
            break;
        if (v.kind != store::DatabaseVerdict::Sound) {
            endFailedRun(
                QStringLiteral("YEDEKTEKİ VERİTABANI SAĞLAM DEĞİL, HİÇBİR DOSYA DEĞİŞTİRİLMEDİ.") +
                QChar(13) + store::verdictLine(v));
            return;
        }
    }
    if (stopPending()) {
        endFailedRun(kStopped);
        return;
    }

    // The list keeps the backups taken since: the archive's records, then
    // the current ones whose archives are still there.
    const QString stagedList = joinPath(work.restore(), QStringLiteral("yedekleme.lst"));
    QList<records::Record> archived, current;
    const bool archiveHasList = records::read(stagedList, &archived);
    records::read(listFile(), &current);
    if (archiveHasList || !current.isEmpty()) {
        if (!records::rewrite(stagedList, joinPath(work.restore(), QStringLiteral("yedek.yedek")),
                              mergedList(archived, current))) {
            endFailedRun(QStringLiteral("YEDEK LİSTESİ YAZILAMADI, HİÇBİR DOSYA DEĞİŞTİRİLMEDİ.") +
                         QChar(13) + stagedList);
            return;
        }
    }

    const QString problem = moveIn(work.restore(), programFolder_, work.aside(), stopPending);
    if (!problem.isEmpty()) {
        // Whatever could not be moved back at once is tried again before
        // the work folder goes.
        work.clearLeftovers(listFile());
        endFailedRun(
            QStringLiteral("GERİ YÜKLEME TAMAMLANAMADI, PROGRAM KLASÖRÜ ESKİ HALİNE GETİRİLDİ.") +
            QChar(13) + problem);
        return;
    }
    work.noteRestoreDone();
    work.remove();
    runActive_ = false;
    const bool serverLoaded = offerServerDumpRestore(this, programFolder_);
    QFile marker(markerFile());
    if (!marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        stopMessage(QStringLiteral("VERİLER GERİ YÜKLENDİ, ANCAK GERİ YÜKLEME KAYDI YAZILAMADI.") +
                    QChar(13) + markerFile() + QChar(13) +
                    QStringLiteral("PROGRAMI KAPATIP TEKRAR AÇINIZ."));
        ended_ = true;
        seam::endProgram(1);
        return;
    }
    marker.close();
    if (!serverLoaded) {
        seam::endProgram(1);
        return;
    }
    seam::message(this,
                  QStringLiteral("VERİLERİN YEDEKTEN GERİ YÜKLENMESİ TAMAMLANDI.") + QChar(13) +
                      QStringLiteral("PROGRAM KAPATIP TEKRAR AÇINIZ."),
                  seam::Buttons::Ok, seam::Icon::Information);
    ended_ = true;
    seam::endProgram(0);
}

bool BackupWindow::endFailedRun(const QString& text)
{
    // A run stopped by a signal ends the program; any other failure is
    // reported and the window stays.
    WorkFolder(programFolder_).remove();
    runActive_ = false;
    phase_ = Phase::Idle;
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
    if (runActive_) {
        // The run notices the request where it stands: a job is cancelled
        // here, the steps between jobs look at it themselves.
        if (phase_ != Phase::Idle)
            QoraZip1->QoraZipCancel();
        return;
    }
    if (ended_ || !Interruption::take())
        return;
    ended_ = true;
    seam::endProgram(stoppedStatus(signalNumber));
}

void BackupWindow::startJob(bool compress, const QString& options)
{
    try {
        if (compress)
            QoraZip1->QoraZipCompress(options);
        else
            QoraZip1->QoraZipUncompress(options);
    } catch (const qorazip::ControlError& e) {
        endRun(false, e.description());
    }
}

void BackupWindow::runProgressWindow()
{
    if (runOver_)
        return;
    ProgressWindow window([this] { return sayac_; }, this);
    progress_ = &window;
    seam::showModal(&window);
    if (!runOver_) {
        // The modal showing came back before the job ended (only a scripted
        // seam does that): wait for the end all the same.
        QEventLoop loop;
        connect(this, &BackupWindow::runEnded, &loop, &QEventLoop::quit);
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
        endRun(code == 0, failureText);
        return;
    }
}

void BackupWindow::onErrorCode(int code, const QString& text)
{
    if (phase_ == Phase::Idle)
        return;
    namespace controlerror = qzcontract::controlerror;
    if (code == controlerror::kZipBusy || code == controlerror::kUnzipBusy)
        endRun(false, QStringLiteral("SIKIŞTIRMA DENETİMİ BAŞKA BİR İŞİ SÜRDÜRÜYOR. "
                                     "O İŞ BİTTİKTEN SONRA TEKRAR DENEYİNİZ."));
    else
        endRun(false, QStringLiteral("HATA KODU %1: ").arg(code) + text);
}

void BackupWindow::endRun(bool ok, const QString& failureText)
{
    if (runOver_)
        return;
    runOver_ = true;
    runOk_ = ok;
    runFailure_ = failureText;
    phase_ = Phase::Idle;
    if (ok)
        sayac_ = 100;
    if (progress_)
        progress_->finish();
    emit runEnded();
}

void BackupWindow::failure(const QString& text)
{
    stopMessage(kFailed + QChar(13) + text);
}

void BackupWindow::stopMessage(const QString& text)
{
    if (unattended_) {
        printError(QString(text)
                       .replace(QChar(13), QLatin1Char(' '))
                       .replace(QLatin1Char('\n'), QLatin1Char(' ')));
        return;
    }
    seam::message(this, text, seam::Buttons::Ok, seam::Icon::Critical, QStringLiteral("HATA"));
}

}  // namespace backup
