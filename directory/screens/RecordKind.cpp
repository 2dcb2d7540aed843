#include "RecordKind.h"

#include <initializer_list>

namespace screens {

namespace {
std::array<bool, kValueCount> columnSet(std::initializer_list<int> columns)
{
    std::array<bool, kValueCount> set{};
    for (const int c : columns)
        set[static_cast<size_t>(c)] = true;
    return set;
}
}  // namespace

const RecordKind& company()
{
    static const RecordKind k{
        store::company(),
        {"Form1", "ExcelDokum.xls", columnSet({0, 1, 10, 11, 12})},
        "VELMORA",
        "Form2",
        "FİRMA EKLE",
        "Form4",
        "FİRMA BİLGİ DÜZENLE",
        "Form5",
        "FİRMA DETAYLARI",
        "Form3",
        "KATEGORİ BİLGİLERİ",
        {"KATEGORİ", "FİRMA ADI", "İLGİLİ KİŞİ-1", "CEP TEL-1", "İŞ TEL-1", "İŞ TEL-2",
         "İLGİLİ KİŞİ-2", "CEP TEL-2", "FAKS-1", "FAKS-2", "ÜLKE", "ŞEHİR", "İLÇE", "POSTA KODU",
         "E-MAIL", "WEB SİTE", "AÇIK ADRES"},
        "FİRMA KATEGORİSİ",
        "Bulunan Firma Sayısı: ",
        " FİRMASI SİLİNSİN Mİ?",
        "DÜZENLENECEK FİRMA YOK.",
        "DETAYINA BAKILACAK FİRMA YOK.",
        "SİLİNECEK FİRMA YOK.",
        "FİRMA YOK",
        "FİRMA  BİLGİLERİNİ GİRİNİZ",
        "FİRMA EKLE -F2-",
        "LÜTFEN FİRMA İÇİN BİR KATEGORİ SEÇİNİZ.",
        "BU FİRMAYI EKLEMEK İSTİYOR MUSUNUZ?",
        "FİRMA  BİLGİLERİNİ DÜZENLE",
        "FİRMA BİLGİLERİ GÜNCELLENDİ.",
        "FİRMA  DETAYLARI",
        1635,
        7050,
        false,
        "KATEGORİ  BİLGİLERİNİ GİRİNİZ",
        "FİRMA KATEGORİ",
        "Kayıtlı Firma Kategori Sayısı: ",
        "LÜTFEN FİRMA KATEGORİ İSMİ GİRİNİZ.",
        " KATEGORİSİ SİLİNSİN Mİ?",
        true,
        true,
        true,
        true,
        true,
    };
    return k;
}

const RecordKind& person()
{
    static const RecordKind k{
        store::person(),
        {"Form6", "ExcelKisiDokum.xls", columnSet({0, 1, 2, 10, 11, 12})},
        "KİŞİ KAYIT REHBERİ",
        "Form7",
        "KİŞİ EKLE",
        "Form9",
        "KİŞİ BİLGİLERİNİ DÜZENLE",
        "Form10",
        "KİŞİ DETAYLARI",
        "Form8",
        "KİŞİ KATEGORİSİ",
        {"KATEGORİ", "KİŞİ ADI", "SOYADI", "TC KİMLİK", "CEP TEL-1", "CEP TEL-2", "İŞ TEL-1",
         "İŞ TEL-2", "FAKS-1", "FAKS-2", "ÜLKE", "ŞEHİR", "İLÇE", "POSTA KODU", "E-MAIL",
         "WEB SİTE", "AÇIK ADRES"},
        "KİŞİ KATEGORİSİ",
        "Bulunan Kişi Sayısı: ",
        " KİŞİ SİLİNSİN Mİ?",
        "DÜZENLENECEK KİŞİ YOK.",
        "DETAYINA BAKILACAK KİŞİ YOK.",
        "SİLİNECEK KİŞİ YOK.",
        "KİŞİ YOK",
        "KİŞİ BİLGİLERİNİ GİRİNİZ",
        "KİŞİ EKLE -F2-",
        "LÜTFEN KİŞİ İÇİN BİR KİŞİ KATEGORİSİ SEÇİNİZ.",
        "BU KİŞİYİ EKLEMEK İSTİYOR MUSUNUZ?",
        "KİŞİ BİLGİLERİNİ DÜZENLE",
        "KİŞİ BİLGİLERİ GÜNCELLENDİ.",
        "KİŞİ DETAYLARI",
        945,
        6420,
        true,
        "KİŞİ KATEGORİ  BİLGİLERİNİ GİRİNİZ",
        "KİŞİ KATEGORİ",
        "Kayıtlı Kişi Kategori Sayısı: ",
        "LÜTFEN KİŞİ KATEGORİ İSMİ GİRİNİZ.",
        " KİŞİ KATEGORİSİ SİLİNSİN Mİ?",
        false,
        false,
        false,
        false,
        false,
    };
    return k;
}

const RecordKind& recordKind(Kind k)
{
    return k == Kind::Company ? company() : person();
}

}  // namespace screens
