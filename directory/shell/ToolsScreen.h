#pragma once
// The tools screen (Form12): password setting, the backup utility, the mail
// server settings, and the import and export of lists.

#include <QDialog>

class QWidget;

namespace shell {

class ToolsScreen : public QDialog {
    Q_OBJECT
public:
    explicit ToolsScreen(QWidget* parent = nullptr);
};

// Starts the program folder's backup utility `yedekle` with its access code,
// detached and without waiting. Shows a message when it is missing or will
// not start; returns whether it started.
bool startBackup(QWidget* parent);

// Opens the tools screen (F7, "ARAÇLAR -F7-") modally.
void openToolsScreen(QWidget* parent);

}  // namespace shell
