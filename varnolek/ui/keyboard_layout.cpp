#include "varnolek/ui/keyboard_layout.h"

#include <utility>

namespace varnolek::ui {

namespace {

// The character a Turkish-Q PC shows for a key, and the character of the same key (with the
// same Shift state) on a US keyboard. An upper-case Turkish letter that a small one upper-cases
// to stands for the small one's key without Shift: the scanner's field upper-cases what it
// receives. "İ" comes only with Shift (a small "i" upper-cases to "I").
constexpr std::pair<char16_t, char16_t> TURKISH_Q_TO_US[] = {
    // the number row: " 1 2 … 0 * -  and, with Shift, é ! ' ^ + % & / ( ) = ? _
    {u'"', u'`'}, {u'é', u'~'}, {u'É', u'~'}, {u'*', u'-'}, {u'-', u'='}, {u'\'', u'@'}, {u'^', u'#'},
    {u'+', u'$'}, {u'&', u'^'}, {u'/', u'&'}, {u'(', u'*'}, {u')', u'('}, {u'=', u')'}, {u'?', u'_'},
    {u'_', u'+'},
    // the letter rows: ı and i, ğ ü, ş i and , at the places of i, [ ], ; ' and the backslash
    {u'ı', u'i'}, {u'ğ', u'['}, {u'Ğ', u'['}, {u'ü', u']'}, {u'Ü', u']'}, {u',', u'\\'}, {u';', u'|'},
    {u'ş', u';'}, {u'Ş', u';'}, {u'i', u'\''}, {u'İ', u'"'},
    // the bottom row: ö ç . at the places of , . /  and, with Shift, : for ?
    {u'ö', u','}, {u'Ö', u','}, {u'ç', u'.'}, {u'Ç', u'.'}, {u'.', u'/'}, {u':', u'?'},
};

}  // namespace

QString us_keys_on_turkish_q(const QString& typed) {
    QString read = typed;
    for (QChar& c : read) {
        for (const auto& [turkish, us] : TURKISH_Q_TO_US) {
            if (c.unicode() == turkish) {
                c = QChar(us);
                break;
            }
        }
    }
    return read;
}

}  // namespace varnolek::ui
