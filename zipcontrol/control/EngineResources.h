#pragma once
// The engine libraries embedded in the control: resource 1 is the extraction
// engine, resource 2 the compression engine. An unknown number, or an engine
// that was not built into this control, gives an empty view.

#include <QByteArrayView>

namespace qorazip {

QByteArrayView engineResource(int number);

}  // namespace qorazip
