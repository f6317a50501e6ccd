/*
 * Drives the label print dialog through its own widgets and checks what comes out: the summary
 * texts, the rendered sheets, printed and saved PDFs, a PNG page, and the spreadsheet and document
 * item lists. A test fills the item fixture, opens the dialog on its rows, changes settings
 * through a thin widget wrapper, and decodes barcodes from the resulting images to prove which
 * item landed in which slot. Answers to file and print prompts are queued before the click that
 * asks for them. Rendering runs on a worker, so reads of the page line and paging buttons wait for
 * the preview first.
 */
#include "varnolek/ui/dialogs/label_print_dialog.h"

#include "varnolek/export/cell_text.h"
#include "varnolek/ui/file_saving.h"
#include "varnolek/ui/screen_fit.h"

#include "tests/labels/decode.h"
#include "tests/labels/poppler.h"
#include "tests/support/printers.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"
#include "tests/ui_labels/label_fixture.h"
#include "tests/ui_labels/package_reader.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace varnolek::ui::dialogs {
namespace {

using prompts::Kind;
using services::EquipmentRow;
using services::LABEL_TEMPLATES;
using testing::find_member;

// The dialog as the user sees it: its widgets by member.
struct Screen {
    // Held by reference, so a Screen must not outlive its dialog. Being an aggregate, it can also
    // be made on the spot, as in Screen{dialog}.click(...).
    LabelPrintDialog& d;
    // The lookups go by member name as a string, so the compiler cannot notice a renamed member;
    // such a rename has to be repeated here and in the tests that pass names themselves.
    QComboBox* templates() const { return find_member<QComboBox>(&d, "_template_combo"); }
    QComboBox* types() const { return find_member<QComboBox>(&d, "_barcode_type_combo"); }
    QSpinBox* start() const { return find_member<QSpinBox>(&d, "_start_pos_spin"); }
    QCheckBox* box(const char* member) const { return find_member<QCheckBox>(&d, member); }
    QLabel* label(const char* member) const { return find_member<QLabel>(&d, member); }
    QPushButton* button(const char* member) const { return find_member<QPushButton>(&d, member); }
    // The preview renders on a worker: what the user reads and clicks waits for it, as a user does.
    void settle() const { d.wait_for_preview(); }
    // Read without settling: the summary is expected to be right as soon as a setting changes,
    // before the sheets for it are drawn.
    QString info() const { return label("_info_label")->text(); }
    QString page() const { settle(); return label("_page_label")->text(); }
    bool prev_enabled() const { settle(); return button("_prev_page_btn")->isEnabled(); }
    bool next_enabled() const { settle(); return button("_next_page_btn")->isEnabled(); }
    // The entry is found by its data, the template key, and not by its position. An unknown key
    // gives -1 from findData(), which clears the selection. Choosing the key that is already
    // current emits no change signal, so it starts nothing.
    void choose_template(const QString& key) const { templates()->setCurrentIndex(templates()->findData(key)); }
    void choose_qr() const { types()->setCurrentIndex(types()->findData(services::BARCODE_TYPE_QRCODE)); }
    void click(const char* member) const {
        // Settling comes first because paging is disabled while sheets are drawn, and a click on a
        // disabled button does nothing.
        settle();
        testing::click(button(member));
    }
};

// The picture area of a slot (1-based) of a template's sheet.
QRect slot_rect(const QString& key, int slot) {
    // at() is used because the key must exist; a mistyped key fails here instead of yielding an
    // empty template.
    const services::LabelTemplate& t = LABEL_TEMPLATES.at(key);
    // Slots run left to right, then down. On the 3×8 sheet slot 4 gives column 3 % 3 = 0 and row 3
    // / 3 = 1, the first label of the second row; slot 24 gives column 2, row 7.
    const int col = (slot - 1) % t.cols;
    const int row = (slot - 1) / t.cols;
    // Margin, label and gap are converted to pixels one by one and then added, so the rounding of
    // a single step repeats per column. Converting the summed millimetres once could land a pixel
    // or more away on the far columns.
    const int x = services::mm_to_px(t.margin_left_mm) + col * (t.label_width_px() + services::mm_to_px(t.gap_x_mm));
    const int y = services::mm_to_px(t.margin_top_mm) + row * (t.label_height_px() + services::mm_to_px(t.gap_y_mm));
    return {x, y, t.label_width_px(), t.label_height_px()};
}

// Searching only the slot's rectangle makes a result prove the position as well as the content. An
// empty slot gives nullopt, which tests use to show that a place was left free.
std::optional<QString> code128_in(const QImage& page, const QString& key, int slot) {
    return testing::decode(page, ZXing::BarcodeFormat::Code128, slot_rect(key, slot));
}

// GoogleTest builds a new fixture object for each test, so items, queued answers and the folder
// never carry over from one test to the next. The temporary folder is deleted with the fixture,
// along with the files saved in it.
class LabelPrintDialogTest : public ::testing::Test {
protected:
    testing::LabelItems items;
    testing::PromptAnswers answers;
    QString out(const QString& name) const { return temp.filePath(name); }
    QTemporaryDir temp;
};

// Pins what the user meets before touching anything: texts, defaults, limits and a first sheet
// that is already rendered. The visible strings are Turkish and compared literally, so a wording
// change in the dialog has to be made here too.
TEST_F(LabelPrintDialogTest, OpensWithTheDefaultSettingsAndRendersTheFirstSheet) {
    items.add_many(3);
    LabelPrintDialog dialog(items.rows());
    const Screen s{dialog};

    EXPECT_EQ(dialog.windowTitle(), "Toplu Etiket Basımı");
    EXPECT_TRUE(dialog.isModal());
    // 950 × 680 where the screen's free area allows it, frame and taskbar allowed for (the test's
    // screen is smaller).
    EXPECT_EQ(dialog.minimumSize(),
              ui::fitted_size(QSize(950, 680), ui::free_area(*dialog.screen()), ui::TYPICAL_FRAME));
    ASSERT_EQ(s.templates()->count(), 11);
    // Index 7 is the 24-label sheet, the default that several other tests rely on when they check
    // slots of "24" without choosing a template.
    EXPECT_EQ(s.templates()->currentIndex(), 7);
    EXPECT_EQ(s.templates()->currentText(), "24 Etiket — 70×35mm — Standart barkod");
    EXPECT_EQ(s.templates()->itemText(0), "1 Etiket — 210×297mm — Tam sayfa");
    EXPECT_EQ(s.templates()->itemData(10).toString(), "65");
    EXPECT_EQ(s.types()->currentText(), "Code128 (Çizgili)");
    EXPECT_EQ(s.types()->itemText(1), "QR Kod (Kare)");
    EXPECT_EQ(s.start()->value(), 1);
    EXPECT_EQ(s.start()->maximum(), 65);  // no settings change yet
    EXPECT_EQ(s.start()->toolTip(), "Sayfadaki kaçıncı etiketten başlanacağı");
    for (const char* member : {"_show_name", "_show_category", "_show_serial", "_show_barcode_text"})
        EXPECT_TRUE(s.box(member)->isChecked()) << member;
    EXPECT_EQ(s.label("_count_label")->text(), "3 ekipman seçili");
    EXPECT_EQ(s.info(), "3 etiket → 1 sayfa (3×8 = 24/sayfa)");
    EXPECT_EQ(s.page(), "Sayfa 1/1");
    EXPECT_FALSE(s.prev_enabled());
    EXPECT_FALSE(s.next_enabled());
    const QStringList buttons{s.button("_print_btn")->text(), s.button("_save_pdf_btn")->text(),
                              s.button("_save_png_btn")->text(), s.button("_save_excel_btn")->text(),
                              s.button("_save_docx_btn")->text(), s.button("_close_btn")->text()};
    EXPECT_EQ(buttons, QStringList({"  Yazdır", "  PDF Kaydet", "  PNG Kaydet", "  Excel Kaydet", "  Word Kaydet", "Kapat"}));

    ASSERT_EQ(dialog.current_pages().size(), 1);
    const QImage sheet = testing::png_image(dialog.current_pages()[0]);
    // A4 at 300 dpi: 210 mm is 2480.3 pixels and 297 mm is 3507.9, both cut down to whole pixels,
    // hence 3507 and not 3508.
    EXPECT_EQ(sheet.size(), QSize(2480, 3507));
    // The labels fill the slots row by row in list order.
    for (int slot = 1; slot <= 3; ++slot)
        EXPECT_EQ(code128_in(sheet, "24", slot), QStringLiteral("LBL-%1").arg(slot, 3, 10, QLatin1Char('0')));
    // Three items leave the fourth slot blank, which shows that the labels are not repeated to
    // fill the sheet.
    EXPECT_EQ(code128_in(sheet, "24", 4), std::nullopt);
    ASSERT_NE(s.label("_preview_label")->pixmap().width(), 0);
}

// One layout to check. The expected sheet count is (start - 1 + items) divided by the labels per
// sheet, rounded up: 6 items from slot 20 of 24 make 25 / 24, so 2 sheets, while 5 items make
// exactly 24 / 24 and fit on one.
struct SheetCase {
    const char* key;
    int start;
    int items;
    int sheets;
    const char* info;
};
// GoogleTest finds this overload by argument type and uses it to name the failing case; without it
// the struct would be printed as raw bytes.
void PrintTo(const SheetCase& c, std::ostream* os) {
    *os << "template " << c.key << ", start " << c.start << ", " << c.items << " items";
}

class SheetCountTest : public LabelPrintDialogTest, public ::testing::WithParamInterface<SheetCase> {};

// Compares two separate results: the sheet count in the summary text and the number of pages
// really rendered. With template "24" and start 1 no setting differs from the default, so those
// cases check the first render, and the others check a render after changes.
TEST_P(SheetCountTest, TheSummaryAndTheRenderedSheetsAgree) {
    const SheetCase c = GetParam();
    items.add_many(c.items);
    LabelPrintDialog dialog(items.rows());
    const Screen s{dialog};
    s.choose_template(c.key);
    // The start is set after the template, since the chosen template caps it: 65 is valid on the
    // 65-label sheet but would be cut to 24 on the default one.
    s.start()->setValue(c.start);
    EXPECT_EQ(s.start()->value(), c.start);
    EXPECT_EQ(s.info(), QString::fromUtf8(c.info));
    EXPECT_EQ(dialog.current_pages().size(), c.sheets);
    EXPECT_EQ(s.page(), QStringLiteral("Sayfa 1/%1").arg(c.sheets));
    // The dialog stands on the first page here, so the next button is enabled exactly when there
    // is a second sheet.
    EXPECT_EQ(s.next_enabled(), c.sheets > 1);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, SheetCountTest,
    ::testing::Values(SheetCase{"24", 1, 24, 1, "24 etiket → 1 sayfa (3×8 = 24/sayfa)"},
                      SheetCase{"24", 1, 25, 2, "25 etiket → 2 sayfa (3×8 = 24/sayfa)"},
                      SheetCase{"24", 1, 49, 3, "49 etiket → 3 sayfa (3×8 = 24/sayfa)"},
                      SheetCase{"24", 20, 5, 1, "5 etiket → 1 sayfa (3×8 = 24/sayfa)"},
                      SheetCase{"24", 20, 6, 2, "6 etiket → 2 sayfa (3×8 = 24/sayfa)"},
                      SheetCase{"24", 20, 30, 3, "30 etiket → 3 sayfa (3×8 = 24/sayfa)"},
                      SheetCase{"65", 65, 2, 2, "2 etiket → 2 sayfa (5×13 = 65/sayfa)"},
                      SheetCase{"1", 1, 3, 3, "3 etiket → 3 sayfa (1×1 = 1/sayfa)"}));

// Covers the clamping of the start position in both directions: a smaller template pulls the value
// down, a larger one raises the limit but leaves the value where it was.
TEST_F(LabelPrintDialogTest, TheStartPositionStaysWithinTheChosenTemplate) {
    items.add_many(2);
    LabelPrintDialog dialog(items.rows());
    const Screen s{dialog};

    // Typed before any other change: the first change already sets the template's maximum.
    s.start()->setValue(40);
    EXPECT_EQ(s.start()->maximum(), 24);
    EXPECT_EQ(s.start()->value(), 24);
    EXPECT_EQ(code128_in(testing::png_image(dialog.current_pages()[0]), "24", 24), "LBL-001");
    ASSERT_EQ(dialog.current_pages().size(), 2);  // the second label starts sheet 2
    EXPECT_EQ(code128_in(testing::png_image(dialog.current_pages()[1]), "24", 1), "LBL-002");

    // 30 fits the 33-label sheet and is kept there; going back to 24 labels has to cut it to 24.
    s.choose_template("33");
    s.start()->setValue(30);
    s.choose_template("24");
    EXPECT_EQ(s.start()->value(), 24);
    s.choose_template("65");
    EXPECT_EQ(s.start()->value(), 24);  // a larger maximum never raises it
    EXPECT_EQ(s.start()->maximum(), 65);
    // With the start still at 24, two labels take slots 24 and 25 of 65, so a single sheet is
    // enough.
    EXPECT_EQ(s.info(), "2 etiket → 1 sayfa (5×13 = 65/sayfa)");
}

// The arguments to add() end up as barcode, category, brand, model and serial. The three rows
// cover a complete item, one without brand, model and serial, and one without a category.
TEST_F(LabelPrintDialogTest, TheContentBoxesChooseWhatEachLabelCarries) {
    items.add(QStringLiteral("A-1"), items.tabanca(), QStringLiteral("Canik"), QStringLiteral("TP9"), QStringLiteral("S1"));
    items.add(QStringLiteral("B-2"), items.telsiz(), std::nullopt, std::nullopt, QStringLiteral(""));
    std::vector<EquipmentRow> rows = items.rows();
    rows.push_back(rows[0]);  // an item whose category row is missing
    // rows.back() is a copy of the first row, so giving it its own barcode leaves A-1 untouched
    // and lets the results tell the two apart.
    rows.back().equipment.barcode = QStringLiteral("C-3");
    rows.back().category_name.reset();
    LabelPrintDialog dialog(rows);
    const Screen s{dialog};

    // Builds the items anew on each call, so the same lambda shows the effect of whichever boxes
    // are ticked at that moment. Fields are joined with a bar so that an empty one stays visible
    // as two bars in a row.
    auto texts = [&] {
        QStringList out;
        for (const services::LabelItem& i : dialog._build_items())
            out << QStringList{i.barcode, i.title, i.subtitle, i.serial, i.show_barcode_text ? "text" : "bars"}.join('|');
        return out;
    };
    // B-2 has neither brand nor model, so its barcode steps in as the title. A missing category
    // becomes an empty subtitle and not a placeholder text.
    EXPECT_EQ(texts(), QStringList({"A-1|Canik TP9|Tabanca|S1|text", "B-2|B-2|Telsiz||text", "C-3|Canik TP9||S1|text"}));

    // Kept as a value and not as a reference, so the old bytes are still there to compare with
    // after the dialog has rendered again.
    const QByteArray before = dialog.current_pages()[0];
    s.box("_show_name")->setChecked(false);
    EXPECT_NE(dialog.current_pages()[0], before);  // every box renders again
    s.box("_show_category")->setChecked(false);
    s.box("_show_serial")->setChecked(false);
    s.box("_show_barcode_text")->setChecked(false);
    // Unticking the name also drops the fallback title: B-2 gets an empty title here, not its
    // barcode. The barcode field itself stays, because the bars are still drawn from it.
    EXPECT_EQ(texts(), QStringList({"A-1||||bars", "B-2||||bars", "C-3||||bars"}));
    // The bars stay without their text line.
    EXPECT_EQ(code128_in(testing::png_image(dialog.current_pages()[0]), "24", 2), "B-2");
}

TEST_F(LabelPrintDialogTest, PagingStepsThroughTheSheetsAndASettingsChangeReturnsToTheFirst) {
    items.add_many(3);
    LabelPrintDialog dialog(items.rows());
    const Screen s{dialog};
    s.choose_template("1");
    ASSERT_EQ(dialog.current_pages().size(), 3);
    auto* scroll = find_member<QScrollArea>(&dialog, "_preview_scroll");
    auto* preview = s.label("_preview_label");

    // The preview picture is scaled to the scroll area's width less 30 pixels: 800 gives 770, and
    // the 500 that remains after the second resize gives 470.
    scroll->resize(800, 600);
    s.click("_next_page_btn");
    EXPECT_EQ(s.page(), "Sayfa 2/3");
    EXPECT_EQ(preview->pixmap().width(), 770);
    scroll->resize(300, 600);  // the scroll area keeps its minimum width of 500
    EXPECT_EQ(preview->pixmap().width(), 770);  // not scaled again until the next page is shown
    s.click("_next_page_btn");
    EXPECT_EQ(s.page(), "Sayfa 3/3");
    EXPECT_EQ(preview->pixmap().width(), 470);
    // The height follows the sheet's proportions: 470 × 3507 / 2480 is about 664.6, so one pixel
    // of tolerance covers the rounding.
    EXPECT_NEAR(preview->pixmap().height(), 470.0 * 3507 / 2480, 1);
    EXPECT_FALSE(s.next_enabled());
    EXPECT_TRUE(s.prev_enabled());
    EXPECT_EQ(dialog.current_page_idx(), 2);
    EXPECT_EQ(code128_in(testing::png_image(dialog.current_pages()[2]), "1", 1), "LBL-003");

    s.click("_prev_page_btn");
    EXPECT_EQ(s.page(), "Sayfa 2/3");
    s.click("_next_page_btn");
    // Done from the last page on purpose: a return to page 1 could not be told from staying put if
    // the dialog already stood there.
    s.choose_qr();
    EXPECT_EQ(s.page(), "Sayfa 1/3");
    EXPECT_EQ(dialog.current_page_idx(), 0);
    EXPECT_FALSE(s.prev_enabled());
    EXPECT_EQ(testing::decode(testing::png_image(dialog.current_pages()[0]), ZXing::BarcodeFormat::QRCode), "LBL-001");
}

// Opening with no rows is allowed. The summary says 0 sheets, while the page line still reads 1/1
// so that it never shows a page of zero.
TEST_F(LabelPrintDialogTest, AnEmptyListOpensButOffersNothingToSaveOrPrint) {
    LabelPrintDialog dialog({});
    const Screen s{dialog};
    EXPECT_EQ(s.label("_count_label")->text(), "0 ekipman seçili");
    EXPECT_EQ(s.info(), "0 etiket → 0 sayfa (3×8 = 24/sayfa)");
    EXPECT_TRUE(dialog.current_pages().isEmpty());
    EXPECT_TRUE(dialog._build_items().empty());
    EXPECT_EQ(s.page(), "Sayfa 1/1");
    // Answers are queued for prompts that must not come. If a button did ask, the question would
    // be recorded in asked() and a save could go ahead and leave a file, so both final checks
    // would notice.
    answers.next_print(true);
    for (const char* b : {"_print_btn", "_save_pdf_btn", "_save_png_btn", "_save_excel_btn", "_save_docx_btn"}) {
        answers.next_file(out("x"));
        s.click(b);
    }
    EXPECT_TRUE(answers.asked().empty());
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

TEST_F(LabelPrintDialogTest, CloseAcceptsAndTheWindowCloseRejects) {
    items.add_many(1);
    // A new dialog is used per round, so the result of the first closing cannot pass for that of
    // the second.
    for (const bool by_button : {true, false}) {
        LabelPrintDialog dialog(items.rows());
        dialog.show();
        if (by_button)
            Screen{dialog}.click("_close_btn");
        else
            dialog.reject();
        EXPECT_EQ(dialog.result(), by_button ? QDialog::Accepted : QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
    }
}

// The sheets are drawn on a worker: a change made while they are drawn drops the stale render,
// and what stays is the render of the settings shown, with the busy cursor gone.
TEST_F(LabelPrintDialogTest, AChangeDuringARenderDropsTheStaleOne) {
    items.add_many(30);
    LabelPrintDialog dialog(items.rows());
    const Screen s{dialog};
    s.choose_template("1");  // 30 full pages: still drawing when the next change comes
    s.choose_template("4");
    s.choose_qr();
    // 30 labels at 4 a sheet make 7 full sheets and 2 labels on an eighth, so the last item,
    // LBL-030, sits in slot 2 of page index 7.
    ASSERT_EQ(dialog.current_pages().size(), 8);
    EXPECT_EQ(testing::decode(testing::png_image(dialog.current_pages()[7]), ZXing::BarcodeFormat::QRCode,
                              slot_rect("4", 2)),
              "LBL-030");
    EXPECT_EQ(s.page(), "Sayfa 1/8");
    // Override cursors form a stack shared by the whole application. A null pointer means that
    // each one pushed has been popped again; one left over would show the busy cursor in other
    // windows too.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_FALSE(find_member<QWidget>(&dialog, "_render_progress")->isVisible());
}

// While the sheets are drawn the page line counts the sheets that the progress bar announces,
// not the none finished yet; paging waits for them.
TEST_F(LabelPrintDialogTest, WhileTheSheetsAreDrawnThePageLineCountsThemAll) {
    items.add_many(21);
    LabelPrintDialog dialog(items.rows());
    const Screen s{dialog};
    // Lets the opening render finish first, so that the progress seen below belongs to the
    // template change alone.
    s.settle();
    s.choose_template("1");
    auto* progress = find_member<QProgressBar>(&dialog, "_render_progress");
    // isHidden() is asked because the dialog itself is never shown here: isVisible() would be
    // false for its children even when the bar has been switched on.
    ASSERT_FALSE(progress->isHidden()) << "still drawing";
    EXPECT_EQ(progress->maximum(), 21);
    // The label and the button are read directly, because s.page() and s.next_enabled() wait for
    // the render and would miss the state in between. The same two are asked through the wrapper
    // afterwards, once the sheets are there.
    EXPECT_EQ(s.label("_page_label")->text(), "Sayfa 1/21");
    EXPECT_FALSE(s.button("_next_page_btn")->isEnabled());
    EXPECT_EQ(s.page(), "Sayfa 1/21");
    EXPECT_TRUE(s.next_enabled());
}

// ---- printing

TEST_F(LabelPrintDialogTest, PrintingSendsEverySheetInOrderOnePerPage) {
    items.add_many(3);
    LabelPrintDialog dialog(items.rows());
    const Screen s{dialog};
    s.choose_template("1");
    // Moves off the first page so the test can show that printing starts from sheet 1 regardless,
    // and that the page on screen is still page 2 afterwards.
    s.click("_next_page_btn");
    const QString pdf = out("printed.pdf");
    testing::PrintToPdf printer(answers, pdf);
    // The accepting answer has to be queued before the click, since the print question is asked
    // and answered while the click is being handled.
    answers.next_print(true);
    s.click("_print_btn");

    EXPECT_EQ(answers.boxes(), std::vector<QString>({"Başarılı|Etiketler yazdırma kuyruğuna gönderildi."}));
    EXPECT_EQ(answers.asked().front().kind, Kind::Print);
    EXPECT_EQ(answers.asked().front().parent, &dialog);
    EXPECT_EQ(testing::pdf_page_count(pdf), 3);
    const testing::PdfFile file([&] {
        QFile f(pdf);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    for (const QSizeF& size : file.page_sizes()) {
        // A4 in points of 1/72 inch: 210 mm is 595.3 and 297 mm is 841.9.
        EXPECT_NEAR(size.width(), 595.3, 0.5);
        EXPECT_NEAR(size.height(), 841.9, 0.5);
    }
    const std::vector<QImage> pages = testing::pdf_images(pdf);
    ASSERT_EQ(pages.size(), 3u);
    // The number in the barcode follows the page index, so a swapped, repeated or missing sheet
    // fails here even though the page count alone would look right.
    for (int i = 0; i < 3; ++i) {
        // Fitted into the printable area at the printer's resolution, in the sheet's proportions.
        EXPECT_NEAR(double(pages[i].height()) / pages[i].width(), 3507.0 / 2480.0, 0.01);
        EXPECT_EQ(testing::decode(pages[i], ZXing::BarcodeFormat::Code128),
                  QStringLiteral("LBL-%1").arg(i + 1, 3, 10, QLatin1Char('0')));
    }
    // Printing changes nothing in the dialog.
    EXPECT_EQ(s.page(), "Sayfa 2/3");
}

// Two different outcomes that both leave no output: a refusal by the user stays silent, while a
// printer that fails to start is reported in an error box.
TEST_F(LabelPrintDialogTest, ACancelledPrintDialogPrintsNothingAndAPrinterThatCannotStartIsAnError) {
    items.add_many(1);
    LabelPrintDialog dialog(items.rows());
    const Screen s{dialog};

    testing::PrintToPdf cancelled(answers, out("never.pdf"));
    answers.next_print(false);
    s.click("_print_btn");
    EXPECT_TRUE(answers.boxes().empty());
    EXPECT_FALSE(QFile::exists(out("never.pdf")));

    // Forgets the questions and boxes of the cancelled attempt, so the checks below see those of
    // the second attempt alone.
    answers.clear();
    testing::PrintToPdf broken(answers, out("missing/folder/out.pdf"));
    answers.next_print(true);
    s.click("_print_btn");
    EXPECT_EQ(answers.boxes(), std::vector<QString>({"Hata|Yazdırma hatası:\nYazıcı başlatılamadı."}));
    EXPECT_EQ(answers.last().kind, Kind::Critical);
}

// ---- PDF and page image

TEST_F(LabelPrintDialogTest, SavingAsPdfRendersEverySheetWithTheSettingsShownAtThatMoment) {
    items.add_many(7);
    LabelPrintDialog dialog(items.rows());
    const Screen s{dialog};
    s.choose_template("4");
    s.start()->setValue(3);
    s.choose_qr();
    const QString path = out("etiketler.pdf");
    answers.next_file(path);
    s.click("_save_pdf_btn");

    const auto& ask = answers.asked().front();
    EXPECT_EQ(ask.kind, Kind::SaveFile);
    EXPECT_EQ(ask.title, "PDF Kaydet");
    EXPECT_EQ(ask.directory, suggested_save_path("etiketler.pdf")) << "in the Documents folder";
    EXPECT_EQ(ask.filter, "PDF Dosyası (*.pdf);;Tüm Dosyalar (*)");
    EXPECT_EQ(answers.boxes(), std::vector<QString>({"Başarılı|PDF kaydedildi:\n" + path}));
    // Slots 3 and 4 of the first sheet, a full second sheet and one label on the third.
    EXPECT_EQ(testing::pdf_page_count(path), 3);
    const std::vector<QImage> pages = testing::pdf_images(path);
    ASSERT_EQ(pages.size(), 3u);
    // The embedded images have the full sheet size in pixels, so the slot rectangles computed for
    // a rendered sheet can be used on them unchanged.
    EXPECT_EQ(pages[0].size(), QSize(2480, 3507));
    // Starting at slot 3 leaves slot 1 of the first sheet empty. Labels 1 and 2 fill that sheet, 3
    // to 6 the second, so its slot 2 holds LBL-004, and LBL-007 opens the third.
    EXPECT_EQ(testing::decode(pages[0], ZXing::BarcodeFormat::QRCode, slot_rect("4", 1)), std::nullopt);
    EXPECT_EQ(testing::decode(pages[0], ZXing::BarcodeFormat::QRCode, slot_rect("4", 3)), "LBL-001");
    EXPECT_EQ(testing::decode(pages[1], ZXing::BarcodeFormat::QRCode, slot_rect("4", 2)), "LBL-004");
    EXPECT_EQ(testing::decode(pages[2], ZXing::BarcodeFormat::QRCode, slot_rect("4", 1)), "LBL-007");
}

TEST_F(LabelPrintDialogTest, SavingThePageShownWritesItsBytesUnderItsPageNumber) {
    items.add_many(3);
    LabelPrintDialog dialog(items.rows());
    const Screen s{dialog};
    s.choose_template("1");
    s.click("_next_page_btn");
    s.click("_next_page_btn");
    const QString path = out("page.png");
    answers.next_file(path);
    s.click("_save_png_btn");

    // The suggested name counts pages from 1, so page index 2 becomes sayfa3.
    EXPECT_EQ(answers.asked().front().directory, suggested_save_path("etiketler_sayfa3.png"));
    EXPECT_EQ(answers.asked().front().title, "PNG Kaydet");
    EXPECT_EQ(answers.asked().front().filter, "PNG Dosyası (*.png);;Tüm Dosyalar (*)");
    EXPECT_EQ(answers.boxes(), std::vector<QString>({"Başarılı|PNG kaydedildi:\n" + path}));
    // The page kept in the dialog is grayscale; its file is 8-bit RGB without alpha, with the same
    // pixels at the same resolution.
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QByteArray file = saved.readAll();
    const auto header = testing::png_header(file);
    // Colour type 2 in a PNG header is plain RGB; grayscale would be 0 and RGB with alpha 6.
    EXPECT_EQ(header.color_type, 2);
    EXPECT_EQ(header.bit_depth, 8);
    // PNG stores the resolution as whole pixels per metre, 11811 for 300 dpi, so reading it back
    // gives slightly less than 300. A file without that entry counts as 0 and fails.
    EXPECT_NEAR(header.dpi.value_or(0), 300, 0.1);
    const QImage shown = testing::png_image(dialog.current_pages()[2]);
    const QImage written = testing::png_image(file);
    ASSERT_EQ(written.size(), shown.size());
    // Both are brought to one format before comparing, since images of different formats do not
    // compare as equal. A grey pixel stored as three equal channels converts back to the same
    // grey, so nothing is lost.
    EXPECT_EQ(written.convertToFormat(QImage::Format_Grayscale8), shown.convertToFormat(QImage::Format_Grayscale8));
}

TEST_F(LabelPrintDialogTest, ACancelledOrFailedSaveWritesNothingAndSaysWhy) {
    items.add_many(1);
    LabelPrintDialog dialog(items.rows());
    const Screen s{dialog};
    struct Case {
        const char* button;
        const char* prefix;
    };
    const Case cases[] = {{"_save_pdf_btn", "PDF kaydetme hatası:\n"},
                          {"_save_png_btn", "PNG kaydetme hatası:\n"},
                          {"_save_excel_btn", "Excel kaydetme hatası:\n"},
                          {"_save_docx_btn", "Word kaydetme hatası:\n"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        answers.clear();
        // A null file name stands for a file dialog that was cancelled; it must end the save
        // without any message.
        answers.next_file(QString());
        s.click(c.button);
        EXPECT_TRUE(answers.boxes().empty());

        answers.clear();
        const QString missing = out("no/such/folder/file");
        answers.next_file(missing);
        s.click(c.button);
        const auto boxes = answers.boxes();
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_TRUE(boxes[0].startsWith(QStringLiteral("Hata|") + QString::fromUtf8(c.prefix))) << boxes[0].toStdString();
        // The error has to name the path, so the user can see which folder was the problem.
        EXPECT_TRUE(boxes[0].contains(missing)) << boxes[0].toStdString();
        EXPECT_EQ(answers.last().kind, Kind::Critical);
    }
    // Checked once after all four kinds of save: neither a target file, a temporary file nor a
    // created folder may remain.
    EXPECT_TRUE(QDir(temp.path()).isEmpty());
}

// The target name is taken by a folder that is not empty, so putting a file in its place must
// fail; the text inside is then read back to show that nothing was removed to make room.
TEST_F(LabelPrintDialogTest, AFailedSaveLeavesAnOlderFileWhole) {
    items.add_many(1);
    LabelPrintDialog dialog(items.rows());
    // A folder in place of the file: the new file cannot take its name, and nothing is half-written.
    const QString path = out("busy.pdf");
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    QFile keep(path + "/inside/old.txt");
    ASSERT_TRUE(keep.open(QIODevice::WriteOnly));
    keep.write("old");
    keep.close();
    answers.next_file(path);
    Screen{dialog}.click("_save_pdf_btn");
    EXPECT_EQ(answers.last().kind, Kind::Critical);
    QFile old(path + "/inside/old.txt");
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    // Lists files only, so the busy.pdf folder does not count, but a temporary file left beside it
    // by the failed save would.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files | QDir::NoDotAndDotDot), QStringList());
}

// Label stock is printed at 1:1: a label's corner on the printed page lies where the layout
// puts it on the paper, not shifted and shrunk into the printer's printable area.
TEST_F(LabelPrintDialogTest, PrintedSheetsKeepTheLayoutsPhysicalGeometry) {
    // A full sheet is needed, because the corners are measured on the first label and on the last
    // one, slot 65.
    items.add_many(65);
    LabelPrintDialog dialog(items.rows());
    const Screen s{dialog};
    s.choose_template("65");
    const QString pdf = out("stock.pdf");
    testing::PrintToPdf printer(answers, pdf, 600);
    answers.next_print(true);
    s.click("_print_btn");
    ASSERT_EQ(answers.boxes(), std::vector<QString>({"Başarılı|Etiketler yazdırma kuyruğuna gönderildi."}));

    constexpr int render_dpi = 300;
    const QString png = out("stock");
    // The printed page is turned back into pixels by an outside tool, so the measurement does not
    // depend on the code that drew it. With -singlefile the output name gets just .png added,
    // without a page number.
    testing::run_tool(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-gray"), QStringLiteral("-r"),
                                                   QString::number(render_dpi), QStringLiteral("-singlefile"), pdf, png});
    const QImage page(png + ".png");
    ASSERT_FALSE(page.isNull());
    // Each label is framed by a thin grey border: found along a line through the middle of the
    // first label (its left and top edges) and of the last one (its right and bottom edges).
    const services::LabelTemplate& t = LABEL_TEMPLATES.at("65");
    const auto px = [&](double mm) { return int(mm * render_dpi / 25.4); };
    // Paper is 255. The threshold of 250 ignores tiny deviations from white but still counts a
    // light grey line as ink.
    const auto inked = [&](int x, int y) { return qGray(page.pixel(x, y)) < 250; };
    const int first_mid_x = px(t.margin_left_mm + t.label_width_mm / 2);
    const int first_mid_y = px(t.margin_top_mm + t.label_height_mm / 2);
    // Across the sheet there is one gap fewer than labels: 5 labels have 4 gaps between them. The
    // right margin is left out, so this is the outer edge of the last column.
    const double right_mm = t.margin_left_mm + t.cols * t.label_width_mm + (t.cols - 1) * t.gap_x_mm;
    const double bottom_mm = t.margin_top_mm + t.rows * t.label_height_mm + (t.rows - 1) * t.gap_y_mm;
    const int last_mid_x = px(right_mm - t.label_width_mm / 2);
    const int last_mid_y = px(bottom_mm - t.label_height_mm / 2);
    // The scans run inwards from the four page edges and stop at the middle of a label at the
    // latest. If no border is found, they therefore end about half a label off and the comparisons
    // below fail, without reading outside the image.
    int left = 0, top = 0, right = page.width() - 1, bottom = page.height() - 1;
    while (left < first_mid_x && !inked(left, first_mid_y)) ++left;
    while (top < first_mid_y && !inked(first_mid_x, top)) ++top;
    while (right > last_mid_x && !inked(right, last_mid_y)) --right;
    while (bottom > last_mid_y && !inked(last_mid_x, bottom)) --bottom;
    // The layout's own corners, in whole pixels of the 300 dpi sheet.
    const QRect first = slot_rect("65", 1);
    const QRect last = slot_rect("65", 65);
    const auto mm = [&](int pixel, int dpi) { return pixel * 25.4 / dpi; };
    // 0.2 mm is about 2.4 pixels at 300 dpi: room for whole-pixel rounding and the width of the
    // line, but not for a sheet shifted or shrunk into the printable area.
    EXPECT_NEAR(mm(left, render_dpi), mm(first.left(), services::DPI), 0.2);
    EXPECT_NEAR(mm(top, render_dpi), mm(first.top(), services::DPI), 0.2);
    // Both right and QRect::right() name the last pixel inside the label, so one is added to reach
    // its outer edge. The same holds for bottom.
    EXPECT_NEAR(mm(right + 1, render_dpi), mm(last.right() + 1, services::DPI), 0.2);
    EXPECT_NEAR(mm(bottom + 1, render_dpi), mm(last.bottom() + 1, services::DPI), 0.2);
    // Compares with the template's millimetres as well, so that an error shared by the pixel
    // layout and the printed page would still show.
    EXPECT_NEAR(mm(left, render_dpi), t.margin_left_mm, 0.2);
    EXPECT_NEAR(mm(top, render_dpi), t.margin_top_mm, 0.2);
}

// A character no cell can hold refuses the list and says where it is.
TEST_F(LabelPrintDialogTest, AnUnwritableCharacterIsNamedByItemAndColumn) {
    items.add(QStringLiteral("A-1"), items.tabanca(), QStringLiteral("Canik"));
    // The literal is split after \x07 because a hex escape takes in as many hex digits as follow:
    // written in one piece, \x072 would be the letter r and not a control character followed by a
    // 2.
    items.add(QStringLiteral("B-2"), items.tabanca(), QStringLiteral("Canik"), std::nullopt, QStringLiteral("S\x07" "2"));
    struct Case {
        const char* button;
        const char* column;
    };
    // The same serial number is reported under different columns: the spreadsheet has one of its
    // own for it, while the document puts it together with the category.
    for (const Case c : {Case{"_save_excel_btn", "Seri No"}, Case{"_save_docx_btn", "Kategori/S.No"}}) {
        SCOPED_TRACE(c.button);
        answers.clear();
        LabelPrintDialog dialog(items.rows());
        Screen{dialog}.click(c.button);
        EXPECT_EQ(answers.boxes(),
                  std::vector<QString>({"Uyarı|" + exporting::forbidden_control_message(
                                                        QStringLiteral("Ekipman B-2"), QString::fromUtf8(c.column), 7)}));
        // The single recorded question is the warning box itself. The list is checked before a
        // file name is asked for, so the user does not pick a place for a file that cannot be
        // written.
        EXPECT_EQ(answers.asked().size(), 1u) << "no file is asked for";
    }
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList());
}

// ---- item lists

// The first sheet as openpyxl reads it: values, header style, widths and row heights.
QJsonObject read_sheet(const QString& path) {
    // Run with -c, so the path arrives as sys.argv[1]. Rows are read at a fixed width of five
    // columns, which makes empty trailing cells come back as null and not go missing. json.dumps
    // escapes letters such as Ç, so the result does not depend on the console's encoding.
    static const char* script = R"(
import json, sys, warnings, openpyxl
warnings.simplefilter("ignore")
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.active
h = ws["A1"]
print(json.dumps({
  "titles": wb.sheetnames,
  "rows": [[c.value for c in row] for row in ws.iter_rows(min_col=1, max_col=5)],
  "header": {"bold": h.font.b, "color": h.font.color.rgb, "size": h.font.sz, "fill": h.fill.fill_type,
             "fg": h.fill.fgColor.rgb, "bg": h.fill.bgColor.rgb, "h": h.alignment.horizontal, "v": h.alignment.vertical},
  "widths": [ws.column_dimensions[c].width for c in "ABCDE"],
  "heights": [ws.row_dimensions[r].height for r in range(1, ws.max_row + 1)],
}))
)";
    // Output that is not valid JSON gives an empty object, so a failed script shows up as missing
    // rows in the test that called this.
    return QJsonDocument::fromJson(testing::run_program("/usr/bin/python3", {"-c", script, path})).object();
}

struct Anchor {
    int col, row;
    qint64 cx, cy;
    QString media;
    int to_row;  // where a two-cell anchor ends: a spreadsheet program stretches the picture to it
};

// The pictures of the first sheet: where each is anchored, its size on screen and its file.
std::vector<Anchor> sheet_pictures(const QMap<QString, QByteArray>& package) {
    std::vector<Anchor> anchors;
    const testing::XmlNode drawing = testing::parse_xml(package.value("xl/drawings/drawing1.xml"));
    const testing::XmlNode rels = testing::parse_xml(package.value("xl/drawings/_rels/drawing1.xml.rels"));
    QMap<QString, QString> targets;
    for (const auto* r : rels.kids("Relationship")) targets[r->attr("Id")] = r->attr("Target");
    // Accepts either kind of anchor. The result is grouped by kind and in file order within a
    // kind, so callers that compare by index count on the pictures sharing one kind.
    for (const char* kind : {"xdr:twoCellAnchor", "xdr:oneCellAnchor"}) {
        for (const auto* a : drawing.kids(kind)) {
            // The xdr:from and xdr:to corners are direct children of the anchor, while a:ext and
            // a:blip lie deeper inside its picture element, hence first() for those.
            const auto* from = a->kid("xdr:from");
            const auto* ext = a->first("a:ext");
            const auto* blip = a->first("a:blip");
            const auto* to = a->kid("xdr:to");
            const int row = from->kid("xdr:row")->text.toInt();
            // Targets are relative to xl/drawings, so ../media/x.png becomes xl/media/x.png, the
            // key used in the package map. A one-cell anchor has no end corner; its own row is
            // taken as the end.
            anchors.push_back({from->kid("xdr:col")->text.toInt(), row, ext->attr("cx").toLongLong(),
                               ext->attr("cy").toLongLong(), targets.value(blip->attr("r:embed")).replace("../", "xl/"),
                               to ? to->kid("xdr:row")->text.toInt() : row});
        }
    }
    return anchors;
}

// Runs the list tests once per barcode type, with true meaning QR. The four rows are a complete
// item, one with barcode and category alone, one whose barcode works in QR only, and one without a
// category.
class LabelListTest : public LabelPrintDialogTest, public ::testing::WithParamInterface<bool> {
protected:
    void SetUp() override {
        items.add(QStringLiteral("A-1"), items.tabanca(), QStringLiteral("Canik"), QStringLiteral("TP9"), QStringLiteral("S1"));
        items.add(QStringLiteral("B-2"), items.telsiz());
        // A barcode Code 128 cannot carry; QR takes it.
        items.add(QStringLiteral("Ç-3"), items.telsiz(), QStringLiteral("Aselsan"), std::nullopt, QStringLiteral("S3"));
        rows = items.rows();
        // A copy of the complete item, so apart from the barcode and serial given below it differs
        // only in the missing category.
        EquipmentRow orphan = rows[0];
        orphan.equipment.barcode = QStringLiteral("D-4");
        orphan.equipment.seri_no = QStringLiteral("S4");
        orphan.category_name.reset();
        rows.push_back(orphan);
    }
    bool qr() const { return GetParam(); }
    std::vector<EquipmentRow> rows;
};

TEST_P(LabelListTest, TheSpreadsheetListsEveryItemWithItsBarcodePicture) {
    LabelPrintDialog dialog(rows);
    const Screen s{dialog};
    if (qr()) s.choose_qr();
    s.choose_template("1");  // the lists ignore the sheet settings
    const QString path = out("etiketler.xlsx");
    answers.next_file(path);
    s.click("_save_excel_btn");

    EXPECT_EQ(answers.asked().front().title, "Excel Kaydet");
    EXPECT_EQ(answers.asked().front().directory, suggested_save_path("etiketler.xlsx"));
    EXPECT_EQ(answers.asked().front().filter, "Excel Dosyası (*.xlsx);;Tüm Dosyalar (*)");
    EXPECT_EQ(answers.boxes(), std::vector<QString>({"Başarılı|Excel kaydedildi:\n" + path}));

    const QJsonObject sheet = read_sheet(path);
    EXPECT_EQ(sheet["titles"].toArray(), QJsonArray({"Etiketler"}));
    const QJsonArray rows_read = sheet["rows"].toArray();
    // One header row and four items: an item whose picture cannot be made still gets its row.
    ASSERT_EQ(rows_read.size(), 5);
    EXPECT_EQ(rows_read[0].toArray(), QJsonArray({"Barkod", "Marka/Model", "Kategori", "Seri No", "Barkod Görsel"}));
    // Every value is text; an empty one reads back as no value.
    EXPECT_EQ(rows_read[1].toArray(), QJsonArray({"A-1", "Canik TP9", "Tabanca", "S1", QJsonValue()}));
    EXPECT_EQ(rows_read[2].toArray(), QJsonArray({"B-2", "B-2", "Telsiz", QJsonValue(), QJsonValue()}));
    // Only the Code 128 run puts a note in the picture column for Ç-3. Where there is a picture
    // the cell has no value, since pictures float above the cells and are not part of them.
    EXPECT_EQ(rows_read[3].toArray(), QJsonArray({"Ç-3", "Aselsan", "Telsiz", "S3",
                                                   qr() ? QJsonValue() : QJsonValue("[barkod oluşturulamadı]")}));
    EXPECT_EQ(rows_read[4].toArray(), QJsonArray({"D-4", "Canik TP9", QJsonValue(), "S4", QJsonValue()}));
    const QJsonObject header = sheet["header"].toObject();
    EXPECT_TRUE(header["bold"].toBool());
    // Colours are written as alpha, red, green, blue, so this is opaque white on the opaque blue
    // given below.
    EXPECT_EQ(header["color"].toString(), "FFFFFFFF");
    EXPECT_EQ(header["size"].toDouble(), 11);
    EXPECT_EQ(header["fill"].toString(), "solid");
    EXPECT_EQ(header["fg"].toString(), "FF4C69A5");
    EXPECT_EQ(header["bg"].toString(), "FF4C69A5");
    EXPECT_EQ(header["h"].toString(), "center");
    EXPECT_EQ(header["v"].toString(), "center");
    EXPECT_EQ(sheet["widths"].toArray(), QJsonArray({18, 25, 18, 18, 30}));
    const QJsonArray heights = sheet["heights"].toArray();
    // Row heights are in points, picture heights in pixels of 1/96 inch. A QR picture of 120
    // pixels is 90 points and a bar code of 60 is 45, so both heights leave 5 points spare.
    const double row_height = qr() ? 95 : 50;
    EXPECT_EQ(heights[1].toDouble(), row_height);
    EXPECT_EQ(heights[2].toDouble(), row_height);
    EXPECT_EQ(heights[3].isNull(), !qr());  // a failed picture keeps the default height
    EXPECT_EQ(heights[4].toDouble(), row_height);

    const QMap<QString, QByteArray> package = testing::zip_map([&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }());
    const std::vector<Anchor> pictures = sheet_pictures(package);
    const QStringList expected = qr() ? QStringList{"A-1", "B-2", "Ç-3", "D-4"} : QStringList{"A-1", "B-2", "D-4"};
    // Rows count from 0 with the header as row 0, so the items are rows 1 to 4. For Code 128 the
    // third item has no picture and its row is skipped; the next picture does not move up.
    const QList<int> expected_rows = qr() ? QList<int>{1, 2, 3, 4} : QList<int>{1, 2, 4};
    ASSERT_EQ(pictures.size(), std::size_t(expected.size()));
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(expected[qsizetype(i)].toStdString());
        // Columns count from 0 as well, so 4 is the fifth column, E, the one headed Barkod Görsel.
        EXPECT_EQ(pictures[i].col, 4);
        EXPECT_EQ(pictures[i].row, expected_rows[qsizetype(i)]);
        // Sizes are in EMU, 9525 to a pixel at 96 dpi: 180 pixels are 1714500.
        EXPECT_EQ(pictures[i].cx, 180 * 9525);
        EXPECT_EQ(pictures[i].cy, (qr() ? 120 : 60) * 9525);
        EXPECT_EQ(pictures[i].to_row, pictures[i].row) << "the picture ends within its own row";
        const QImage picture = testing::png_image(package.value(pictures[i].media));
        // Decoding the file that the anchor points to shows that the pictures are matched to the
        // right items and not just present in the right number.
        EXPECT_EQ(testing::decode(picture, qr() ? ZXing::BarcodeFormat::QRCode : ZXing::BarcodeFormat::Code128),
                  expected[qsizetype(i)]);
        if (qr()) {
            EXPECT_EQ(picture.size(), QSize(120, 120));
        }
    }
}

TEST_P(LabelListTest, TheDocumentListsEveryItemInATableWithItsBarcodePicture) {
    LabelPrintDialog dialog(rows);
    const Screen s{dialog};
    if (qr()) s.choose_qr();
    const QString path = out("etiketler.docx");
    answers.next_file(path);
    s.click("_save_docx_btn");

    EXPECT_EQ(answers.asked().front().title, "Word Kaydet");
    EXPECT_EQ(answers.asked().front().directory, suggested_save_path("etiketler.docx"));
    EXPECT_EQ(answers.asked().front().filter, "Word Dosyası (*.docx);;Tüm Dosyalar (*)");
    EXPECT_EQ(answers.boxes(), std::vector<QString>({"Başarılı|Word kaydedildi:\n" + path}));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QMap<QString, QByteArray> package = testing::zip_map(file.readAll());
    const testing::XmlNode document = testing::parse_xml(package.value("word/document.xml"));
    const testing::XmlNode* body = document.kid("w:body");
    ASSERT_NE(body, nullptr);
    const auto paragraphs = body->kids("w:p");
    ASSERT_EQ(paragraphs.size(), 2u);
    EXPECT_EQ(testing::word_text(*paragraphs[0]), "Ekipman Barkod Etiketleri");
    EXPECT_EQ(paragraphs[0]->first("w:pStyle")->attr("w:val"), "Heading1");
    EXPECT_EQ(paragraphs[0]->first("w:jc")->attr("w:val"), "center");
    EXPECT_EQ(testing::word_text(*paragraphs[1]), "Toplam: 4 ekipman");  // failed pictures count too

    const testing::XmlNode* table = body->kid("w:tbl");
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->first("w:tblStyle")->attr("w:val"), "TableGrid");
    EXPECT_EQ(table->first("w:tblLayout"), nullptr);  // autofit
    const auto table_rows = table->kids("w:tr");
    // The header row plus one row per item, as in the spreadsheet.
    ASSERT_EQ(table_rows.size(), 5u);
    QStringList header;
    for (const auto* cell : table_rows[0]->kids("w:tc")) {
        header << testing::word_text(*cell);
        EXPECT_EQ(cell->first("w:jc")->attr("w:val"), "center");
        EXPECT_NE(cell->first("w:b"), nullptr);
        // Word gives font sizes in half points, so 20 is 10 pt.
        EXPECT_EQ(cell->first("w:sz")->attr("w:val"), "20");
    }
    EXPECT_EQ(header, QStringList({"Barkod", "Ekipman", "Kategori/S.No", "Barkod Görsel"}));

    QMap<QString, QString> media;
    const testing::XmlNode rels = testing::parse_xml(package.value("word/_rels/document.xml.rels"));
    for (const auto* r : rels.kids("Relationship"))
        media[r->attr("Id")] = "word/" + r->attr("Target");
    // The serial is added on a second line only when there is one, so B-2 has no line break at
    // all. D-4 has no category and keeps an empty first line before its serial.
    const QStringList cell2{"Tabanca\nS/N: S1", "Telsiz", "Telsiz\nS/N: S3", "\nS/N: S4"};
    const QStringList names{"Canik TP9", "B-2", "Aselsan", "Canik TP9"};
    const QStringList codes{"A-1", "B-2", "Ç-3", "D-4"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(codes[i].toStdString());
        const auto cells = table_rows[std::size_t(i) + 1]->kids("w:tc");
        ASSERT_EQ(cells.size(), 4u);
        EXPECT_EQ(testing::word_text(*cells[0]), codes[i]);
        EXPECT_EQ(testing::word_text(*cells[1]), names[i]);
        EXPECT_EQ(testing::word_text(*cells[2]), cell2[i]);
        EXPECT_EQ(cells[2]->kids("w:p").size(), 1u);  // the line break stays inside one paragraph
        EXPECT_EQ(cells[1]->first("w:b"), nullptr);
        const testing::XmlNode* extent = cells[3]->first("wp:extent");
        // Index 2 is Ç-3, which Code 128 cannot carry: its cell holds a text in place of the
        // picture, and the size and decoding checks are skipped.
        if (!qr() && i == 2) {
            EXPECT_EQ(extent, nullptr);
            EXPECT_EQ(testing::word_text(*cells[3]), "[barkod]");
            continue;
        }
        ASSERT_NE(extent, nullptr);
        // The picture fits its cell: the column less the cell's margins of 108 twips a side
        // (a twip is 635 EMU). A wider one is clipped by the word processor.
        const qint64 cell_twips = cells[3]->first("w:tcW")->attr("w:w").toLongLong();
        // Extents are in EMU as well, 36000 to a millimetre. The two margins take 216 twips, or
        // 137160 EMU, off the width; the lower limit then keeps the picture from being needlessly
        // small.
        const qint64 cx = extent->attr("cx").toLongLong();
        EXPECT_LE(cx, (cell_twips - 2 * 108) * 635);
        EXPECT_GE(cx, (cell_twips - 2 * 108) * 635 - 36000) << "within a millimetre of the room";
        const QImage picture = testing::png_image(package.value(media.value(cells[3]->first("a:blip")->attr("r:embed"))));
        ASSERT_FALSE(picture.isNull());
        // The height must follow from the width by the picture's own proportions, so the bars are
        // not distorted; for the square QR picture both are equal.
        EXPECT_EQ(extent->attr("cy").toLongLong(), qRound64(double(cx) * picture.height() / picture.width()));
        if (qr()) {
            EXPECT_EQ(picture.size(), QSize(150, 150));
        }
        EXPECT_EQ(testing::decode(picture, qr() ? ZXing::BarcodeFormat::QRCode : ZXing::BarcodeFormat::Code128), codes[i]);
    }
}

// Bool() yields false and then true. The names replace the default index suffix, so a failing run
// tells which barcode type it used.
INSTANTIATE_TEST_SUITE_P(BarcodeTypes, LabelListTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "QrCode" : "Code128"; });

TEST_F(LabelPrintDialogTest, Screenshot) {
    items.add_many(30);
    LabelPrintDialog dialog(items.rows());
    dialog.show();
    // Starting at slot 4 leaves the first row of the sheet empty, and 30 labels then run on to a
    // second sheet, so the picture shows an offset start with paging.
    Screen{dialog}.start()->setValue(4);
    const QImage shot = dialog.grab().toImage();
    // grab() measures in device pixels and size() in logical ones, so the two agree at a device
    // pixel ratio of 1.
    EXPECT_EQ(shot.size(), dialog.size());
    // The picture is written only when the variable names a folder, so an ordinary run leaves no
    // file behind. The folder has to exist already, as QImage::save() does not create it.
    if (const QByteArray dir = qgetenv("VARNOLEK_SCREENSHOT_DIR"); !dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + "/label_print_dialog.png");
}

}  // namespace
}  // namespace varnolek::ui::dialogs
