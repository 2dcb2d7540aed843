#pragma once
// The password setting screen (Form11): a new numeric sign-in password,
// typed twice, replaces the stored one.

#include <QDialog>

namespace shell {

class PasswordBox;

class PasswordScreen : public QDialog {
    Q_OBJECT
public:
    explicit PasswordScreen(QWidget* parent = nullptr);

private:
    void Button1_Click();
    // Writes `number` (decimal text) to the password store; false, after
    // showing the failure, when it could not.
    bool SifreKaydet(const QString& number);
    // Shows the digits-only message and puts the focus into `box`.
    void refuse(PasswordBox* box);

    PasswordBox* first_;
    PasswordBox* second_;
};

// Opens the password setting screen modally and destroys it on close.
void openPasswordScreen(QWidget* parent);

}  // namespace shell
