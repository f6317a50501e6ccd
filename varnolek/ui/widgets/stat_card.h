// A coloured counter card: a large value over its small title, white on the card's colour.
#pragma once

#include <QString>

class QFrame;

namespace varnolek::ui::widgets {

// The card; its value label is named `value_name` and is the one label whose style sheet holds "24pt".
QFrame* make_stat_card(const QString& title, const QString& value, const QString& color, const QString& value_name);

// Writes `value` into the value label of `card`; a frame without one is left as it is.
void set_stat_card_value(QFrame* card, const QString& value);

}  // namespace varnolek::ui::widgets
