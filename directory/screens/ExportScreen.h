#pragma once
// The export screen "DIŞA AKTAR", opened from the tools screen: a book, a
// category or "TÜMÜ" and a search text (those of the book's list screen when
// one is open) choose the records; the output is the printer (with Qt's
// print preview), a PDF, vCard or CSV file. The records are read and the
// file written on a worker thread while a progress bar follows it; İPTAL
// stops the work and leaves no file.
//
// Controls (objectName): Combo1 (book), Combo2 (category), Text1 (search
// text), Combo3 (output), Text2 (title line of the printed list), Label1
// (summary line), ProgressBar1, Button1 (DIŞA AKTAR -F2-), Button2 (İPTAL),
// Button7 (KAPAT -ESC-). The file chooser is the dialog DosyaSec.

#include "export/Export.h"

#include <QDialog>
#include <QFutureWatcher>

#include <atomic>
#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPrinter;
class QProgressBar;
class QPushButton;

namespace screens {

class ExportScreen : public QDialog {
    Q_OBJECT
public:
    // The outputs, in the order of the output box.
    enum Output { Printer, Pdf, VCard, Csv };

    explicit ExportScreen(QWidget* parent = nullptr);
    ~ExportScreen() override;

    // Whether the records are being read or written right now.
    bool busy() const { return busy_; }

public slots:
    void reject() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void loadCategories();
    void takeListChoice();
    void start();
    void cancel();
    void finished();
    void print(const exporting::Records& records);
    void setBusy(bool busy);
    exporting::Selection selection() const;
    QString chooseFile(Output output);

    QComboBox* book_;
    QComboBox* category_;
    QLineEdit* search_;
    QComboBox* output_;
    QLineEdit* title_;
    QLabel* info_;
    QProgressBar* progress_;
    QPushButton* export_;
    QPushButton* cancel_;
    QPushButton* close_;

    struct Work {
        std::shared_ptr<exporting::Records> records;  // kept for the printer
        exporting::Outcome outcome;
        QString path;
        QString readFailure;  // the records could not be read
    };
    QFutureWatcher<Work> work_;
    std::shared_ptr<std::atomic<qsizetype>> done_;
    std::shared_ptr<std::atomic<qsizetype>> total_;  // -1 until the records are read
    std::shared_ptr<std::atomic<bool>> stop_;
    bool busy_ = false;
};

// Opens the export screen modally through the seam.
void openExportScreen(QWidget* parent);

}  // namespace screens
