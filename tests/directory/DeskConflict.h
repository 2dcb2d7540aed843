#pragma once
// Two desks on one directory: this test program's screens and another desk,
// a process of its own (this program started again with "--masa"). The
// cases run the same on the files and on a server; the caller points the
// program folder at the one to use.

#include "RecordScreensSupport.h"
#include "ScriptedSeam.h"
#include "screens/EditScreen.h"
#include "screens/ListScreen.h"
#include "store/Store.h"
#include "store/Version.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QProcess>
#include <QTextStream>
#include <QtTest>

#include <cstdio>
#include <iostream>
#include <string>

namespace deskconflict {

// The other desk: "--masa <folder> <key> <value n> <text>" reads the company
// with `key`, prints "OKUNDU", waits for a line on its input, then saves it
// with value n set to `text` (n = 0: deletes it) and prints "YAZILDI",
// "DEĞİŞMİŞ", "SİLİNMİŞ" or the failure. Returns -1 when not started so.
inline int otherDeskMain(int argc, char** argv)
{
    if (argc != 6 || std::string(argv[1]) != "--masa")
        return -1;
    store::setProgramFolder(QString::fromLocal8Bit(argv[2]));
    const QString key = QString::fromLocal8Bit(argv[3]);
    const int n = std::atoi(argv[4]);
    try {
        const QStringList read = store::readRecord(store::Kind::Company, key);
        std::printf("OKUNDU\n");
        std::fflush(stdout);
        std::string go;
        std::getline(std::cin, go);
        store::VersionedWrite w;
        if (n == 0) {
            w = store::deleteRecord(store::Kind::Company, read);
        } else {
            QStringList values = read.mid(0, store::kValueCount);
            values[n - 1] = QString::fromUtf8(argv[5]);
            w = store::updateRecord(store::Kind::Company, values, read);
        }
        const char* out = w.outcome == store::WriteOutcome::Written   ? "YAZILDI"
                          : w.outcome == store::WriteOutcome::Changed ? "DEĞİŞMİŞ"
                                                                      : "SİLİNMİŞ";
        std::printf("%s\n", out);
    } catch (const store::StoreError& e) {
        std::printf("%s\n", e.message().toUtf8().constData());
        return 1;
    }
    return 0;
}

// The other desk, held after its read until go().
class OtherDesk {
public:
    // Value n of the company with `key` to be set to `text`; n = 0 deletes.
    OtherDesk(const QString& key, int n, const QString& text)
    {
        p_.start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--masa"), store::programFolder(), key, QString::number(n), text});
    }
    ~OtherDesk()
    {
        p_.closeWriteChannel();
        p_.waitForFinished();
    }
    // Returns once the other desk has read the record.
    bool read() { return line() == QStringLiteral("OKUNDU"); }
    // Lets it write; its outcome.
    QString go()
    {
        p_.write("\n");
        p_.closeWriteChannel();
        return line();
    }

private:
    QString line()
    {
        while (!p_.canReadLine())
            if (!p_.waitForReadyRead(-1))
                return QString::fromUtf8(p_.readAllStandardError());
        return QString::fromUtf8(p_.readLine()).trimmed();
    }
    QProcess p_;
};

inline const screens::RecordKind& kind()
{
    return screens::company();
}

inline QStringList stored(const QString& key)
{
    return store::readRecord(store::Kind::Company, key);
}

constexpr int kCity = 12;  // ŞEHİR
constexpr int kPhone = 6;  // İŞ TEL-2

// This desk: a new company open on its edit screen.
struct EditDesk {
    explicit EditDesk(const QString& tag)
        : row(addRecord(kind(), sampleValues(QStringLiteral("OTEL"), tag))),
          key(row[store::kKeyCell]),
          screen(kind(), list)
    {
        screen.fillFrom(row);
    }
    const QStringList row;
    const QString key;
    ScriptedSeam seam;
    FakeList list;
    screens::EditScreen screen;
};

// Desk 2 changes İŞ TEL-2 and saves while desk 1 shows the old values;
// desk 1 changes only ŞEHİR and saves: desk 1 is told, keeps its input,
// nothing is written over desk 2's number; on Yes it gets the current
// values, and its next save keeps both changes.
inline void otherDeskSavesFirst()
{
    EditDesk desk(u"DENİZ"_qs);
    const QStringList& row = desk.row;
    const QString& key = desk.key;
    ScriptedSeam& seam = desk.seam;
    FakeList& list = desk.list;
    screens::EditScreen& screen = desk.screen;

    OtherDesk other(key, kPhone, u"0212 555 00 00"_qs);
    QVERIFY(other.read());
    QCOMPARE(other.go(), u"YAZILDI"_qs);

    line(&screen, kCity)->setText(u"İZMİR"_qs);
    seam.answers = {seam::Answer::No};
    screen.BilgiDuzenle();
    QCOMPARE(seam.messages.size(), 1);
    const RecordedMessage m = seam.messages.first();
    QCOMPARE(m.title, u"HATA"_qs);
    QCOMPARE(m.buttons, seam::Buttons::YesNo);
    QVERIFY2(m.text.contains(u"BU FİRMANIN BİLGİLERİ, SİZ DÜZENLERKEN BAŞKA BİR MASADA "
                             "DEĞİŞTİRİLDİ: DENİZ FIRMA_ADI."_qs),
             qPrintable(m.text));
    QVERIFY(m.text.contains(u"DEĞİŞİKLİKLERİNİZ KAYDEDİLMEDİ."_qs));
    QCOMPARE(line(&screen, kCity)->text(), u"İZMİR"_qs);
    QCOMPARE(list.reloads, 0);
    QCOMPARE(stored(key).value(kPhone - 1), u"0212 555 00 00"_qs);
    QCOMPARE(stored(key).value(kCity - 1), row[kCity - 1]);

    // Yes: the current values replace the input; a save then keeps both.
    seam.answers = {seam::Answer::Yes};
    screen.BilgiDuzenle();
    QCOMPARE(seam.messages.size(), 2);
    QCOMPARE(line(&screen, kPhone)->text(), u"0212 555 00 00"_qs);
    QCOMPARE(line(&screen, kCity)->text(), row[kCity - 1]);
    line(&screen, kCity)->setText(u"İZMİR"_qs);
    screen.BilgiDuzenle();
    QCOMPARE(seam.lastText(), u"FİRMA BİLGİLERİ GÜNCELLENDİ."_qs);
    const QStringList now = stored(key);
    QCOMPARE(now.value(kPhone - 1), u"0212 555 00 00"_qs);
    QCOMPARE(now.value(kCity - 1), u"İZMİR"_qs);
    QCOMPARE(now.value(store::kCounterCell), u"2"_qs);
}

// The other order: both read, desk 1 saves first; desk 2's save is refused.
inline void thisDeskSavesFirst()
{
    EditDesk desk(u"KUM"_qs);
    const QStringList& row = desk.row;
    ScriptedSeam& seam = desk.seam;
    screens::EditScreen& screen = desk.screen;
    OtherDesk other(desk.key, kPhone, u"0212 555 00 00"_qs);
    QVERIFY(other.read());

    line(&screen, kCity)->setText(u"İZMİR"_qs);
    screen.BilgiDuzenle();
    QCOMPARE(seam.lastText(), u"FİRMA BİLGİLERİ GÜNCELLENDİ."_qs);
    QCOMPARE(other.go(), u"DEĞİŞMİŞ"_qs);
    const QStringList now = stored(desk.key);
    QCOMPARE(now.value(kCity - 1), u"İZMİR"_qs);
    QCOMPARE(now.value(kPhone - 1), row[kPhone - 1]);
}

// A delete racing an edit, both ways: the edit after the other desk's
// delete is told and keeps its input; a list's delete after the other
// desk's save leaves the record.
inline void deleteRacesEdit()
{
    {
        const QStringList row = addRecord(kind(), sampleValues(u"OTEL"_qs, u"GÖL"_qs));
        ScriptedSeam seam;
        FakeList list;
        screens::EditScreen screen(kind(), list);
        screen.fillFrom(row);
        OtherDesk other(row[store::kKeyCell], 0, QString());
        QVERIFY(other.read());
        QCOMPARE(other.go(), u"YAZILDI"_qs);
        line(&screen, kCity)->setText(u"İZMİR"_qs);
        screen.BilgiDuzenle();
        QCOMPARE(seam.messages.size(), 1);
        QCOMPARE(seam.messages[0].title, u"HATA"_qs);
        QCOMPARE(seam.lastText(), u"BU FİRMA, SİZ DÜZENLERKEN BAŞKA BİR MASADA SİLİNDİ: GÖL "
                                  "FIRMA_ADI.\nDEĞİŞİKLİKLERİNİZ KAYDEDİLMEDİ."_qs);
        QCOMPARE(line(&screen, kCity)->text(), u"İZMİR"_qs);
        QVERIFY(stored(row[store::kKeyCell]).isEmpty());
    }
    {
        const QStringList row = addRecord(kind(), sampleValues(u"KAMP"_qs, u"DAĞ"_qs));
        ScriptedSeam seam;
        screens::ListScreen list(kind());
        list.show();
        list.searchBox()->setText(u"DAĞ"_qs);
        list.DetayliAra();
        QCOMPARE(list.selectedRow(), row);
        OtherDesk other(row[store::kKeyCell], kPhone, u"0212 555 00 00"_qs);
        QVERIFY(other.read());
        QCOMPARE(other.go(), u"YAZILDI"_qs);
        seam.answers = {seam::Answer::Yes};
        list.deleteSelected();
        QVERIFY2(seam.lastText().contains(u"LİSTE OKUNDUKTAN SONRA BAŞKA BİR MASADA "
                                          "DEĞİŞTİRİLDİ: DAĞ FIRMA_ADI."_qs),
                 qPrintable(seam.lastText()));
        QCOMPARE(stored(row[store::kKeyCell]).value(kPhone - 1), u"0212 555 00 00"_qs);
        // The list shows the record as it is now; a delete then applies.
        QCOMPARE(list.selectedRow().value(kPhone - 1), u"0212 555 00 00"_qs);
        seam.answers = {seam::Answer::Yes};
        list.deleteSelected();
        QVERIFY(stored(row[store::kKeyCell]).isEmpty());
    }
}

}  // namespace deskconflict
