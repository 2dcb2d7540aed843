#pragma once
// The screens' names for the kind description, which lives with the store
// (store/RecordKind.h) so that everything below the screens can use it.

#include "store/RecordKind.h"

namespace screens {

using store::company;
using store::kColumns;
using store::Kind;
using store::kValueCount;
using store::person;
using store::RecordKind;
using store::recordKind;

}  // namespace screens
