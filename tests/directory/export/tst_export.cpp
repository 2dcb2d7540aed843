// The export writers and velmora-kur --disa-aktar: vCard and CSV read back by
// the import (and the vCard by Python's vobject), the phone list read by
// poppler, and files that are their owner's alone and never left half
// written.
#include "../import/ImportTestSupport.h"
#include "ProgramFolder.h"
#include "export/CsvWriter.h"
#include "export/Export.h"
#include "export/VCardWriter.h"
#include "import/Importer.h"
#include "store/RecordKind.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTest>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;
using importtest::record;

namespace {

// Records with what a writer must carry through: Turkish letters, line
// breaks, quotes, semicolons, commas, backslashes, formula starts, values
// longer than a vCard line, a company without a contact person and a
// district without a city.
QList<QStringList> hardRecords(store::Kind kind)
{
    // Value 7 means different things by kind: a contact person for a company, a phone for a
    // person, which is why the person card's phones include 0532 999 88 77 and the company card's
    // do not.
    const bool company = kind == store::Kind::Company;
    QList<QStringList> r;
    // Record 0 carries the hard cases: quotes, semicolons and commas in the name, a formula start
    // in value 10, and an address with a line break, a backslash and more than 75 bytes, so a
    // vCard writer has to fold it.
    r << record({{1, u"İŞ ORTAKLARI; YEREL"_s},
                 {2, u"ÇAĞLAR \"ÖZ\" GIDA, İTHALAT; İHRACAT"_s},
                 {3, u"ŞÜKRÜ IŞIK"_s},
                 {4, u"+90 532 111 22 33"_s},
                 {5, u"0212 444 55 66"_s},
                 {6, u"0212 444 55 67"_s},
                 {7, company ? u"AYŞE GÜNDÜZ"_s : u"0532 999 88 77"_s},
                 {8, u"0533 000 11 22"_s},
                 {9, u"0212 444 55 68"_s},
                 {10, u"=1+2"_s},
                 {11, u"TÜRKİYE"_s},
                 {12, u"İSTANBUL"_s},
                 {13, u"ÜSKÜDAR"_s},
                 {14, u"34664"_s},
                 {15, u"şükrü@çağlar.com.tr"_s},
                 {16, u"https://çağlar.com.tr/a,b;c"_s},
                 {17, u"KISIKLI MAH. ÇAMLICA CAD. NO:5\nKAT 3; DAİRE 7, \"ARKA\" BLOK \\ "
                      u"ĞÜŞİÖÇ ığüşöç UZUN BİR SATIR OLSUN Kİ KATLANSIN VE ÇOK BAYTLI HARFLER "
                      u"ARADA BÖLÜNMESİN"_s}});
    // Record 1 has no contact person (value 3) and a district (value 13) without a city (value
    // 12), and its values begin with -, @ and an apostrophe, the starts the CSV formula guard has
    // to handle.
    r << record({{1, u"-EKSİ KATEGORİ"_s},
                 {2, u"@ÖZEL"_s},
                 {4, u"-5"_s},
                 {13, u"KADIKÖY"_s},
                 {15, u"'=A1"_s}});
    // This runs after record 1 is appended, so only record 0 changes; the person card in
    // vobjectReadsTheCards therefore shows no +90 532 111 22 33 phone.
    if (!company)
        r[0][3] = u"12345678901"_s;  // TC KİMLİK
    // Record 2 repeats record 0's category, so fill must add that category only once; its value 5
    // already looks guarded.
    r << record({{1, u"İŞ ORTAKLARI; YEREL"_s}, {2, u"ĞÖL"_s}, {3, u"ÇİĞDEM"_s}, {5, u"'+1"_s}});
    // Three records: the round trip expects writtenLine(3, …) and "3 KAYIT EKLENDİ".
    return r;
}

// Adds each category the first time a record uses it, then inserts the record through
// storedValues.
void fill(store::Kind kind, const QList<QStringList>& records)
{
    const store::RecordKind& rk = store::kindStatements(kind);
    // Without this set, records sharing a category (records 0 and 2 here, and 300 persons over two
    // categories in phoneList) would add the category again.
    QSet<QString> categories;
    for (const QStringList& r : records) {
        if (!categories.contains(r[0])) {
            store::execute(rk.categoryAdd, {r[0]});
            categories.insert(r[0]);
        }
        store::execute(rk.insert, importing::storedValues(r));
    }
}

QStringList kindOption(store::Kind kind)
{
    // Companies take no option; the tests that export companies pass none.
    return kind == store::Kind::Person ? QStringList{u"--kisiler"_s} : QStringList{};
}

// The setup program's arguments are --disa-aktar, then any options, then the target file and the
// program folder, in that order.
importtest::Run exportFile(const QString& file, const QString& folder, QStringList options = {})
{
    return importtest::runSetup(QStringList{u"--disa-aktar"_s} + options +
                                QStringList{file, folder});
}

QString run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    // A run that exceeds 120 seconds or exits non-zero returns an empty string, so a missing
    // pdfinfo shows up as a failed match on empty text.
    if (!p.waitForFinished(120000) || p.exitCode() != 0)
        return QString();
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

class TestExport : public QObject {
    Q_OBJECT
private slots:
    void roundTrip_data();
    void roundTrip();
    void vobjectReadsTheCards();
    void formulaGuard_data();
    void formulaGuard();
    void phoneList();
    void cancelledOrFailedLeavesNothing();
    void folderWithoutWriteRight();
    void commandLineMistakes();
};

// Export from a folder, import into an empty one: the same records and
// categories; a second import adds nothing.
void TestExport::roundTrip_data()
{
    QTest::addColumn<store::Kind>("kind");
    QTest::addColumn<QString>("suffix");
    QTest::newRow("firmalar vcf") << store::Kind::Company << u"vcf"_s;
    QTest::newRow("kişiler vcf") << store::Kind::Person << u"vcf"_s;
    QTest::newRow("firmalar csv") << store::Kind::Company << u"csv"_s;
    QTest::newRow("kişiler csv") << store::Kind::Person << u"csv"_s;
}

void TestExport::roundTrip()
{
    QFETCH(store::Kind, kind);
    QFETCH(QString, suffix);
    ProgramFolder from;
    QVERIFY(from.ok());
    fill(kind, hardRecords(kind));
    ProgramFolder to;
    QVERIFY(to.ok());

    QTemporaryDir out;
    const QString file = out.filePath(u"rehber."_s + suffix);
    const importtest::Run written = exportFile(file, from.path(), kindOption(kind));
    QCOMPARE(written.err, QString());
    QCOMPARE(written.exitCode, 0);
    // The exact standard output: one line naming the three records and the file.
    QCOMPARE(written.out, exporting::writtenLine(3, file) + u'\n');
    // Masking with 0x7777 drops Qt's extra flags; only owner read and write may remain, with no
    // execute bit and no group or other bits.
    QCOMPARE(QFile::permissions(file) & 0x7777, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                    QFileDevice::ReadUser | QFileDevice::WriteUser);
    // Hidden files are listed too, so any temporary or partial file left beside the export fails
    // this check.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{QFileInfo(file).fileName()});

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    if (suffix == u"vcf") {
        QVERIFY(bytes.endsWith("END:VCARD\r\n"));
        for (const QByteArray& line : bytes.split('\n')) {
            // Every line must end in CRLF, and apart from its CR it may hold at most 75 bytes.
            QVERIFY2(line.isEmpty() || line.endsWith('\r'), line.constData());
            QVERIFY2(line.size() - 1 <= 75, line.constData());
            // Each line is decoded on its own, so a fold that cut a multi-byte Turkish letter in
            // two would show a replacement character here.
            QVERIFY(!QString::fromUtf8(line).contains(QChar::ReplacementCharacter));
        }
        QVERIFY(bytes.contains("\r\n "));  // the long address is folded
    } else {
        // The CSV starts with the UTF-8 byte order mark, then the quoted header.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF\"KATEGORİ\";"));
        // Value 10, =1+2, is written guarded with an apostrophe.
        QVERIFY(bytes.contains("\"'=1+2\""));
    }

    const importtest::Run first = importtest::importFile(file, to.path(), kindOption(kind));
    QVERIFY2(first.exitCode == 0, qPrintable(first.err));
    // The first import into the empty folder adds all three records, with no duplicates and no
    // rejected rows.
    QVERIFY2(first.out.contains(u"3 KAYIT EKLENDİ, 0 MÜKERRER KAYIT ATLANDI, 0 SATIR REDDEDİLDİ"_s),
             qPrintable(first.out));
    QCOMPARE(importtest::records(to.path(), kind), importtest::records(from.path(), kind));
    QCOMPARE(importtest::categories(to.path(), kind), importtest::categories(from.path(), kind));

    // Importing the same file again finds every record already present: 0 added, 3 skipped.
    const importtest::Run second = importtest::importFile(file, to.path(), kindOption(kind));
    QVERIFY2(second.out.contains(u"0 KAYIT EKLENDİ, 3 MÜKERRER KAYIT ATLANDI"_s),
             qPrintable(second.out));
}

// A phone's reader: Python's vobject reads every card with its name,
// telephones by type, address and category.
void TestExport::vobjectReadsTheCards()
{
    QTemporaryDir out;
    const QString file = out.filePath(u"kisiler.vcf"_s);
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    // Writes one card per kind from record 0 directly through exporting::vCard, without the
    // command line.
    for (store::Kind kind : {store::Kind::Company, store::Kind::Person})
        f.write(exporting::vCard(kind, importing::storedValues(hardRecords(kind)[0])));
    f.close();

    // Prints one line per card: full name, family and given name, categories, phones sorted by
    // type then value, the address parts (line breaks shown as /), e-mail, URL and organisation,
    // joined by |.
    const QString script = uR"(
import sys, vobject
cards = list(vobject.readComponents(open(sys.argv[1], encoding='utf-8').read()))
for c in cards:
    tels = sorted((t.params.get('TYPE', [''])[0], t.value) for t in c.contents.get('tel', []))
    adr = c.adr.value
    print('|'.join([c.fn.value, ';'.join(c.n.value.family.split()) + ',' + c.n.value.given,
                    ','.join(c.categories.value),
                    ' '.join(t + '=' + v for t, v in tels),
                    adr.city, adr.region, adr.code, adr.country, adr.street.replace('\n', '/'),
                    c.email.value, c.url.value,
                    c.org.value[0] if 'org' in c.contents else '']))
)"_s;
    QProcess p;
    p.start(importtest::python(), {u"-c"_s, script, file});
    QVERIFY(p.waitForFinished(60000));
    // An empty error stream means vobject was found and read every card without complaint.
    QCOMPARE(QString::fromUtf8(p.readAllStandardError()), QString());
    const QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    // Company phones by value: 4 and 8 are cell, 5 and 6 work, 9 and 10 fax. Value 10 comes back
    // as =1+2, unguarded, unlike in the CSV.
    const QString phones =
        u"cell=+90 532 111 22 33 cell=0533 000 11 22 fax=0212 444 55 68 fax==1+2 "
        u"work=0212 444 55 66 work=0212 444 55 67"_s;
    // The district goes to adr.city and the city to adr.region. The address's lower-case ığüşöç
    // comes back as IĞÜŞÖÇ, while e-mail and URL keep their case.
    const QString address = u"ÜSKÜDAR|İSTANBUL|34664|TÜRKİYE|KISIKLI MAH. ÇAMLICA CAD. NO:5/KAT 3; "
                            u"DAİRE 7, \"ARKA\" BLOK \\ ĞÜŞİÖÇ IĞÜŞÖÇ UZUN BİR SATIR OLSUN Kİ "
                            u"KATLANSIN VE ÇOK BAYTLI HARFLER ARADA BÖLÜNMESİN|şükrü@çağlar.com.tr|"
                            u"https://çağlar.com.tr/a,b;c"_s;
    // On the company card the contact person is the full name, split into family IŞIK and given
    // ŞÜKRÜ, and the company name is the organisation.
    QCOMPARE(lines[0], u"ŞÜKRÜ IŞIK|IŞIK,ŞÜKRÜ|İŞ ORTAKLARI; YEREL|"_s + phones + u'|' + address +
                           u"|ÇAĞLAR \"ÖZ\" GIDA, İTHALAT; İHRACAT"_s);
    QVERIFY2(lines[1].startsWith(u"ÇAĞLAR \"ÖZ\" GIDA, İTHALAT; İHRACAT ŞÜKRÜ IŞIK|"_s),
             qPrintable(lines[1]));
    // Person phones by value: 5 and 6 are cell, 7 and 8 work, 9 and 10 fax.
    QVERIFY(lines[1].contains(u"|cell=0212 444 55 66 cell=0212 444 55 67 fax=0212 444 55 68 "
                              u"fax==1+2 work=0532 999 88 77 work=0533 000 11 22|"_s));
}

void TestExport::formulaGuard_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("written");
    QTest::newRow("equals") << u"=SUM(A1)"_s << u"'=SUM(A1)"_s;
    QTest::newRow("plus") << u"+90 532"_s << u"'+90 532"_s;
    QTest::newRow("minus") << u"-5"_s << u"'-5"_s;
    QTest::newRow("at") << u"@A"_s << u"'@A"_s;
    // A leading apostrophe gains another only when the rest would read as guarded: '=A becomes
    // ''=A, while 'ALİ and a lone ' stay as they are.
    QTest::newRow("guarded look") << u"'=A"_s << u"''=A"_s;
    QTest::newRow("two apostrophes") << u"''"_s << u"'''"_s;
    QTest::newRow("apostrophe alone") << u"'"_s << u"'"_s;
    QTest::newRow("apostrophe text") << u"'ALİ"_s << u"'ALİ"_s;
    QTest::newRow("inner") << u"A=B"_s << u"A=B"_s;
    QTest::newRow("empty") << QString() << QString();
}

void TestExport::formulaGuard()
{
    QFETCH(QString, value);
    QFETCH(QString, written);
    QCOMPARE(exporting::guardFormula(value), written);
    // Unguarding must give back the original value for every row, so the CSV round trip is
    // lossless.
    QCOMPARE(exporting::unguardFormula(written), value);
}

// The phone list of 300 persons: every name and surname in the text a
// reader extracts, Turkish letters intact, the page count on every page.
void TestExport::phoneList()
{
    ProgramFolder from;
    QVERIFY(from.ok());
    QList<QStringList> records;
    const QStringList names{u"ŞÜKRÜ"_s, u"ÇİĞDEM"_s, u"IŞIL"_s,
                            u"ÖZGÜR"_s, u"İLKAY"_s,  u"ĞÜLŞEN"_s};
    for (int i = 0; i < 300; ++i)
        records << record({{1, i % 3 ? u"AİLE"_s : u"İŞ ÇEVRESİ"_s},
                           {2, names[i % names.size()] + QString::number(i)},
                           {3, u"YILDIZOĞLU"_s + QString::number(i)},
                           {5, u"0532 %1"_s.arg(i, 7, 10, QChar(u'0'))},
                           {7, i % 50 == 0 ? u"0212 111 22 33 DAHİLİ 4455 (SANTRAL ÜZERİNDEN, "
                                             u"MESAİ SAATLERİNDE ARANMALIDIR)"_s
                                           : QString()}});
    fill(store::Kind::Person, records);
    QTemporaryDir out;
    const QString file = out.filePath(u"kisiler.pdf"_s);
    const importtest::Run written = exportFile(file, from.path(), {u"--kisiler"_s});
    QCOMPARE(written.err, QString());
    QCOMPARE(written.out, exporting::writtenLine(300, file) + u'\n');

    const QString info = run(u"pdfinfo"_s, {file});
    const QRegularExpressionMatch pages = QRegularExpression(u"Pages:\\s+(\\d+)"_s).match(info);
    QVERIFY2(pages.hasMatch(), qPrintable(info));
    const int count = pages.captured(1).toInt();
    QVERIFY(count > 3);
    // -layout keeps the columns, and - sends the text to standard output.
    const QString text = run(u"pdftotext"_s, {u"-layout"_s, file, u"-"_s});
    for (const QStringList& r : std::as_const(records)) {
        // r[1], r[2] and r[4] are values 2, 3 and 5: name, surname and phone.
        QVERIFY2(text.contains(r[1]), qPrintable(r[1]));
        QVERIFY2(text.contains(r[2]), qPrintable(r[2]));
        QVERIFY2(text.contains(r[4]), qPrintable(r[4]));
    }
    // Each page's footer names its number and the total.
    for (int page = 1; page <= count; ++page)
        QVERIFY(text.contains(u"Sayfa %1 / %2"_s.arg(page).arg(count)));
    QVERIFY(text.contains(u"KİŞİ ADI"_s));
    QVERIFY(text.contains(u"İŞ ÇEVRESİ"_s));
    QVERIFY(text.contains(u"KİŞİLER - KATEGORİ: TÜMÜ"_s));
    // The categories in the lists' order, then the names: AİLE before İŞ.
    QVERIFY(text.indexOf(u"AİLE"_s) < text.indexOf(u"İŞ ÇEVRESİ"_s));
    // No read right for group or others.
    QCOMPARE(QFile::permissions(file) & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
             QFileDevice::Permissions());
}

// A stopped or failed export leaves no file, and an earlier file of the name
// stays as it was.
void TestExport::cancelledOrFailedLeavesNothing()
{
    ProgramFolder from;
    QVERIFY(from.ok());
    QList<QStringList> records;
    for (int i = 0; i < 1000; ++i)
        records << record({{1, u"AİLE"_s}, {2, u"KİŞİ %1"_s.arg(i)}, {3, u"SOYAD"_s}});
    fill(store::Kind::Person, records);
    const exporting::Records read = exporting::readRecords({store::Kind::Person, {}, {}});
    // An empty filter reads every person.
    QCOMPARE(read.size(), 1000);

    QTemporaryDir out;
    for (const QString& name : {u"a.pdf"_s, u"a.vcf"_s, u"a.csv"_s}) {
        const QString path = out.filePath(name);
        // An earlier file of the same name, which must survive a cancel.
        importtest::writeFile(path, "önceki");
        // Stopped half way.
        const exporting::Outcome stopped = exporting::writeExport(
            path, exporting::formatOf(path), read, {u"VELMORA"_s, {}, QDate(2026, 1, 2)},
            [](qsizetype done) { return done < 500; });
        QCOMPARE(int(stopped.status), int(exporting::Outcome::Status::Cancelled));
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The earlier file keeps its bytes.
        QCOMPARE(f.readAll(), QByteArray("önceki"));
        f.close();

        // A write that fails half way: the process may not write files past
        // a few kilobytes (as a full disk refuses them).
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit old{};
        getrlimit(RLIMIT_FSIZE, &old);
        rlimit small = old;
        // Lowers only the soft limit, keeping the old one so it can be restored.
        small.rlim_cur = 4096;
        setrlimit(RLIMIT_FSIZE, &small);
        // Removes the earlier file, so an empty folder shows that the failed write left nothing.
        QFile::remove(path);
        const exporting::Outcome failed = exporting::writeExport(
            path, exporting::formatOf(path), read, {u"VELMORA"_s, {}, QDate(2026, 1, 2)});
        // The limit is restored before any check, since a failing QCOMPARE returns at once and
        // would leave later tests limited.
        setrlimit(RLIMIT_FSIZE, &old);
        QCOMPARE(int(failed.status), int(exporting::Outcome::Status::Failed));
        QCOMPARE(failed.failure, u"DOSYA YAZILAMADI."_s);
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
    }
}

void TestExport::folderWithoutWriteRight()
{
    // Permission checks do not bind root, so the test would not see a refusal.
    if (::geteuid() == 0)
        QSKIP("root writes into any folder");
    ProgramFolder from;
    QVERIFY(from.ok());
    fill(store::Kind::Company, hardRecords(store::Kind::Company));
    QTemporaryDir out;
    // Read and execute only: the folder can be listed and entered, but no file can be created in
    // it.
    QVERIFY(QFile::setPermissions(out.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner));
    const QString file = out.filePath(u"firmalar.csv"_s);
    const importtest::Run r = exportFile(file, from.path());
    // Write right returns before the checks, so QTemporaryDir can remove the folder even when a
    // check fails.
    QFile::setPermissions(out.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    QCOMPARE(r.exitCode, 1);
    // Exit code 1, and the message names the target file.
    QCOMPARE(r.err,
             u"DIŞA AKTARILAMADI. HEDEF KLASÖRE DOSYA YAZILAMIYOR. HEDEF: "_s + file + u'\n');
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

void TestExport::commandLineMistakes()
{
    ProgramFolder from;
    QVERIFY(from.ok());
    QTemporaryDir out;
    const importtest::Run unknown = exportFile(out.filePath(u"a.txt"_s), from.path());
    // An unknown suffix is a usage error, exit code 2, and nothing is written.
    QCOMPARE(unknown.exitCode, 2);
    QVERIFY(unknown.err.startsWith(u"DOSYA TÜRÜ TANINMADI"_s));
    // A folder without database files is a failure, exit code 1.
    const importtest::Run noFolder = exportFile(out.filePath(u"a.csv"_s), out.path());
    QCOMPARE(noFolder.exitCode, 1);
    QVERIFY(noFolder.err.startsWith(u"PROGRAM KLASÖRÜNDE VERİTABANI DOSYASI"_s));
    // Without the folder argument the usage text is printed, with exit code 2.
    const importtest::Run missing = importtest::runSetup({u"--disa-aktar"_s, u"a.csv"_s});
    QCOMPARE(missing.exitCode, 2);
    QVERIFY(missing.err.startsWith(u"Kullanım: velmora-kur --disa-aktar"_s));
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    TestExport test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_export.moc"
