// A coloured counter card: a large value over its small title, white on the card's colour.
#pragma once

#include <QString>

class QFrame;

namespace varnolek::ui::widgets {

// What a card shows while its figure is still being read.
inline const QString FIGURE_PENDING = QStringLiteral("…");

// How much room a card takes: roomy pads the card and both its labels; compact pads neither and
// is 80 pixels high at least, for a row of cards above a page's own content.
enum class StatCardSize { Roomy, Compact };

// The card; its value label is named `value_name` and is the one label whose style sheet holds "24pt".
QFrame* make_stat_card(const QString& title, const QString& value, const QString& color, const QString& value_name,
                       StatCardSize size = StatCardSize::Roomy);

// Writes `value` into the value label of `card`; a frame without one is left as it is.
void set_stat_card_value(QFrame* card, const QString& value);

}  // namespace varnolek::ui::widgets
