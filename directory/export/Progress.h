#pragma once
// How a writer tells how far it got, and learns that it should stop.

#include <QtGlobal>

#include <functional>

namespace exporting {

// Called with the number of records written now and then (and once at the
// end); returns false when the export is to stop. May be called on the
// thread the export runs on.
using Progress = std::function<bool(qsizetype done)>;

// The records between two calls of the progress.
inline constexpr qsizetype kProgressStep = 256;

}  // namespace exporting
