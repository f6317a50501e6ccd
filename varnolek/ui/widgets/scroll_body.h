// The part of a window that scrolls on a screen too short for it, so that the window's buttons
// below it stay in view: no frame, the window's own background, no Tab stop of its own.
#pragma once

#include <QScrollArea>

namespace varnolek::ui::widgets {

class ScrollBody : public QScrollArea {
public:
    // Takes `content` (and its layout) as the scrolled widget.
    explicit ScrollBody(QWidget* content, QWidget* parent = nullptr);

    // The whole content, so that a window opened at its size hint shows it without scrolling.
    QSize sizeHint() const override;
    // The content's width (it never scrolls sideways) and a few lines of its height.
    QSize minimumSizeHint() const override;
};

}  // namespace varnolek::ui::widgets
