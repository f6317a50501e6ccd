/*
 * Builds a page heading as a label without a parent; the caller has to place it in a layout.
 */
#include "varnolek/ui/pages/page_title.h"

namespace varnolek::ui::pages {

QLabel* make_page_title(const QString& text) {
    auto* title = new QLabel(text);
    title->setObjectName(QStringLiteral("pageTitle"));
    title->setStyleSheet(QStringLiteral("font-size: 18pt; font-weight: bold; color: #2c3e50;"));
    return title;
}

}  // namespace varnolek::ui::pages
