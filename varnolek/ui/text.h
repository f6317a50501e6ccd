// Putting stored or typed text into widget captions without it turning into markup.
#pragma once

#include <QString>

namespace varnolek::ui {

// `text` with every "&" doubled, for a button, a label with a buddy, a menu entry, a tab or a group
// box title: there a single "&" marks a keyboard shortcut and vanishes from the caption.
QString escape_mnemonic(const QString& text);

// `text` as a tool tip that shows it as written: a tool tip that looks like markup is rendered as
// rich text, so stored text such as "<b>X</b>" is escaped inside a paragraph that keeps its blanks
// and line breaks. The empty text stays empty (no tool tip).
QString plain_tooltip(const QString& text);

}  // namespace varnolek::ui
