/*
 * Checks label geometry, drawn labels, PNG sheets and PDFs by comparing pixel positions with
 * worked-out numbers and by reading the barcodes back. The geometry tests need just the layout
 * table, while the label tests call _render_label and measure the picture through ink and darkest.
 * The sheet tests go through generate_sheet or generate_pdf and look for each label at the pixel
 * position of its slot. The label font is a setting outside the service object, so each fixture
 * sets it before its tests run. Expected line positions hold for one fixture alone, since text
 * heights depend on that font.
 */
#include "varnolek/services/label_service.h"

#include "tests/labels/decode.h"
#include "tests/labels/refusal_of.h"
#include "tests/labels/poppler.h"
#include "tests/support/log_capture.h"
#include "varnolek/services/refusal.h"

#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace varnolek::services;
using varnolek::testing::decode;
using varnolek::testing::refusal_of;
using varnolek::testing::png_header;
using varnolek::testing::png_image;
using ZXing::BarcodeFormat;

namespace {

// WithLabelFont depends on this file being installed; without it the assertion in SetUp stops
// those tests before their bodies run.
const QString DEJAVU = QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
// Its grey value of 204 is above the limit of 128 in ink, so the frame around a label does not
// count as ink.
const QRgb FRAME = qRgb(0xcc, 0xcc, 0xcc);
const QRgb WHITE = qRgb(255, 255, 255);

// The smallest rectangle holding every dark pixel of `area`.
QRect ink(const QImage& image, QRect area) {
    // The box starts as a null rectangle, and uniting that with a one-pixel rectangle gives the
    // pixel itself. An area without dark pixels therefore returns a null rectangle, which callers
    // test with isNull. Both loops include the last row and column because QRect's bottom and
    // right are inclusive. The area must lie inside the image.
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < 128) box |= QRect(x, y, 1, 1);
    return box;
}

// Ink alone would overlook light grey, so the top left pixel is also compared exactly. When the
// area is a label slot, that pixel would be the grey corner of the frame, so even a label without
// dark content is noticed there. Light grey elsewhere in the area does not count.
bool all_white(const QImage& image, QRect area) { return ink(image, area).isNull() && image.pixel(area.topLeft()) == WHITE; }

// Numbers start at 0 and make each barcode distinct, so a decoded text tells which item landed in
// a slot: ITEM4 is the fifth item.
std::vector<LabelItem> numbered_items(int count) {
    std::vector<LabelItem> items;
    for (int i = 0; i < count; ++i)
        items.push_back({.barcode = QStringLiteral("ITEM%1").arg(i), .title = QStringLiteral("Ekipman %1").arg(i)});
    return items;
}

// Labels drawn with a TrueType face at the layout's sizes, as where "arial.ttf" is found.
class WithLabelFont : public ::testing::Test {
protected:
    // A failed assertion here skips the test body, but TearDown still runs and clears the font for
    // the tests that follow.
    void SetUp() override {
        set_label_font_file(DEJAVU);
        ASSERT_TRUE(label_font_family());
    }
    void TearDown() override { set_label_font_file(std::nullopt); }
    LabelService service;
};

// Labels drawn with the 10-pixel stand-in, as where "arial.ttf" cannot be opened.
class WithoutLabelFont : public ::testing::Test {
protected:
    // No TearDown is needed, because this is the same state that WithLabelFont leaves behind.
    void SetUp() override { set_label_font_file(std::nullopt); }
    LabelService service;
};

}  // namespace

// The scale is 300 pixels to 25.4 mm and fractions are cut off: 297 mm is 3507.87 pixels and
// becomes 3507. The sizes 25.4 and 38.1 mm fall on exactly 300 and 450, where a tiny
// floating-point error downwards would lose a whole pixel.
TEST(SheetGeometry, MillimetresBecomeTruncatedPixels) {
    const struct {
        double mm;
        int px;
    } cases[] = {{297, 3507}, {210, 2480}, {0.5, 5}, {0, 0}, {25.4, 300}, {38.1, 450},
                 {25, 295},   {35, 413},   {5, 59}, {10, 118}, {0.45, 5}, {99.1, 1170}};
    for (const auto& c : cases) EXPECT_EQ(mm_to_px(c.mm), c.px) << c.mm;
    EXPECT_EQ(A4_WIDTH_PX, 2480);
    EXPECT_EQ(A4_HEIGHT_PX, 3507);
}

TEST(SheetGeometry, TheElevenLayoutsInTheirOrderWithConsistentNames) {
    const QStringList expected{"1", "2", "4", "8", "10", "16", "21", "24", "33", "40", "65"};
    EXPECT_EQ(LABEL_TEMPLATES.keys(), expected);
    EXPECT_EQ(LABEL_TEMPLATES[7].first, QStringLiteral("24"));
    // Comparing addresses proves that callers get the shared table itself and not a copy.
    EXPECT_EQ(&LabelService::get_templates(), &LABEL_TEMPLATES);
    // The two lookups treat an unknown key differently: find gives a null pointer, at throws.
    EXPECT_EQ(LABEL_TEMPLATES.find(QStringLiteral("12")), nullptr);
    EXPECT_THROW(LABEL_TEMPLATES.at(QString()), std::out_of_range);
    // The key doubles as the label count, so name, grid and description must all agree with it.
    // QString::number drops trailing zeros, which is why 70 and 99.1 both match the way the
    // descriptions write them.
    for (const auto& [key, t] : LABEL_TEMPLATES) {
        EXPECT_EQ(QString::number(t.labels_per_sheet), key);
        EXPECT_EQ(t.name, key + QStringLiteral(" Etiket"));
        EXPECT_EQ(t.cols * t.rows, t.labels_per_sheet) << key.toStdString();
        EXPECT_TRUE(t.description.startsWith(QString::number(t.label_width_mm) + QStringLiteral("×") +
                                             QString::number(t.label_height_mm) + QStringLiteral("mm — ")))
            << t.description.toStdString();
    }
    const LabelTemplate& standard = LABEL_TEMPLATES.at(QStringLiteral("24"));
    EXPECT_EQ(standard.description, QStringLiteral("70×35mm — Standart barkod"));
    EXPECT_EQ(standard.label_width_px(), 826);
    EXPECT_EQ(standard.label_height_px(), 413);
    EXPECT_EQ(mm_to_px(standard.margin_top_mm), 100);
    EXPECT_EQ(LABEL_TEMPLATES.at(QStringLiteral("65")).label_width_px(), 450);
    // This is the left edge of the second column. Each part is truncated before adding: 1170 + 69
    // + 23 = 1262. Converting the summed 107 mm in one go would give 1263 and shift the column by
    // a pixel.
    EXPECT_EQ(LABEL_TEMPLATES.at(QStringLiteral("10")).label_width_px() + mm_to_px(5.9) + mm_to_px(2), 1262);
}

TEST(SheetGeometry, EachLayoutHasItsSizesMarginsAndGapsInPixels) {
    const struct {
        const char* key;
        const char* description;
        int cols, rows, width, height, top, left, gap_x, gap_y;
    } cases[] = {
        {"1", "210×297mm — Tam sayfa", 1, 1, 2480, 3507, 0, 0, 0, 0},
        {"2", "210×148mm — Büyük kargo", 1, 2, 2480, 1748, 5, 0, 0, 0},
        {"4", "105×148mm — A6 kargo", 2, 2, 1240, 1748, 5, 0, 0, 0},
        {"8", "105×74mm — Adres etiketi", 2, 4, 1240, 874, 5, 0, 0, 0},
        {"10", "99.1×57mm — Kargo/adres", 2, 5, 1170, 673, 70, 69, 23, 0},
        {"16", "105×37mm — Raf etiketi", 2, 8, 1240, 437, 5, 0, 0, 0},
        {"21", "70×42.3mm — Ürün barkodu", 3, 7, 826, 499, 5, 0, 0, 0},
        {"24", "70×35mm — Standart barkod", 3, 8, 826, 413, 100, 0, 0, 0},
        {"33", "70×25.4mm — Küçük barkod", 3, 11, 826, 300, 126, 0, 0, 0},
        {"40", "52.5×29.7mm — Parça barkodu", 4, 10, 620, 350, 0, 0, 0, 0},
        {"65", "38.1×21.2mm — Küçük parça", 5, 13, 450, 250, 126, 55, 29, 0},
    };
    // A layout added to the table without a row in cases stops the test here, so none goes
    // unchecked.
    ASSERT_EQ(LABEL_TEMPLATES.size(), std::size(cases));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        const LabelTemplate& t = LABEL_TEMPLATES.at(QString::fromLatin1(c.key));
        EXPECT_EQ(t.description, QString::fromUtf8(c.description));
        EXPECT_EQ(t.cols, c.cols);
        EXPECT_EQ(t.rows, c.rows);
        EXPECT_EQ(t.label_width_px(), c.width);
        EXPECT_EQ(t.label_height_px(), c.height);
        EXPECT_EQ(mm_to_px(t.margin_top_mm), c.top);
        EXPECT_EQ(mm_to_px(t.margin_left_mm), c.left);
        EXPECT_EQ(mm_to_px(t.gap_x_mm), c.gap_x);
        EXPECT_EQ(mm_to_px(t.gap_y_mm), c.gap_y);
    }
}

TEST(SheetGeometry, EveryLabelOfEveryLayoutLiesOnThePage) {
    for (const auto& [key, t] : LABEL_TEMPLATES) {
        // Rows count from 0, so the last label of "24" is in row 23 / 3 = 7. Its bottom edge is
        // then 100 + 7 × 413 + 413 = 3404, within the 3507 of the page.
        const int last_row = (t.labels_per_sheet - 1) / t.cols;
        const int right = mm_to_px(t.margin_left_mm) +
                          (t.cols - 1) * (t.label_width_px() + mm_to_px(t.gap_x_mm)) + t.label_width_px();
        const int bottom = mm_to_px(t.margin_top_mm) +
                           last_row * (t.label_height_px() + mm_to_px(t.gap_y_mm)) + t.label_height_px();
        EXPECT_LE(right, A4_WIDTH_PX) << key.toStdString();
        EXPECT_LE(bottom, A4_HEIGHT_PX) << key.toStdString();
    }
}

TEST(SheetGeometry, ALabelItemShowsItsBarcodeTextUnlessTold) {
    const LabelItem item{QStringLiteral("VRN1"), QStringLiteral("Tüfek")};
    EXPECT_TRUE(item.subtitle.isEmpty());
    EXPECT_TRUE(item.serial.isEmpty());
    EXPECT_TRUE(item.show_barcode_text);
}

// Every text line moves the barcode area down by its height plus 2 pixels, and the QR picture is
// centred in what remains. For "24" the area starts at 16 + 53 + 36 + 36 = 141 and is 413 - 141 -
// 16 = 256 high, so the picture is 256 wide and starts at (826 - 256) / 2 = 285.
TEST_F(WithLabelFont, AQrCodeFillsTheSpaceUnderTheTextLinesOfEachSizeClass) {
    const struct {
        const char* key;
        int size;  // of the QR picture: the smaller side of the barcode area
        QPoint at;
    } cases[] = {
        {"24", 256, {285, 141}},  // normal: lines of 51, 34, 34 pixels from a margin of 16
        {"33", 175, {325, 109}},  // small: 37, 25, 25
        {"65", 205, {122, 36}},   // tiny: the title line of 25 alone
        {"40", 219, {200, 119}},  // small: 43, 29, 29 from a margin of 12
    };
    const LabelItem item{QStringLiteral("VRN2512181"), QStringLiteral("Tabanca"), QStringLiteral("Silah"),
                         QStringLiteral("T-1234")};
    for (const auto& c : cases) {
        const LabelTemplate& t = LABEL_TEMPLATES.at(QString::fromLatin1(c.key));
        const QImage label = service._render_label(item, t.label_width_px(), t.label_height_px(), BARCODE_TYPE_QRCODE);
        ASSERT_EQ(label.size(), QSize(t.label_width_px(), t.label_height_px()));
        const QRect qr(c.at, QSize(c.size, c.size));
        // Decoding just the expected square shows that the whole symbol lies within it.
        EXPECT_EQ(decode(label, BarcodeFormat::QRCode, qr), item.barcode) << c.key;
        // The symbol sits inside its two-module border: 2 × size / 25 pixels in from each side.
        const int border = 2 * c.size / 25;
        // The search spans the width of the label but starts at the top of the barcode area, which
        // keeps the text lines out of the measured box. For "24" the border is 2 × 256 / 25 = 20,
        // so the symbol should run from 305 to 520 across, give or take a pixel of scaling.
        const QRect symbol = ink(label, QRect(QPoint(0, c.at.y()), QPoint(label.width() - 2, label.height() - 2)));
        EXPECT_NEAR(symbol.left(), c.at.x() + border, 1) << c.key;
        EXPECT_NEAR(symbol.top(), c.at.y() + border, 1) << c.key;
        EXPECT_NEAR(symbol.right(), c.at.x() + c.size - 1 - border, 1) << c.key;
        EXPECT_NEAR(symbol.bottom(), c.at.y() + c.size - 1 - border, 1) << c.key;
    }
}

namespace {

// The darkest pixel of `area`: anti-aliased text is never darker than its own colour.
QRgb darkest(const QImage& image, QRect area) {
    // Starting from white means an area with nothing drawn in it gives white back.
    QRgb out = qRgb(255, 255, 255);
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (qGray(image.pixel(x, y)) < qGray(out)) out = image.pixel(x, y);
    return out;
}

}  // namespace

TEST_F(WithLabelFont, TheTitleIsBlackAndTheDetailLinesDarkGrey) {
    // "24": lines at 16, 69 and 105, the barcode from 141.
    const QImage label = service._render_label({QStringLiteral("A1"), QStringLiteral("Tabanca"), QStringLiteral("Silah"),
                                                QStringLiteral("T-1")},
                                               826, 413, BARCODE_TYPE_QRCODE);
    // The three strips touch without overlapping: 16 + 53 = 69, 69 + 36 = 105 and 105 + 36 = 141.
    // A strip reaching into the title or the barcode would pick up black and fail the grey checks.
    EXPECT_EQ(darkest(label, QRect(1, 16, 824, 53)), qRgb(0, 0, 0));
    EXPECT_EQ(darkest(label, QRect(1, 69, 824, 36)), qRgb(0x55, 0x55, 0x55));
    EXPECT_EQ(darkest(label, QRect(1, 105, 824, 36)), qRgb(0x55, 0x55, 0x55));
}

TEST_F(WithLabelFont, TinyLabelsDropTheSubtitleAndSerialAndEmptyLinesTakeNoRoom) {
    const LabelTemplate& tiny = LABEL_TEMPLATES.at(QStringLiteral("65"));
    auto render = [&](const LabelItem& item, const LabelTemplate& t) {
        return service._render_label(item, t.label_width_px(), t.label_height_px(), BARCODE_TYPE_CODE128);
    };
    // The pictures are compared pixel for pixel, so the dropped lines may not even shift the
    // barcode.
    EXPECT_EQ(render({QStringLiteral("A1"), QStringLiteral("Kask"), QStringLiteral("Alt satır"), QStringLiteral("99")}, tiny),
              render({QStringLiteral("A1"), QStringLiteral("Kask")}, tiny));

    // Without a title the subtitle takes the top line; without any line the barcode starts at the margin.
    const LabelTemplate& normal = LABEL_TEMPLATES.at(QStringLiteral("24"));
    const QImage no_lines = render({QStringLiteral("A1"), QString()}, normal);
    // The picture of the bars has its own blank margin at the top, so the first ink comes that
    // much below the start of the barcode area. The sum holds for a picture at its natural size,
    // since shrinking would shrink the margin too; the short text "A1" keeps it small enough.
    EXPECT_EQ(ink(no_lines, QRect(1, 1, 824, 411)).top(), 16 + CODE128_MARGIN_PX);
    // A subtitle alone advances by its own 34 + 2 pixels, a title by 51 + 2.
    const QImage subtitle_only = render({QStringLiteral("A1"), QString(), QStringLiteral("Yelek")}, normal);
    // The search starts at row 50, just past the subtitle's 16 + 34, so that the first ink found
    // is a bar and not a letter.
    EXPECT_EQ(ink(subtitle_only, QRect(1, 50, 824, 360)).top(), 16 + 36 + CODE128_MARGIN_PX);
    const QImage title_only = render({QStringLiteral("A1"), QStringLiteral("Yelek")}, normal);
    EXPECT_EQ(ink(title_only, QRect(1, 70, 824, 340)).top(), 16 + 53 + CODE128_MARGIN_PX);
}

TEST_F(WithoutLabelFont, WithoutTheFontEveryLineIsTenPixelsAndAdvancesTwelve) {
    // 826 × 413, margin 16: lines at 16, 28, 40; the barcode area starts at 52 and is 345 high.
    const LabelItem item{QStringLiteral("VRN2512181"), QStringLiteral("Tabanca"), QStringLiteral("Silah"),
                         QStringLiteral("T-1234")};
    const QImage label = service._render_label(item, 826, 413, BARCODE_TYPE_QRCODE);
    // The area is 413 - 52 - 16 = 345 high and the square is centred at (826 - 345) / 2 = 240. The
    // white strip checked next is the symbol's border, 2 × 345 / 25 = 27 rows.
    EXPECT_EQ(decode(label, BarcodeFormat::QRCode, QRect(240, 52, 345, 345)), item.barcode);
    EXPECT_TRUE(all_white(label, QRect(240, 52, 345, 27)));  // the symbol's border, right under the lines
    EXPECT_FALSE(ink(label, QRect(16, 16, 200, 12)).isNull());
    EXPECT_LE(ink(label, QRect(1, 1, 824, 51)).height(), 36);
}

TEST_F(WithoutLabelFont, AnItemCanLeaveOutItsBarcodeText) {
    // "24" with one 12-pixel title line: the bars start at 16 + 12 + CODE128_MARGIN_PX.
    const int bars_bottom = 28 + CODE128_MARGIN_PX + CODE128_BAR_HEIGHT_PX;
    for (const bool with_text : {true, false}) {
        const LabelItem item{.barcode = QStringLiteral("VRN2512181"), .title = QStringLiteral("Kask"),
                             .show_barcode_text = with_text};
        const QImage label = service._render_label(item, 826, 413, BARCODE_TYPE_CODE128);
        EXPECT_EQ(decode(label, BarcodeFormat::Code128, QRect(1, 28, 824, bars_bottom - 28)), item.barcode);
        // The strip starts right below the bars and stays inside the frame, so the text under the
        // barcode is the one thing that can put ink there.
        EXPECT_EQ(all_white(label, QRect(1, bars_bottom, 824, 411 - bars_bottom)), !with_text) << with_text;
    }
}

// Both limits are exclusive. A height of 80 leaves 80 - 16 - 4 = 60 and is drawn, 79 leaves 59 and
// is not; a width of 127 leaves 127 - 8 = 119 and is drawn, 126 leaves 118 and is not. A label
// that is too small still comes out, just without its barcode.
TEST_F(WithoutLabelFont, TheBarcodeNeedsAnAreaWiderThan118AndHigherThan59Pixels) {
    // One 12-pixel title line under a margin of 4.
    const struct {
        int width, height;
        bool drawn;
    } cases[] = {{200, 79, false}, {200, 80, true}, {126, 300, false}, {127, 300, true}};
    for (const auto& c : cases) {
        const QImage label = service._render_label({QStringLiteral("Q1"), QStringLiteral("T")}, c.width, c.height,
                                                   BARCODE_TYPE_QRCODE);
        const QRect area(4, 16, c.width - 8, c.height - 20);
        EXPECT_EQ(!ink(label, area).isNull(), c.drawn) << c.width << " x " << c.height;
    }
}

TEST_F(WithLabelFont, Code128IsShrunkToFitButNeverEnlarged) {
    const LabelItem item{QStringLiteral("VRN2512181"), QStringLiteral("Tüfek")};
    // The service's own unscaled picture is the reference for the natural width, quiet zones
    // included.
    const QImage natural = service._barcode_service.code128_image(item.barcode);

    // On the full page the bars keep their own size, centred across the label.
    const QImage page_label = service._render_label(item, 2480, 3507, BARCODE_TYPE_CODE128);
    // The margin is 49 here, and the further 440 rows keep the title out of the box. The start
    // need not match the top of the bars exactly, as the checks use the box's width and left edge
    // alone.
    const QRect bars = ink(page_label, QRect(1, 49 + 440, 2478, 3000));
    EXPECT_EQ(bars.width(), natural.width() - 2 * CODE128_QUIET_ZONE_PX);
    // The space between the margins is 2480 - 2 × 49 = 2382 wide. The picture is centred in it,
    // and the first bar stands one quiet zone inside the picture.
    EXPECT_EQ(bars.left(), 49 + (2382 - natural.width()) / 2 + CODE128_QUIET_ZONE_PX);
    EXPECT_EQ(decode(page_label, BarcodeFormat::Code128), item.barcode);

    // On the small layouts they are shrunk, keeping their proportions, and still read.
    for (const char* key : {"24", "33", "40", "65"}) {
        const LabelTemplate& t = LABEL_TEMPLATES.at(QString::fromLatin1(key));
        const QImage label = service._render_label(item, t.label_width_px(), t.label_height_px(), BARCODE_TYPE_CODE128);
        EXPECT_EQ(decode(label, BarcodeFormat::Code128), item.barcode) << key;
    }
    // Any type but exactly "qrcode" is Code 128.
    const QImage other = service._render_label(item, 826, 413, QStringLiteral("QRCODE"));
    EXPECT_EQ(decode(other, BarcodeFormat::Code128), item.barcode);
}

TEST_F(WithLabelFont, ABarcodeThatCannotBeDrawnBecomesItsTextAndTheLabelStillComes) {
    const LabelItem item{QStringLiteral("ŞİŞ-01"), QStringLiteral("Dürbün")};
    // The capture has to exist before the label is rendered, or the warning would be missed.
    varnolek::testing::LogCapture logs;
    const QImage label = service._render_label(item, 826, 413, BARCODE_TYPE_CODE128);
    const QStringList warnings = logs.messages(varnolek::utils::LogLevel::Warning);
    ASSERT_EQ(warnings.size(), 1);
    // Only the start is compared, which leaves the wording of the underlying reason free to
    // change.
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Barcode render failed for ŞİŞ-01: Barkod oluşturulamadı: ")))
        << warnings[0].toStdString();
    // The text stands at the top left of the barcode area, one detail line high.
    const QRect text = ink(label, QRect(1, 16 + 53, 824, 413 - 70));
    EXPECT_FALSE(text.isNull());
    // The allowance of 12 pixels above the line height of 34 leaves room for the marks above and
    // below the letters.
    EXPECT_LE(text.height(), 34 + 12);
    EXPECT_LT(text.left(), 16 + 10);
    EXPECT_FALSE(decode(label, BarcodeFormat::Code128));
    // As a QR code the same text is fine.
    const QImage qr = service._render_label(item, 826, 413, BARCODE_TYPE_QRCODE);
    EXPECT_EQ(decode(qr, BarcodeFormat::QRCode), item.barcode);
}

TEST_F(WithLabelFont, TheGreyFrameIsTheOutermostRingAndCoversALongTitle) {
    const LabelItem item{QStringLiteral("A1"), QStringLiteral("Çok uzun bir başlık ").repeated(6)};
    const QImage label = service._render_label(item, 826, 413, BARCODE_TYPE_CODE128);
    // The whole ring is checked because the long title reaches the right edge: had the frame been
    // drawn before the text, letters could show in column 825.
    for (int x = 0; x < 826; ++x) {
        ASSERT_EQ(label.pixel(x, 0), FRAME);
        ASSERT_EQ(label.pixel(x, 412), FRAME);
    }
    for (int y = 0; y < 413; ++y) {
        ASSERT_EQ(label.pixel(0, y), FRAME);
        ASSERT_EQ(label.pixel(825, y), FRAME);
    }
    EXPECT_EQ(label.pixel(1, 1), WHITE);
    // The title runs to the right edge and is cut there.
    EXPECT_FALSE(ink(label, QRect(800, 16, 25, 51)).isNull());
    // A label without width is refused outright instead of giving an empty picture.
    EXPECT_THROW(service._render_label(item, 0, 413, BARCODE_TYPE_CODE128), Refusal);
}

TEST_F(WithoutLabelFont, UnknownLayoutsAndMissingItemsAreRefused) {
    // The key "24 " shows that keys are matched exactly, with no trimming of spaces.
    for (const QString& key : {QStringLiteral("12"), QString(), QStringLiteral("24 ")}) {
        EXPECT_EQ(refusal_of([&] { service.generate_sheet(key, numbered_items(1)); }),
                  QStringLiteral("Bilinmeyen etiket şablonu: ") + key);
        EXPECT_EQ(refusal_of([&] { service.generate_pdf(key, numbered_items(1)); }),
                  QStringLiteral("Bilinmeyen etiket şablonu: ") + key);
    }
    // No items is an empty result for a sheet but a refusal for a PDF, so callers must handle the
    // two differently.
    EXPECT_TRUE(service.generate_sheet(QStringLiteral("24"), {}).isEmpty());
    EXPECT_EQ(refusal_of([&] { service.generate_pdf(QStringLiteral("24"), {}); }),
              QStringLiteral("Etiket oluşturulamadı — öğe yok."));
}

TEST_F(WithoutLabelFont, PagesFollowTheItemsAndTheStartPosition) {
    // Start positions count from 1, so the pages cover start - 1 + items slots, rounded up: 49
    // items from 30 need 78 slots of 24, hence 4 pages. The count does not drop below one. For the
    // smallest int, start - 1 must not be computed in 32 bits, where it would wrap to a huge
    // positive slot and ask for millions of pages.
    const struct {
        const char* key;
        int items, start, pages;
    } cases[] = {{"24", 24, 1, 1}, {"24", 25, 1, 2}, {"24", 5, 23, 2}, {"24", 1, 24, 1},
                 {"24", 5, 30, 2}, {"24", 49, 30, 4}, {"1", 3, 1, 3},   {"24", 26, 0, 2},
                 // So far before the first slot that every label lands above the first page.
                 {"24", 3, std::numeric_limits<int>::min(), 1}};
    for (const auto& c : cases) {
        EXPECT_EQ(service.generate_sheet(QString::fromLatin1(c.key), numbered_items(c.items), BARCODE_TYPE_CODE128, c.start).size(),
                  c.pages)
            << c.key << " " << c.items << " from " << c.start;
    }
    // A start past the last slot leaves the first page white.
    const QImage blank = png_image(service.generate_sheet(QStringLiteral("24"), numbered_items(1), BARCODE_TYPE_CODE128, 30)[0]);
    EXPECT_TRUE(all_white(blank, blank.rect()));
}

TEST_F(WithoutLabelFont, LabelsGoToTheirSlotsInItemOrder) {
    // Five labels from slot 23 of "24": two at the foot of page 1, three across the top of page 2.
    const auto pages = service.generate_sheet(QStringLiteral("24"), numbered_items(5), BARCODE_TYPE_QRCODE, 23);
    ASSERT_EQ(pages.size(), 2);
    for (const QByteArray& png : pages) {
        const auto header = png_header(png);
        EXPECT_EQ(header.width, 2480);
        EXPECT_EQ(header.height, 3507);
        EXPECT_EQ(header.bit_depth, 8);
        EXPECT_EQ(header.color_type, 0) << "grayscale: labels are black and white";
        // An assertion rather than an expectation, because the next line dereferences the value.
        ASSERT_TRUE(header.dpi);
        // PNG stores whole pixels per metre, so 300 dpi becomes 11811 and reads back as 299.9994.
        EXPECT_NEAR(*header.dpi, 300, 0.01);
    }
    const QImage first = png_image(pages[0]);
    const QImage second = png_image(pages[1]);
    const QSize label(826, 413);
    const struct {
        const QImage* page;
        QPoint at;
        QString barcode;
    } placed[] = {{&first, {826, 2991}, "ITEM0"}, {&first, {1652, 2991}, "ITEM1"}, {&second, {0, 100}, "ITEM2"},
                  {&second, {826, 100}, "ITEM3"}, {&second, {1652, 100}, "ITEM4"}};
    // Position 23 is slot 22: row 22 / 3 = 7 and column 22 % 3 = 1, so x is 826 and y is 100 + 7 ×
    // 413 = 2991. Two opposite frame corners fix the place and size of each label before its
    // barcode is read.
    for (const auto& p : placed) {
        EXPECT_EQ(p.page->pixel(p.at), FRAME);
        EXPECT_EQ(p.page->pixel(p.at + QPoint(825, 412)), FRAME);
        EXPECT_EQ(decode(*p.page, BarcodeFormat::QRCode, QRect(p.at, label)), p.barcode);
    }
    EXPECT_TRUE(all_white(first, QRect(0, 0, 2480, 2991)));
    EXPECT_TRUE(all_white(first, QRect(0, 2991, 826, 413)));
    EXPECT_TRUE(all_white(second, QRect(0, 513, 2480, 2994)));
    EXPECT_TRUE(all_white(first, QRect(0, 3404, 2480, 103)));  // below the last row
}

TEST_F(WithoutLabelFont, AStartBeforeTheFirstSlotPutsALabelAboveThePage) {
    // Slot −1 is the last column of the row above: only its last 100 pixel rows show.
    const auto pages = service.generate_sheet(QStringLiteral("24"), numbered_items(26), BARCODE_TYPE_CODE128, 0);
    ASSERT_EQ(pages.size(), 2);
    const QImage first = png_image(pages[0]);
    // Row and column must come from floored division: slot -1 is row -1, column 2, so the label
    // starts at (1652, 100 - 413 = -313) and its bottom edge is row 99. Plain C++ division would
    // give row 0 and column -1 instead.
    EXPECT_EQ(first.pixel(1700, 99), FRAME);  // its bottom edge
    EXPECT_EQ(first.pixel(1652, 50), FRAME);  // its left edge
    EXPECT_EQ(first.pixel(0, 100), FRAME);    // item 1 in slot 0
    EXPECT_TRUE(all_white(first, QRect(0, 0, 1652, 100)));
}

TEST_F(WithoutLabelFont, DrawingPagesSideBySideGivesTheSamePages) {
    const auto items = numbered_items(60);
    service.set_workers(4);
    const auto parallel = service.generate_sheet(QStringLiteral("40"), items, BARCODE_TYPE_CODE128, 3);
    service.set_workers(1);
    const auto serial = service.generate_sheet(QStringLiteral("40"), items, BARCODE_TYPE_CODE128, 3);
    ASSERT_EQ(parallel.size(), 2);
    // The encoded PNG bytes are compared, so the order of the pages and the encoding must not
    // depend on the number of workers either.
    EXPECT_EQ(parallel, serial);
}

TEST_F(WithoutLabelFont, ThePdfHoldsEveryPageLosslesslyAtA4Size) {
    const auto items = numbered_items(30);
    const auto pages = service.generate_sheet(QStringLiteral("24"), items, BARCODE_TYPE_QRCODE, 8);
    ASSERT_EQ(pages.size(), 2);
    const varnolek::testing::PdfFile pdf(service.generate_pdf(QStringLiteral("24"), items, BARCODE_TYPE_QRCODE, 8));
    const auto sizes = pdf.page_sizes();
    ASSERT_EQ(sizes.size(), 2u);
    for (const QSizeF& size : sizes) {
        // The size follows from the pixels at 72 points to 300 pixels: 2480 × 0.24 = 595.2 and
        // 3507 × 0.24 = 841.68. The tolerance is tight enough to tell this from the nominal A4
        // width of about 595.28 points.
        EXPECT_NEAR(size.width(), 595.2, 0.005);
        EXPECT_NEAR(size.height(), 841.68, 0.005);
    }
    const auto images = pdf.images();
    ASSERT_EQ(images.size(), 2u);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(images[std::size_t(i)].page, i + 1);
        EXPECT_EQ(images[std::size_t(i)].width, 2480);
        EXPECT_EQ(images[std::size_t(i)].height, 3507);
        EXPECT_EQ(images[std::size_t(i)].color, QStringLiteral("gray")) << "black and white pages stay grayscale";
        // pdfimages reports "image" for plain raster data, whereas a lossy JPEG stream would be
        // listed as "jpeg".
        EXPECT_EQ(images[std::size_t(i)].encoding, QStringLiteral("image"));
    }
    // The pictures come out pixel for pixel as the pages.
    QTemporaryDir dir;
    varnolek::testing::run_tool(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf.path(), dir.filePath("p")});
    // Both sides are converted to one pixel format, since the extracted file and the page may load
    // in different ones and QImage compares the format as well.
    EXPECT_EQ(QImage(dir.filePath("p-000.png")).convertToFormat(QImage::Format_RGB32),
              png_image(pages[0]).convertToFormat(QImage::Format_RGB32));
    EXPECT_EQ(QImage(dir.filePath("p-001.png")).convertToFormat(QImage::Format_RGB32),
              png_image(pages[1]).convertToFormat(QImage::Format_RGB32));
    // A one-page result is a one-page document.
    EXPECT_EQ(varnolek::testing::PdfFile(service.generate_pdf(QStringLiteral("1"), numbered_items(1))).page_sizes().size(), 1u);
}

TEST_F(WithoutLabelFont, BadBarcodesOnASheetAreWarnedAboutAndTheSheetStillComes) {
    auto items = numbered_items(48);
    // One bad barcode goes on each page, as index 40 is slot 16 of the second. Index 3 is row 1,
    // column 0 of the first page, so its label starts at (0, 100 + 413 = 513).
    items[3].barcode = QStringLiteral("ÇANTA-3");
    items[40].barcode = QStringLiteral("ŞAPKA-40");
    varnolek::testing::LogCapture logs;
    const auto pages = service.generate_sheet(QStringLiteral("24"), items);
    EXPECT_EQ(pages.size(), 2);
    QStringList warnings = logs.messages(varnolek::utils::LogLevel::Warning);
    // Sorting makes the order predictable: the messages first differ at the barcode, and Ç has a
    // lower code than Ş.
    warnings.sort();  // the pages are drawn side by side
    ASSERT_EQ(warnings.size(), 2);
    EXPECT_TRUE(warnings[0].startsWith(QStringLiteral("Barcode render failed for ÇANTA-3: Barkod oluşturulamadı: ")));
    EXPECT_TRUE(warnings[1].startsWith(QStringLiteral("Barcode render failed for ŞAPKA-40: Barkod oluşturulamadı: ")));
    const QImage first = png_image(pages[0]);
    EXPECT_FALSE(decode(first, BarcodeFormat::Code128, QRect(0, 513, 826, 413)));  // its text stands in
    // The neighbour in the same row still reads, so one failed barcode does not spoil the labels
    // around it.
    EXPECT_EQ(decode(first, BarcodeFormat::Code128, QRect(826, 513, 826, 413)), QStringLiteral("ITEM4"));
}
