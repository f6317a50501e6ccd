/*
 * Works the barcode dialog through its own widgets and judges the label by decoding it, measuring
 * it or comparing its bytes with the barcode service's output. The picture behind current_image()
 * is the state the tests revolve around: a changed setting replaces it, a failed rendering empties
 * it, and saving and printing use it. File and print dialogs are answered from a queue, so an
 * answer has to be queued before the click that needs it. Messages and requests are then read back
 * from the same object.
 */
#include "varnolek/ui/dialogs/barcode_dialog.h"

#include "varnolek/ui/file_saving.h"

#include "tests/labels/decode.h"
#include "tests/support/other_screen.h"
#include "tests/support/printers.h"
#include "tests/support/program_look.h"
#include "tests/support/prompt_answers.h"
#include "tests/support/widget_lookup.h"
#include "tests/ui_labels/label_fixture.h"
#include "tests/ui_labels/package_reader.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace varnolek::ui::dialogs {
namespace {

using prompts::Kind;
using services::EquipmentRow;
using testing::find_member;

// Builds an item in memory, with no database behind it. With the barcode alone it has a category
// but no brand, model or serial number. An absent value and an empty string stay distinct, which
// the cases below make use of.
EquipmentRow row(const QString& barcode, std::optional<QString> marka = std::nullopt,
                 std::optional<QString> model = std::nullopt, std::optional<QString> category = QStringLiteral("Tabanca"),
                 std::optional<QString> seri_no = std::nullopt) {
    EquipmentRow r;
    r.equipment.id = 7;
    r.equipment.barcode = barcode;
    r.equipment.marka = std::move(marka);
    r.equipment.model = std::move(model);
    r.equipment.seri_no = std::move(seri_no);
    r.category_name = std::move(category);
    return r;
}

// Looks the widgets up by member name on each call and holds only a reference, so the dialog must
// outlive it. A temporary one is enough for a single click.
struct Screen {
    BarcodeDialog& d;
    QComboBox* type() const { return find_member<QComboBox>(&d, "_type_combo"); }
    QSpinBox* width() const { return find_member<QSpinBox>(&d, "_width_spin"); }
    QSpinBox* height() const { return find_member<QSpinBox>(&d, "_height_spin"); }
    QLabel* preview() const { return find_member<QLabel>(&d, "_preview_label"); }
    QString info() const { return find_member<QLabel>(&d, "_info_label")->text(); }
    void click(const char* member) const { testing::click(find_member<QPushButton>(&d, member)); }
};

// Gives a null image when there is no picture, so a size or decode check fails instead of an empty
// optional being dereferenced.
QImage current(const BarcodeDialog& dialog) {
    return dialog.current_image() ? testing::png_image(*dialog.current_image()) : QImage();
}

// Every test gets fresh answers and its own temporary folder, which is deleted with its files when
// the test ends.
class BarcodeDialogTest : public ::testing::Test {
protected:
    testing::PromptAnswers answers;
    QTemporaryDir temp;
};

// Pins down the state before any setting is touched: the choices, the ranges of both spin boxes,
// the information line and the first label, which is there without a click.
TEST_F(BarcodeDialogTest, OpensWithACode128LabelOfFourHundredByTwoHundred) {
    testing::LabelItems items;
    items.add(QStringLiteral("ABC123"), items.tabanca(), QStringLiteral("Canik"), QStringLiteral("TP9"),
              QStringLiteral("T123"));
    BarcodeDialog dialog(items.rows().front());
    const Screen s{dialog};

    EXPECT_EQ(dialog.windowTitle(), "Barkod - ABC123");
    EXPECT_TRUE(dialog.isModal());
    EXPECT_EQ(dialog.minimumSize(), QSize(500, 450));
    ASSERT_EQ(s.type()->count(), 2);
    EXPECT_EQ(s.type()->itemText(0), "Code128 (Çizgili)");
    EXPECT_EQ(s.type()->itemData(0).toString(), "code128");
    EXPECT_EQ(s.type()->itemText(1), "QR Kod");
    EXPECT_EQ(s.type()->itemData(1).toString(), "qrcode");
    EXPECT_EQ(s.width()->minimum(), 200);
    EXPECT_EQ(s.width()->maximum(), 600);
    EXPECT_EQ(s.height()->minimum(), 100);
    EXPECT_EQ(s.height()->maximum(), 400);
    EXPECT_EQ(s.width()->suffix(), " px");
    EXPECT_EQ(find_member<QPushButton>(&dialog, "_print_btn")->objectName(), "primaryButton");
    EXPECT_EQ(s.info(),
              "<b>Barkod:</b> ABC123 | <b>Ekipman:</b> Canik TP9 | <b>Kategori:</b> Tabanca | <b>Seri No:</b> T123");

    const QImage label = current(dialog);
    EXPECT_EQ(label.size(), QSize(400, 200));
    EXPECT_EQ(s.preview()->pixmap().size(), QSize(400, 200));  // shown at its own size
    EXPECT_EQ(testing::decode(label, ZXing::BarcodeFormat::Code128), "ABC123");
}

TEST_F(BarcodeDialogTest, TheTitleAndTheInformationLineFollowWhatTheItemHas) {
    // The title falls back from brand and model to the category and then to a fixed word. The
    // information line leaves out a part that has no value.
    struct Case {
        EquipmentRow item;
        QString title;
        std::optional<QString> subtitle;
        QString info;
    };
    // In the fourth case brand and model join to "AB CD", which equals the barcode, so the title
    // becomes the category "Telsiz". Its empty serial number counts as none, giving neither a
    // subtitle nor an entry in the line.
    const Case cases[] = {
        {row("B1", "Canik"), "Canik", std::nullopt, "<b>Barkod:</b> B1 | <b>Ekipman:</b> Canik | <b>Kategori:</b> Tabanca"},
        {row("B2"), "Tabanca", std::nullopt, "<b>Barkod:</b> B2 | <b>Kategori:</b> Tabanca"},
        {row("B3", std::nullopt, std::nullopt, std::nullopt, "S9"), "Ekipman", "S/N: S9",
         "<b>Barkod:</b> B3 | <b>Seri No:</b> S9"},
        // Brand and model that read like the barcode count as neither.
        {row("AB CD", "AB", "CD", "Telsiz", ""), "Telsiz", std::nullopt, "<b>Barkod:</b> AB CD | <b>Kategori:</b> Telsiz"},
        // Stored values are shown as text, never as markup.
        {row("B5", "<i>Kırık</i> & Co"), "<i>Kırık</i> & Co", std::nullopt,
         "<b>Barkod:</b> B5 | <b>Ekipman:</b> &lt;i&gt;Kırık&lt;/i&gt; &amp; Co | <b>Kategori:</b> Tabanca"},
    };
    // A separate service given only the subtitle as an option. The bytes match only if its
    // defaults agree with the type and size the dialog opens with, and if rendering the same input
    // twice gives the same result.
    const services::BarcodeService barcodes;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item.equipment.barcode.toStdString());
        BarcodeDialog dialog(c.item);
        EXPECT_EQ(Screen{dialog}.info(), c.info);
        // The picture is the barcode service's label of exactly this title and subtitle.
        EXPECT_EQ(dialog.current_image(), barcodes.generate_label(c.item.equipment.barcode, c.title, {.subtitle = c.subtitle}));
    }
}

TEST_F(BarcodeDialogTest, EverySettingRendersAgainAtOnce) {
    BarcodeDialog dialog(row("XYZ-77", "Aselsan", "4811"));
    const Screen s{dialog};
    // The two sizes are the lower and upper ends of both ranges. Width and height change one after
    // the other, so the label passes through 200 × 200 on its way to 200 × 100, and only the final
    // size is checked.
    for (const QSize size : {QSize(200, 100), QSize(600, 400)}) {
        s.width()->setValue(size.width());
        s.height()->setValue(size.height());
        EXPECT_EQ(current(dialog).size(), size);
        EXPECT_EQ(s.preview()->pixmap().size(), size);
    }
    // No refresh is clicked: changing the type must render by itself.
    s.type()->setCurrentIndex(1);
    EXPECT_EQ(testing::decode(current(dialog), ZXing::BarcodeFormat::QRCode), "XYZ-77");
    s.type()->setCurrentIndex(0);
    // Kept as a copy, because the refresh below replaces the dialog's picture. With unchanged
    // settings the new bytes must equal these.
    const QByteArray code128 = *dialog.current_image();
    EXPECT_EQ(testing::decode(current(dialog), ZXing::BarcodeFormat::Code128), "XYZ-77");
    s.click("_refresh_btn");
    EXPECT_EQ(*dialog.current_image(), code128);
}

// Goes from a failed label to a good one and back, to show that neither the error text nor an old
// picture outlives its cause.
TEST_F(BarcodeDialogTest, AFailedPreviewSaysWhyAndSavingAndPrintingWaitForTheNextGoodOne) {
    // Code 128 carries ASCII only; a QR code takes the letter.
    BarcodeDialog dialog(row("ŞİŞ-1"));
    const Screen s{dialog};
    EXPECT_EQ(dialog.current_image(), std::nullopt);
    EXPECT_TRUE(s.preview()->pixmap().isNull());
    EXPECT_TRUE(s.preview()->text().startsWith("Hata: Etiket oluşturulamadı: ")) << s.preview()->text().toStdString();

    // Both answers are queued although neither should be used. If a file or print dialog did open,
    // it would be recorded next to the two warning boxes and the count would exceed two.
    answers.next_file(temp.filePath("never.png"));
    answers.next_print(true);
    s.click("_save_btn");
    s.click("_print_btn");
    EXPECT_EQ(answers.boxes(), std::vector<QString>({"Uyarı|Önce barkod oluşturun.", "Uyarı|Önce barkod oluşturun."}));
    EXPECT_EQ(answers.asked().size(), 2u);  // neither a file nor a print dialog

    s.type()->setCurrentIndex(1);
    // Stops here without a picture, since the checks that follow have nothing to work on.
    ASSERT_TRUE(dialog.current_image());
    EXPECT_TRUE(s.preview()->text().isEmpty());
    EXPECT_EQ(testing::decode(current(dialog), ZXing::BarcodeFormat::QRCode), "ŞİŞ-1");

    s.type()->setCurrentIndex(0);  // fails again: the picture of before is gone
    EXPECT_EQ(dialog.current_image(), std::nullopt);
}

// Saves three times: to a good path, with the dialog cancelled, and into a folder that doesn't
// exist.
TEST_F(BarcodeDialogTest, SavingWritesThePictureShownUnderTheBarcodesName) {
    BarcodeDialog dialog(row("ABC123", "Canik"));
    const Screen s{dialog};
    // Moves away from the opening width of 400, so the 300 read from the PNG header below shows
    // that the current label was saved, not the first one.
    s.width()->setValue(300);
    const QString path = temp.filePath("etiket.png");
    answers.next_file(path);
    s.click("_save_btn");

    // The file request is the first entry because the success box comes after it. It has to be
    // read before answers.clear() further down.
    const auto& ask = answers.asked().front();
    EXPECT_EQ(ask.kind, Kind::SaveFile);
    EXPECT_EQ(ask.parent, &dialog);
    EXPECT_EQ(ask.title, "Barkod Kaydet");
    EXPECT_EQ(ask.directory, suggested_save_path("ABC123.png")) << "in the Documents folder";
    EXPECT_EQ(ask.filter, "PNG Dosyası (*.png);;Tüm Dosyalar (*)");
    EXPECT_EQ(answers.boxes(), std::vector<QString>({"Başarılı|Barkod kaydedildi:\n" + path}));
    QFile saved(path);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    // The file holds the very bytes of the shown picture, not a second rendering or encoding.
    EXPECT_EQ(saved.readAll(), *dialog.current_image());
    EXPECT_EQ(testing::png_header(*dialog.current_image()).width, 300);

    // Forgets the first save, so the boxes read from here on belong to the later ones. An empty
    // path stands for a cancelled dialog, which must stay silent.
    answers.clear();
    answers.next_file(QString());
    s.click("_save_btn");
    EXPECT_TRUE(answers.boxes().empty());

    answers.next_file(temp.filePath("missing/folder/x.png"));
    s.click("_save_btn");
    ASSERT_EQ(answers.boxes().size(), 1u);
    EXPECT_TRUE(answers.boxes()[0].startsWith("Hata|Dosya kaydedilemedi:\n")) << answers.boxes()[0].toStdString();
    // Only the first save may have left a file: the cancelled and the failed one add nothing
    // beside it.
    EXPECT_EQ(QDir(temp.path()).entryList(QDir::Files), QStringList({"etiket.png"}));
}

TEST_F(BarcodeDialogTest, TheSuggestedNameIsOneWindowsAcceptsAndNeverLeadsOutOfTheFolder) {
    // Forbidden and control characters become an underscore each, and a pair of dots becomes one,
    // so "A...B" turns into "A_.B" with the third dot left over. Dots and spaces at the end are
    // dropped. A reserved device name gets an underscore in front, in either case and even with an
    // extension, while "CONSOLE" is left alone because the whole part before the dot has to match.
    const std::pair<QString, QString> cases[] = {
        {"ABC123", "ABC123.png"},      {"A/B\\C", "A_B_C.png"},       {"../../etc/x", "____etc_x.png"},
        {"C:PAY", "C_PAY.png"},        {"CON", "_CON.png"},           {"com1.x", "_com1.x.png"},
        {"LPT9", "_LPT9.png"},         {"CONSOLE", "CONSOLE.png"},    {"A...B", "A_.B.png"},
        {"", "_.png"},                 {"A*B?C", "A_B_C.png"},        {"x<y>|\"z", "x_y___z.png"},
        {"TAB-1. ", "TAB-1.png"},      {"T\tB\x01", "T_B_.png"},      {"nul.txt", "_nul.txt.png"},
    };
    for (const auto& [barcode, name] : cases) EXPECT_EQ(barcode_file_name(barcode), name) << barcode.toStdString();

    // Checks that the dialog really uses this function: the dots and the slash of "../X" give two
    // underscores. The cancelled request still records the suggested path.
    BarcodeDialog dialog(row("../X"));
    answers.next_file(QString());
    Screen{dialog}.click("_save_btn");
    EXPECT_EQ(answers.last().directory, suggested_save_path("__X.png"));
}

// Prints to a PDF and examines the image inside it, so size, proportions and readability are
// checked on what would reach the paper.
TEST_F(BarcodeDialogTest, PrintingFillsThePrintableAreaWithTheLabelOnOnePage) {
    BarcodeDialog dialog(row("PRN-42", "Canik"));
    const QString pdf = temp.filePath("label.pdf");
    testing::PrintToPdf printer(answers, pdf);
    answers.next_print(true);
    Screen{dialog}.click("_print_btn");

    EXPECT_EQ(answers.asked().front().kind, Kind::Print);
    EXPECT_EQ(answers.boxes(), std::vector<QString>({"Başarılı|Yazdırma işlemi başlatıldı."}));
    EXPECT_EQ(testing::pdf_page_count(pdf), 1);
    const std::vector<QImage> images = testing::pdf_images(pdf);
    ASSERT_EQ(images.size(), 1u);
    // A4 at 300 dpi is about 2480 pixels wide: the 400 × 200 label is enlarged to the printable width.
    EXPECT_GT(images[0].width(), 2000);
    // 400 by 200 is a ratio of 2, which enlarging must keep. The tolerance leaves room for
    // rounding to whole pixels.
    EXPECT_NEAR(double(images[0].width()) / images[0].height(), 2.0, 0.01);
    EXPECT_EQ(testing::decode(images[0], ZXing::BarcodeFormat::Code128), "PRN-42");
}

TEST_F(BarcodeDialogTest, ACancelledPrintIsSilentAndAPrinterThatCannotStartIsAnError) {
    BarcodeDialog dialog(row("PRN-43"));
    {
        // Lives in its own block so that it is gone before the second printer below is set up on
        // the same answers.
        testing::PrintToPdf printer(answers, temp.filePath("never.pdf"));
        // Stands for a cancelled print dialog: no message appears and no file is created.
        answers.next_print(false);
        Screen{dialog}.click("_print_btn");
        EXPECT_TRUE(answers.boxes().empty());
        EXPECT_FALSE(QFile::exists(temp.filePath("never.pdf")));
    }
    // The folder doesn't exist, so the PDF can't be opened and printing fails at its start, after
    // the dialog has been accepted.
    testing::PrintToPdf broken(answers, temp.filePath("missing/folder/x.pdf"));
    answers.next_print(true);
    Screen{dialog}.click("_print_btn");
    EXPECT_EQ(answers.boxes(), std::vector<QString>({"Hata|Yazdırma hatası:\nYazıcı başlatılamadı."}));
    // The picture stays for another try.
    EXPECT_TRUE(dialog.current_image());
}

TEST_F(BarcodeDialogTest, CloseAcceptsTheDialog) {
    BarcodeDialog dialog(row("C-1"));
    dialog.show();
    Screen{dialog}.click("_close_btn");
    // A dialog's result starts out as Rejected, so Accepted can only come from the click.
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
}

// On the smallest screen, in the program's look, an item with a long name shows its whole info
// line, down to the serial number: the line wraps inside the window.
TEST_F(BarcodeDialogTest, TheInfoLineOfALongNameIsShownWhole) {
    // Where this is false the test ends as passed without checking anything.
    if (!testing::runs_on(testing::SCREEN_1024)) return;
    // Created before the dialog and destroyed after it, so the look applies for as long as the
    // dialog exists.
    const testing::ProgramLook look;
    BarcodeDialog dialog(row("VRN260305001", "Sarsılmaz Kılınç 2000 Light Uzun Namlulu", "Eğitim ve Atış Modeli Özel Seri",
                             "Tabanca ve Yarı Otomatik Tüfek", "T1102-ÇĞ0042"));
    dialog.show();
    // Lets the pending layout work finish. The label's width and height mean nothing before that.
    QApplication::processEvents();
    auto* info = find_member<QLabel>(&dialog, "_info_label");
    EXPECT_TRUE(info->text().contains("T1102-ÇĞ0042"));
    // For a wrapping label this width is set by what can't be broken further, so a longer piece
    // would be cut off at the side.
    EXPECT_LE(info->minimumSizeHint().width(), info->width()) << "no line wider than the label";
    EXPECT_GE(info->height(), info->heightForWidth(info->width())) << "every line in view";
    // Maps the label's right edge into the dialog's coordinates, because a label can be wide
    // enough for its text and still reach past the window.
    EXPECT_LE(info->mapTo(&dialog, QPoint(info->width(), 0)).x(), dialog.width());
    if (const QByteArray dir = qgetenv("VARNOLEK_SCREENSHOT_DIR"); !dir.isEmpty())
        dialog.grab().save(QString::fromLocal8Bit(dir) + "/barcode_dialog_long_name.png");
}

TEST_F(BarcodeDialogTest, Screenshot) {
    BarcodeDialog dialog(row("VRN2612180042", "Canik", "TP9 SF Elite", "Tabanca", "T6368-21AB01234"));
    dialog.show();
    const QImage shot = dialog.grab().toImage();
    // The picture is measured in device pixels and the dialog in logical ones, so they are equal
    // only at a scale factor of 1.
    EXPECT_EQ(shot.size(), dialog.size());
    if (const QByteArray dir = qgetenv("VARNOLEK_SCREENSHOT_DIR"); !dir.isEmpty())
        shot.save(QString::fromLocal8Bit(dir) + "/barcode_dialog.png");
}

}  // namespace
}  // namespace varnolek::ui::dialogs
