#include "varnolek/ui/widgets/tab_order.h"

#include <QWidget>

namespace varnolek::ui::widgets {

QList<QWidget*> tab_stops_in(QWidget* widget) {
    if (!widget) return {};
    if (widget->focusPolicy() & Qt::TabFocus) return {widget};
    // A control whose focus goes to another (a spin box's own line edit) counts once, as that one.
    // A drop-down's list and a date field's calendar are windows of their own, made as children of
    // their field: the Tab order of this window cannot pass through them.
    QList<QWidget*> stops;
    for (QWidget* child : widget->findChildren<QWidget*>())
        if (child->focusPolicy() & Qt::TabFocus && !child->focusProxy() && child->window() == widget->window())
            stops << child;
    return stops;
}

void tab_chain(std::initializer_list<QWidget*> widgets) {
    // Qt orders only widgets that take the focus: a box stands for the controls inside it.
    QWidget* previous = nullptr;
    for (QWidget* widget : widgets) {
        for (QWidget* stop : tab_stops_in(widget)) {
            if (previous) QWidget::setTabOrder(previous, stop);
            previous = stop;
        }
    }
}

}  // namespace varnolek::ui::widgets
