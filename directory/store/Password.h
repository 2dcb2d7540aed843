#pragma once
// The sign-in password: a number, typed as digits with at most one decimal
// comma, stored as the decimal text of its value (no leading zeros).

#include <QString>
#include <optional>

namespace store {

// The decimal text of the number a password box holds: "0042" → "42",
// "12,50" → "12,5", ",5" → "0,5", "12," → "12". Two texts that name the same
// number give the same result. Empty when the text is no number (empty, a
// lone comma, anything but digits and one comma).
std::optional<QString> passwordNumber(const QString& text);

// The stored password (statement 19, first row). Throws StoreError when the
// password store cannot be read or holds no row.
QString readPassword();

// Writes the decimal text of `number` over the one stored row (statement
// 20). Throws StoreError when the store cannot be written or no row changed.
void writePassword(const QString& number);

// The password a new password store holds.
inline constexpr const char* kDefaultPassword = "750913";

}  // namespace store
