/*
 * Finds the first UTF-16 unit of a text that exported files cannot hold, and builds the Turkish
 * message that refuses the record holding it.
 */
#include "varnolek/export/cell_text.h"

namespace varnolek::exporting {

std::optional<char16_t> forbidden_control(const QString& text) {
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Works unit by unit, so the halves of a surrogate pair pass.
        if ((u < 0x20 && u != u'\t' && u != u'\n' && u != u'\r') || u == 0xFFFE || u == 0xFFFF) return u;
    }
    return std::nullopt;
}

QString forbidden_control_message(const QString& record, const QString& field, char16_t code) {
    return QStringLiteral("%1, %2 alanında dosyaya yazılamayan bir denetim karakteri var (kod %3). "
                          "Kaydı düzeltip tekrar deneyin.")
        .arg(record, field)
        .arg(int(code));
}

}  // namespace varnolek::exporting
