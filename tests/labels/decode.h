// Reads barcodes back from pictures with zxing, and the header facts of PNG files, for tests.
#pragma once

#include <QByteArray>
#include <QImage>
#include <QRect>
#include <QString>

#include <ZXing/ReadBarcode.h>

#include <optional>

namespace varnolek::testing {

// The text of the one barcode of `format` in `image` (or in `area` of it), if zxing finds one.
inline std::optional<QString> decode(const QImage& image, ZXing::BarcodeFormat format, QRect area = {}) {
    QImage gray = (area.isNull() ? image : image.copy(area)).convertToFormat(QImage::Format_Grayscale8);
    // A quiet zone around a cut-out lets the reader find the symbol's edges.
    QImage framed(gray.width() + 40, gray.height() + 40, QImage::Format_Grayscale8);
    framed.fill(255);
    for (int y = 0; y < gray.height(); ++y)
        std::copy_n(gray.constScanLine(y), gray.width(), framed.scanLine(y + 20) + 20);
    const ZXing::ImageView view(framed.constBits(), framed.width(), framed.height(), ZXing::ImageFormat::Lum,
                                int(framed.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(format);
    hints.setTryHarder(true);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid()) return std::nullopt;
    return QString::fromStdString(result.text());
}

inline QImage png_image(const QByteArray& png) {
    QImage image;
    image.loadFromData(png, "PNG");
    return image;
}

struct PngHeader {
    int width = 0, height = 0, bit_depth = 0, color_type = -1;  // color type 2: RGB, 3: palette, 0: gray
    std::optional<double> dpi;                                   // from pHYs, when present
};

inline PngHeader png_header(const QByteArray& png) {
    PngHeader h;
    auto be32 = [&](qsizetype at) {
        return (quint32(uchar(png[at])) << 24) | (quint32(uchar(png[at + 1])) << 16) |
               (quint32(uchar(png[at + 2])) << 8) | quint32(uchar(png[at + 3]));
    };
    if (png.size() < 33 || !png.startsWith("\x89PNG\r\n\x1a\n")) return h;
    h.width = int(be32(16));
    h.height = int(be32(20));
    h.bit_depth = uchar(png[24]);
    h.color_type = uchar(png[25]);
    for (qsizetype at = 8; at + 8 <= png.size();) {
        const quint32 length = be32(at);
        const QByteArray type = png.mid(at + 4, 4);
        if (type == "pHYs" && length >= 9 && png[at + 16] == 1) h.dpi = be32(at + 8) * 0.0254;
        if (type == "IDAT") break;
        at += 12 + qsizetype(length);
    }
    return h;
}

}  // namespace varnolek::testing
