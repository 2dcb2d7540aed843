#pragma once
// The mail server settings screen (Form15): outgoing mail accounts kept as
// rows of `ayarlar` in meltrabulten.mdb for the bulk mail module. Saving a
// row or leaving the screen ends the program, so that it starts afresh.

#include <QDialog>

class QLineEdit;
class QTreeWidget;

namespace mailing {

class MailSettingsScreen : public QDialog {
    Q_OBJECT
public:
    explicit MailSettingsScreen(QWidget* parent = nullptr);

    // Reloads the list from the table, in user-name order. (The form's own
    // name for it; here it searches nothing.)
    void DetayliAra();

protected:
    // The screen binds no key: Esc neither leaves nor closes it.
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Button1_Click();
    void Button2_Click();
    void Button3_Click();
    // Inserts one row from the four boxes; false, after showing the
    // failure, when the store refused it.
    bool KullaniciKaydet();

    QLineEdit* server_;
    QLineEdit* user_;
    QLineEdit* password_;
    QLineEdit* sender_;
    QTreeWidget* list_;
};

// Opens the screen modally and destroys it on close.
void openMailSettings(QWidget* parent);

}  // namespace mailing
