// Checks for values typed into forms; each answers nothing when the value passes, else one Turkish sentence.
#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace varnolek::utils {

using ValidationMessage = std::optional<QString>;

// Refuses no value, and a text that shows nothing (only white space and invisible characters,
// see is_blank); any other value passes
// (a QVariant that holds no text, such as the number zero or an empty list, passes).
ValidationMessage validate_required(const std::optional<QString>& value, const QString& field_name);
ValidationMessage validate_required(const QString& value, const QString& field_name);
ValidationMessage validate_required(const QVariant& value, const QString& field_name);

// Lengths in code points, blanks included.
ValidationMessage validate_min_length(const QString& value, int min_len, const QString& field_name);
ValidationMessage validate_max_length(const QString& value, int max_len, const QString& field_name);

// Whole-text matches over the ASCII classes only; nothing is trimmed first.
ValidationMessage validate_email(const QString& email);
// White space and hyphens are dropped first; then an optional "+90" or "0" and a ten-digit number
// starting with 5.
ValidationMessage validate_phone(const QString& phone);
ValidationMessage validate_sicil_no(const QString& sicil);
ValidationMessage validate_password_strength(const QString& password);
// The rule every password the program sets must pass (the first account, a new or reset account,
// a changed own password): at least PASSWORD_MIN_LENGTH code points, one upper-case letter, one
// lower-case letter and one digit, of any script (Unicode's Uppercase, Lowercase and digit values).
ValidationMessage validate_new_password(const QString& password);
ValidationMessage validate_barcode(const QString& barcode);

// Removes "..", "//", "\\" and "~" (in that order, pass after pass) until none is left.
QString sanitize_path(const QString& path);

}  // namespace varnolek::utils
