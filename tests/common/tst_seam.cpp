// The seam's own work: program title, line breaks, Turkish standard buttons.
#include "ScriptedSeam.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;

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
        QTest::newRow("carriage returns") << u"A\rB\r\nC\nD"_s << QString() << u"A\nB\nC\nD"_s
                                          << u"VELMORA"_s;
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

    void turkishButtons()
    {
        seam::installTurkishTranslation(*qApp);
        QMessageBox box;
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Ok
                               | QMessageBox::Cancel);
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
