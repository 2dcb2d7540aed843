// The control as a host links it: libqorazip.so first, the host's own seam
// after it. The library keeps its program seam to itself, exports nothing but
// the control's interface, and shows its about box and folder dialog through
// the seam the host hands it.
#include "ControlTestSupport.h"
#include "ScriptedSeam.h"

#include <QDialog>
#include <QProcess>
#include <QtTest>

class TestHostSeam : public QObject {
    Q_OBJECT

private slots:
    void exportsOnlyTheControl();
    void boxesReachTheHostsSeam();

private:
    testsupport::PrivateTemp temp_;
};

void TestHostSeam::exportsOnlyTheControl()
{
    QProcess nm;
    nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"),
                                    QStringLiteral("-C"), QStringLiteral(QORAZIP_TEST_LIBRARY)});
    QVERIFY(nm.waitForFinished(60000));
    QCOMPARE(nm.exitCode(), 0);
    const QStringList lines =
        QString::fromUtf8(nm.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    bool sawControl = false;
    for (const QString& line : lines) {
        const QString name = line.section(QLatin1Char(' '), 2);
        // The linker's own markers of the data segment.
        static const QStringList markers{QStringLiteral("__bss_start"), QStringLiteral("_edata"),
                                         QStringLiteral("_end"), QStringLiteral("_init"),
                                         QStringLiteral("_fini")};
        if (markers.contains(name))
            continue;
        // The control class (its methods, signals, meta-object, vtable and
        // type information) and its run-time error; nothing of the engine
        // host, the job monitor or the program seam.
        // The type information of a Qt class that the undefined-behaviour
        // sanitizer's type checks emit as a weak copy is Qt's, not ours.
        const bool qtTypeInfo = (name.startsWith(QLatin1String("typeinfo for Q")) ||
                                 name.startsWith(QLatin1String("typeinfo name for Q"))) &&
                                !name.contains(QLatin1String("QoraZip"));
        const bool ours = name.contains(QLatin1String("QoraZip")) ||
                          name.contains(QLatin1String("qorazip::ControlError")) || qtTypeInfo;
        QVERIFY2(ours, qPrintable(QStringLiteral("exported: ") + name));
        sawControl = sawControl || name.startsWith(QLatin1String("QoraZip::QoraZip("));
    }
    QVERIFY(sawControl);
}

void TestHostSeam::boxesReachTheHostsSeam()
{
    ScriptedSeam seam;
    QoraZip control;
    control.setSeam(&seam::forwarding());

    QStringList shown;
    seam.modalHandlers.push_back([&](QDialog* d) {
        shown << d->objectName();
        return int(QDialog::Rejected);
    });
    seam.modalHandlers.push_back([&](QDialog* d) {
        shown << d->objectName();
        return int(QDialog::Rejected);
    });
    control.About();
    QCOMPARE(control.QoraBrowseForFolder(QStringLiteral("Klasör"), temp_.path()), QString());
    QCOMPARE(shown, (QStringList{QStringLiteral("frmAbout"), QStringLiteral("BrowseForFolder")}));
}

QTEST_MAIN(TestHostSeam)
#include "tst_hostseam.moc"
