/*
 * Checks that the PNG encoders keep pixels and resolution, and that the resolution reader copes
 * with files that declare none or are damaged. A generated grayscale page is encoded either by the
 * code under test or by Qt's own writer, then decoded again and compared with the source.
 * Chunk-level cases start from a valid file and cut or overwrite bytes at offsets counted from its
 * pHYs chunk.
 */
#include "varnolek/export/png_file.h"

#include "tests/labels/decode.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include <gtest/gtest.h>

#include <functional>

using namespace varnolek::exporting;
using varnolek::testing::png_header;
using varnolek::testing::png_image;

namespace {

// A grayscale picture with every kind of neighbour: rows that repeat, rows that fall, wrapping
// differences (255 under 0) and an odd width.
QImage sample_page(int width, int height) {
    QImage page(width, height, QImage::Format_Grayscale8);
    // Every third row is white, so in row 1 the first pixel is 11 under 255, a difference of -244
    // that wraps to 12 in a byte.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) page.scanLine(y)[x] = uchar(y % 3 == 0 ? 255 : (x * 37 + y * 11) % 256);
    return page;
}

QByteArray qt_png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
    return bytes;
}

}  // namespace

// The page kept in the program is grayscale; the file of one page is 8-bit RGB without alpha.
TEST(PngFile, GrayscalePagesReadBackPixelForPixelAtTheirResolutionInEitherForm) {
    struct Form {
        const char* name;
        std::function<QByteArray(const QImage&)> encode;
        int color_type;
    };
    // Must outlive the forms below, since the grayscale lambda holds it by reference.
    QByteArray row;  // reused across pages, as the sheet workers do
    const Form forms[] = {
        {"grayscale", [&](const QImage& page) { return encode_grayscale_png(page, row, 11811); }, 0},
        {"rgb", [](const QImage& page) { return encode_rgb_png(page, 11811); }, 2},
    };
    for (const Form& form : forms)
        for (const QSize size : {QSize(1, 1), QSize(7, 5), QSize(301, 64)}) {
            SCOPED_TRACE(::testing::Message() << form.name << " " << size.width());
            const QImage page = sample_page(size.width(), size.height());
            const QByteArray png = form.encode(page);
            const QImage back = png_image(png);
            ASSERT_FALSE(back.isNull());
            EXPECT_EQ(back.convertToFormat(QImage::Format_Grayscale8), page);
            EXPECT_FALSE(back.hasAlphaChannel());
            // Conversion to grayscale weighs the three channels into one, so a small error in a
            // single channel could vanish there; RGB output is therefore also compared colour by
            // colour.
            if (form.color_type == 2) {
                for (int y = 0; y < page.height(); ++y)
                    for (int x = 0; x < page.width(); ++x) ASSERT_EQ(back.pixel(x, y), page.pixel(x, y)) << x << "," << y;
            }
            EXPECT_EQ(png_header(png).color_type, form.color_type);
            EXPECT_EQ(png_header(png).bit_depth, 8);
            // 11811 dots per metre times 0.0254 is 299.9994 dpi, hence the tolerance.
            EXPECT_NEAR(png_dpi(png), 300.0, 0.01);
            EXPECT_EQ(back.dotsPerMeterX(), 11811);
        }
}

TEST(PngFile, ResolutionIsReadFromTheFileOr96WhenItDeclaresNone) {
    QImage image = sample_page(20, 10);
    image.setDotsPerMeterX(5906);  // 150 dpi
    image.setDotsPerMeterY(5906);
    const QByteArray declared = qt_png(image);
    EXPECT_NEAR(png_dpi(declared), 150.0, 0.02);

    const QByteArray bare = without_resolution(declared);
    EXPECT_FALSE(bare.contains("pHYs"));
    EXPECT_DOUBLE_EQ(png_dpi(bare), 96.0);
    // Image equality needs equal pixel formats, so one side is converted first.
    EXPECT_EQ(png_image(bare), png_image(declared).convertToFormat(png_image(bare).format())) << "only the chunk goes";
    EXPECT_EQ(without_resolution(bare), bare);
}

TEST(PngFile, DamagedOrCutFilesGiveTheDefaultResolutionWithoutReadingPastTheirEnd) {
    QByteArray row;
    const QByteArray png = encode_grayscale_png(sample_page(9, 9), row, 11811);
    // A chunk starts with a 4-byte length before its type name. From there, the densities lie at 8
    // to 15 and the unit at 16.
    const qsizetype phys = png.indexOf("pHYs") - 4;
    ASSERT_GT(phys, 8);
    // These stop inside the signature, after the first chunk's length, inside the horizontal
    // density and just before the unit byte.
    for (const qsizetype cut : {qsizetype(0), qsizetype(7), qsizetype(12), phys + 10, phys + 16}) {
        SCOPED_TRACE(cut);
        EXPECT_DOUBLE_EQ(png_dpi(png.left(cut)), 96.0);
        EXPECT_NO_THROW(without_resolution(png.left(cut)));
    }
    QByteArray unitless = png;
    unitless[phys + 16] = 0;  // aspect ratio only: no resolution
    EXPECT_DOUBLE_EQ(png_dpi(unitless), 96.0);
    QByteArray zero = png;
    // Clears both densities but leaves the unit as metres.
    for (int i = 8; i < 16; ++i) zero[phys + i] = 0;
    EXPECT_DOUBLE_EQ(png_dpi(zero), 96.0);
    EXPECT_DOUBLE_EQ(png_dpi(QByteArray("not a picture at all")), 96.0);
}
