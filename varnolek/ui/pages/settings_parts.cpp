/*
 * Builds the labels, buttons and scrolling frame that give the settings tabs a common look.
 */
#include "varnolek/ui/pages/settings_parts.h"

#include "varnolek/ui/widgets/scroll_body.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

namespace varnolek::ui::pages::settings_parts {

QString bold(const QString& value) { return QStringLiteral("<b>") + value.toHtmlEscaped() + QStringLiteral("</b>"); }

QLabel* plain_label(const QString& text) {
    auto* label = new QLabel(text);
    // Qt's default format guesses from the text whether it is HTML; fixing it prevents that.
    label->setTextFormat(Qt::PlainText);
    return label;
}

// The returned widget is the scrolling wrapper, while `layout` belongs to the content inside it,
// so groups go into `layout`, not onto the result.
QWidget* tab_frame(QVBoxLayout*& layout) {
    auto* content = new QWidget();
    layout = new QVBoxLayout(content);
    layout->setContentsMargins(15, 15, 15, 15);
    layout->setSpacing(15);
    return new widgets::ScrollBody(content);
}

QPushButton* toned_button(const QString& caption, int minimum_height, const char* tone, bool enabled) {
    auto* b = new QPushButton(caption);
    b->setMinimumHeight(minimum_height);
    b->setMinimumWidth(80);
    if (!enabled) b->setEnabled(false);
    b->setProperty("tone", QString::fromLatin1(tone));
    return b;
}

}  // namespace varnolek::ui::pages::settings_parts
