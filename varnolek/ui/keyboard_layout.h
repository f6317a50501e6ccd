// Codes typed by a barcode scanner whose keyboard layout differs from the PC's.
//
// A scanner types a code as key strokes of its own keyboard layout, US by default, and the PC
// reads them through its own, Turkish-Q here: the key of "-" arrives as "*", that of "/" as ".",
// that of "." as "ç", and "ABC-123" becomes "ABC*123".
#pragma once

#include <QString>

namespace varnolek::ui {

// What a scanner set to the US layout meant by `typed`, as read on a Turkish-Q PC: every
// character that the Turkish-Q layout puts on another key than the US one is read back as the
// US character of that key. Works on the typed text and on its upper-case form ("Ç" as "ç",
// "Ö" as "ö", "Ş" as "ş"); other letters, digits and blanks stay as they are.
QString us_keys_on_turkish_q(const QString& typed);

}  // namespace varnolek::ui
