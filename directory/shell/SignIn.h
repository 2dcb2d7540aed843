#pragma once
// The sign-in screen (Form13) and the splash screen (Form14) that follows a
// correct password and opens the main window after two seconds.

#include <QDialog>
#include <QPointer>
#include <optional>

class QLabel;
class QPushButton;
class QTimer;

namespace shell {

class PasswordBox;

class SplashScreen : public QWidget {
    Q_OBJECT
public:
    explicit SplashScreen(QWidget* parent = nullptr);
    ~SplashScreen() override;
    // The main window once the timer has opened it.
    QWidget* mainWindow() const { return mainWindow_; }

private:
    void Timer1_Timer();
    QTimer* timer_;
    QPointer<QWidget> mainWindow_;
};

class SignInScreen : public QDialog {
    Q_OBJECT
public:
    // Reads the stored password at once to show or hide the default hint.
    explicit SignInScreen(QWidget* parent = nullptr);
    ~SignInScreen() override;

    // Esc and the close box act as VAZGEÇ: the program ends.
    void reject() override;

    SplashScreen* splash() const { return splash_; }

private:
    void Parola2_Al();
    void Parola_Al();
    void Button1_Click();
    // Reads the stored password as a number; shows the failure and returns
    // nothing when the store cannot give one.
    std::optional<QString> storedNumber();

    QLabel* hint_;
    PasswordBox* box_;
    SplashScreen* splash_ = nullptr;
};

}  // namespace shell
