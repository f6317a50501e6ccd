/*
 * Escapes text for captions and tool tips, leaving the caller's string unchanged.
 */
#include "varnolek/ui/text.h"

#include <QTextDocument>

namespace varnolek::ui {

QString escape_mnemonic(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

QString plain_tooltip(const QString& text) {
    // Wrapped in tags, an empty text would no longer count as no tool tip.
    if (text.isEmpty()) return text;
    return QStringLiteral("<p style=\"white-space:pre\">") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

}  // namespace varnolek::ui
