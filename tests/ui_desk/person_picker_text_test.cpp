// The holder picker shows stored names as they were written, in its list and in its tool tips.
#include "varnolek/ui/pages/transaction_page.h"

#include "tests/ui_desk/desk_fixture.h"

#include <QTextDocument>

namespace varnolek::ui::pages {
namespace {

// The text a tool tip shows: Qt renders it as rich text when it looks like markup.
QString shown_tooltip(const QString& tip) {
    QTextDocument document;
    if (Qt::mightBeRichText(tip))
        document.setHtml(tip);
    else
        document.setPlainText(tip);
    return document.toPlainText();
}

class PickerText : public testing::DeskTest {};

TEST_F(PickerText, ANameThatLooksLikeMarkupIsShownAsWrittenInTheToolTips) {
    const QString ad = QStringLiteral("<b>Ali</b><img src=\"file:///etc/hostname\">");
    db::models::Personnel p;
    p.sicil_no = QStringLiteral("S100");
    p.ad = ad;
    p.soyad = QStringLiteral("Yılmaz & Oğlu");
    p.is_active = true;
    database.add(p);
    db::models::Equipment e;
    e.barcode = QStringLiteral("TAB-001");
    e.category_id = category.id;
    e.durum = QStringLiteral("aktif");
    database.add(e);
    TransactionPage page(database.session(), operator_user);

    const QString entry = QStringLiteral("S100 - ") + ad + QStringLiteral(" Yılmaz & Oğlu");
    bool seen = false;
    testing::when_shown<QDialog>([&](QDialog* dialog) {
        auto* combo = testing::find_member<QComboBox>(dialog, "combo");
        const int index = combo->findText(entry);
        ASSERT_GT(index, 0);
        EXPECT_EQ(shown_tooltip(combo->itemData(index, Qt::ToolTipRole).toString()), entry);
        combo->setCurrentIndex(index);
        EXPECT_EQ(shown_tooltip(combo->toolTip()), entry);
        seen = true;
        testing::click(testing::find_member<QPushButton>(dialog, "confirm_btn"));
    });
    scan(page, QStringLiteral("TAB-001"));
    EXPECT_TRUE(seen);
    EXPECT_EQ(page.pending_equipment().size(), 1u);
}

}  // namespace
}  // namespace varnolek::ui::pages
