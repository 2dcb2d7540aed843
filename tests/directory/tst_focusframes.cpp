// The focused control shows its focus frame whatever brought the focus
// there: Enter moving to the next control, a click, the program itself.
#include "Controls.h"
#include "ProgramFolder.h"
#include "RecordScreensSupport.h"
#include "ScriptedSeam.h"
#include "screens/EntryScreen.h"
#include "FocusFrames.h"

#include <QApplication>
#include <QImage>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

using namespace screens;

namespace {

QImage look(QWidget* w)
{
    return w->grab().toImage();
}

}  // namespace

class TestFocusFrames : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { focus::showFocusAlways(*qApp); }

    // Enter in AÇIK ADRES moves the focus to the save button, which then
    // looks different from the unfocused button; so does the close button
    // after a click, and the save button again when the program puts the
    // focus on it.
    void frameAfterEnterClickAndProgram()
    {
        ProgramFolder folder;
        QVERIFY(folder.ok());
        ScriptedSeam seam;
        FakeList list;
        EntryScreen screen(company(), list);
        showActive(&screen);
        QPushButton* save = screen.saveButton();
        QPushButton* close = screen.closeButton();
        screen.textBox(2)->setFocus();
        const QImage saveUnfocused = look(save);
        const QImage closeUnfocused = look(close);

        auto* text17 = static_cast<QPlainTextEdit*>(screen.textBox(kValueCount));
        text17->setFocus(Qt::MouseFocusReason);
        QTest::keyClick(text17, Qt::Key_Return);
        QVERIFY(save->hasFocus());
        QVERIFY(look(save) != saveUnfocused);

        // A click on the close button would close the screen; a press and a
        // release outside it bring the focus there just the same.
        QTest::mousePress(close, Qt::LeftButton);
        QTest::mouseRelease(close, Qt::LeftButton, {}, QPoint(-5, -5));
        QVERIFY(close->hasFocus());
        QVERIFY(screen.isVisible());
        QVERIFY(look(close) != closeUnfocused);
        QCOMPARE(look(save), saveUnfocused);

        save->setFocus(Qt::OtherFocusReason);
        QVERIFY(look(save) != saveUnfocused);
        QCOMPARE(look(close), closeUnfocused);
        QVERIFY(seam.messages.isEmpty());

        // The frame is two pixels wide on every side, in the palette's
        // highlight colour, and drawn on no unfocused button.
        const QImage image = look(save);
        const QColor highlight = save->palette().color(QPalette::Active, QPalette::Highlight);
        const qreal ratio = image.devicePixelRatio();
        const auto at = [&](int x, int y) {
            return image.pixelColor(int(x * ratio), int(y * ratio)).rgb();
        };
        const int w = save->width(), h = save->height();
        const int in = focus::kFocusInset;
        for (int d = 0; d < focus::kFocusWidth; ++d) {
            QCOMPARE(at(in + d, h / 2), highlight.rgb());          // left
            QCOMPARE(at(w - 1 - in - d, h / 2), highlight.rgb());  // right
            QCOMPARE(at(w / 4, in + d), highlight.rgb());          // top
            QCOMPARE(at(w / 4, h - 1 - in - d), highlight.rgb());  // bottom
        }
        QVERIFY(look(close).pixelColor(int(in * ratio), int(h / 2 * ratio)).rgb() !=
                highlight.rgb());
    }
};

QTEST_MAIN(TestFocusFrames)
#include "tst_focusframes.moc"
