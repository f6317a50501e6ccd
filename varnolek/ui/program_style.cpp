#include "varnolek/ui/program_style.h"

#include "varnolek/ui/text.h"

#include <QAbstractItemModel>
#include <QEvent>
#include <QFontMetricsF>
#include <QHash>
#include <QHeaderView>
#include <QHelpEvent>
#include <QIcon>
#include <QPainter>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QStyleOptionHeader>
#include <QToolTip>

#include <cmath>

namespace varnolek::ui {

namespace {

// The room an icon before the text takes, as Qt's common style draws a header's label.
int icon_room(const QStyle* style, const QStyleOptionHeader& option, const QWidget* widget) {
    if (option.icon.isNull()) return 0;
    return style->pixelMetric(QStyle::PM_SmallIconSize, &option, widget) +
           style->pixelMetric(QStyle::PM_HeaderMargin, &option, widget);
}

// What a header remembers of its sections' labels as last drawn, and the tool tips it shows from
// that: over a section shown shortened, its whole text (unless the model gives a tool tip).
class HeaderLabels : public QObject {
public:
    static inline const QString NAME = QStringLiteral("_header_labels");

    explicit HeaderLabels(QHeaderView* header) : QObject(header), _header(header), _viewport(header->viewport()) {
        setObjectName(NAME);
        _viewport->installEventFilter(this);
    }

    void drawn(int section, const QString& whole, const QString& shown) {
        if (shown == whole) {
            _shortened.remove(section);
        } else {
            _shortened.insert(section, shown);
        }
    }

    QString shown(int section) const {
        const QString whole = whole_text(section);
        const auto it = _shortened.constFind(section);
        // A text renamed since: drawn again as soon as it shows.
        return it != _shortened.cend() && whole.startsWith(it->chopped(1)) ? *it : whole;
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != _viewport || event->type() != QEvent::ToolTip || !_header->model()) return false;
        const auto* help = static_cast<QHelpEvent*>(event);
        const int section = _header->logicalIndexAt(help->pos());
        if (section < 0) return false;
        if (!_header->model()->headerData(section, _header->orientation(), Qt::ToolTipRole).toString().isEmpty())
            return false;  // the header shows the model's own
        const QString whole = whole_text(section);
        if (shown(section) == whole) {
            QToolTip::hideText();
            return true;
        }
        const int start = _header->sectionViewportPosition(section);
        const int size = _header->sectionSize(section);
        QWidget* viewport = _header->viewport();
        const QRect area = _header->orientation() == Qt::Horizontal ? QRect(start, 0, size, viewport->height())
                                                                     : QRect(0, start, viewport->width(), size);
        QToolTip::showText(help->globalPos(), plain_tooltip(whole), viewport, area);
        return true;
    }

private:
    QString whole_text(int section) const {
        return _header->model() ? _header->model()->headerData(section, _header->orientation()).toString() : QString();
    }

    QHeaderView* _header;
    QObject* _viewport;  // kept: while the header is destroyed, its viewport still sends events
    QHash<int, QString> _shortened;
};

HeaderLabels* labels_of(const QWidget* widget) {
    if (!widget) return nullptr;
    return dynamic_cast<HeaderLabels*>(widget->findChild<QObject*>(HeaderLabels::NAME, Qt::FindDirectChildrenOnly));
}

class ProgramStyle : public QProxyStyle {
public:
    ProgramStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

    // Polished again at every change of style or sheet, a header keeps its first one (unpolishing
    // runs while Qt walks the header's children: nothing may be deleted then).
    void polish(QWidget* widget) override {
        QProxyStyle::polish(widget);
        if (auto* header = qobject_cast<QHeaderView*>(widget); header && !labels_of(header)) new HeaderLabels(header);
    }

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
        if (element == CE_HeaderLabel) {
            // A header's option of either version goes on as it came, only its text shortened.
            if (const auto* v2 = qstyleoption_cast<const QStyleOptionHeaderV2*>(option)) {
                QStyleOptionHeaderV2 label(*v2);
                shorten(label, painter, widget);
                QProxyStyle::drawControl(element, &label, painter, widget);
                return;
            }
            if (const auto* v1 = qstyleoption_cast<const QStyleOptionHeader*>(option)) {
                QStyleOptionHeader label(*v1);
                shorten(label, painter, widget);
                QProxyStyle::drawControl(element, &label, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }

private:
    // The label's text shortened to its room, in the font it is drawn in: the painter's, bold for
    // a selected section as the common style draws it.
    void shorten(QStyleOptionHeader& label, const QPainter* painter, const QWidget* widget) const {
        QFont font = painter->font();
        if (label.state & State_On) font.setBold(true);
        const int room = label.rect.width() - icon_room(this, label, widget);
        const QString whole = label.text;
        label.text = QFontMetrics(font).elidedText(whole, Qt::ElideRight, std::max(room, 0));
        if (HeaderLabels* labels = labels_of(widget)) labels->drawn(label.section, whole, label.text);
    }
};

}  // namespace

QStyle* make_program_style() { return new ProgramStyle; }

bool is_program_style(const QStyle* style) { return dynamic_cast<const ProgramStyle*>(style) != nullptr; }

QString shown_header_text(const QHeaderView* header, int section) {
    if (const HeaderLabels* labels = labels_of(header)) return labels->shown(section);
    return header->model() ? header->model()->headerData(section, header->orientation()).toString() : QString();
}

int whole_header_width(const QHeaderView* header, int section) {
    const QAbstractItemModel* model = header->model();
    if (!model) return 0;
    QStyleOptionHeader option;
    option.initFrom(header);
    option.orientation = header->orientation();
    if (option.orientation == Qt::Horizontal) option.state |= QStyle::State_Horizontal;
    option.section = section;
    option.text = model->headerData(section, option.orientation).toString();
    option.icon = model->headerData(section, option.orientation, Qt::DecorationRole).value<QIcon>();
    // The margins are what a wide section's label rectangle leaves of it.
    constexpr int WIDE = 10000;
    option.rect = QRect(0, 0, WIDE, header->height());
    const int margins = WIDE - header->style()->subElementRect(QStyle::SE_HeaderLabel, &option, header).width();
    QFont font = header->font();
    if (const QVariant own = model->headerData(section, option.orientation, Qt::FontRole); own.canConvert<QFont>())
        font = own.value<QFont>().resolve(font);
    // A column with a chosen cell has its header drawn bold: measured so, the text stays whole
    // when a row is chosen.
    if (header->highlightSections()) font.setBold(true);
    const auto text = static_cast<int>(std::ceil(QFontMetricsF(font).horizontalAdvance(option.text)));
    return text + margins + icon_room(header->style(), option, header);
}

}  // namespace varnolek::ui
