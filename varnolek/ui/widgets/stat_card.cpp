/*
 * Builds a card as a styled frame with two centred labels, the figure above the title, and later
 * rewrites the figure. No pointer to the figure's label is kept: the second function finds it
 * again by the font size that the first one wrote into its style sheet, so the two must change
 * together.
 */
#include "varnolek/ui/widgets/stat_card.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace varnolek::ui::widgets {

QFrame* make_stat_card(const QString& title, const QString& value, const QString& color, const QString& value_name,
                       StatCardSize size) {
    // Made without a parent, so the card belongs to the caller until it is put under a parent
    // widget.
    auto* card = new QFrame;
    if (size == StatCardSize::Compact) {
        card->setMinimumHeight(80);
        // A QLabel is a QFrame too, so the first rule also reaches the labels; the QLabel rule
        // comes later and wins, which keeps their background transparent.
        card->setStyleSheet(QStringLiteral("QFrame { background-color: ") + color +
                            QStringLiteral("; border-radius: 8px; } QLabel { color: white; background: transparent; }"));
    } else {
        card->setStyleSheet(QStringLiteral(
                                "QFrame {\n"
                                "    background-color: %1;\n"
                                "    border-radius: 8px;\n"
                                "    padding: 10px;\n"
                                "}\n"
                                "QLabel {\n"
                                "    color: white;\n"
                                "}")
                                .arg(color));
    }
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(15, 10, 15, 10);
    auto* value_label = new QLabel(value);
    value_label->setObjectName(value_name);
    value_label->setStyleSheet(QStringLiteral("font-size: 24pt; font-weight: bold;"));
    value_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(value_label);
    auto* title_label = new QLabel(title);
    title_label->setStyleSheet(QStringLiteral("font-size: 10pt;"));
    title_label->setAlignment(Qt::AlignCenter);
    layout->addWidget(title_label);
    return card;
}

void set_stat_card_value(QFrame* card, const QString& value) {
    // The value label is the one whose own style sheet sets the large font; the title's does not.
    for (QLabel* label : card->findChildren<QLabel*>()) {
        if (label->styleSheet().contains(QLatin1String("24pt"))) {
            label->setText(value);
            return;
        }
    }
}

}  // namespace varnolek::ui::widgets
