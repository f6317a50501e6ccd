#include "varnolek/ui/widgets/eliding_label.h"

#include "varnolek/ui/text.h"

#include <QPainter>
#include <QStyle>
#include <QStyleOption>

namespace varnolek::ui::widgets {

namespace {

// Room for the start of a text and "…", whatever the text.
constexpr int MIN_CHARACTERS = 4;

}  // namespace

ElidingLabel::ElidingLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, sizePolicy().verticalPolicy());
}

QSize ElidingLabel::minimumSizeHint() const {
    QSize hint = QLabel::minimumSizeHint();
    const int frame = hint.width() - fontMetrics().horizontalAdvance(text());
    hint.setWidth(std::min(hint.width(), frame + fontMetrics().averageCharWidth() * MIN_CHARACTERS));
    return hint;
}

QString ElidingLabel::_shown_text() const {
    const int room = contentsRect().width() - 2 * margin() - (indent() > 0 ? indent() : 0);
    return fontMetrics().elidedText(text(), Qt::ElideRight, std::max(0, room));
}

bool ElidingLabel::is_elided() const { return _shown_text() != text(); }

void ElidingLabel::_update_tooltip() { setToolTip(is_elided() ? plain_tooltip(text()) : QString()); }

void ElidingLabel::paintEvent(QPaintEvent* event) {
    // A new text changes what fits, and QLabel::setText is no virtual to hook.
    _update_tooltip();
    if (!is_elided()) {
        QLabel::paintEvent(event);
        return;
    }
    // The frame and the style sheet's box as QLabel draws them, then the shortened text.
    QFrame::paintEvent(event);
    QPainter painter(this);
    const QRect room = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    style()->drawItemText(&painter, room, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), _shown_text(), foregroundRole());
}

void ElidingLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    _update_tooltip();
}

}  // namespace varnolek::ui::widgets
