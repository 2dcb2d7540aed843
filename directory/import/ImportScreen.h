#pragma once
// The import screen, opened from the tools screen: a list file (spreadsheet,
// CSV or vCard) is chosen, its first rows are shown under the columns they
// will fill, and the import runs on a worker thread while a progress bar
// follows it.

#include "Importer.h"

#include <QDialog>
#include <QFutureWatcher>
#include <atomic>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace importing {

class ImportScreen : public QDialog {
    Q_OBJECT
public:
    explicit ImportScreen(QWidget* parent = nullptr);
    ~ImportScreen() override;

    // Whether a file is being read or imported right now: from the start of
    // the work until its result has been shown.
    bool busy() const;
    // The rows shown in the preview at most.
    static constexpr int kPreviewRows = 20;

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    screens::Kind kind() const;
    void chooseFile();
    void readFile();
    void showPreview();
    void loadCategories();
    void startImport();
    void setBusy(bool busy);

    QLineEdit* file_;
    QPushButton* choose_;
    QComboBox* book_;
    QComboBox* category_;
    QTableWidget* preview_;
    QLabel* info_;
    QProgressBar* progress_;
    QPushButton* import_;
    QPushButton* close_;

    struct ReadResult {
        std::shared_ptr<Prepared> prepared;
        QString error;
    };
    struct ImportResult {
        Summary summary;
        QString error;
    };
    QFutureWatcher<ReadResult> reading_;
    QFutureWatcher<ImportResult> importing_;
    std::shared_ptr<Prepared> prepared_;
    QString preparedFile_;
    screens::Kind preparedKind_ = screens::Kind::Company;
    std::shared_ptr<std::atomic<int>> done_;
    bool busy_ = false;
};

// Opens the import screen modally through the seam.
void openImportScreen(QWidget* parent);

}  // namespace importing
