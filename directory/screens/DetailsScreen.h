#pragma once
// The record details screen (Form5 companies, Form10 persons): every value
// of one record in locked boxes; nothing on it is written.

#include "RecordForm.h"

namespace screens {

class DetailsScreen : public RecordForm {
    Q_OBJECT
public:
    DetailsScreen(const RecordKind& kind, ListHost& list, QWidget* parent = nullptr);
};

}  // namespace screens
