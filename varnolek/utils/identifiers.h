// How texts are compared and kept so that two records that look the same are the same: the
// composed Unicode form, the characters nobody sees, blank fields, and the Turkish letter folding
// of searches and of the identifiers that must be unique (barcode, service number, user name,
// category name).
#pragma once

#include <QString>

namespace varnolek::utils {

// The composed form (NFC): "s" followed by a combining cedilla becomes "ş". Every text the program
// stores is kept so (see stored_text).
QString nfc(const QString& text);

// Format characters that take no room and show nothing: zero-width spaces and joiners, direction
// marks and embeddings, the byte-order mark, the soft hyphen, variation selectors and the other
// default-ignorable code points.
bool is_invisible(char32_t code_point);
QString without_invisible(const QString& text);

// True when the text holds nothing a reader can see: only white space and invisible characters.
// A required field holding such a text is empty.
bool is_blank(const QString& text);

// The letter folding of searches: "İ" and "I" lower-cased the Turkish way ("i", "ı"), every other
// letter by the Unicode lower case, then "ı" taken as "i", so that "ismail", "İSMAİL" and "ISMAIL"
// all meet "İsmail". "%" and "_" are left as they are.
QString turkish_fold(const QString& text);

// The form every stored text takes: the invisible characters removed (the direction embeddings,
// overrides and isolates U+202A–U+202E and U+2066–U+2069 among them), then composed. Line breaks
// and other white space stay. A name typed as U+202E and "NALSRA" is kept as "NALSRA", so that the
// list, the receipt, the label and the report show the same letters in the same order.
QString stored_text(const QString& text);

// The form an identifier is stored in, before its own rule (a barcode is also trimmed and
// upper-cased, a service number upper-cased): the stored form of its text.
QString identifier(const QString& text);

// What two identifiers must not share: the stored form, trimmed, folded. "Tüfek" and "tüfek", a
// composed and a decomposed "Şarjör", "admin", "Admin" and "admın" each give one key.
QString identifier_key(const QString& text);

}  // namespace varnolek::utils
