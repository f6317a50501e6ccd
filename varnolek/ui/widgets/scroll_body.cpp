#include "varnolek/ui/widgets/scroll_body.h"

#include <QScrollBar>
#include <QStyle>

#include <algorithm>

namespace varnolek::ui::widgets {

namespace {

// What is left of the content's height at the least: enough to see that it scrolls.
constexpr int SHOWN_LINES = 4;

}  // namespace

ScrollBody::ScrollBody(QWidget* content, QWidget* parent) : QScrollArea(parent) {
    setWidgetResizable(true);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::NoFocus);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setWidget(content);
    // The window's background shows through: setWidget turned the content's own filling on.
    viewport()->setAutoFillBackground(false);
    content->setAutoFillBackground(false);
}

QSize ScrollBody::sizeHint() const {
    if (!widget()) return QScrollArea::sizeHint();
    return widget()->sizeHint().expandedTo(widget()->minimumSizeHint());
}

QSize ScrollBody::minimumSizeHint() const {
    if (!widget()) return QScrollArea::minimumSizeHint();
    const QSize content = widget()->minimumSizeHint();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, verticalScrollBar());
    return QSize(content.width() + bar, std::min(content.height(), SHOWN_LINES * fontMetrics().height()));
}

}  // namespace varnolek::ui::widgets
