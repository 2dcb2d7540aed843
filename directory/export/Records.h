#pragma once
// The records an export writes: those the list screen would find for a
// category (or all of them, "TÜMÜ") and a search text, put in the phone
// list's order: by category, then by name, in the lists' Turkish order.

#include "search/RowStore.h"
#include "store/RecordSchema.h"

#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace exporting {

struct Selection {
    store::Kind kind = store::Kind::Company;
    std::optional<QString> category;  // none: every category ("TÜMÜ")
    QString searchText;               // empty: every record
};

struct Records {
    store::Kind kind = store::Kind::Company;
    search::RowStore rows;         // 18 cells each: the 17 values and the key
    std::vector<qsizetype> order;  // the rows in the order they are written
    qsizetype size() const { return static_cast<qsizetype>(order.size()); }
    // Value `value` (1..17) of the n-th record in order.
    QString value(qsizetype n, int value) const;
};

// The telephone values of a kind (1..17) and what each is: the work
// numbers, the mobile numbers, the faxes, each kind's values in order.
struct PhoneValue {
    enum Type { Work, Cell, Fax };
    int value;
    Type type;
};
const std::array<PhoneValue, 6>& phoneValues(store::Kind kind);

// Reads and orders the records. Throws store::StoreError.
Records readRecords(const Selection& selection);

}  // namespace exporting
