#include "tests/support/header_check.h"

#include "varnolek/ui/program_style.h"

#include <QApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QTextDocumentFragment>
#include <QToolTip>

#include <gtest/gtest.h>

#include <cmath>

namespace varnolek::testing {

namespace {

// `rect` of logical pixels in a picture of device pixels, without its outermost pixels: there
// the neighbouring sections' edges may blend in at a fractional scale.
QRect inner_pixels(QRect rect, qreal ratio) {
    const auto at = [ratio](int v) { return static_cast<int>(std::lround(v * ratio)); };
    return QRect(QPoint(at(rect.left()), at(rect.top())), QPoint(at(rect.right() + 1) - 1, at(rect.bottom() + 1) - 1))
        .adjusted(1, 1, -1, -1);
}

// The columns of `area` that hold a letter's dark pixels: the first and the last, or {-1, -1}.
std::pair<int, int> ink_columns(const QImage& picture, QRect area) {
    std::pair<int, int> ink{-1, -1};
    for (int x = area.left(); x <= area.right(); ++x)
        for (int y = area.top(); y <= area.bottom(); ++y)
            if (qGray(picture.pixel(x, y)) < 110) {
                if (ink.first < 0) ink.first = x;
                ink.second = x;
                break;
            }
    return ink;
}

// The header of `table` as a table of the same name and fonts draws it, with `titles`, the same
// sections in the same places, and a chosen cell in `column` where `table` has one.
QImage drawn_with(const QTableView* table, const QStringList& titles, int column, QString* shown) {
    const QHeaderView* header = table->horizontalHeader();
    // Named before it has sections: a header takes its look with them.
    QTableWidget reference;
    reference.setObjectName(table->objectName());
    reference.setRowCount(2);
    reference.setColumnCount(static_cast<int>(titles.size()));
    QHeaderView* copy = reference.horizontalHeader();
    reference.setFont(table->font());
    reference.setHorizontalHeaderLabels(titles);
    copy->setFont(header->font());
    copy->setHighlightSections(header->highlightSections());
    copy->setSortIndicatorShown(header->isSortIndicatorShown());
    copy->setSortIndicator(header->sortIndicatorSection(), header->sortIndicatorOrder());
    copy->setFixedHeight(header->height());
    for (int c = 0; c < titles.size(); ++c) {
        reference.setColumnHidden(c, table->isColumnHidden(c));
        copy->resizeSection(c, header->sectionSize(c));
    }
    if (table->selectionModel() && table->selectionModel()->columnIntersectsSelection(column, table->rootIndex()))
        reference.selectionModel()->select(reference.model()->index(0, column), QItemSelectionModel::Select);
    reference.verticalHeader()->setVisible(table->verticalHeader()->isVisible());
    reference.resize(table->size());
    reference.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&reference));
    reference.resize(reference.size() + header->size() - copy->size());
    QApplication::processEvents();
    copy->setOffset(header->offset());
    const QImage picture = copy->grab().toImage();
    *shown = ui::shown_header_text(copy, column);
    return picture;
}

}  // namespace

bool expect_header_shows_its_title(QTableView* table, int column) {
    QHeaderView* header = table->horizontalHeader();
    const QString whole = table->model()->headerData(column, Qt::Horizontal).toString();
    SCOPED_TRACE("the title \"" + whole.toStdString() + "\"");
    const QImage picture = header->grab().toImage();
    const QString text = ui::shown_header_text(header, column);
    if (whole.isEmpty()) {
        EXPECT_EQ(text, whole);
        return false;
    }
    const QRect section(header->sectionViewportPosition(column), 0, header->sectionSize(column), header->height());
    const QRect pixels = inner_pixels(section, picture.devicePixelRatio());

    // Whatever it shows lies inside the section, clear of its edges: nothing is cut off.
    const auto [first, last] = ink_columns(picture, pixels);
    EXPECT_GE(first, pixels.left() + 1) << "a letter cut at the left edge";
    EXPECT_LE(last, pixels.right() - 1) << "a letter cut at the right edge";
    if (text == whole) return false;

    // Shortened: a beginning of the title and "…", drawn as that text is drawn whole.
    EXPECT_TRUE(text.endsWith(QChar(0x2026))) << text.toStdString();
    EXPECT_TRUE(whole.startsWith(text.chopped(1))) << text.toStdString();
    QStringList titles;
    for (int c = 0; c < table->model()->columnCount(); ++c) titles << table->model()->headerData(c, Qt::Horizontal).toString();
    titles[column] = text;
    QString drawn_whole;
    const QImage expected = drawn_with(table, titles, column, &drawn_whole);
    EXPECT_EQ(drawn_whole, text) << "the shortened text fits the section";
    EXPECT_EQ(expected.size(), picture.size());
    EXPECT_TRUE(expected.copy(pixels) == picture.copy(pixels)) << "the section shows \"" << text.toStdString() << "\"";

    // The whole title in the tool tip over the section.
    QToolTip::hideText();
    const QPoint centre = section.center();
    QHelpEvent tip(QEvent::ToolTip, centre, header->viewport()->mapToGlobal(centre));
    QCoreApplication::sendEvent(header->viewport(), &tip);
    EXPECT_EQ(QTextDocumentFragment::fromHtml(QToolTip::text()).toPlainText(), whole);
    QToolTip::hideText();
    return true;
}

bool header_section_in_view(const QTableView* table, int column) {
    const QHeaderView* header = table->horizontalHeader();
    if (header->isSectionHidden(column) || header->sectionSize(column) == 0) return false;
    const int start = header->sectionViewportPosition(column);
    return start >= 0 && start + header->sectionSize(column) <= header->viewport()->width();
}

}  // namespace varnolek::testing
