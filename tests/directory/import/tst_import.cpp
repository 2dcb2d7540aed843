// Importing lists: files written by spreadsheet programs and Python's csv
// module, vCards of each version, the program's own export, duplicates, and
// damaged files that must leave the store as it was.
#include "ImportTestSupport.h"
#include "ProgramFolder.h"
#include "ScriptedSeam.h"
#include "import/Csv.h"
#include "import/Importer.h"
#include "listutil/BiffWorkbook.h"
#include "listutil/ListActions.h"
#include "setup/SampleData.h"

#include <QFileDialog>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace importtest;
using screens::Kind;

namespace {

// Python's csv module writes the two rows with the given encoding and
// delimiter; the address holds a quote and a line break, so it is quoted.
const char* kCsvWriter = R"(
import csv, sys
path, encoding, delimiter = sys.argv[1], sys.argv[2], sys.argv[3]
extra = ' €' if encoding == 'cp1254' else ''
rows = [
  ['Firma Adı', 'Kategori', 'Cep Tel-1', 'Şehir', 'E-Mail', 'Web Site', 'Açık Adres', 'Notlar'],
  ['Çağ Işık, Ltd.', 'gıda', '0532 111 22 33', 'istanbul', 'Info@Cag.com.tr', 'www.Cag.com.tr',
   'Atatürk Cd. "No" 5\nKat 2' + extra, 'x'],
  ['Şölen Ğıda', 'gıda', '0212 555 44 33', 'izmir', '', '', '', ''],
]
with open(path, 'w', encoding=encoding, newline='') as f:
    csv.writer(f, delimiter=delimiter).writerows(rows)
)";

// openpyxl writes a person list: one telephone number typed as a number,
// the rest as text, and a second sheet that is something else.
const char* kXlsxWriter = R"(
import openpyxl, sys
wb = openpyxl.Workbook()
ws = wb.active
ws.title = 'Kişiler'
ws.append(['KİŞİ ADI', 'SOYADI', 'CEP TEL-1', 'ŞEHİR', 'E-MAIL', 'KATEGORİ', 'Doğum Günü'])
ws.append(['ayşe', 'yılmaz', 5321112233, 'istanbul', 'Ayse@Ornek.com', 'aile', '1990-01-01'])
ws.append(['İbrahim', 'Öztürk', '0 533 222 33 44', 'Çorum', '', 'iş', None])
ws.append([None, None, None, None, None, None, None])
ws.append(['Çiğdem', 'Güneş', '+90 534 333 44 55', 'muğla', 'c@g.tr', None, None])
other = wb.create_sheet('Notlar')
other.append(['Başka', 'bir', 'liste'])
other.append(['a', 'b', 'c'])
wb.save(sys.argv[1])
)";

// Persons expected from kXlsxWriter imported with --kisiler --kategori genel, in the order
// records() sorts them. The all-empty row gives no record and the Notlar sheet none either.
// Çiğdem, who has no category, gets GENEL. Names, surnames and cities are upper-cased with Turkish
// letters (istanbul becomes İSTANBUL), e-mail addresses keep their case, and the phone typed as a
// number comes in as its digits.
const QList<QStringList> kPeerPersons = {
    record({{1, u"AİLE"_s},
            {2, u"AYŞE"_s},
            {3, u"YILMAZ"_s},
            {5, u"5321112233"_s},
            {12, u"İSTANBUL"_s},
            {15, u"Ayse@Ornek.com"_s}}),
    record({{1, u"GENEL"_s},
            {2, u"ÇİĞDEM"_s},
            {3, u"GÜNEŞ"_s},
            {5, u"+90 534 333 44 55"_s},
            {12, u"MUĞLA"_s},
            {15, u"c@g.tr"_s}}),
    record({{1, u"İŞ"_s},
            {2, u"İBRAHİM"_s},
            {3, u"ÖZTÜRK"_s},
            {5, u"0 533 222 33 44"_s},
            {12, u"ÇORUM"_s}}),
};

// openpyxl writes a company list under a title row: a category merged down
// three rows, postal codes and telephone numbers as numbers shown with
// leading zeros by their format, formulas with a text and a number result.
const char* kFormattedWriter = R"(
import openpyxl, sys
wb = openpyxl.Workbook()
ws = wb.active
ws.append(['FİRMA LİSTESİ'])
ws.append(['Kategori', 'Firma', 'Posta Kodu', 'Telefon', 'Yetkili'])
ws.append(['gıda', 'Ak', 6420, 2125551212, '=B3&" Bey"'])
ws.append([None, 'Bal', 34000, 3125551212, '=LEN(B4)'])
ws.append([None, 'Cam', 1000, 5321112233, None])
ws.merge_cells('A3:A5')
for r in range(3, 6):
    ws.cell(r, 3).number_format = '00000'
    ws.cell(r, 4).number_format = '0000000000'
wb.save(sys.argv[1])
)";

// Returns an empty array when the file cannot be opened, instead of failing the test here.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

class TestImport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        seam::setProgramTitle(u"VELMORA"_s);
        // Running "import csv" only checks that a python3 interpreter starts; without one every
        // test case is stopped here.
        QVERIFY2(runPython(u"import csv"_s, {}), "python3 is needed");
    }

    void csvEncodingsAndDelimiters_data()
    {
        QTest::addColumn<QString>("encoding");
        QTest::addColumn<QString>("delimiter");
        // Six encodings by three delimiters give 18 rows; the tab row is named "tab" so its name
        // stays readable. utf-8-sig and utf-16 begin the file with a byte order mark, the others
        // do not.
        for (const char* e : {"utf-8", "utf-8-sig", "cp1254", "iso8859_9", "cp857", "utf-16"})
            for (const char* d : {",", ";", "\t"})
                QTest::addRow("%s %s", e, *d == '\t' ? "tab" : d)
                    << QString::fromLatin1(e) << QString::fromLatin1(d);
    }
    void csvEncodingsAndDelimiters()
    {
        QFETCH(QString, encoding);
        QFETCH(QString, delimiter);
        ProgramFolder pf;
        QTemporaryDir dir;
        const QString file = dir.filePath(u"liste.csv"_s);
        QString error;
        QVERIFY2(runPython(QString::fromUtf8(kCsvWriter), {file, encoding, delimiter}, &error),
                 qPrintable(error));
        const Run r = importFile(file, pf.path());
        QCOMPARE(r.exitCode, 0);
        // Both rows have the category gıda, so one new category is added, and the Notlar column
        // has no place in a company record.
        QCOMPARE(r.out,
                 u"İÇE AKTARMA TAMAMLANDI: 2 KAYIT EKLENDİ, 0 MÜKERRER KAYIT ATLANDI, "
                 u"0 SATIR REDDEDİLDİ. 1 YENİ KATEGORİ EKLENDİ. TANINMAYAN SÜTUNLAR: Notlar.\n"_s);
        // The writer appends " €" to the address only for cp1254, so only that row expects it.
        const QString euro = encoding == u"cp1254" ? u" €"_s : QString();
        // Names, cities and the address are upper-cased with Turkish casing (gıda becomes GIDA,
        // istanbul becomes İSTANBUL), while e-mail and web addresses keep theirs. Cep Tel-1 fills
        // value 4 of a company, and the quote and the line break survive inside the address.
        const QList<QStringList> expected = {
            record({{1, u"GIDA"_s},
                    {2, u"ÇAĞ IŞIK, LTD."_s},
                    {4, u"0532 111 22 33"_s},
                    {12, u"İSTANBUL"_s},
                    {15, u"Info@Cag.com.tr"_s},
                    {16, u"www.Cag.com.tr"_s},
                    {17, u"ATATÜRK CD. \"NO\" 5\nKAT 2"_s + euro}}),
            record(
                {{1, u"GIDA"_s}, {2, u"ŞÖLEN ĞIDA"_s}, {4, u"0212 555 44 33"_s}, {12, u"İZMİR"_s}}),
        };
        QCOMPARE(records(pf.path(), Kind::Company), expected);
        QCOMPARE(categories(pf.path(), Kind::Company), QStringList{u"GIDA"_s});
    }

    // Rows are named by the line they start on, also after a blank first
    // line and a field that spans lines; rows without a category, with cells beyond the captions
    // or with nothing but a category are rejected, the others added.
    void rejectedRowsNamedByLine()
    {
        ProgramFolder pf;
        QTemporaryDir dir;
        const QString file = dir.filePath(u"l.csv"_s);
        writeFile(file, "\r\n"
                        "FIRMA ADI;KATEGORI;ADRES\r\n"
                        "A;x;\"iki\r\nsatir\"\r\n"
                        "B;;\r\n"
                        "\r\n"
                        "C;x;y;fazla\r\n"
                        "D;x;\r\n"
                        ";;\r\n"
                        "E;;\r\n"
                        ";x;\r\n");
        const Run r = importFile(file, pf.path());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out,
                 u"İÇE AKTARMA TAMAMLANDI: 2 KAYIT EKLENDİ, 0 MÜKERRER KAYIT ATLANDI, "
                 u"4 SATIR REDDEDİLDİ (KATEGORİSİ YOK: SATIR 5, 10; BAŞLIKSIZ SÜTUNDA DEĞER VAR: "
                 u"SATIR 7; KATEGORİDEN BAŞKA DEĞERİ YOK: SATIR 11). 1 YENİ KATEGORİ EKLENDİ.\n"_s);
        // With a category for rows without one, B comes in as well.
        const Run again = importFile(file, pf.path(), {u"--kategori"_s, u"diğer"_s});
        QCOMPARE(again.out,
                 u"İÇE AKTARMA TAMAMLANDI: 2 KAYIT EKLENDİ, 2 MÜKERRER KAYIT ATLANDI, "
                 u"2 SATIR REDDEDİLDİ (BAŞLIKSIZ SÜTUNDA DEĞER VAR: SATIR 7; "
                 u"KATEGORİDEN BAŞKA DEĞERİ YOK: SATIR 11). 1 YENİ KATEGORİ EKLENDİ.\n"_s);
        // The sorted book now holds the X of the first run and the DİĞER of the second.
        QCOMPARE(categories(pf.path(), Kind::Company), (QStringList{u"DİĞER"_s, u"X"_s}));
        QCOMPARE(records(pf.path(), Kind::Company).size(), 4);
    }

    // Excel's separator line; a header with more commas than semicolons
    // does not outvote it.
    void csvSeparatorLine()
    {
        ProgramFolder pf;
        QTemporaryDir dir;
        const QString file = dir.filePath(u"sep.csv"_s);
        // The separator line picks ';', so "A, B" stays one name and the quoted "1;2" one address.
        // The sep line itself is not a row, so exactly one record comes in.
        writeFile(file, "sep=;\r\nFirma, Adı;Kategori;Açık, Adres\r\nA, B;x;\"1;2\"\r\n");
        const Run r = importFile(file, pf.path());
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(r.out, u"İÇE AKTARMA TAMAMLANDI: 1 KAYIT EKLENDİ, 0 MÜKERRER KAYIT ATLANDI, "
                        u"0 SATIR REDDEDİLDİ. 1 YENİ KATEGORİ EKLENDİ.\n"_s);
        QCOMPARE(records(pf.path(), Kind::Company),
                 QList<QStringList>{record({{1, u"X"_s}, {2, u"A, B"_s}, {17, u"1;2"_s}})});
    }

    // The captions offices, mail clients and web mail write, laid out as
    // records: several telephone or e-mail columns fill the free values in
    // column order, a full name is split, a title row above the captions is
    // passed over.
    void columnLayouts_data()
    {
        // Each row gives a record kind, a CSV text and the expected values of the first prepared
        // row. Here only the layout is built, without the import command, so the values keep the
        // case they have in the file.
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("csv");
        QTest::addColumn<QStringList>("values");
        // The full name is split at its last word: Yılmaz is the surname and Ayşe Nur the name.
        // GSM fills 5, Tel No 7, Fax No 9, İl 12 and e-mail 15, and for a person the company name
        // goes to 17.
        QTest::newRow("Turkish office list, persons")
            << int(Kind::Person)
            << u"Adı Soyadı;Tel No;GSM No;Fax No;E-Mail Adresi;İl;Şirket Adı\n"
               u"Ayşe Nur Yılmaz;0212 555 12 12;0532 111 22 33;0212 555 12 13;a@b.com;"
               u"İstanbul;Yılmaz Ltd\n"_s
            << record({{2, u"Ayşe Nur"_s},
                       {3, u"Yılmaz"_s},
                       {5, u"0532 111 22 33"_s},
                       {7, u"0212 555 12 12"_s},
                       {9, u"0212 555 12 13"_s},
                       {12, u"İstanbul"_s},
                       {15, u"a@b.com"_s},
                       {17, u"Yılmaz Ltd"_s}});
        // For a company the mobile (Cep Tel No) fills 4, the two office numbers 5 and 6 in column
        // order, and the contact 3. The empty Unvan cell leaves nothing.
        QTest::newRow("Turkish office list, companies")
            << int(Kind::Company)
            << u"Şirket Adı,Yetkili,Telefon Numarası,Sabit Telefon,Cep Tel No,Mail Adresi,Unvan\n"
               u"Kaya AŞ,Ali Kaya,0212 1,0212 2,0532 3,k@k.com,\n"_s
            << record({{2, u"Kaya AŞ"_s},
                       {3, u"Ali Kaya"_s},
                       {4, u"0532 3"_s},
                       {5, u"0212 1"_s},
                       {6, u"0212 2"_s},
                       {15, u"k@k.com"_s}});
        // Only the home phone is filled, so it lands in 7. The second e-mail goes to the notes
        // (17) with an "E-MAIL: " prefix, because 15 is taken by the first.
        QTest::newRow("mail client: only the home phone, two e-mails")
            << int(Kind::Person)
            << u"First Name,Last Name,Company,Business Phone,Home Phone,Mobile Phone,"
               u"E-mail Address,E-mail 2 Address\n"
               u"Can,Ak,,,0216 444 55 66,,c@a.com,Can@Ev.com\n"_s
            << record({{2, u"Can"_s},
                       {3, u"Ak"_s},
                       {7, u"0216 444 55 66"_s},
                       {15, u"c@a.com"_s},
                       {17, u"E-MAIL: Can@Ev.com"_s}});
        // The category is the group after " ::: " in the membership. The Mobile value holds two
        // numbers split at " ::: ", which fill 5 and 6, and the Work phone fills 7. The Given and
        // Family Name columns give the name and the surname, not Name.
        QTest::newRow("web mail: typed phones, groups")
            << int(Kind::Person)
            << u"Name,Given Name,Family Name,Group Membership,E-mail 1 - Type,E-mail 1 - Value,"
               u"Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value\n"
               u"Ece Su Tan,Ece Su,Tan,* myContacts ::: Aile,* Home,e@t.com,Work,0312 1,"
               u"Mobile,0533 2 ::: 0533 3\n"_s
            << record({{1, u"Aile"_s},
                       {2, u"Ece Su"_s},
                       {3, u"Tan"_s},
                       {5, u"0533 2"_s},
                       {6, u"0533 3"_s},
                       {7, u"0312 1"_s},
                       {15, u"e@t.com"_s}});
        // The title line and the blank line above the captions are passed over. The three Telefon
        // cells fill 5, 6 and then 4, and the two Adres cells are joined with a line break into
        // 17.
        QTest::newRow("two columns of one caption, a title row above")
            << int(Kind::Company)
            << u"MÜŞTERİ LİSTESİ 2026\n\nFirma,Telefon,Telefon,Telefon,Adres,Adres\n"
               u"Bir,1,2,3,Cadde 1,Kat 2\n"_s
            << record({{2, u"Bir"_s},
                       {4, u"3"_s},
                       {5, u"1"_s},
                       {6, u"2"_s},
                       {17, u"Cadde 1\nKat 2"_s}});
        // With First Name, Last Name and Company in a company list, the first row, whose Company
        // is empty, takes the person's full name "Can Ak" as the company's name; only that first
        // row is compared.
        QTest::newRow("a person's name as the company")
            << int(Kind::Company) << u"First Name,Last Name,Company\nCan,Ak,\nDeniz,Su,Su AŞ\n"_s
            << record({{2, u"Can Ak"_s}});
    }
    void columnLayouts()
    {
        QFETCH(int, kind);
        QFETCH(QString, csv);
        QFETCH(QStringList, values);
        importing::RowLayout layout{Kind(kind)};
        importing::parseCsv(csv,
                            [&](importing::SourceRow&& row, bool) { layout.add(std::move(row)); });
        // take() hands back the rows fed through add together with the placement of the columns;
        // both must be non-empty for a layout that found its columns.
        const importing::Prepared p = layout.take();
        QVERIFY(!p.rows.isEmpty());
        QCOMPARE(p.rows.first().values(), values);
        QVERIFY(!p.placement.isEmpty());
    }

    // Without a column that names the record nothing is stored: the
    // columns that found no place are named.
    void refusedWithoutNameColumn()
    {
        ProgramFolder pf;
        QTemporaryDir dir;
        const QString file = dir.filePath(u"n.csv"_s);
        writeFile(file, "Şehir,Meslek,Kategori\nAnkara,Öğretmen,a\n");
        // The book is chosen by the option: companies without it, persons with --kisiler. Both
        // refuse the file with exit code 1 and name Meslek as the column that found no place.
        for (const QStringList& options : {QStringList{}, QStringList{u"--kisiler"_s}}) {
            const Run r = importFile(file, pf.path(), options);
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(u"SÜTUNU TANINMADI. YERİ BULUNAMAYAN SÜTUNLAR: Meslek."_s),
                     qPrintable(r.err));
        }
        // Neither run stored anything in either book.
        QCOMPARE(records(pf.path(), Kind::Company), QList<QStringList>());
        QCOMPARE(records(pf.path(), Kind::Person), QList<QStringList>());
    }

    // A page's first table, also when it is saved under an .xls name, and
    // the spreadsheet programs' "Unicode text" (UTF-16 with tabs).
    void htmlAndUnicodeText()
    {
        QTemporaryDir dir;
        const QString page = dir.filePath(u"liste.xls"_s);
        // The first table only: the second one's row must not appear. &amp; is read as "&" and the
        // <br> in the cell becomes a space, giving "0212 555".
        writeFile(page, "<html><head><meta charset=\"utf-8\"></head><body>\n"
                        "<table><tr><th>Firma Adı</th><th>Tel No</th></tr>\n"
                        "<tr><td>Ak &amp; Bal</td><td>0212<br>555</td></tr></table>\n"
                        "<table><tr><td>Başka</td></tr></table></body></html>\n");
        const QString text = dir.filePath(u"liste.txt"_s);
        // A byte order mark followed by UTF-16 text: 2 * 37 bytes are the 37 UTF-16 units of the
        // literal, without its terminating zero.
        writeFile(text, QByteArray("\xFF\xFE") +
                            QByteArray(reinterpret_cast<const char*>(
                                           u"Firma Adı\tTel No\r\nAk & Bal\t0212 555\r\n"),
                                       2 * 37));
        for (const QString& file : {page, text}) {
            // prepareFile is called directly, without a program folder, so the values keep their
            // case; both files must give the same single row.
            const importing::Prepared p = importing::prepareFile(file, Kind::Company);
            QCOMPARE(p.rows.size(), 1);
            QCOMPARE(p.rows.first().values(), record({{2, u"Ak & Bal"_s}, {5, u"0212 555"_s}}));
        }
    }

    void xlsxAndXlsWrittenBySpreadsheetPrograms()
    {
        QTemporaryDir dir;
        const QString xlsx = dir.filePath(u"openpyxl.xlsx"_s);
        QString error;
        QVERIFY2(runPython(QString::fromUtf8(kXlsxWriter), {xlsx}, &error), qPrintable(error));
        QStringList files{xlsx};
        if (!soffice().isEmpty()) {
            // The LibreOffice copies go into "lo" because convertWithLibreOffice names its output
            // after the input's base name: the .xlsx made back from the .xls is also called
            // openpyxl.xlsx and would otherwise overwrite the source.
            QDir(dir.path()).mkdir(u"lo"_s);
            const QString xls = convertWithLibreOffice(xlsx, u"xls"_s, dir.filePath(u"lo"_s));
            QVERIFY2(!xls.isEmpty(), "LibreOffice did not write the .xls");
            const QString loXlsx = convertWithLibreOffice(xls, u"xlsx"_s, dir.path() + u"/lo"_s);
            QVERIFY2(!loXlsx.isEmpty(), "LibreOffice did not write the .xlsx");
            files << xls << loXlsx;
        } else {
            qWarning("soffice not found: the .xls written by LibreOffice is not tried");
        }
        for (const QString& file : files) {
            // A fresh folder for each file, so every import starts from an empty book and adds all
            // three persons.
            ProgramFolder pf;
            const Run r =
                importFile(file, pf.path(), {u"--kisiler"_s, u"--kategori"_s, u"genel"_s});
            QVERIFY2(r.exitCode == 0, qPrintable(file + r.err));
            // AİLE and İŞ come from the file and GENEL from --kategori, so three categories are
            // new. Doğum Günü has no place in a person record.
            QCOMPARE(r.out, u"İÇE AKTARMA TAMAMLANDI: 3 KAYIT EKLENDİ, 0 MÜKERRER KAYIT ATLANDI, "
                            u"0 SATIR REDDEDİLDİ. 3 YENİ KATEGORİ EKLENDİ. TANINMAYAN SÜTUNLAR: "
                            u"Doğum Günü.\n"_s);
            QCOMPARE(records(pf.path(), Kind::Person), kPeerPersons);
            QCOMPARE(records(pf.path(), Kind::Company), QList<QStringList>());
        }
    }

    // The values a spreadsheet program shows: formats applied, formula
    // results, merged cells filled from their first cell. The workbook of
    // openpyxl holds no formula results; LibreOffice's copies (.xlsx, .ods)
    // do.
    void spreadsheetValues()
    {
        // Skipped without LibreOffice, because the openpyxl workbook holds no formula results and
        // only LibreOffice's copies are read here.
        if (soffice().isEmpty())
            QSKIP("soffice not found");
        QTemporaryDir dir;
        const QString xlsx = dir.filePath(u"f.xlsx"_s);
        QString error;
        QVERIFY2(runPython(QString::fromUtf8(kFormattedWriter), {xlsx}, &error), qPrintable(error));
        QDir(dir.path()).mkdir(u"lo"_s);
        const QString xls = convertWithLibreOffice(xlsx, u"xls"_s, dir.filePath(u"lo"_s));
        QVERIFY(!xls.isEmpty());
        const QString loXlsx = convertWithLibreOffice(xls, u"xlsx"_s, dir.filePath(u"lo"_s));
        QVERIFY(!loXlsx.isEmpty());
        const auto row = [](const char* name, const char* code, const char* phone,
                            const char* contact) {
            return record({{1, u"gıda"_s},
                           {2, QString::fromUtf8(name)},
                           {3, QString::fromUtf8(contact)},
                           {5, QString::fromUtf8(phone)},
                           {14, QString::fromUtf8(code)}});
        };
        // The merged category fills all three rows (kept in lower case, as prepareFile leaves it).
        // The '00000' format turns 6420 into 06420 and 1000 into 01000. Ak's formula gives "Ak
        // Bey" and LEN("Bal") gives "3", while Cam's empty contact gives "". The rows are compared
        // in file order, not sorted.
        const QList<QStringList> expected{row("Ak", "06420", "2125551212", "Ak Bey"),
                                          row("Bal", "34000", "3125551212", "3"),
                                          row("Cam", "01000", "5321112233", "")};
        const QString ods = convertWithLibreOffice(xls, u"ods"_s, dir.filePath(u"lo"_s));
        QVERIFY(!ods.isEmpty());
        // Only the .xlsx and the .ods LibreOffice wrote are read here; the intermediate .xls is
        // not compared.
        for (const QString& file : {loXlsx, ods}) {
            const importing::Prepared p = importing::prepareFile(file, Kind::Company);
            QList<QStringList> got;
            for (const importing::Candidate& c : p.rows)
                got.append(c.values());
            QCOMPARE(got, expected);
        }
    }

    void vCardVersions_data()
    {
        // The card's bytes, then the one person record and the one company record the card must
        // give.
        QTest::addColumn<QByteArray>("card");
        QTest::addColumn<QStringList>("person");
        QTest::addColumn<QStringList>("company");
        // The N line is cut by a quoted-printable soft line break ("=" at the line end), and the
        // FN line uses WINDOWS-1254 with a bare QUOTED-PRINTABLE parameter. For the person,
        // mobile, work and fax numbers fill 5, 7 and 9, and the notes gather the street, the ORG
        // and the NOTE. For the company, ORG is the name, FN the contact, and the mobile and work
        // numbers fill 4 and 5.
        QTest::newRow("2.1 quoted-printable, charsets, bare types")
            << QByteArray("BEGIN:VCARD\r\nVERSION:2.1\r\n"
                          "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C3=96zt=C3=BCrk;=C4=B0="
                          "\r\nbrahim;;;\r\n"
                          "FN;CHARSET=WINDOWS-1254;QUOTED-PRINTABLE:=DDbrahim =D6zt=FCrk\r\n"
                          "ORG;CHARSET=UTF-8:Kuzey A.\xC5\x9E.\r\n"
                          "TEL;CELL;PREF:+90 532 111 22 33\r\nTEL;WORK;VOICE:0212 444 55 66\r\n"
                          "TEL;WORK;FAX:0212 444 55 67\r\nEMAIL;INTERNET:Ibo@Kuzey.com\r\n"
                          "ADR;WORK;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:;;Bah=C3=A7e Sk. "
                          "4;Kad=C4=B1k=C3=B6y;=\r\n"
                          "=C4=B0stanbul;34710;T=C3=BCrkiye\r\n"
                          "NOTE;ENCODING=QUOTED-PRINTABLE:ak=C5=9Fam ara\r\nEND:VCARD\r\n")
            << record({{1, u"GENEL"_s},
                       {2, u"İBRAHİM"_s},
                       {3, u"ÖZTÜRK"_s},
                       {5, u"+90 532 111 22 33"_s},
                       {7, u"0212 444 55 66"_s},
                       {9, u"0212 444 55 67"_s},
                       {11, u"TÜRKİYE"_s},
                       {12, u"İSTANBUL"_s},
                       {13, u"KADIKÖY"_s},
                       {14, u"34710"_s},
                       {15, u"Ibo@Kuzey.com"_s},
                       {17, u"BAHÇE SK. 4\nKUZEY A.Ş.\nAKŞAM ARA"_s}})
            << record({{1, u"GENEL"_s},
                       {2, u"KUZEY A.Ş."_s},
                       {3, u"İBRAHİM ÖZTÜRK"_s},
                       {4, u"+90 532 111 22 33"_s},
                       {5, u"0212 444 55 66"_s},
                       {9, u"0212 444 55 67"_s},
                       {11, u"TÜRKİYE"_s},
                       {12, u"İSTANBUL"_s},
                       {13, u"KADIKÖY"_s},
                       {14, u"34710"_s},
                       {15, u"Ibo@Kuzey.com"_s},
                       {17, u"BAHÇE SK. 4\nAKŞAM ARA"_s}});
        // LF line ends, and the home number is folded onto a line that starts with a space and is
        // joined back together. The escaped comma, "\;" in the URL and "\n" in NOTE are unescaped,
        // and the ORG units are joined with a space. For the person the three mobiles fill 5, 6
        // and 8; for the company they fill 4, 8 and 6, and the home number fills 5.
        QTest::newRow("3.0 folding, escapes, TYPE lists")
            << QByteArray(
                   "BEGIN:VCARD\nVERSION:3.0\nN:G\xC3\xBCne\xC5\x9F;\xC3\x87i\xC4\x9F"
                   "dem;Naz;;\nFN:\xC3\x87i\xC4\x9F"
                   "dem Naz G\xC3\xBCne\xC5\x9F\n"
                   "ORG:Deniz\\, Kum ve G\xC3\xBCne\xC5\x9F;Sat\xC4\xB1\xC5\x9F\n"
                   "item1.TEL;TYPE=CELL,VOICE:0533 000 11 22\nTEL;TYPE=HOME:0232 1\n"
                   " 23 45 67\nTEL;TYPE=CELL:0534 999 88 77\nTEL;TYPE=CELL:0535 999 88 77\n"
                   "EMAIL;TYPE=INTERNET:a@b.c\nEMAIL:ikinci@b.c\nURL:http://Deniz.example/a\\;b\n"
                   "NOTE:ilk satır\\nikinci\\, satır\nPHOTO;ENCODING=b;TYPE=JPEG:AAAA\nEND:VCARD\n")
            << record(
                   {{1, u"GENEL"_s},
                    {2, u"ÇİĞDEM NAZ"_s},
                    {3, u"GÜNEŞ"_s},
                    {5, u"0533 000 11 22"_s},
                    {6, u"0534 999 88 77"_s},
                    {7, u"0232 123 45 67"_s},
                    {8, u"0535 999 88 77"_s},
                    {15, u"a@b.c"_s},
                    {16, u"http://Deniz.example/a;b"_s},
                    {17,
                     u"DENİZ, KUM VE GÜNEŞ SATIŞ\nE-MAIL: ikinci@b.c\nİLK SATIR\nİKİNCİ, SATIR"_s}})
            << record({{1, u"GENEL"_s},
                       {2, u"DENİZ, KUM VE GÜNEŞ SATIŞ"_s},
                       {3, u"ÇİĞDEM NAZ GÜNEŞ"_s},
                       {4, u"0533 000 11 22"_s},
                       {5, u"0232 123 45 67"_s},
                       {6, u"0535 999 88 77"_s},
                       {8, u"0534 999 88 77"_s},
                       {15, u"a@b.c"_s},
                       {16, u"http://Deniz.example/a;b"_s},
                       {17, u"E-MAIL: ikinci@b.c\nİLK SATIR\nİKİNCİ, SATIR"_s}});
        // Without N, FN is split at its last word (CAN becomes the surname). The tel: scheme is
        // dropped from the numbers, and the quoted ";" inside the LABEL parameter does not split
        // the ADR value. The first CATEGORIES entry becomes the category even though --kategori is
        // given.
        QTest::newRow("4.0 quoted types, tel URIs, no N")
            << QByteArray("BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Ali Veli Can\r\n"
                          "TEL;VALUE=uri;TYPE=\"cell,voice\":tel:+90-555-123-4567\r\n"
                          "TEL;VALUE=uri;TYPE=work:tel:+90-212-000-0000\r\n"
                          "ADR;LABEL=\"Cad. No:100; Kat 2\";TYPE=work:;;Cad. No:100;Kadıköy;"
                          "İstanbul;34710;Türkiye\r\n"
                          "CATEGORIES:iş arkadaşı,spor\r\nEND:VCARD\r\n")
            << record({{1, u"İŞ ARKADAŞI"_s},
                       {2, u"ALİ VELİ"_s},
                       {3, u"CAN"_s},
                       {5, u"+90-555-123-4567"_s},
                       {7, u"+90-212-000-0000"_s},
                       {11, u"TÜRKİYE"_s},
                       {12, u"İSTANBUL"_s},
                       {13, u"KADIKÖY"_s},
                       {14, u"34710"_s},
                       {17, u"CAD. NO:100"_s}})
            << record({{1, u"İŞ ARKADAŞI"_s},
                       {2, u"ALİ VELİ CAN"_s},
                       {4, u"+90-555-123-4567"_s},
                       {5, u"+90-212-000-0000"_s},
                       {11, u"TÜRKİYE"_s},
                       {12, u"İSTANBUL"_s},
                       {13, u"KADIKÖY"_s},
                       {14, u"34710"_s},
                       {17, u"CAD. NO:100"_s}});
    }
    void vCardVersions()
    {
        QFETCH(QByteArray, card);
        QFETCH(QStringList, person);
        QFETCH(QStringList, company);
        QTemporaryDir dir;
        const QString file = dir.filePath(u"rehber.vcf"_s);
        writeFile(file, card);
        ProgramFolder pf;
        // Both books are filled from the same file in one folder, persons first, then companies;
        // each book is checked on its own.
        Run r = importFile(file, pf.path(), {u"--kisiler"_s, u"--kategori"_s, u"genel"_s});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(records(pf.path(), Kind::Person), QList<QStringList>{person});
        r = importFile(file, pf.path(), {u"--kategori"_s, u"genel"_s});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(records(pf.path(), Kind::Company), QList<QStringList>{company});
    }

    // The program's own export, imported into an empty program folder,
    // gives the same records and categories; a list split over several
    // sheets comes back whole.
    void exportRoundTrip_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("rowsPerSheet");
        // kSheetDataRows rows per sheet is the ordinary export; 7 rows per sheet splits the list
        // over several sheets.
        QTest::newRow("companies") << int(Kind::Company) << listutil::kSheetDataRows;
        QTest::newRow("persons") << int(Kind::Person) << listutil::kSheetDataRows;
        QTest::newRow("companies over sheets") << int(Kind::Company) << 7;
    }
    void exportRoundTrip()
    {
        QFETCH(int, kind);
        QFETCH(int, rowsPerSheet);
        const Kind k = Kind(kind);
        const screens::RecordKind& rk = screens::recordKind(k);
        QTemporaryDir target;
        QList<QStringList> original;
        QStringList usedCategories;
        {
            // The source folder exists only inside this block; its records, rows and categories
            // are copied out before the import into another folder.
            ProgramFolder source;
            setup::addSampleData(source.path(), {60, 60});
            // A value the entry screen cannot produce but the edit screen
            // can (ordinary capitals), a quote and a line break.
            store::Connection conn(store::connectionString(store::Db::Firmalar, source.path()));
            QStringList odd = record({{1, u"ÖZEL"_s},
                                      {2, u"ISTANBUL 'TİC' \"A\""_s},
                                      {4, u"0532"_s},
                                      {17, u"İKİ\nSATIR"_s},
                                      {15, u"X@Y.z"_s},
                                      {16, u"www.X.com"_s}});
            // Inserted directly through the connection, so the value keeps its plain-I capitals,
            // quotes and line break as given.
            conn.execute(store::statementText(rk.insert), odd);
            original = records(source.path(), k);
            QList<QStringList> rows;
            store::RecordSet rs(conn, store::statementText(rk.list, true));
            for (; !rs.eof(); rs.moveNext()) {
                QStringList r;
                for (const char* c : screens::kColumns)
                    r.append(rs.field(c));
                // Each exported row carries the 17 values plus "kodu" as an 18th entry;
                // usedCategories keeps each first value once.
                r.append(rs.field("kodu"));
                rows.append(r);
                if (!usedCategories.contains(r[0]))
                    usedCategories.append(r[0]);
            }
            QStringList captions;
            for (int v = 1; v <= screens::kValueCount; ++v)
                captions.append(rk.label(v));
            // The ordinary case goes through exportList, whose file chooser is sent to the target
            // folder and accepted; one message is expected afterwards.
            if (rowsPerSheet == listutil::kSheetDataRows) {
                ScriptedSeam seam;
                seam.modalHandlers.push_back([&](QDialog* d) {
                    static_cast<QFileDialog*>(d)->setDirectory(target.path());
                    d->accept();
                    return d->result();
                });
                listutil::exportList(nullptr, rk, captions, rows);
                QCOMPARE(seam.messages.size(), 1);
            } else {
                // One caption for each value of a row: the 18th, for kodu, is left empty.
                captions.append(QString());
                QVERIFY(listutil::writeTextWorkbook(listutil::exportPath(target.path(), rk),
                                                    captions, rows, rowsPerSheet)
                            .ok);
            }
        }
        usedCategories.sort();
        // Both branches write the same path, which the import then reads.
        const QString file = listutil::exportPath(target.path(), rk);
        QVERIFY(QFile::exists(file));
        ProgramFolder empty;
        QStringList options;
        if (k == Kind::Person)
            options << u"--kisiler"_s;
        const Run r = importFile(file, empty.path(), options);
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        // Every original record is added with none skipped or rejected, and no column goes
        // unrecognized, including the one with the empty caption.
        QVERIFY2(
            r.out.startsWith(u"İÇE AKTARMA TAMAMLANDI: %1 KAYIT EKLENDİ, 0 MÜKERRER KAYIT ATLANDI, "
                             u"0 SATIR REDDEDİLDİ."_s.arg(original.size())),
            qPrintable(r.out));
        QVERIFY2(!r.out.contains(u"TANINMAYAN"_s), qPrintable(r.out));
        QCOMPARE(records(empty.path(), k), original);
        QCOMPARE(categories(empty.path(), k), usedCategories);
        // Importing the same file again adds nothing.
        const Run again = importFile(file, empty.path(), options);
        // The second run finds every record as a duplicate of the first run's.
        QVERIFY(again.out.contains(u": 0 KAYIT EKLENDİ, %1 MÜKERRER"_s.arg(original.size())));
        QCOMPARE(records(empty.path(), k), original);
    }

    // A row is a duplicate when its folded name matches a record's and so
    // does its first telephone number (digits only, with or without 0 or
    // +90) or its e-mail address; the name alone only when neither has a
    // number or an address. Within the file as well as against the book.
    void duplicates()
    {
        ProgramFolder pf;
        {
            store::Connection conn(store::connectionString(store::Db::Firmalar, pf.path()));
            conn.execute(store::statementText(store::Sql::CompanyInsert),
                         record({{1, u"A"_s},
                                 {2, u"ÇINAR LTD"_s},
                                 {4, u"0532 111 22 33"_s},
                                 {12, u"İZMİR"_s},
                                 {15, u"bilgi@cinar.com"_s}}));
            // A direct insert does not create the category, so A is stored on its own.
            conn.execute(store::statementText(store::Sql::CompanyCategoryAdd), {u"A"_s});
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(u"d.csv"_s);
        // Traced: row 1 matches by name and digits (+90 dropped) and row 2 by its first number,
        // the İŞ TEL-1 value, since its mobile is empty. Row 3 has another number and is added,
        // and row 4 duplicates it within the file. Row 5 matches the address regardless of case.
        // Ayla is added, Bora added once and then matched by name alone, and both nameless rows
        // are added. That makes five added and five skipped.
        writeFile(file, "Firma,Kategori,Cep,Telefon,Şehir,Adres,E-posta\n"
                        "çınar ltd,b,+90 (532) 111 2233,,ankara,,\n"   // same name and phone
                        "Çınar Ltd,a,,0532 111 22 33,,,\n"             // first phone is İŞ TEL-1
                        "Çınar Ltd,a,0532 111 22 34,,,,\n"             // another phone
                        "Çınar Ltd,a,0532 111 22 34,,,başka adres,\n"  // as the row before
                        "Çınar Ltd,a,,,,,BILGI@cinar.com\n"            // same address
                        "Ayla,a,,,izmir,,\n"                           // shares the city only
                        "Bora,a,,,izmir,,\n"
                        "Bora,a,,,,,\n"            // the name alone
                        ",a,,,,yalnız adres,\n"    // no name: never a
                        ",A,,,,YALNIZ ADRES,\n");  // duplicate
        const Run r = importFile(file, pf.path());
        QCOMPARE(r.exitCode, 0);
        // The record stored without its mailing row gets it.
        QCOMPARE(r.out, u"İÇE AKTARMA TAMAMLANDI: 5 KAYIT EKLENDİ, 5 MÜKERRER KAYIT ATLANDI, "
                        u"0 SATIR REDDEDİLDİ. DAHA ÖNCE EKLENMİŞ 1 KAYDIN E-POSTA LİSTESİ "
                        u"SATIRI EKLENDİ.\n"_s);
        QCOMPARE(records(pf.path(), Kind::Company),
                 (QList<QStringList>{
                     record({{1, u"A"_s}, {2, u""_s}, {17, u"YALNIZ ADRES"_s}}),
                     record({{1, u"A"_s}, {2, u""_s}, {17, u"YALNIZ ADRES"_s}}),
                     record({{1, u"A"_s}, {2, u"AYLA"_s}, {12, u"İZMİR"_s}}),
                     record({{1, u"A"_s}, {2, u"BORA"_s}, {12, u"İZMİR"_s}}),
                     record({{1, u"A"_s},
                             {2, u"ÇINAR LTD"_s},
                             {4, u"0532 111 22 33"_s},
                             {12, u"İZMİR"_s},
                             {15, u"bilgi@cinar.com"_s}}),
                     record({{1, u"A"_s}, {2, u"ÇINAR LTD"_s}, {4, u"0532 111 22 34"_s}})}));
        // The category of the skipped row is not created.
        QCOMPARE(categories(pf.path(), Kind::Company), QStringList{u"A"_s});
    }

    // A file that cannot be read, or a store failure half-way, writes
    // nothing: no record, no category.
    void damagedFilesWriteNothing_data()
    {
        // File name, its bytes, and a text the error message must contain.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        QTest::newRow("csv: quote never closed")
            << u"a.csv"_s << QByteArray("Ad,Kategori\nA,x\n\"B,x\nC,x\n")
            << u"DOSYA BOZUK: 3. SATIRDA AÇILAN TIRNAK KAPANMIYOR."_s;
        // The message names the line, 3, where the bytes fit none of the accepted encodings.
        QTest::newRow("csv: unknown encoding")
            << u"b.csv"_s << QByteArray("Firma,Kategori\nA,x\nB\x81\xE7,x\n")
            << u"KODLAMASI TANINMADI (UTF-8, WINDOWS-1254, ISO-8859-9 YA DA DOS TÜRKÇE OLMALI): 3. "
               u"SATIR."_s;
        QTest::newRow("csv: UTF-8 and Windows-1254 mixed")
            << u"m.csv"_s
            << QByteArray("Ad,Kategori\n\xC3\x87"
                          "a\xC4\x9F,x\n\xDE\xF6"
                          "len,x\n")
            << u"DOSYADA KODLAMALAR KARIŞIK YA DA UTF-8 BOZUK: 3. SATIR."_s;
        // The length is passed explicitly because the bytes contain zeros; QByteArray from a bare
        // char pointer would stop at the first one.
        QTest::newRow("csv: UTF-16 cut in a character")
            << u"u.csv"_s
            << QByteArray("\xFF\xFE"
                          "A\0d\0\n\0\x00\xD8",
                          10)
            << u"DOSYA BOZUK: 2. SATIRDA GEÇERSİZ UTF-16 KARAKTERİ VAR."_s;
        // Twelve bytes of UTF-16 without a byte order mark are not taken as UTF-16.
        QTest::newRow("csv: UTF-16 without its mark")
            << u"c.csv"_s << QByteArray("F\0i\0r\0m\0a\0\n\0", 12) << u"KODLAMASI TANINMADI"_s;
        QTest::newRow("csv: no known caption") << u"d.csv"_s << QByteArray("foo,bar\n1,2\n")
                                               << u"SÜTUN BAŞLIKLARININ HİÇBİRİ TANINMADI"_s;
        // A byte order mark and blank lines leave no row to read.
        QTest::newRow("csv: empty")
            << u"k.csv"_s << QByteArray("\xEF\xBB\xBF\r\n\r\n") << u"DOSYADA OKUNACAK SATIR YOK."_s;
        // A text file under an .xls name is refused as damaged; unlike the HTML page in
        // htmlAndUnicodeText, it is not read by its content.
        QTest::newRow("xls: not a workbook")
            << u"e.xls"_s << QByteArray("Firma,Kategori\nA,x\n") << u"DOSYA BOZUK"_s;
        // The ZIP local header signature followed by nothing usable.
        QTest::newRow("xlsx: not a ZIP archive")
            << u"f.xlsx"_s << QByteArray("PK\3\4 nothing more") << u"DOSYA BOZUK"_s;
        QTest::newRow("vcf: card never ends")
            << u"g.vcf"_s
            << QByteArray("BEGIN:VCARD\nVERSION:3.0\nFN:A\nBEGIN:VCARD\nFN:B\nEND:VCARD\n")
            << u"DOSYA BOZUK: 1. SATIRDAKİ KART BİTMİYOR."_s;
        QTest::newRow("vcf: not a vCard")
            << u"h.vcf"_s << QByteArray("hello\n") << u"VCARD DOSYASI DEĞİL"_s;
        // "ZZ" after "=" is not a hexadecimal pair.
        QTest::newRow("vcf: bad quoted-printable")
            << u"i.vcf"_s
            << QByteArray("BEGIN:VCARD\nFN;ENCODING=QUOTED-PRINTABLE:A=ZZ\nEND:VCARD\n")
            << u"QUOTED-PRINTABLE"_s;
        // The extension of a PDF is none of the kinds the import reads.
        QTest::newRow("unknown kind of file")
            << u"j.pdf"_s << QByteArray("%PDF") << u"DOSYA TÜRÜ TANINMADI"_s;
    }
    void damagedFilesWriteNothing()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString file = dir.filePath(name);
        writeFile(file, bytes);
        checkNothingWritten(file, message);
    }

    // Spreadsheets written by the peers, then cut short or with a part's
    // compressed data spoilt.
    void damagedSpreadsheetsWriteNothing()
    {
        QTemporaryDir dir;
        const QString xlsx = dir.filePath(u"p.xlsx"_s);
        QString error;
        QVERIFY2(runPython(QString::fromUtf8(kXlsxWriter), {xlsx}, &error), qPrintable(error));
        const QByteArray whole = readAll(xlsx);
        // Half the archive is kept, so the ZIP's end is missing.
        writeFile(dir.filePath(u"cut.xlsx"_s), whole.left(whole.size() / 2));
        checkNothingWritten(dir.filePath(u"cut.xlsx"_s), u"DOSYA BOZUK"_s);
        // Spoil the sheet's compressed data (the CRC or the inflation fails).
        QByteArray spoilt = whole;
        // The first occurrence of the sheet entry's name; the 20 bytes from 40 past it are spoilt.
        const qsizetype sheet = spoilt.indexOf("xl/worksheets/sheet1.xml");
        QVERIFY(sheet > 0);
        // XOR with 0x5A changes every one of the 20 bytes.
        for (qsizetype i = sheet + 40; i < sheet + 60; ++i)
            spoilt[i] = char(spoilt[i] ^ 0x5A);
        writeFile(dir.filePath(u"spoilt.xlsx"_s), spoilt);
        checkNothingWritten(dir.filePath(u"spoilt.xlsx"_s), u"DOSYA BOZUK"_s);
        // The .xlsx checks have already run when this skips the .xls part.
        if (soffice().isEmpty())
            QSKIP("soffice not found: the .xls written by LibreOffice is not tried");
        // Written into dir itself: p.xls does not clash with p.xlsx.
        const QString xls = convertWithLibreOffice(xlsx, u"xls"_s, dir.path());
        QVERIFY(!xls.isEmpty());
        const QByteArray book = readAll(xls);
        writeFile(dir.filePath(u"cut.xls"_s), book.left(book.size() / 3));
        checkNothingWritten(dir.filePath(u"cut.xls"_s), u"DOSYA BOZUK"_s);
    }

    void storeFailureWritesNothing()
    {
        ProgramFolder pf;
        {
            store::Connection conn(store::connectionString(store::Db::Firmalar, pf.path()));
            // The trigger aborts any insert whose name is PATLA. The file's "patla" row is
            // upper-cased to PATLA, so the abort comes after A and B are inserted.
            conn.execute(
                u"create trigger patla before insert on KAYITLAR when new.firma_adi = 'PATLA' "
                u"begin select raise(abort, 'yazılamadı'); end"_s);
        }
        QTemporaryDir dir;
        const QString file = dir.filePath(u"s.csv"_s);
        writeFile(file, "Firma,Kategori\nA,yeni\nB,yeni2\npatla,x\nC,x\n");
        const Run r = importFile(file, pf.path());
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QVERIFY2(
            r.err.startsWith(u"İÇE AKTARILAMADI, HİÇBİR KAYIT EKLENMEDİ. VERİTABANI HATASI: "_s),
            qPrintable(r.err));
        // Nothing of A or B survives, and neither do the categories yeni and yeni2.
        QCOMPARE(records(pf.path(), Kind::Company), QList<QStringList>());
        QCOMPARE(categories(pf.path(), Kind::Company), QStringList());
    }

    // Added companies leave their mailing rows as a company saved on the
    // entry screen does: the folded category as a group (once), and one
    // address row each. Persons leave none. A mailing list that cannot be
    // written keeps the imported records and says so.
    void mailingRows()
    {
        ProgramFolder pf;
        QTemporaryDir dir;
        const QString file = dir.filePath(u"m.csv"_s);
        writeFile(
            file,
            "Firma,Kategori,E-posta\nBir,otel,bir@otel.com\nİki,otel,\nÜç,kafe,uc@kafe.com\n");
        QCOMPARE(importFile(file, pf.path()).exitCode, 0);
        const auto mailing = [&](const QString& sql) {
            QStringList out;
            store::Connection conn(store::connectionString(store::Db::Meltrabulten, pf.path()));
            for (store::RecordSet rs(conn, sql); !rs.eof(); rs.moveNext())
                out << rs.field(0);
            return out;
        };
        // One group per folded category, once each, in the order they first appear.
        QCOMPARE(mailing(u"select grupadi from gruplar order by rowid"_s),
                 (QStringList{u"OTEL"_s, u"KAFE"_s}));
        // One mailing row per company; İki, without an e-mail address, still leaves a row whose
        // address is empty.
        QCOMPARE(mailing(u"select grupadi || ' ' || mail from mailler order by rowid"_s),
                 (QStringList{u"OTEL bir@otel.com"_s, u"OTEL "_s, u"KAFE uc@kafe.com"_s}));

        const QString persons = dir.filePath(u"p.csv"_s);
        writeFile(persons, "KİŞİ ADI,SOYADI,KATEGORİ,E-MAIL\nAli,Kaya,aile,ali@ev.com\n");
        QCOMPARE(importFile(persons, pf.path(), {u"--kisiler"_s}).exitCode, 0);
        // The person import leaves the count at the three company rows.
        QCOMPARE(mailing(u"select count(*) from mailler"_s), QStringList{u"3"_s});

        {
            store::Connection conn(store::connectionString(store::Db::Meltrabulten, pf.path()));
            // Every insert into mailler now aborts.
            conn.execute(u"create trigger dolu before insert on mailler "
                         u"begin select raise(abort, 'disk dolu'); end"_s);
        }
        writeFile(file, "Firma,Kategori,E-posta\nDört,otel,dort@otel.com\n");
        const Run r = importFile(file, pf.path());
        // Exit code 1 even though the record is kept: the book holds Bir, İki, Üç and Dört.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(u"1 KAYIT EKLENDİ"_s) &&
                     r.out.contains(u"ANCAK E-POSTA LİSTESİNE YAZILAMADI"_s),
                 qPrintable(r.out));
        QCOMPARE(records(pf.path(), Kind::Company).size(), 4);
        // The same file again, once the mailing list can be written: the
        // record is found, its missing mailing row added.
        {
            store::Connection conn(store::connectionString(store::Db::Meltrabulten, pf.path()));
            conn.execute(u"drop trigger dolu"_s);
        }
        const Run again = importFile(file, pf.path());
        QCOMPARE(again.exitCode, 0);
        QVERIFY2(again.out.contains(u"1 MÜKERRER KAYIT ATLANDI"_s) &&
                     again.out.contains(u"1 KAYDIN E-POSTA LİSTESİ SATIRI EKLENDİ"_s),
                 qPrintable(again.out));
        QCOMPARE(mailing(u"select grupadi || ' ' || mail from mailler where mail like 'd%'"_s),
                 QStringList{u"OTEL dort@otel.com"_s});
        // A third run finds the record and its mailing row both in place, so the summary has no
        // mailing sentence.
        QCOMPARE(importFile(file, pf.path()).out,
                 u"İÇE AKTARMA TAMAMLANDI: 0 KAYIT EKLENDİ, 1 MÜKERRER KAYIT ATLANDI, "
                 u"0 SATIR REDDEDİLDİ.\n"_s);
    }

    void commandLineMisuse()
    {
        ProgramFolder pf;
        QTemporaryDir dir;
        // Only the file and no folder: exit code 2 and the usage text.
        Run r = runSetup({u"--ice-aktar"_s, u"x.csv"_s});
        QCOMPARE(r.exitCode, 2);
        QVERIFY(r.err.startsWith(u"Kullanım:"_s));
        r = importFile(dir.filePath(u"yok.csv"_s), pf.path());
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(u"DOSYA BULUNAMADI"_s), qPrintable(r.err));
        writeFile(dir.filePath(u"a.csv"_s), "Firma,Kategori\nA,x\n");
        // The temporary folder is not a program folder, and the error names the database it is
        // missing.
        r = importFile(dir.filePath(u"a.csv"_s), dir.path());
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(u"firmalar.mdb"_s), qPrintable(r.err));
    }

private:
    // The folder holds one person stored directly, which leaves no category row. The empty
    // category list therefore shows that the failed import created neither yeni nor anything else.
    void checkNothingWritten(const QString& file, const QString& message)
    {
        ProgramFolder pf;
        {
            store::Connection conn(store::connectionString(store::Db::Firmalar, pf.path()));
            conn.execute(store::statementText(store::Sql::PersonInsert),
                         record({{1, u"K"_s}, {2, u"VAR"_s}}));
        }
        const auto before = records(pf.path(), Kind::Person);
        // Persons with --kategori yeni, so a partial import would leave records or the yeni
        // category behind.
        const Run r = importFile(file, pf.path(), {u"--kisiler"_s, u"--kategori"_s, u"yeni"_s});
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.out, QString());
        QVERIFY2(r.err.startsWith(u"İÇE AKTARILAMADI, HİÇBİR KAYIT EKLENMEDİ. "_s),
                 qPrintable(r.err));
        QVERIFY2(r.err.contains(message), qPrintable(r.err));
        QCOMPARE(records(pf.path(), Kind::Person), before);
        QCOMPARE(categories(pf.path(), Kind::Person), QStringList());
    }
};

QTEST_MAIN(TestImport)
#include "tst_import.moc"
