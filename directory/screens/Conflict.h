#pragma once
// What a desk is told when another desk changed or deleted a record between
// its reading the record and its saving or deleting it (store/Version.h).

#include "store/Version.h"

class QWidget;

namespace screens {

// The edit screen's save found the record changed or deleted. For a changed
// record, asks whether to load the record as it is now; true for Yes. For a
// deleted one, says so and returns false. `read` is the record as the
// screen loaded it.
bool reportEditConflict(QWidget* parent, store::Kind kind, const QStringList& read,
                        const store::VersionedWrite& write);

// The list's delete found the record changed or deleted: says so (the list
// is then read again).
void reportDeleteConflict(QWidget* parent, store::Kind kind, const QStringList& read,
                          const store::VersionedWrite& write);

}  // namespace screens
