#pragma once
// The record edit screen (Form4 companies, Form9 persons): changes one
// record, selected by the key of the list row it was filled from.

#include "RecordForm.h"

namespace screens {

class EditScreen : public RecordForm {
    Q_OBJECT
public:
    EditScreen(const RecordKind& kind, ListHost& list, QWidget* parent = nullptr);

    // Fills the boxes from a list row (18 cells) and keeps its key.
    void fillFrom(const QStringList& row);

    // BilgiDuzenle (Button1, F2): the update, the list reloaded, the message,
    // the screen closed. A failure is reported and the screen stays open
    // with the user's input.
    void BilgiDuzenle();

private:
    QString key_;
};

}  // namespace screens
