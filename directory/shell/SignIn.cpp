#include "SignIn.h"

#include "Centre.h"
#include "Failure.h"
#include "MainWindow.h"
#include "Seam.h"
#include "SignInPasswordBox.h"
#include "store/Password.h"
#include "store/Store.h"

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

const QString kWrongDigits = QStringLiteral("ŞİFRENİZ SADECE RAKAMLARDAN OLUŞABİLİR.");
const QString kUnreadable = QStringLiteral("ŞİFRE BİLGİSİ OKUNAMADI. GİRİŞ YAPILAMIYOR.");

// The splash picture: the program's name on a blue field.
class SplashPicture : public QWidget {
public:
    using QWidget::QWidget;
protected:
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

} // namespace

// --- Form14 ---------------------------------------------------------------

SplashScreen::SplashScreen(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint)
{
    setObjectName(QStringLiteral("Form14"));
    auto* picture = new SplashPicture(this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(picture);
    setFixedSize(420, 240);
    centreOnScreen(this);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(2000);
    connect(m_timer, &QTimer::timeout, this, &SplashScreen::Timer1_Timer);
    m_timer->start();
}

SplashScreen::~SplashScreen()
{
    delete m_mainWindow.data();
}

void SplashScreen::Timer1_Timer()
{
    m_timer->stop();
    hide();
    if (!m_mainWindow)
        m_mainWindow = createMainWindow();
    m_mainWindow->show();
}

// --- Form13 ---------------------------------------------------------------

SignInScreen::SignInScreen(QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("Form13"));
    setWindowTitle(QStringLiteral("LÜTFEN ŞİFREYİ GİRİNİZ"));

    auto* frame = new QFrame(this);
    frame->setFrameShape(QFrame::StyledPanel);
    auto* prompt = new QLabel(QStringLiteral("LÜTFEN ŞİFREYİ GİRİNİZ"), frame);
    prompt->setObjectName(QStringLiteral("Label2"));
    m_box = new PasswordBox(QStringLiteral("xpText1"), frame);
    auto* enter = new QPushButton(QStringLiteral("GİRİŞ"), frame);
    enter->setObjectName(QStringLiteral("Button1"));
    auto* cancel = new QPushButton(QStringLiteral("VAZGEÇ -ESC-"), frame);
    cancel->setObjectName(QStringLiteral("Button2"));
    // Enter in the box signs nobody in: only the button does.
    for (QPushButton* b : {enter, cancel}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        b->setMinimumHeight(36);
    }
    m_hint = new QLabel(QStringLiteral("Standart Şifre : 750913"), frame);
    m_hint->setObjectName(QStringLiteral("Label3"));
    m_hint->setVisible(false);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(enter);
    buttons->addWidget(cancel);
    auto* inner = new QVBoxLayout(frame);
    inner->addWidget(prompt);
    inner->addWidget(m_box);
    inner->addLayout(buttons);
    inner->addWidget(m_hint);
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(frame);
    setMinimumWidth(320);

    connect(enter, &QPushButton::clicked, this, &SignInScreen::Button1_Click);
    connect(cancel, &QPushButton::clicked, this, [] { seam::endProgram(0); });

    Parola2_Al();
    centreOnScreen(this);
    m_box->setFocus();
}

SignInScreen::~SignInScreen()
{
    delete m_splash;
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
        m_hint->setVisible(false);
        reportStoreError(this, kUnreadable, e);
        return std::nullopt;
    }
    const std::optional<QString> number = store::passwordNumber(stored.trimmed());
    m_hint->setVisible(number == QLatin1String(store::kDefaultPassword));
    if (!number)
        reportFailure(this, kUnreadable, QStringLiteral("Kayıtlı şifre bir sayı değil."));
    return number;
}

void SignInScreen::Parola2_Al()
{
    storedNumber();
}

void SignInScreen::Button1_Click()
{
    if (m_box->text().isEmpty()) {
        seam::message(this, kWrongDigits, seam::Buttons::Ok, seam::Icon::Critical,
                      QStringLiteral("UYARI"));
        m_box->setFocus();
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
    const std::optional<QString> typed = store::passwordNumber(m_box->text());
    if (!typed) {
        seam::message(this, kWrongDigits, seam::Buttons::Ok, seam::Icon::Critical,
                      QStringLiteral("UYARI"));
        m_box->setFocus();
        return;
    }
    if (*typed != *stored) {
        seam::message(this, QStringLiteral("ŞİFREYİ YANLIŞ GİRDİNİZ"), seam::Buttons::Ok,
                      seam::Icon::Critical, QStringLiteral("UYARI"));
        m_box->setFocus();
        return;
    }
    hide();
    if (!m_splash)
        m_splash = new SplashScreen;
    m_splash->show();
}

} // namespace shell
