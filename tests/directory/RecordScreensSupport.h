#pragma once
// Helpers shared by the tests of the record screens: a list host that
// records its reloads and hands out a chosen row, and direct reads of the
// database files to see what a screen wrote.

#include "screens/ListHost.h"
#include "screens/RecordKind.h"
#include "store/Store.h"

#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QLineEdit>
#include <QList>
#include <QPlainTextEdit>
#include <QStringList>
#include <QTest>
#include <QWidget>

// The boxes of a record screen: Text2 to Text16, the address Text17 and the
// category box Combo1.
inline QLineEdit* line(QWidget* screen, int n)
{
    return screen->findChild<QLineEdit*>(QStringLiteral("Text%1").arg(n));
}
inline QPlainTextEdit* address(QWidget* screen)
{
    return screen->findChild<QPlainTextEdit*>(QStringLiteral("Text17"));
}
inline QComboBox* combo(QWidget* screen)
{
    return screen->findChild<QComboBox*>(QStringLiteral("Combo1"));
}

class FakeList : public screens::ListHost {
public:
    void DetayliAra() override { ++reloads; }
    QStringList selectedRow() const override { return row; }
    QWidget* hostWidget() override { return nullptr; }

    int reloads = 0;
    QStringList row;
};

// Every row of a table as its columns' texts, in key order when the table
// has a key.
inline QList<QStringList> tableRows(store::Db db, const QString& table, const QStringList& columns,
                                    const QString& order = QStringLiteral("kodu"))
{
    store::Connection c(db);
    QString sql = QStringLiteral("select * from ") + table;
    if (!order.isEmpty())
        sql += QStringLiteral(" order by ") + order;
    store::RecordSet rs(c, sql);
    QList<QStringList> rows;
    for (; !rs.eof(); rs.moveNext()) {
        QStringList r;
        for (const QString& col : columns)
            r.append(rs.field(col.toUtf8().constData()));
        rows.append(r);
    }
    return rows;
}

inline QStringList recordColumns()
{
    QStringList c;
    for (const char* name : screens::kColumns)
        c.append(QString::fromLatin1(name));
    c.append(QStringLiteral("kodu"));
    c.append(QStringLiteral("surum"));
    return c;
}

// The records of a kind as list rows: values 1 to 17, the key and the
// change counter.
inline QList<QStringList> records(const screens::RecordKind& kind)
{
    return tableRows(store::Db::Firmalar,
                     kind.kind == screens::Kind::Company ? QStringLiteral("KAYITLAR")
                                                         : QStringLiteral("KISILER"),
                     recordColumns());
}

inline QList<QStringList> mailGroups()
{
    return tableRows(store::Db::Meltrabulten, QStringLiteral("gruplar"),
                     {QStringLiteral("grupadi")}, QStringLiteral("rowid"));
}

inline QList<QStringList> mailAddresses()
{
    return tableRows(store::Db::Meltrabulten, QStringLiteral("mailler"),
                     {QStringLiteral("grupadi"), QStringLiteral("mail")}, QStringLiteral("rowid"));
}

inline void addCategories(const screens::RecordKind& kind, const QStringList& names)
{
    for (const QString& n : names)
        store::execute(kind.categoryAdd, {n});
}

// Stores a record as given (no folding) and returns its list row.
inline QStringList addRecord(const screens::RecordKind& kind, const QStringList& values)
{
    store::execute(kind.insert, values);
    return records(kind).last();
}

// A full record whose every value names its column, with value 1 the category.
inline QStringList sampleValues(const QString& category, const QString& tag)
{
    QStringList v{category};
    for (int n = 2; n <= screens::kValueCount; ++n)
        v.append(tag + QStringLiteral(" ") +
                 QString::fromLatin1(screens::kColumns[size_t(n - 1)]).toUpper());
    return v;
}

// Makes a database file unreachable for the operations that follow.
inline void hideFile(const QString& path)
{
    QVERIFY(QFile::rename(path, path + QStringLiteral(".away")));
}
