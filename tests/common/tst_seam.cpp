// The seam's own work: program title, line breaks, Turkish standard buttons.
#include "ScriptedSeam.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <functional>

using namespace Qt::StringLiterals;

namespace {

// Shows a message through the production seam and returns the centre of the
// box as it was shown; the box is then closed.
QPoint shownCentre(QWidget* parent)
{
    QPoint centre(-1, -1);
    std::function<void()> look = [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible()) {
            QTimer::singleShot(0, look);
            return;
        }
        centre = box->frameGeometry().center();
        box->button(QMessageBox::Ok)->click();
    };
    QTimer::singleShot(0, look);
    seam::WidgetSeam().message(parent, seam::Icon::Critical, u"HATA"_s,
                               u"VERİTABANI İŞLEMİ YAPILAMADI.\nVERİTABANI DOSYASI BULUNAMADI."_s,
                               seam::Buttons::Ok);
    return centre;
}

bool near(QPoint a, QPoint b)
{
    return (a - b).manhattanLength() <= 4;
}

}  // namespace

class TestSeam : public QObject {
    Q_OBJECT
private slots:
    void message_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("shownText");
        QTest::addColumn<QString>("shownTitle");
        QTest::newRow("program title") << u"A"_s << QString() << u"A"_s << u"VELMORA"_s;
        QTest::newRow("own title") << u"A"_s << u"UYARI"_s << u"A"_s << u"UYARI"_s;
        QTest::newRow("carriage returns")
            << u"A\rB\r\nC\nD"_s << QString() << u"A\nB\nC\nD"_s << u"VELMORA"_s;
    }

    void message()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QFETCH(QString, shownText);
        QFETCH(QString, shownTitle);
        seam::setProgramTitle(u"VELMORA"_s);
        ScriptedSeam s;
        s.answers = {seam::Answer::No};
        QCOMPARE(seam::message(nullptr, text, seam::Buttons::YesNo, seam::Icon::Question, title),
                 seam::Answer::No);
        QCOMPARE(s.messages.size(), 1);
        QCOMPARE(s.messages[0].text, shownText);
        QCOMPARE(s.messages[0].title, shownTitle);
        QCOMPARE(s.messages[0].icon, seam::Icon::Question);
    }

    // A box opens in the middle of its window when that window is shown,
    // whichever of its controls is the parent; without a shown window, in the
    // middle of the screen (the start-up failures come before any window).
    void boxCentred()
    {
        const QPoint screenMiddle = QGuiApplication::primaryScreen()->availableGeometry().center();
        QWidget window;
        window.setGeometry(40, 60, 700, 500);
        auto* control = new QPushButton(u"A"_s, &window);
        control->setGeometry(0, 0, 50, 20);
        QCOMPARE(shownCentre(nullptr), screenMiddle);
        QVERIFY(near(shownCentre(&window), screenMiddle));  // not shown yet
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        const QPoint windowMiddle = window.frameGeometry().center();
        QVERIFY(!near(windowMiddle, screenMiddle));
        QVERIFY(near(shownCentre(&window), windowMiddle));
        QVERIFY(near(shownCentre(control), windowMiddle));
    }

    void turkishButtons()
    {
        seam::installTurkishTranslation(*qApp);
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok |
                               QMessageBox::Cancel);
        const auto text = [&](QMessageBox::StandardButton b) {
            return box.button(b)->text().remove(u'&');
        };
        QCOMPARE(text(QMessageBox::Yes), u"Evet"_s);
        QCOMPARE(text(QMessageBox::No), u"Hayır"_s);
        QCOMPARE(text(QMessageBox::Ok), u"Tamam"_s);
        QCOMPARE(text(QMessageBox::Cancel), u"İptal"_s);
    }
};

QTEST_MAIN(TestSeam)
#include "tst_seam.moc"
