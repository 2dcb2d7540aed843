#pragma once
// The record entry screen (Form2 companies, Form7 persons): adds records
// one after another without closing in between.

#include "RecordForm.h"

namespace screens {

class EntryScreen : public RecordForm {
    Q_OBJECT
public:
    EntryScreen(const RecordKind& kind, ListHost& list, QWidget* parent = nullptr);

    // The save flow (Button1, F2): category test, confirmation, insert, the
    // mailing rows of a company, emptied fields with the category kept, the
    // list reloaded, focus on Text2.
    void save();

    // FirmaKaydet (company screen) / KisiKaydet (person screen): asks and
    // inserts the record of the screen's kind. False when the user declined
    // or the insert failed (the failure is reported).
    bool FirmaKaydet() { return kaydet(); }
    bool KisiKaydet() { return kaydet(); }

private:
    bool kaydet();
};

}  // namespace screens
