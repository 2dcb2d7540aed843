#pragma once
// The two record kinds, company and person, share every screen. Everything
// in which the screens of the two kinds differ is described here, once per
// kind, on top of the store's description of the kind (its statements and
// tables, store/RecordKind.h) and of what the list's sorting and export
// know of it (listutil/ListKind.h).

#include "listutil/ListKind.h"
#include "store/RecordKind.h"

#include <QString>
#include <QtGlobal>

#include <array>

namespace screens {

using store::kColumns;
using store::Kind;
using store::kValueCount;

struct RecordKind : store::RecordKind, listutil::ListKind {
    // Form names and captions.
    const char* listCaption;
    const char* entryForm;  // Form2 / Form7
    const char* entryCaption;
    const char* editForm;  // Form4 / Form9
    const char* editCaption;
    const char* detailsForm;  // Form5 / Form10
    const char* detailsCaption;
    const char* categoryForm;  // Form3 / Form8
    const char* categoryCaption;

    const char* entryCategoryLabel;  // first label on the entry screen

    // List screen messages.
    const char* countPrefix;           // "Bulunan Firma Sayısı: "
    const char* deleteQuestionSuffix;  // name + this
    const char* nothingToEdit;
    const char* nothingToView;
    const char* nothingToDelete;
    const char* nothingTitle;  // "FİRMA YOK" / "KİŞİ YOK"

    // Entry, edit and details screens.
    const char* entryHeading;    // "FİRMA  BİLGİLERİNİ GİRİNİZ"
    const char* entrySave;       // "FİRMA EKLE -F2-"
    const char* noCategory;      // the entry screen's category box is empty on save
    const char* entryQuestion;   // "BU FİRMAYI EKLEMEK İSTİYOR MUSUNUZ?"
    const char* editHeading;     // "FİRMA  BİLGİLERİNİ DÜZENLE"
    const char* updated;         // "FİRMA BİLGİLERİ GÜNCELLENDİ."
    const char* detailsHeading;  // "FİRMA  DETAYLARI"
    int detailsAddressHeight;    // twips: 1635 / 945
    int detailsCloseTop;         // twips: 7050 / 6420
    bool editEnterAndQuote;      // the person edit screen moves on Enter, drops '"'

    // Category screen.
    const char* categoryHeading;       // "KATEGORİ  BİLGİLERİNİ GİRİNİZ"
    const char* categoryNameLabel;     // "FİRMA KATEGORİ"
    const char* categoryCountPrefix;   // "Kayıtlı Firma Kategori Sayısı: "
    const char* categoryEmptyName;     // "LÜTFEN FİRMA KATEGORİ İSMİ GİRİNİZ."
    const char* categoryDeleteSuffix;  // " KATEGORİSİ SİLİNSİN Mİ?"

    // Where the screens of the two kinds behave differently.
    bool categoryChoiceSearches;  // list: choosing a category, or filling the box, runs the search
    bool searchBeforeCategories;  // list load: search, then category box (else the reverse)
    bool listCategoriesFailSilently;   // list: a failed category loader stops without a message
    bool entryCategoriesFailSilently;  // entry screen: the same for its category box
    bool writesMailingRows;            // entry save: category and e-mail go to the mailing lists
};

const RecordKind& company();
const RecordKind& person();
const RecordKind& recordKind(Kind k);

}  // namespace screens
