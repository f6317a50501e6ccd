// A one-line label that never widens its layout: a text longer than the room it gets is shown
// shortened with "…", and the whole text is its tool tip while it is shortened.
#pragma once

#include <QLabel>

namespace varnolek::ui::widgets {

// text() keeps the whole text; only the painting is shortened. Plain text only.
class ElidingLabel : public QLabel {
    Q_OBJECT

public:
    explicit ElidingLabel(const QString& text = QString(), QWidget* parent = nullptr);

    // As wide as the whole text when there is room, but content with a few characters.
    QSize minimumSizeHint() const override;
    // True while the text does not fit and is shown shortened.
    bool is_elided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void _update_tooltip();
    QString _shown_text() const;
};

}  // namespace varnolek::ui::widgets
