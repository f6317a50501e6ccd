// The Tab order of a window, set where the order in which its widgets were made is not the order
// in which the user sees them.
#pragma once

#include <QList>

#include <initializer_list>

class QWidget;

namespace varnolek::ui::widgets {

// The Tab stops that `widget` stands for: itself when it takes the focus by Tab, else the
// controls inside it (a box of fields) and in its window, in the order they were made.
QList<QWidget*> tab_stops_in(QWidget* widget);

// Tab goes from each of `widgets` to the next, in the order given (a box of fields stands for
// its controls); null entries are passed over.
void tab_chain(std::initializer_list<QWidget*> widgets);

}  // namespace varnolek::ui::widgets
