#include "varnolek/ui/text.h"

namespace varnolek::ui {

QString escape_mnemonic(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QLatin1String("&&"));
    return out;
}

}  // namespace varnolek::ui
