#include "ImportScreen.h"

#include "Seam.h"
#include "screens/ListHost.h"
#include "store/Store.h"

#include <QComboBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QApplication>
#include <QKeyEvent>
#include <QTableWidget>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

namespace importing {

namespace {

constexpr int kBookCompany = 0;

} // namespace

ImportScreen::ImportScreen(QWidget* parent)
    : QDialog(parent), m_done(std::make_shared<std::atomic<int>>(0))
{
    setObjectName(QStringLiteral("FormIceAktar"));
    setWindowTitle(QStringLiteral("İÇE AKTAR"));

    auto* grid = new QGridLayout(this);
    const auto label = [this](const QString& text) {
        auto* l = new QLabel(text, this);
        return l;
    };
    grid->addWidget(label(QStringLiteral("DOSYA")), 0, 0);
    m_file = new QLineEdit(this);
    m_file->setObjectName(QStringLiteral("Text1"));
    m_choose = new QPushButton(QStringLiteral("DOSYA SEÇ"), this);
    m_choose->setObjectName(QStringLiteral("Button1"));
    m_choose->setAutoDefault(false);
    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(m_file, 1);
    fileRow->addWidget(m_choose);
    grid->addLayout(fileRow, 0, 1);

    grid->addWidget(label(QStringLiteral("REHBER")), 1, 0);
    m_book = new QComboBox(this);
    m_book->setObjectName(QStringLiteral("Combo1"));
    m_book->addItems({QStringLiteral("FİRMALAR"), QStringLiteral("KİŞİLER")});
    grid->addWidget(m_book, 1, 1);

    grid->addWidget(label(QStringLiteral("KATEGORİSİ OLMAYAN SATIRLARIN KATEGORİSİ")), 2, 0);
    m_category = new QComboBox(this);
    m_category->setObjectName(QStringLiteral("Combo2"));
    m_category->setEditable(true);
    m_category->setInsertPolicy(QComboBox::NoInsert);
    grid->addWidget(m_category, 2, 1);

    m_preview = new QTableWidget(this);
    m_preview->setObjectName(QStringLiteral("ListView1"));
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setSelectionMode(QAbstractItemView::NoSelection);
    m_preview->verticalHeader()->setVisible(false);
    m_preview->setMinimumSize(640, 240);
    grid->addWidget(m_preview, 3, 0, 1, 2);

    m_info = new QLabel(this);
    m_info->setObjectName(QStringLiteral("Label1"));
    m_info->setWordWrap(true);
    grid->addWidget(m_info, 4, 0, 1, 2);

    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("ProgressBar1"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    grid->addWidget(m_progress, 5, 0, 1, 2);

    m_import = new QPushButton(QStringLiteral("İÇE AKTAR -F2-"), this);
    m_import->setObjectName(QStringLiteral("Button2"));
    m_import->setAutoDefault(false);
    m_close = new QPushButton(QStringLiteral("KAPAT -ESC-"), this);
    m_close->setObjectName(QStringLiteral("Button7"));
    m_close->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_import);
    buttons->addWidget(m_close);
    grid->addLayout(buttons, 6, 0, 1, 2);

    connect(m_choose, &QPushButton::clicked, this, &ImportScreen::chooseFile);
    connect(m_file, &QLineEdit::returnPressed, this, [this] {
        if (m_file->text() != m_preparedFile || kind() != m_preparedKind)
            readFile();
    });
    connect(m_book, &QComboBox::currentIndexChanged, this, [this] {
        loadCategories();
        if (!m_file->text().isEmpty())
            readFile();
    });
    connect(m_import, &QPushButton::clicked, this, &ImportScreen::startImport);
    connect(m_close, &QPushButton::clicked, this, &ImportScreen::reject);
    // Key preview: F2 reaches the window before its controls.
    qApp->installEventFilter(this);

    connect(&m_reading, &QFutureWatcher<ReadResult>::finished, this, [this] {
        const ReadResult r = m_reading.result();
        setBusy(false);
        m_prepared = r.prepared;
        if (!r.error.isEmpty()) {
            m_preparedFile.clear();
            showPreview();
            m_info->setText(r.error);
            seam::message(this, r.error, seam::Buttons::Ok, seam::Icon::Critical,
                          QStringLiteral("UYARI"));
            return;
        }
        showPreview();
    });
    connect(&m_importing, &QFutureWatcher<ImportResult>::finished, this, [this] {
        const ImportResult r = m_importing.result();
        setBusy(false);
        if (!r.error.isEmpty()) {
            m_progress->setValue(0);
            const QString text = QStringLiteral("İÇE AKTARILAMADI, HİÇBİR KAYIT EKLENMEDİ. ") + r.error;
            m_info->setText(text);
            seam::message(this, text, seam::Buttons::Ok, seam::Icon::Critical, QStringLiteral("UYARI"));
            return;
        }
        m_progress->setValue(m_progress->maximum());
        const QString text = QStringLiteral("İÇE AKTARMA TAMAMLANDI: ") + r.summary.text();
        m_info->setText(text);
        loadCategories();
        for (QWidget* w = parentWidget(); w; w = w->parentWidget())
            if (auto* host = dynamic_cast<screens::ListHost*>(w)) {
                host->DetayliAra();
                break;
            }
        seam::message(this, text, seam::Buttons::Ok, seam::Icon::Information);
    });
    // The progress bar follows the worker's count of rows done.
    auto* poll = new QTimer(this);
    poll->setObjectName(QStringLiteral("Timer1"));
    poll->setInterval(100);
    connect(poll, &QTimer::timeout, this, [this] {
        if (m_importing.isRunning())
            m_progress->setValue(m_done->load());
    });
    poll->start();

    loadCategories();
}

ImportScreen::~ImportScreen()
{
    // A worker still running owns copies of what it needs; wait for it so
    // that no transaction is left half-way when the screen goes.
    m_reading.waitForFinished();
    m_importing.waitForFinished();
}

bool ImportScreen::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched->isWidgetType()
        && static_cast<QWidget*>(watched)->window() == this
        && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F2) {
        startImport();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

bool ImportScreen::busy() const { return m_busy; }

void ImportScreen::reject()
{
    if (busy())
        return;   // the screen closes once the work is done
    QDialog::reject();
}

screens::Kind ImportScreen::kind() const
{
    return m_book->currentIndex() == kBookCompany ? screens::Kind::Company : screens::Kind::Person;
}

void ImportScreen::setBusy(bool b)
{
    m_busy = b;
    m_choose->setEnabled(!b);
    m_file->setEnabled(!b);
    m_book->setEnabled(!b);
    m_category->setEnabled(!b);
    m_import->setEnabled(!b);
    m_close->setEnabled(!b);
}

void ImportScreen::chooseFile()
{
    if (busy())
        return;
    QFileDialog dialog(this, QStringLiteral("İÇE AKTARILACAK DOSYAYI SEÇİN"));
    dialog.setObjectName(QStringLiteral("DosyaSec"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setNameFilters({QStringLiteral("Listeler (*.xls *.xlsx *.csv *.txt *.vcf)"),
                           QStringLiteral("Excel (*.xls *.xlsx)"),
                           QStringLiteral("CSV (*.csv *.txt)"), QStringLiteral("vCard (*.vcf)"),
                           QStringLiteral("Tüm dosyalar (*)")});
    if (seam::showModal(&dialog) != QDialog::Accepted)
        return;
    const QString path = dialog.selectedFiles().value(0);
    if (path.isEmpty())
        return;
    m_file->setText(path);
    readFile();
}

void ImportScreen::readFile()
{
    if (busy())
        return;
    m_prepared.reset();
    m_preparedFile = m_file->text();
    m_preparedKind = kind();
    if (m_preparedFile.isEmpty()) {
        showPreview();
        return;
    }
    m_info->setText(QStringLiteral("DOSYA OKUNUYOR..."));
    m_progress->setRange(0, 0);
    setBusy(true);
    const QString path = m_preparedFile;
    const screens::Kind k = m_preparedKind;
    m_reading.setFuture(QtConcurrent::run([path, k] {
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

void ImportScreen::showPreview()
{
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_preview->clear();
    m_preview->setRowCount(0);
    m_preview->setColumnCount(0);
    if (!m_prepared) {
        m_info->clear();
        return;
    }
    const screens::RecordKind& rk = screens::recordKind(m_preparedKind);
    const QList<int>& values = m_prepared->filled;
    QStringList captions;
    for (int v : values)
        captions.append(rk.label(v));
    m_preview->setColumnCount(int(values.size()));
    m_preview->setHorizontalHeaderLabels(captions);
    const int rows = int(std::min<qsizetype>(kPreviewRows, m_prepared->rows.size()));
    m_preview->setRowCount(rows);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < values.size(); ++c) {
            QString text = m_prepared->rows[r].value(values[c]);
            text.replace(u'\n', u' ');
            m_preview->setItem(r, c, new QTableWidgetItem(text));
        }
    m_preview->resizeColumnsToContents();
    QString info = QStringLiteral("DOSYADA %1 SATIR VAR.").arg(m_prepared->rows.size());
    if (!m_prepared->ignoredColumns.isEmpty())
        info += QStringLiteral(" TANINMAYAN SÜTUNLAR: %1.")
                    .arg(m_prepared->ignoredColumns.join(QStringLiteral(", ")));
    m_info->setText(info);
}

void ImportScreen::loadCategories()
{
    const QString typed = m_category->currentText();
    m_category->clear();
    QStringList names;
    try {
        store::readRows(screens::recordKind(kind()).categories, {}, [&](const store::RecordSet& rs) {
            names.append(rs.field("kategori"));
            return true;
        });
    } catch (const store::StoreError&) {
        // The box stays as far as it got; the category can still be typed.
    }
    names.sort();
    m_category->addItems(names);
    m_category->setCurrentText(typed);
}

void ImportScreen::startImport()
{
    if (busy())
        return;
    if (m_file->text() != m_preparedFile || kind() != m_preparedKind || !m_prepared) {
        if (m_file->text().isEmpty()) {
            seam::message(this, QStringLiteral("LÜTFEN İÇE AKTARILACAK DOSYAYI SEÇİNİZ."),
                          seam::Buttons::Ok, seam::Icon::Critical, QStringLiteral("UYARI"));
            m_choose->setFocus();
        } else {
            readFile();   // the preview first; the import is started again afterwards
        }
        return;
    }
    const auto answer = seam::message(
        this,
        QStringLiteral("DOSYADAKİ %1 SATIR %2 REHBERİNE AKTARILSIN MI?")
            .arg(m_prepared->rows.size())
            .arg(kind() == screens::Kind::Company ? QStringLiteral("FİRMA") : QStringLiteral("KİŞİ")),
        seam::Buttons::YesNo, seam::Icon::Question);
    if (answer != seam::Answer::Yes)
        return;
    m_done->store(0);
    m_progress->setRange(0, std::max<int>(1, int(m_prepared->rows.size())));
    m_progress->setValue(0);
    m_info->setText(QStringLiteral("AKTARILIYOR..."));
    setBusy(true);
    const auto prepared = m_prepared;
    const screens::Kind k = kind();
    const QString category = m_category->currentText();
    const QString folder = store::programFolder();
    const auto done = m_done;
    m_importing.setFuture(QtConcurrent::run([prepared, k, category, folder, done] {
        ImportResult r;
        try {
            r.summary = importRows(*prepared, k, category, folder,
                                   [done](int n, int) { done->store(n); });
        } catch (const store::StoreError& e) {
            r.error = QStringLiteral("VERİTABANI HATASI: ") + e.message();
        } catch (const std::bad_alloc&) {
            r.error = QStringLiteral("BELLEK YETMEDİ.");
        }
        return r;
    }));
}

void openImportScreen(QWidget* parent)
{
    ImportScreen screen(parent);
    seam::showModal(&screen);
}

} // namespace importing
