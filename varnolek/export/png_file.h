// PNG files: the fast writers of grayscale pages, and what a PNG file declares about itself.
#pragma once

#include <QByteArray>

class QImage;

namespace varnolek::exporting {

// `page` (QImage::Format_Grayscale8) as an 8-bit grayscale PNG declaring `dots_per_meter` in both
// directions. Each row is filtered against the one above ("Up"): white label stock and upright bars
// leave little but zeros, which compress many times faster than the general encoder manages. Rows
// are filtered and compressed one at a time in `row`, a buffer the caller may reuse across pages,
// so that no copy of the whole page is made. Throws std::runtime_error when zlib fails.
QByteArray encode_grayscale_png(const QImage& page, QByteArray& row, quint32 dots_per_meter);

// The same grayscale `page` as an 8-bit RGB PNG without alpha (each gray value in all three
// channels), the form in which a page is written to a file of its own; filtered and compressed
// like encode_grayscale_png.
QByteArray encode_rgb_png(const QImage& page, quint32 dots_per_meter);

// The resolution `png` declares (its pHYs chunk, in dots per metre) in dots per inch; 96 when it
// declares none, declares it without a unit, or is cut short.
double png_dpi(const QByteArray& png);

// `png` without its resolution chunk: Qt records one in every PNG it writes (96 dpi unless told
// otherwise), which a picture meant to carry none loses again.
QByteArray without_resolution(const QByteArray& png);

}  // namespace varnolek::exporting
