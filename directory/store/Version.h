#pragma once
// Saves and deletes that apply only to the record as the desk read it.
// Every record carries a change counter (kCounterColumn) that each
// save moves on; the update and delete statements name the key and the
// counter read with the record, so that a record another desk changed or
// deleted meanwhile is left as that desk left it and the caller is told.

#include "RecordSchema.h"

#include <QString>
#include <QStringList>

namespace store {

// A record as the list screens hold it: the 17 values, the key, the change
// counter.
inline constexpr int kRecordCells = kValueCount + 2;
inline constexpr int kKeyCell = kValueCount;
inline constexpr int kCounterCell = kValueCount + 1;

enum class WriteOutcome {
    Written,
    Changed,  // another desk saved the record since it was read
    Deleted,  // another desk deleted it
};

struct VersionedWrite {
    WriteOutcome outcome = WriteOutcome::Written;
    QStringList current;  // Changed: the record as it is now (kRecordCells cells)
};

// The record with `key` as it is now; empty when there is none.
QStringList readRecord(Kind kind, const QString& key);

// Saves the 17 values over the record `read` (kRecordCells cells) was read
// as. Throws StoreError.
VersionedWrite updateRecord(Kind kind, const QStringList& values, const QStringList& read);
// Deletes the record `read` was read as. Throws StoreError.
VersionedWrite deleteRecord(Kind kind, const QStringList& read);

}  // namespace store
