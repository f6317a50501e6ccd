// Which characters a spreadsheet cell or a document's text cannot hold, and how a refusal names
// the record that holds one, so that the user can mend it.
#pragma once

#include <QString>

#include <optional>

namespace varnolek::exporting {

// The first character of `text` that neither an XLSX cell nor a DOCX text can hold (a control
// character other than tab, line feed and carriage return, or U+FFFE/U+FFFF), or no value.
std::optional<char16_t> forbidden_control(const QString& text);

// The refusal for such a character: `record` names the record ("Ekipman TBC00032", "Personel
// A-1234"), `field` the column ("Seri No"):
// "Ekipman TBC00032, Seri No alanında dosyaya yazılamayan bir denetim karakteri var (kod 7).
//  Kaydı düzeltip tekrar deneyin."
QString forbidden_control_message(const QString& record, const QString& field, char16_t code);

}  // namespace varnolek::exporting
