// Putting stored or typed text into widget captions without it turning into markup.
#pragma once

#include <QString>

namespace varnolek::ui {

// `text` with every "&" doubled, for a button, a label with a buddy, a menu entry, a tab or a group
// box title: there a single "&" marks a keyboard shortcut and vanishes from the caption.
QString escape_mnemonic(const QString& text);

// `text` as a tool tip that shows it as written: Qt reads a tool tip that looks like markup
// ("<b>…") as rich text.
QString plain_tooltip(const QString& text);

}  // namespace varnolek::ui
