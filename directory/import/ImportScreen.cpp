/*
 * A modal dialog that reads a chosen list file in the background, previews its first rows as they
 * would fill the chosen book, and then imports them in a second background run. Reading and
 * importing each hand a result struct back through a future watcher, whose finished handler runs
 * on the GUI thread, clears the busy state and shows the outcome. The prepared data is kept with
 * the path and book it was read for, and an import starts only while both still match; otherwise
 * the file is read first. A shared atomic counter carries the worker's row count to a timer that
 * moves the bar.
 */
#include "ImportScreen.h"

#include "FolderDialog.h"
#include "Seam.h"
#include "screens/ListHost.h"
#include "store/Store.h"
#include "widgets/Failure.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTableWidget>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace importing {

namespace {

// The index of the company book in the book box; any other index means persons.
constexpr int kBookCompany = 0;

}  // namespace

ImportScreen::ImportScreen(QWidget* parent)
    : QDialog(parent),
      done_(std::make_shared<std::atomic<int>>(0))
{
    setObjectName(QStringLiteral("FormIceAktar"));
    setWindowTitle(QStringLiteral("İÇE AKTAR"));

    auto* grid = new QGridLayout(this);
    const auto label = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        return l;
    };
    grid->addWidget(label(QStringLiteral("DOSYA")), 0, 0);
    file_ = new QLineEdit(this);
    file_->setObjectName(QStringLiteral("Text1"));
    choose_ = new QPushButton(QStringLiteral("GÖZAT..."), this);
    choose_->setObjectName(QStringLiteral("Button1"));
    choose_->setAutoDefault(false);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(file_, 1);
    fileRow->addWidget(choose_);
    grid->addLayout(fileRow, 0, 1);

    grid->addWidget(label(QStringLiteral("REHBER")), 1, 0);
    book_ = new QComboBox(this);
    book_->setObjectName(QStringLiteral("Combo1"));
    book_->addItems({QStringLiteral("FİRMALAR"), QStringLiteral("KİŞİLER")});
    grid->addWidget(book_, 1, 1);

    grid->addWidget(label(QStringLiteral("KATEGORİSİ OLMAYAN SATIRLARIN KATEGORİSİ")), 2, 0);
    category_ = new QComboBox(this);
    category_->setObjectName(QStringLiteral("Combo2"));
    // Editable so that a new category can be typed. NoInsert keeps typed names out of the list,
    // which loadCategories refills from the store.
    category_->setEditable(true);
    category_->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(category_, 2, 1);

    preview_ = new QTableWidget(this);
    preview_->setObjectName(QStringLiteral("ListView1"));
    preview_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    preview_->setSelectionMode(QAbstractItemView::NoSelection);
    preview_->verticalHeader()->setVisible(false);
    preview_->setMinimumSize(640, 240);
    grid->addWidget(preview_, 3, 0, 1, 2);

    // The summary can run to many lines (ignored columns, rejected rows): it
    // scrolls in a strip of its own below the preview rather than growing
    // over it.
    info_ = new QLabel;
    info_->setObjectName(QStringLiteral("Label1"));
    info_->setWordWrap(true);
    info_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    info_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    auto* infoArea = new QScrollArea(this);
    infoArea->setObjectName(QStringLiteral("InfoArea"));
    infoArea->setWidgetResizable(true);
    infoArea->setFrameShape(QFrame::NoFrame);
    infoArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    infoArea->setWidget(info_);
    // Four lines tall plus a small margin; longer text scrolls.
    infoArea->setFixedHeight(info_->fontMetrics().lineSpacing() * 4 + 4);
    grid->addWidget(infoArea, 4, 0, 1, 2);
    grid->setRowStretch(3, 1);

    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    grid->addWidget(progress_, 5, 0, 1, 2);

    import_ = new QPushButton(QStringLiteral("İÇE AKTAR -F2-"), this);
    import_->setObjectName(QStringLiteral("Button2"));
    import_->setAutoDefault(false);
    close_ = new QPushButton(QStringLiteral("KAPAT -ESC-"), this);
    close_->setObjectName(QStringLiteral("Button7"));
    close_->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(import_);
    buttons->addWidget(close_);
    grid->addLayout(buttons, 6, 0, 1, 2);

    connect(choose_, &QPushButton::clicked, this, &ImportScreen::chooseFile);
    // Enter reads again only when the path or the book differs from the last read, so pressing it
    // twice does not restart a read.
    connect(file_, &QLineEdit::returnPressed, this, [this] {
        if (file_->text() != preparedFile_ || kind() != preparedKind_)
            readFile();
    });
    // The same file is read again for the other book, since column captions map to different
    // values for companies and persons.
    connect(book_, &QComboBox::currentIndexChanged, this, [this] {
        loadCategories();
        if (!file_->text().isEmpty())
            readFile();
    });
    connect(import_, &QPushButton::clicked, this, &ImportScreen::startImport);
    connect(close_, &QPushButton::clicked, this, &ImportScreen::reject);
    // Key preview: F2 reaches the window before its controls.
    qApp->installEventFilter(this);

    // On a failed read r.prepared is null, so the preview empties. preparedFile_ is cleared so
    // that Enter or the import button reads the file again.
    connect(&reading_, &QFutureWatcher<ReadResult>::finished, this, [this] {
        const ReadResult r = reading_.result();
        setBusy(false);
        prepared_ = r.prepared;
        if (!r.error.isEmpty()) {
            preparedFile_.clear();
            showPreview();
            info_->setText(r.error);
            seam::message(this, r.error, seam::Buttons::Ok, seam::Icon::Critical,
                          QStringLiteral("HATA"));
            return;
        }
        showPreview();
    });
    // On success the categories are reloaded to match the store. The nearest parent that is a list
    // host is told to search again, so its list shows the new rows.
    connect(&importing_, &QFutureWatcher<ImportResult>::finished, this, [this] {
        const ImportResult r = importing_.result();
        setBusy(false);
        if (!r.error.isEmpty()) {
            progress_->setValue(0);
            const QString text =
                QStringLiteral("İÇE AKTARILAMADI, HİÇBİR KAYIT EKLENMEDİ. ") + r.error;
            info_->setText(text);
            seam::message(this, text, seam::Buttons::Ok, seam::Icon::Critical,
                          QStringLiteral("HATA"));
            return;
        }
        progress_->setValue(progress_->maximum());
        const QString text = QStringLiteral("İÇE AKTARMA TAMAMLANDI: ") + r.summary.text();
        info_->setText(text);
        loadCategories();
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* host = dynamic_cast<screens::ListHost*>(w)) {
                host->DetayliAra();
                break;
            }
        // The import counts as done either way; a non-empty mailingFailure only turns the message
        // into an error.
        if (r.summary.mailingFailure.isEmpty())
            seam::message(this, text, seam::Buttons::Ok, seam::Icon::Information);
        else
            seam::message(this, text, seam::Buttons::Ok, seam::Icon::Critical,
                          QStringLiteral("HATA"));
    });
    // The progress bar follows the worker's count of rows done.
    auto* poll = new QTimer(this);
    poll->setObjectName(QStringLiteral("Timer1"));
    poll->setInterval(100);
    // The timer runs for the dialog's whole life but moves the bar only while an import runs, so
    // the busy 0..0 range of a read is left alone.
    connect(poll, &QTimer::timeout, this, [this] {
        if (importing_.isRunning())
            progress_->setValue(done_->load());
    });
    poll->start();

    loadCategories();
}

ImportScreen::~ImportScreen()
{
    // A worker still running owns copies of what it needs; wait for it so
    // that no transaction is left half-way when the screen goes.
    reading_.waitForFinished();
    importing_.waitForFinished();
}

bool ImportScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is installed on the whole application, so it sees every key press. It acts only
    // on F2 sent to a widget of this window, and startImport itself does nothing while busy.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
        startImport();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool ImportScreen::busy() const
{
    return busy_;
}

void ImportScreen::reject()
{
    if (busy())
        return;  // the screen closes once the work is done
    QDialog::reject();
}

screens::Kind ImportScreen::kind() const
{
    return book_->currentIndex() == kBookCompany ? screens::Kind::Company : screens::Kind::Person;
}

// Close is disabled as well, and reject ignores Escape while busy, so nothing can start or close
// the dialog under a running worker.
void ImportScreen::setBusy(bool b)
{
    busy_ = b;
    choose_->setEnabled(!b);
    file_->setEnabled(!b);
    book_->setEnabled(!b);
    category_->setEnabled(!b);
    import_->setEnabled(!b);
    close_->setEnabled(!b);
}

void ImportScreen::chooseFile()
{
    if (busy())
        return;
    QFileDialog dialog(this, QStringLiteral("İÇE AKTARILACAK DOSYAYI SEÇİN"));
    dialog.setObjectName(QStringLiteral("DosyaSec"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setDirectory(seam::chooserStart());
    dialog.setNameFilters({QStringLiteral("Listeler (*.xls *.xlsx *.ods *.csv *.txt *.vcf)"),
                           QStringLiteral("Excel (*.xls *.xlsx)"),
                           QStringLiteral("OpenDocument (*.ods)"),
                           QStringLiteral("CSV (*.csv *.txt)"), QStringLiteral("vCard (*.vcf)"),
                           QStringLiteral("Tüm dosyalar (*)")});
    if (seam::showModal(&dialog) != QDialog::Accepted)
        return;
    const QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty())
        return;
    seam::rememberChoice(path);
    file_->setText(path);
    readFile();
}

// The path and book are recorded before the read starts, so a change made during reading is
// noticed afterwards by comparison. An empty path only clears the preview.
void ImportScreen::readFile()
{
    if (busy())
        return;
    prepared_.reset();
    preparedFile_ = file_->text();
    preparedKind_ = kind();
    if (preparedFile_.isEmpty()) {
        showPreview();
        return;
    }
    info_->setText(QStringLiteral("DOSYA OKUNUYOR..."));
    // A 0..0 range shows a busy bar with no count; showPreview sets it back to 0..100.
    progress_->setRange(0, 0);
    setBusy(true);
    const QString path = preparedFile_;
    const screens::Kind k = preparedKind_;
    // The worker gets copies of the path and the kind, never the widgets. Running out of memory is
    // reported as text, like a read error.
    reading_.setFuture(QtConcurrent::run([path, k] {
        ReadResult r;
        try {
            r.prepared = std::make_shared<Prepared>(prepareFile(path, k));
        } catch (const ReadError& e) {
            r.error = e.text();
        } catch (const std::bad_alloc&) {
            r.error = QStringLiteral("DOSYA OKUNAMADI: BELLEK YETMEDİ.");
        }
        return r;
    }));
}

// The columns are the values the prepared file fills, headed by the book's labels. At most
// kPreviewRows rows are shown, and line breaks become spaces so that each cell stays on one line.
void ImportScreen::showPreview()
{
    progress_->setRange(0, 100);
    progress_->setValue(0);
    preview_->clear();
    preview_->setRowCount(0);
    preview_->setColumnCount(0);
    if (!prepared_) {
        info_->clear();
        return;
    }
    const screens::RecordKind& rk = screens::recordKind(preparedKind_);
    const QList<int>& values = prepared_->filled;
    QStringList captions;
    for (int v : values)
        captions.append(rk.label(v));
    preview_->setColumnCount(int(values.size()));
    preview_->setHorizontalHeaderLabels(captions);
    const int rows = int(std::min<qsizetype>(kPreviewRows, prepared_->rows.size()));
    preview_->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < values.size(); ++c) {
            QString text = prepared_->rows[r].value(values[c]);
            text.replace(u'\n', u' ');
            preview_->setItem(r, c, new QTableWidgetItem(text));
        }
    preview_->resizeColumnsToContents();
    // The count covers every row of the file, not just the ones shown, and the whole text is cut
    // to 2000 characters.
    QString info = QStringLiteral("DOSYADA %1 SATIR VAR.").arg(prepared_->rows.size());
    if (!prepared_->placement.isEmpty())
        info +=
            QStringLiteral(" SÜTUNLAR: %1.").arg(prepared_->placement.join(QStringLiteral(", ")));
    if (!prepared_->ignoredColumns.isEmpty())
        info += QStringLiteral(" TANINMAYAN SÜTUNLAR: %1.")
                    .arg(prepared_->ignoredColumns.join(QStringLiteral(", ")));
    info_->setText(shortened(info, 2000));
}

void ImportScreen::loadCategories()
{
    // The typed text is kept across the refill, so reloading after a book change or an import does
    // not lose it. A store failure leaves whatever names were read so far.
    const QString typed = category_->currentText();
    category_->clear();
    QStringList names;
    try {
        store::readRows(screens::recordKind(kind()).categories, {},
                        [&](const store::RecordSet& rs) {
                            names.append(rs.field("kategori"));
                            return true;
                        });
    } catch (const store::StoreError&) {
        // The box stays as far as it got; the category can still be typed.
    }
    names.sort();
    category_->addItems(names);
    category_->setCurrentText(typed);
}

void ImportScreen::startImport()
{
    if (busy())
        return;
    // Only the exact result the preview shows is imported: one that is missing, was read for
    // another path or book, or failed to read leads to a fresh read instead.
    if (file_->text() != preparedFile_ || kind() != preparedKind_ || !prepared_) {
        if (file_->text().isEmpty()) {
            seam::message(this, QStringLiteral("LÜTFEN İÇE AKTARILACAK DOSYAYI SEÇİNİZ."),
                          seam::Buttons::Ok, seam::Icon::Critical, QStringLiteral("UYARI"));
            choose_->setFocus();
        } else {
            readFile();  // the preview first; the import is started again afterwards
        }
        return;
    }
    const auto answer =
        seam::message(this,
                      QStringLiteral("DOSYADAKİ %1 SATIR %2 REHBERİNE AKTARILSIN MI?")
                          .arg(prepared_->rows.size())
                          .arg(kind() == screens::Kind::Company ? QStringLiteral("FİRMA")
                                                                : QStringLiteral("KİŞİ")),
                      seam::Buttons::YesNo, seam::Icon::Question);
    if (answer != seam::Answer::Yes)
        return;
    done_->store(0);
    // The bar counts rows, with a maximum of at least 1, so an empty file still gives a range the
    // finished handler can fill.
    progress_->setRange(0, std::max<int>(1, int(prepared_->rows.size())));
    progress_->setValue(0);
    info_->setText(QStringLiteral("AKTARILIYOR..."));
    setBusy(true);
    // Everything the worker needs is copied into the lambda now, on the GUI thread: the shared
    // prepared data, the kind, the typed category and the program folder. Its callback stores the
    // number of rows done for the timer to read.
    const auto prepared = prepared_;
    const screens::Kind k = kind();
    const QString category = category_->currentText();
    const QString folder = store::programFolder();
    const auto done = done_;
    importing_.setFuture(QtConcurrent::run([prepared, k, category, folder, done] {
        ImportResult r;
        try {
            r.summary =
                importRows(*prepared, k, category, folder, [done](int n, int) { done->store(n); });
        } catch (const store::StoreError& e) {
            r.error =
                QStringLiteral("VERİTABANI HATASI: ") + store::causeText(e.cause(), e.message());
        } catch (const std::bad_alloc&) {
            r.error = QStringLiteral("BELLEK YETMEDİ.");
        }
        return r;
    }));
}

// The dialog lives on the stack for one modal run; its destructor then waits for any worker that
// is still running.
void openImportScreen(QWidget* parent)
{
    ImportScreen screen(parent);
    seam::showModal(&screen);
}

}  // namespace importing
