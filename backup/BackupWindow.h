#pragma once
// Yedek_Al_anaform, the main window of yedekle: the target folder, the list
// of backups taken, and the backup and restore runs over the zip control
// QoraZip1.
//
// A run goes through two jobs of the control. A backup first lays out in
// the work folder the tree to pack (hard links of the program folder's
// files, a snapshot of each database, no journals), reserves its archive
// name, compresses the tree into "<target>/<dd.MM.yyyy>/<name>.vmd" and then
// tests the archive under the same password; only when both jobs end with
// code 0 does the backup count as taken (list record, completion message,
// program end). A restore tests the archive, extracts it into the work
// folder, checks every database in it, and only then moves the files into
// the program folder, undoing every move when one fails: the folder ends up
// either restored or as it was.
//
// A termination signal (see Interruption.h) cancels the running job; the
// run then removes what it had made and the program ends with a non-zero
// status.

#include <QDateTime>
#include <QString>
#include <QWidget>

#include <functional>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTreeWidget;
class QoraZip;

namespace backup {

class ProgressWindow;
class WorkFolder;

// The archive password of every backup.
inline const QString kArchivePassword = QStringLiteral("6054917328");

class BackupWindow : public QWidget {
    Q_OBJECT

public:
    explicit BackupWindow(const QString& programFolder, QWidget* parent = nullptr);
    ~BackupWindow() override;

    // The start: list and target loaded, Text2 set; without the access code
    // the program ends silently, with "OtoYedekAl" the unattended backup
    // runs and ends it. True when the window is to be shown.
    bool load(const QString& commandLine);

    void YedekListesiniYukle();
    bool YedekListesineEkle(const QString& date, const QString& time, const QString& path);
    bool HedefKaydet();
    void HedefYukle();
    // Restores the archive at `dosyaAdi` over the program folder.
    void YEDEKLEE_BASLA(const QString& dosyaAdi);

    // The last progress value, 0 to 100, read by the progress window.
    int sayac() const { return sayac_; }

    // Record files and texts.
    QString listFile() const;
    QString targetFile() const;
    QString markerFile() const;
    static QString dateText(const QDateTime& t);
    static QString timeText(const QDateTime& t);
    // Day, month, year "." hour, minute, second, without leading zeros.
    static QString archiveBaseName(const QDateTime& t);
    // Reserves the archive name in `folder` by creating the file empty
    // (exclusively, mode 0600): the base name when free, else the first free
    // one of "-2", "-3", ... before ".vmd". `beforeCreating` is told each
    // path before it is tried. Empty when no file can be created.
    static QString
    reserveArchiveName(const QString& folder, const QDateTime& t,
                       const std::function<bool(const QString&)>& beforeCreating = {});
    static QString compressOptions(const QString& source, const QString& datedFolder,
                                   const QString& archiveName, const QString& temporaryFolder);
    static QString testOptions(const QString& archive);
    static QString extractOptions(const QString& archive, const QString& destination);
    // The second line of a failure message for a job's result: what the
    // code means in Turkish; for a code without a Turkish cause, the code
    // and the engine's own text.
    static QString explainResult(bool compression, int code, const QString& text);
    // Why an archive of the backup list may not be restored: it is not a
    // regular file owned by the user (or root), or its folder is open to
    // other users' changes. Empty when it may.
    static QString listedArchiveProblem(const QString& archive);

    // The clock of archive names and list records; tests set a fixed one.
    // An empty function restores the real clock.
    using Clock = std::function<QDateTime()>;
    static void setClock(Clock clock);

signals:
    // A run (backup or restore) has ended, successfully or not.
    void runEnded();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    enum class Phase { Idle, Compressing, TestingBackup, TestingRestore, Extracting };

    void buildForm();
    void chooseTarget();     // Command1
    void backup();           // Command2
    void removeSelected();   // Command3
    void restoreSelected();  // Command4
    void closeProgram();     // Command5
    void restoreFromFile();  // Command6

    bool runBackup();
    void startJob(bool compress, const QString& options);
    void runProgressWindow();
    void onProgress(int value);
    void onFinished(int code, const QString& text);
    void onErrorCode(int number, const QString& text);
    void endRun(bool ok, const QString& failureText = QString());
    void failure(const QString& text);
    bool failBackup(const QString& text, const QString& dated, bool datedMade);
    // Where the dated folder of a backup into `target` may be made; empty
    // when it may, else the Turkish refusal naming the folder.
    QString targetProblem(const QString& target) const;
    // Makes (or takes, when it is the user's own) the dated folder; empty
    // on success, else the Turkish refusal. `made` tells whether it is new.
    QString takeDatedFolder(const QString& dated, bool* made) const;
    // The record files and the work folder when another user owns any of
    // them (as a run as root leaves them): the Turkish text naming each, so
    // that a run stops before it fails halfway; empty when all are ours.
    QString foreignFilesProblem() const;
    // Run as root: gives a file the run wrote (record files, marker, dated
    // folder, archive) to the program folder's owner.
    void giveToFolderOwner(const QString& path) const;
    // Checks the extracted files of a restore and moves them in; false
    // (after the failure is told) when nothing was changed.
    bool installStaged(WorkFolder& work);
    bool endFailedRun(const QString& text);
    void onStopRequested(int signalNumber);
    void stopMessage(const QString& text);

    QString programFolder_;
    bool unattended_ = false;

    // Window state.
    int sayac_ = 0;
    QString islemTuru;
    QString arsivAdi;
    QString geriYuklenenDosya;

    Phase phase_ = Phase::Idle;
    bool runActive_ = false;  // a backup or restore is under way, jobs or not
    bool ended_ = false;      // the program end has been asked for
    bool runOver_ = false;
    bool runOk_ = false;
    QString runFailure_;
    QString archivePath_;
    QDateTime runStart_;
    ProgressWindow* progress_ = nullptr;

    QGroupBox* Frame1;
    QGroupBox* Frame2;
    QLabel* Label1;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QLabel* Label6;
    QLineEdit* Text1;
    QLineEdit* Text2;
    QPushButton* Command1;
    QPushButton* Command2;
    QPushButton* Command3;
    QPushButton* Command4;
    QPushButton* Command5;
    QPushButton* Command6;
    QTreeWidget* ListView1;
    QoraZip* QoraZip1;
};

}  // namespace backup
