#include "Schema.h"

#include "Password.h"
#include "RecordSchema.h"

namespace store::schema {

namespace {

std::vector<Column> recordColumns()
{
    std::vector<Column> c;
    for (const char* name : kColumns)
        c.push_back({name, c.empty()});  // the category first, in the Turkish order
    c.push_back({kCounterColumn, false, true});
    return c;
}

}  // namespace

QStringList Table::columnNames() const
{
    QStringList names;
    if (hasKey())
        names << QString::fromLatin1(key);
    for (const Column& c : columns)
        names << QString::fromLatin1(c.name);
    return names;
}

const std::vector<Table>& tables()
{
    static const std::vector<Table> t = {
        {"KAYITLAR", Db::Firmalar, kKeyColumn, recordColumns(), true},
        {"KISILER", Db::Firmalar, kKeyColumn, recordColumns(), true},
        {"KATEGORI", Db::Firmalar, "kodu", {{"kategori", true}}},
        {"KKATEGORI", Db::Firmalar, "kodu", {{"kategori", true}}},
        {"parola", Db::Parola, "", {{"parola"}}, false, kDefaultPassword},
        {"gruplar", Db::Meltrabulten, "", {{"grupadi"}}},
        {"mailler", Db::Meltrabulten, "", {{"grupadi"}, {"mail"}}},
        {"ayarlar",
         Db::Meltrabulten,
         "id",
         {{"infMailSunucu"},
          {"infMailKullaniciAdi", true},
          {"infMailSifre"},
          {"infMailYollayanadi"}}},
    };
    return t;
}

std::vector<const Table*> allTables()
{
    std::vector<const Table*> out;
    for (const Table& t : tables())
        out.push_back(&t);
    return out;
}

std::vector<const Table*> tablesOf(Db db)
{
    std::vector<const Table*> out;
    for (const Table& t : tables())
        if (t.db == db)
            out.push_back(&t);
    return out;
}

}  // namespace store::schema
