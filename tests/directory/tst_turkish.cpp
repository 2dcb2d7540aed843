// Folding by the Turkish alphabet and the ordinary upper-casing.
#include "store/Turkish.h"

#include <QTest>

using namespace Qt::StringLiterals;

class TestTurkish : public QObject {
    Q_OBJECT
private slots:
    void folding_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("folded");
        QTest::addColumn<QString>("ordinary");
        QTest::newRow("istanbul") << u"istanbul"_s << u"İSTANBUL"_s << u"ISTANBUL"_s;
        QTest::newRow("ılık") << u"ılık"_s << u"ILIK"_s << u"ILIK"_s;
        QTest::newRow("çiğdem") << u"çiğdem"_s << u"ÇİĞDEM"_s << u"ÇIĞDEM"_s;
        QTest::newRow("Şişli") << u"Şişli"_s << u"ŞİŞLİ"_s << u"ŞIŞLI"_s;
        QTest::newRow("güneş") << u"güneş"_s << u"GÜNEŞ"_s << u"GÜNEŞ"_s;
        QTest::newRow("İzmir") << u"İzmir"_s << u"İZMİR"_s << u"İZMIR"_s;
        QTest::newRow("capitals stay") << u"IİŞÖĞÇÜ"_s << u"IİŞÖĞÇÜ"_s << u"IİŞÖĞÇÜ"_s;
        QTest::newRow("digits and punctuation")
            << u"0212 555-12 34, (no:5) ' \" \\"_s << u"0212 555-12 34, (NO:5) ' \" \\"_s
            << u"0212 555-12 34, (NO:5) ' \" \\"_s;
        QTest::newRow("empty") << QString() << QString() << QString();
        QTest::newRow("blanks and line breaks kept")
            << u"  a\r\nb  "_s << u"  A\r\nB  "_s << u"  A\r\nB  "_s;
        // One character each: ß has no one-character capital and stays.
        QTest::newRow("sharp s") << u"straße"_s << u"STRAßE"_s << u"STRAßE"_s;
        QTest::newRow("other scripts") << u"éàñ αβγ дж"_s << u"ÉÀÑ ΑΒΓ ДЖ"_s << u"ÉÀÑ ΑΒΓ ДЖ"_s;
        // A character outside the BMP (Deseret) stays one character.
        QTest::newRow("surrogate pair")
            << QString::fromUcs4(U"x\U00010428y") << QString::fromUcs4(U"X\U00010400Y")
            << QString::fromUcs4(U"X\U00010400Y");
    }

    void folding()
    {
        QFETCH(QString, input);
        QFETCH(QString, folded);
        QFETCH(QString, ordinary);
        const QString f = Turkish::BuyukHarfYap(input);
        QCOMPARE(f, folded);
        QCOMPARE(f.size(), input.size());
        QCOMPARE(Turkish::BuyukHarfYap(f), f);  // idempotent
        QCOMPARE(Turkish::ordinaryUpper(input), ordinary);
    }
};

QTEST_APPLESS_MAIN(TestTurkish)
#include "tst_turkish.moc"
