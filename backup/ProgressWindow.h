#pragma once
// Progressing: the small window shown modally while a backup or a restore
// runs. Every 10 ms its timer copies the main window's last progress value
// into the bar. Only finish() closes it: neither Esc nor the close box can
// leave a running job without its window.

#include <QDialog>

#include <functional>

class QLabel;
class QProgressBar;
class QTimer;

namespace backup {

class ProgressWindow : public QDialog {
    Q_OBJECT

public:
    explicit ProgressWindow(std::function<int()> sayac, QWidget* parent = nullptr);

    // Closes the window; the job has ended.
    void finish();

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void tick();

    std::function<int()> sayac_;
    QLabel* Label2;
    QLabel* Label1;
    QProgressBar* Cubuk;
    QTimer* Timer1;
    bool finishing_ = false;
};

}  // namespace backup
