// The Turkish causes of system errors, and the check that finds an engine's
// English words in a box.
#include "ScriptedSeam.h"
#include "SystemError.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

using namespace Qt::StringLiterals;

class TestSystemError : public QObject {
    Q_OBJECT
private slots:
    // Every number has a Turkish cause; one the table does not know names
    // itself in Turkish first and keeps the system's words after them.
    void everyNumberReadsTurkish()
    {
        for (int e = 1; e < 134; ++e) {
            const QString c = syserr::cause(e);
            if (c.startsWith(u"BEKLENMEYEN SİSTEM HATASI (NUMARA %1): "_s.arg(e)))
                continue;
            QVERIFY2(englishEngineWord(c).isEmpty(), qPrintable(c));
            QCOMPARE(c, c.toUpper());
            QVERIFY(!c.endsWith(u'.'));
            QCOMPARE(syserr::sentence(e), c + u'.');
        }
        QCOMPARE(syserr::cause(ENOSPC), u"DİSKTE YETERLİ BOŞ YER YOK"_s);
        QCOMPARE(syserr::cause(EACCES), syserr::cause(EPERM));
    }

    // Failed QFile operations, by the errno they leave.
    void fileCauses()
    {
        QTemporaryDir dir;
        QFile missing(dir.filePath(u"yok/dosya"_s));
        errno = 0;
        QVERIFY(!missing.open(QIODevice::ReadOnly));
        QCOMPARE(syserr::fileCause(missing, errno), u"DOSYA YA DA KLASÖR BULUNAMADI"_s);
        QFile folder(dir.path());
        errno = 0;
        QVERIFY(!folder.open(QIODevice::WriteOnly));
        QVERIFY(englishEngineWord(syserr::fileCause(folder, errno)).isEmpty());
        // Without an errno, by the kind of the failure.
        QCOMPARE(syserr::fileCause(missing, 0).isEmpty(), false);
    }

    void englishWordsAreFound_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("word");
        QTest::newRow("SQLite") << u"VERİTABANI İŞLEMİ YAPILAMADI.\ndatabase is locked"_s
                                << u"database"_s;
        QTest::newRow("strerror") << u"DOSYA AÇILAMADI (Permission denied)"_s << u"permission"_s;
        QTest::newRow("libpq") << u"could not connect to server"_s << u"could"_s;
        QTest::newRow("zip engine")
            << u"İŞLEM BAŞARISIZ OLDU.\nZip file is damaged."_s << u"file"_s;
        QTest::newRow("Turkish only") << u"DİSKTE YETERLİ BOŞ YER YOK."_s << QString();
        QTest::newRow("a path") << u"DOSYA YAZILAMADI: /home/database/file.xls"_s << QString();
        QTest::newRow("the zip control's described box") << u"error loading the dll"_s << QString();
        QTest::newRow("described captions") << u"SERVER AYARLARI, EXCEL'E AKTAR"_s << QString();
    }
    void englishWordsAreFound()
    {
        QFETCH(QString, text);
        QFETCH(QString, word);
        QCOMPARE(englishEngineWord(text), word);
    }
};

QTEST_MAIN(TestSystemError)
#include "tst_systemerror.moc"
