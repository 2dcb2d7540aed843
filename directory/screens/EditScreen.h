#pragma once
// The record edit screen (Form4 companies, Form9 persons): changes one
// record, selected by the key of the list row it was filled from.

#include "RecordForm.h"

namespace screens {

class EditScreen : public RecordForm {
    Q_OBJECT
public:
    EditScreen(const RecordKind& kind, ListHost& list, QWidget* parent = nullptr);

    // Fills the boxes from a list row (19 cells) and keeps it: the save
    // applies to the record as it was read.
    void fillFrom(const QStringList& row);

    // BilgiDuzenle (Button1, F2): the update, the list reloaded, the message,
    // the screen closed. A failure is reported and the screen stays open
    // with the user's input; so does a record another desk changed or
    // deleted since it was read (the screen offers its current values).
    void BilgiDuzenle();

private:
    QStringList read_;
};

}  // namespace screens
