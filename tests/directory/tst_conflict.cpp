// Two desks on one folder's files: a save or delete applies only to the
// record as the desk read it (the cases are in DeskConflict.h).
#include "DeskConflict.h"
#include "ProgramFolder.h"

#include <QApplication>

class TestConflict : public QObject {
    Q_OBJECT

private slots:
    void otherDeskSavesFirst()
    {
        ProgramFolder folder;
        deskconflict::otherDeskSavesFirst();
    }
    void thisDeskSavesFirst()
    {
        ProgramFolder folder;
        deskconflict::thisDeskSavesFirst();
    }
    void deleteRacesEdit()
    {
        ProgramFolder folder;
        deskconflict::deleteRacesEdit();
    }

    // A file made before the change counter gets it, every record at 0,
    // when a desk first opens it.
    void olderFileGetsTheCounter()
    {
        ProgramFolder folder;
        const QStringList row =
            addRecord(deskconflict::kind(), sampleValues(u"OTEL"_qs, u"ESKİ"_qs));
        {
            // The engine drops no column: the table is made again without it.
            store::Connection c(store::Db::Firmalar);
            c.execute(u"create table ESKI as select "_qs +
                      (QStringList{u"kodu"_qs} + recordColumns().mid(0, 17)).join(u',') +
                      u" from KAYITLAR"_qs);
            c.execute(u"drop table KAYITLAR"_qs);
            c.execute(u"alter table ESKI rename to KAYITLAR"_qs);
        }
        deskconflict::OtherDesk other(row[store::kKeyCell], deskconflict::kPhone, u"1"_qs);
        QVERIFY(other.read());
        QCOMPARE(other.go(), u"YAZILDI"_qs);
        QCOMPARE(deskconflict::stored(row[store::kKeyCell]).value(store::kCounterCell), u"1"_qs);
    }
};

int main(int argc, char** argv)
{
    if (const int desk = deskconflict::otherDeskMain(argc, argv); desk >= 0)
        return desk;
    QApplication app(argc, argv);
    TestConflict t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_conflict.moc"
