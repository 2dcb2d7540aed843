/*
 * Exports the records of one book, companies or persons, narrowed by a category and a search text,
 * to the printer or to a PDF, vCard or CSV file. start gathers the choices and the file path and
 * runs the read and the write on a QtConcurrent worker. The worker and the screen share three
 * atomics through shared_ptr: records written, the total (−1 while reading) and a stop flag. A 100
 * ms timer polls them to drive the progress bar. finished takes the Work result on the GUI thread
 * and reports a failure, a cancellation or the written count; for the printer the worker only
 * reads, and finished opens a print preview. While busy, every control except İPTAL is disabled
 * and closing is refused.
 */
#include "ExportScreen.h"

#include "RecordKind.h"
#include "Seam.h"
#include "store/Store.h"
#include "widgets/Failure.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace screens {

namespace {

// Book box index 0 is companies; any other index means persons.
constexpr int kBookCompany = 0;
// First entry of the category box; selection treats index 0 as no category filter.
const char* const kAll = "TÜMÜ";

// The output box gets one item per kOutputs row, in this order, so the box index selects the row.
struct OutputKind {
    const char* caption;
    const char* suffix;  // of the file; none for the printer
    const char* filter;
    exporting::Format format;
};
// The printer row has no suffix or filter; start never calls chooseFile for it.
constexpr OutputKind kOutputs[] = {
    {"YAZICI", "", "", exporting::Format::Unknown},
    {"PDF DOSYASI", "pdf", "PDF (*.pdf)", exporting::Format::Pdf},
    {"VCARD DOSYASI", "vcf", "vCard (*.vcf)", exporting::Format::VCard},
    {"CSV DOSYASI", "csv", "CSV (*.csv)", exporting::Format::Csv},
};

// The list screen of `kind` on show, if any.
QWidget* listScreen(Kind kind)
{
    const QString form = QString::fromLatin1(recordKind(kind).listForm);
    const auto tops = QApplication::topLevelWidgets();
    for (QWidget* top : tops) {
        // A top-level window matches either by its own objectName or through a descendant of that
        // name; the first visible match is returned.
        QWidget* found = top->objectName() == form ? top : top->findChild<QWidget*>(form);
        if (found && found->isVisible())
            return found;
    }
    return nullptr;
}

}  // namespace

// The atomics are copied into the worker lambda, which touches them only through those copies.
ExportScreen::ExportScreen(QWidget* parent)
    : QDialog(parent),
      done_(std::make_shared<std::atomic<qsizetype>>(0)),
      total_(std::make_shared<std::atomic<qsizetype>>(-1)),
      stop_(std::make_shared<std::atomic<bool>>(false))
{
    setObjectName(QStringLiteral("FormDisaAktar"));
    setWindowTitle(QStringLiteral("DIŞA AKTAR"));

    auto* grid = new QGridLayout(this);
    const auto row = [&](int r, const QString& caption, QWidget* field) {
        grid->addWidget(new QLabel(caption, this), r, 0);
        grid->addWidget(field, r, 1);
    };
    book_ = new QComboBox(this);
    book_->setObjectName(QStringLiteral("Combo1"));
    book_->addItems({QStringLiteral("FİRMALAR"), QStringLiteral("KİŞİLER")});
    row(0, QStringLiteral("REHBER"), book_);
    category_ = new QComboBox(this);
    category_->setObjectName(QStringLiteral("Combo2"));
    row(1, QStringLiteral("KATEGORİ"), category_);
    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("Text1"));
    row(2, QStringLiteral("ARANAN"), search_);
    output_ = new QComboBox(this);
    output_->setObjectName(QStringLiteral("Combo3"));
    for (const OutputKind& o : kOutputs)
        output_->addItem(QString::fromUtf8(o.caption));
    // PDF is preselected.
    output_->setCurrentIndex(Pdf);
    row(3, QStringLiteral("ÇIKTI"), output_);
    title_ = new QLineEdit(exporting::officeTitle(), this);
    title_->setObjectName(QStringLiteral("Text2"));
    row(4, QStringLiteral("LİSTE BAŞLIĞI"), title_);

    info_ = new QLabel(this);
    info_->setObjectName(QStringLiteral("Label1"));
    info_->setWordWrap(true);
    info_->setMinimumWidth(420);
    grid->addWidget(info_, 5, 0, 1, 2);
    progress_ = new QProgressBar(this);
    progress_->setObjectName(QStringLiteral("ProgressBar1"));
    progress_->setRange(0, 100);
    progress_->setValue(0);
    grid->addWidget(progress_, 6, 0, 1, 2);

    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    export_ = button("Button1", QStringLiteral("DIŞA AKTAR -F2-"));
    cancel_ = button("Button2", QStringLiteral("İPTAL"));
    cancel_->setEnabled(false);
    close_ = button("Button7", QStringLiteral("KAPAT -ESC-"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(export_);
    buttons->addWidget(cancel_);
    buttons->addWidget(close_);
    grid->addLayout(buttons, 7, 0, 1, 2);

    // Categories must be reloaded before takeListChoice, which looks up the list screen's category
    // in the freshly filled box.
    connect(book_, &QComboBox::currentIndexChanged, this, [this] {
        loadCategories();
        takeListChoice();
    });
    connect(export_, &QPushButton::clicked, this, &ExportScreen::start);
    connect(cancel_, &QPushButton::clicked, this, &ExportScreen::cancel);
    connect(close_, &QPushButton::clicked, this, &ExportScreen::reject);
    // finished runs on the GUI thread once the worker's future completes.
    connect(&work_, &QFutureWatcher<Work>::finished, this, &ExportScreen::finished);
    // Key preview: F2 reaches the window before its controls.
    qApp->installEventFilter(this);

    // The progress bar follows the worker: busy while it reads, then its
    // count of records written.
    auto* poll = new QTimer(this);
    poll->setObjectName(QStringLiteral("Timer1"));
    poll->setInterval(100);
    connect(poll, &QTimer::timeout, this, [this] {
        // When idle the bar is left as start or finished set it.
        if (!work_.isRunning())
            return;
        const qsizetype total = total_->load();
        // A total of −1 means the worker is still reading; the bar stays in the busy state of
        // range (0, 0).
        if (total < 0)
            return;
        if (progress_->maximum() == 0) {
            // A maximum of 0 marks the first tick after reading. The range becomes 0..total, at
            // least 1 so an empty result does not stay busy. For example, 250 records give 0..250,
            // and later done counts are clamped to 250.
            progress_->setRange(0, int(std::max<qsizetype>(1, total)));
            info_->setText(QStringLiteral("DIŞA AKTARILIYOR..."));
        }
        progress_->setValue(int(std::min<qsizetype>(done_->load(), progress_->maximum())));
    });
    poll->start();

    loadCategories();
    takeListChoice();
}

ExportScreen::~ExportScreen()
{
    // A worker still running writes a file of its own; stop it, and wait so
    // that its temporary file goes with it.
    stop_->store(true);
    // Blocks the GUI thread until the worker notices the stop flag and returns.
    work_.waitForFinished();
}

bool ExportScreen::eventFilter(QObject* watched, QEvent* event)
{
    // The filter is application-wide, so F2 on any widget of this window starts the export.
    // Returning true keeps the key from the control, even when start returns because the screen is
    // busy.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() &&
        static_cast<QWidget*>(watched)->window() == this &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
        start();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void ExportScreen::reject()
{
    // Esc also comes through here, so it cannot close the screen while a worker runs.
    if (busy())
        return;  // İPTAL stops the work; the screen closes afterwards
    QDialog::reject();
}

void ExportScreen::setBusy(bool b)
{
    busy_ = b;
    for (QWidget* w : {static_cast<QWidget*>(book_), static_cast<QWidget*>(category_),
                       static_cast<QWidget*>(search_), static_cast<QWidget*>(output_),
                       static_cast<QWidget*>(title_), static_cast<QWidget*>(export_),
                       static_cast<QWidget*>(close_)})
        w->setEnabled(!b);
    // İPTAL is the only control enabled while busy.
    cancel_->setEnabled(b);
}

void ExportScreen::loadCategories()
{
    const Kind kind = book_->currentIndex() == kBookCompany ? Kind::Company : Kind::Person;
    category_->clear();
    category_->addItem(QString::fromUtf8(kAll));
    try {
        store::readRows(recordKind(kind).categoriesSorted, {}, [&](const store::RecordSet& rs) {
            category_->addItem(rs.field("kategori"));
            return true;
        });
    } catch (const store::StoreError&) {
        // The box keeps "TÜMÜ" and what was read; the export says what fails.
    }
}

void ExportScreen::takeListChoice()
{
    const Kind kind = book_->currentIndex() == kBookCompany ? Kind::Company : Kind::Person;
    QWidget* list = listScreen(kind);
    // With no visible list screen, the search text is cleared and the category choice is left
    // unchanged.
    if (!list) {
        search_->clear();
        return;
    }
    if (auto* text = list->findChild<QLineEdit*>(QStringLiteral("Text1")))
        search_->setText(text->text());
    if (auto* box = list->findChild<QComboBox*>(QStringLiteral("Combo1")))
        if (const int i = category_->findText(box->currentText()); i >= 0)
            category_->setCurrentIndex(i);
}

exporting::Selection ExportScreen::selection() const
{
    exporting::Selection s;
    s.kind = book_->currentIndex() == kBookCompany ? Kind::Company : Kind::Person;
    // Index 0, TÜMÜ, leaves category empty.
    if (category_->currentIndex() > 0)
        s.category = category_->currentText();
    s.searchText = search_->text();
    return s;
}

QString ExportScreen::chooseFile(Output output)
{
    const OutputKind& o = kOutputs[output];
    // The suggested file name in the home directory is, for example, "firmalar.pdf" or
    // "kisiler.csv".
    const QString name = (book_->currentIndex() == kBookCompany ? QStringLiteral("firmalar")
                                                                : QStringLiteral("kisiler")) +
                         u'.' + QString::fromLatin1(o.suffix);
    QFileDialog dialog(this, QStringLiteral("DIŞA AKTARILACAK DOSYAYI SEÇİN"),
                       QDir::home().filePath(name));
    dialog.setObjectName(QStringLiteral("DosyaSec"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QString::fromLatin1(o.filter));
    dialog.setDefaultSuffix(QString::fromLatin1(o.suffix));
    // Returns an empty string on cancel; start treats that as abandoning the export.
    if (seam::showModal(&dialog) != QDialog::Accepted)
        return QString();
    return dialog.selectedFiles().value(0);
}

void ExportScreen::start()
{
    if (busy())
        return;
    const auto output = static_cast<Output>(output_->currentIndex());
    QString path;
    if (output != Printer) {
        path = chooseFile(output);
        if (path.isEmpty())
            return;
        // If formatOf does not report the row's format for the chosen path, the row's suffix is
        // appended, so the writer gets a name of the expected format.
        if (exporting::formatOf(path) != kOutputs[output].format)
            path += u'.' + QString::fromLatin1(kOutputs[output].suffix);
    }
    const exporting::Selection chosen = selection();
    const exporting::PhoneListHeader header{title_->text(), exporting::scopeLine(chosen),
                                            QDate::currentDate()};
    const exporting::Format format = kOutputs[output].format;
    // The atomics are reset before the worker starts, so the timer never sees the previous run's
    // counts.
    done_->store(0);
    total_->store(-1);
    stop_->store(false);
    progress_->setRange(0, 0);  // the records are read first
    info_->setText(QStringLiteral("KAYITLAR OKUNUYOR..."));
    setBusy(true);
    // Local copies, so the lambda captures the shared_ptrs by value and no member of the screen.
    const auto done = done_;
    const auto total = total_;
    const auto stop = stop_;
    // The worker sees only the values captured here and no widget; everything it produces goes
    // back to finished in the returned Work.
    work_.setFuture(QtConcurrent::run([chosen, header, format, path, done, total, stop] {
        Work w;
        w.path = path;
        try {
            w.records = std::make_shared<exporting::Records>(exporting::readRecords(chosen));
        } catch (const store::StoreError& e) {
            w.readFailure = widgets::failureCause(e);
            return w;
        } catch (const std::bad_alloc&) {
            w.readFailure = QStringLiteral("BELLEK YETMEDİ.");
            return w;
        }
        // Setting the total switches the timer from the busy bar to counting.
        total->store(w.records->size());
        if (path.isEmpty())
            return w;
        // The stop flag is checked between reading and writing, so a cancel during the read writes
        // no file.
        if (stop->load()) {
            w.outcome.status = exporting::Outcome::Status::Cancelled;
            return w;
        }
        w.outcome =
            exporting::writeExport(path, format, *w.records, header, [done, stop](qsizetype n) {
                done->store(n);
                // Returning false once stop is set asks writeExport to stop.
                return !stop->load();
            });
        // The records are freed after a file export; only the printer path carries them to
        // finished.
        w.records.reset();
        return w;
    }));
}

void ExportScreen::cancel()
{
    // Only sets the flag; the worker reacts at its next check, and finished then reports the
    // cancellation.
    if (busy())
        stop_->store(true);
}

void ExportScreen::finished()
{
    Work w = work_.result();
    setBusy(false);
    progress_->setRange(0, 100);
    progress_->setValue(0);
    if (!w.readFailure.isEmpty()) {
        info_->setText(QString::fromUtf8(exporting::kFailed) + u' ' + w.readFailure);
        widgets::reportFailure(this, QString::fromUtf8(exporting::kFailed), w.readFailure);
        return;
    }
    // The printer path has no write outcome, so the stop flag alone tells whether it was
    // cancelled.
    const bool cancelled = w.path.isEmpty()
                               ? stop_->load()
                               : w.outcome.status == exporting::Outcome::Status::Cancelled;
    if (cancelled) {
        info_->setText(QStringLiteral("DIŞA AKTARMA İPTAL EDİLDİ, DOSYA YAZILMADI."));
        return;
    }
    if (w.path.isEmpty()) {
        print(*w.records);
        return;
    }
    if (w.outcome.status != exporting::Outcome::Status::Written) {
        info_->setText(QString::fromUtf8(exporting::kFailed) + u' ' + w.outcome.failure);
        widgets::reportFailure(this, QString::fromUtf8(exporting::kFailed),
                               w.outcome.failure + QStringLiteral("\nHEDEF:") + w.path);
        return;
    }
    // Fills the bar, because the last done count may not have been polled before the worker
    // finished.
    progress_->setValue(progress_->maximum());
    const QString text = exporting::writtenLine(w.outcome.records, w.path);
    info_->setText(text);
    seam::message(this, text, seam::Buttons::Ok, seam::Icon::Information);
}

void ExportScreen::print(const exporting::Records& records)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(15, 12, 15, 12), QPageLayout::Millimeter);
    printer.setDocName(title_->text());
    // The header is rebuilt from the controls, which were locked during the work, so it describes
    // the same selection that was read.
    const exporting::PhoneListHeader header{title_->text(), exporting::scopeLine(selection()),
                                            QDate::currentDate()};
    QPrintPreviewDialog preview(&printer, this);
    preview.setObjectName(QStringLiteral("BaskiOnizleme"));
    preview.setWindowTitle(QStringLiteral("BASKI ÖNİZLEME"));
    connect(&preview, &QPrintPreviewDialog::paintRequested, this,
            [&](QPrinter* p) { exporting::paintPhoneList(*p, records, header, {}); });
    if (seam::showModal(&preview) == QDialog::Accepted)
        info_->setText(QStringLiteral("%1 KAYIT YAZICIYA GÖNDERİLDİ.").arg(records.size()));
    else
        info_->setText(QStringLiteral("YAZDIRMA İPTAL EDİLDİ."));
}

void openExportScreen(QWidget* parent)
{
    // A stack object: once the modal loop returns, the destructor stops and waits for any worker
    // still running.
    ExportScreen screen(parent);
    seam::showModal(&screen);
}

}  // namespace screens
