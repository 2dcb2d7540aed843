#pragma once
#include <QString>

namespace Turkish {

// Folds a text to capitals by the Turkish alphabet: i→İ, ı→I, ş→Ş, ö→Ö,
// ğ→Ğ, ç→Ç, ü→Ü, then every other character to its ordinary capital.
// Each character maps to exactly one character; folding is idempotent.
QString BuyukHarfYap(const QString& text);

// The language-independent one-to-one upper-casing: both i and ı become I.
// Characters whose capital is more than one character (ß) stay as they are.
QString ordinaryUpper(const QString& text);

}  // namespace Turkish
