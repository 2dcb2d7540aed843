/*
 * Drives the program's entry. SignInScreen checks a typed number against the stored password; on a
 * match it hides itself and shows a SplashScreen, which after 2000 ms hides and shows the main
 * window it creates. Every attempt reads the store again through storedNumber, which also shows or
 * hides the default-password hint. Cancelling with the button, Esc or the close box ends the
 * program through seam::endProgram. Neither the splash nor the main window has a Qt parent: the
 * sign-in screen deletes its splash, and the splash deletes its main window.
 */
#include "SignIn.h"

#include "MainWindow.h"
#include "Seam.h"
#include "SignInPasswordBox.h"
#include "store/Password.h"
#include "store/Store.h"
#include "Centre.h"
#include "widgets/Failure.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace shell {

namespace {

// Shared by the empty-box check and the bad-text check, and by both read failures in storedNumber.
const QString kWrongDigits = QStringLiteral("ŞİFRENİZ SADECE RAKAMLARDAN OLUŞABİLİR.");
const QString kUnreadable = QStringLiteral("ŞİFRE BİLGİSİ OKUNAMADI. GİRİŞ YAPILAMIYOR.");

// The splash picture: the program's name on a blue field.
class SplashPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    // Drawn on every repaint, with no image file. Shrinking the rect by 40 at the bottom moves the
    // name's centre 20 px above the middle; moving its top down by 60 puts the subtitle's centre
    // 30 px below the middle.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient g(rect().topLeft(), rect().bottomRight());
        g.setColorAt(0, QColor(0x0b, 0x3d, 0x91));
        g.setColorAt(1, QColor(0x1e, 0x88, 0xe5));
        p.fillRect(rect(), g);
        p.setPen(Qt::white);
        QFont big = font();
        big.setPointSize(36);
        big.setBold(true);
        p.setFont(big);
        p.drawText(rect().adjusted(0, 0, 0, -40), Qt::AlignCenter, QStringLiteral("VELMORA"));
        QFont small = font();
        small.setPointSize(12);
        p.setFont(small);
        p.drawText(rect().adjusted(0, 60, 0, 0), Qt::AlignCenter,
                   QStringLiteral("TELEFON REHBERİ"));
    }
};

}  // namespace

// --- Form14 ---------------------------------------------------------------

SplashScreen::SplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form14"));
    auto* picture = new SplashPicture(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture);
    // The size is fixed before centring, so centreOnScreen works with the final 420 by 240.
    setFixedSize(420, 240);
    seam::centreOnScreen(this);

    // A child timer that dies with the splash; the handler stops it, so it fires only once.
    timer_ = new QTimer(this);
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(2000);
    connect(timer_, &QTimer::timeout, this, &SplashScreen::Timer1_Timer);
    timer_->start();
}

SplashScreen::~SplashScreen()
{
    // The main window has no Qt parent, so the splash owns it. The QPointer is null if the window
    // was already destroyed, and deleting null does nothing.
    delete mainWindow_.data();
}

void SplashScreen::Timer1_Timer()
{
    // Stopping first makes this a one-shot. If it runs again, the window created earlier is shown
    // instead of a new one.
    timer_->stop();
    hide();
    if (!mainWindow_)
        mainWindow_ = createMainWindow();
    mainWindow_->show();
}

// --- Form13 ---------------------------------------------------------------

SignInScreen::SignInScreen(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("Form13"));
    setWindowTitle(QStringLiteral("LÜTFEN ŞİFREYİ GİRİNİZ"));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* prompt = new QLabel(QStringLiteral("LÜTFEN ŞİFREYİ GİRİNİZ"), frame);
    prompt->setObjectName(QStringLiteral("Label2"));
    box_ = new PasswordBox(QStringLiteral("xpText1"), frame);
    auto* enter = new QPushButton(QStringLiteral("GİRİŞ"), frame);
    enter->setObjectName(QStringLiteral("Button1"));
    auto* cancel = new QPushButton(QStringLiteral("VAZGEÇ -ESC-"), frame);
    cancel->setObjectName(QStringLiteral("Button2"));
    // Enter in the box acts as GİRİŞ (the box itself never takes it); Enter
    // on a focused button presses that button.
    enter->setDefault(true);
    // With auto-default on, a button that takes the focus becomes the one Enter presses.
    for (QPushButton* b : {enter, cancel}) {
        b->setAutoDefault(true);
        b->setMinimumHeight(36);
    }
    // The hint text is built from the store's default password constant and stays hidden until
    // storedNumber finds that the stored password equals it.
    hint_ = new QLabel(QStringLiteral("Standart Şifre : ") + QLatin1String(store::kDefaultPassword),
                       frame);
    hint_->setObjectName(QStringLiteral("Label3"));
    hint_->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(enter);
    buttons->addWidget(cancel);
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(prompt);
    inner->addWidget(box_);
    inner->addLayout(buttons);
    inner->addWidget(hint_);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);
    setMinimumWidth(320);

    connect(enter, &QPushButton::clicked, this, &SignInScreen::Button1_Click);
    // VAZGEÇ ends the whole program, not just this dialog.
    connect(cancel, &QPushButton::clicked, this, [] { seam::endProgram(0); });

    // The store is read once at construction so the hint is right, and an unreadable store is
    // reported before anything is typed; the result itself is dropped.
    Parola2_Al();
    seam::centreOnScreen(this);
    box_->setFocus();
}

SignInScreen::~SignInScreen()
{
    // The splash has no Qt parent, so it is deleted here; deleting a null splash_ does nothing.
    delete splash_;
}

void SignInScreen::reject()
{
    seam::endProgram(0);
}

std::optional<QString> SignInScreen::storedNumber()
{
    QString stored;
    try {
        stored = store::readPassword();
    } catch (const store::StoreError& e) {
        // The hint is hidden on a read failure so it cannot stay on from an earlier read.
        hint_->setVisible(false);
        widgets::reportStoreError(this, kUnreadable, e);
        return std::nullopt;
    }
    // The stored text is trimmed before parsing, while the typed text is parsed as it stands.
    const std::optional<QString> number = store::passwordNumber(stored.trimmed());
    // An empty optional never equals the default, so a stored value that is not a number hides the
    // hint.
    hint_->setVisible(number == QLatin1String(store::kDefaultPassword));
    if (!number)
        widgets::reportFailure(this, kUnreadable, QStringLiteral("KAYITLI ŞİFRE BİR SAYI DEĞİL."));
    return number;
}

void SignInScreen::Parola2_Al()
{
    storedNumber();
}

void SignInScreen::Button1_Click()
{
    // Checked before the store is read, so an empty box costs no read.
    if (box_->text().isEmpty()) {
        seam::message(this, kWrongDigits, seam::Buttons::Ok, seam::Icon::Critical,
                      QStringLiteral("UYARI"));
        box_->setFocus();
        return;
    }
    Parola_Al();
}

void SignInScreen::Parola_Al()
{
    // The store is read first, so the hint follows it on every attempt.
    const std::optional<QString> stored = storedNumber();
    if (!stored)
        return;
    // A text that names no number (a lone comma) never matches.
    const std::optional<QString> typed = store::passwordNumber(box_->text());
    if (!typed) {
        seam::message(this, kWrongDigits, seam::Buttons::Ok, seam::Icon::Critical,
                      QStringLiteral("UYARI"));
        box_->setFocus();
        return;
    }
    if (*typed != *stored) {
        seam::message(this, QStringLiteral("ŞİFREYİ YANLIŞ GİRDİNİZ"), seam::Buttons::Ok,
                      seam::Icon::Critical, QStringLiteral("UYARI"));
        box_->setFocus();
        return;
    }
    // The dialog is only hidden, not rejected, because reject() would end the program. splash_ is
    // created once and shown again on any later match.
    hide();
    if (!splash_)
        splash_ = new SplashScreen;
    splash_->show();
}

}  // namespace shell
