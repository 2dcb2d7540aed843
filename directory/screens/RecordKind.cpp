/*
 * Describes the company and person record kinds once each and hands them out by reference. Each
 * description is built on its first call and then kept for the rest of the run. That is why
 * screens such as RecordForm can keep a `const RecordKind&`. `recordKind` maps a `Kind` to one of
 * the two descriptions.
 */
#include "RecordKind.h"

namespace screens {

const RecordKind& company()
{
    // The values fill the fields in declaration order: the store base, the `ListKind` base, then
    // `listCaption` through `writesMailingRows`. Reordering fields in RecordKind.h shifts every
    // value after the change. For the company kind, the five trailing flags are all true.
    static const RecordKind k{
        store::company(),
        listutil::listKind(Kind::Company),
        "VELMORA",
        "Form2",
        "FİRMA EKLE",
        "Form4",
        "FİRMA BİLGİ DÜZENLE",
        "Form5",
        "FİRMA DETAYLARI",
        "Form3",
        "KATEGORİ BİLGİLERİ",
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
    // Same layout as the company kind. Here `editEnterAndQuote` is true, so the person edit screen
    // moves on Enter and drops the double quote. All five behaviour flags at the end are false.
    static const RecordKind k{
        store::person(),
        listutil::listKind(Kind::Person),
        "KİŞİ KAYIT REHBERİ",
        "Form7",
        "KİŞİ EKLE",
        "Form9",
        "KİŞİ BİLGİLERİNİ DÜZENLE",
        "Form10",
        "KİŞİ DETAYLARI",
        "Form8",
        "KİŞİ KATEGORİSİ",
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

// Any `Kind` other than `Kind::Company` yields the person description.
const RecordKind& recordKind(Kind k)
{
    return k == Kind::Company ? company() : person();
}

}  // namespace screens
