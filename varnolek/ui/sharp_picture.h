// Pictures made at the screen's own pixels. At 125 % or 150 % display scaling a picture made at
// the window's logical size is stretched by the screen and looks soft; one made at the device
// pixels and marked with their ratio shows at the same logical size, pixel for pixel.
#pragma once

#include <QImage>
#include <QPixmap>
#include <QSize>

namespace varnolek::ui {

// `image` fitted into `box` (logical pixels, its proportions kept) at `ratio` device pixels per
// logical pixel, and marked with that ratio. `mode` Qt::FastTransformation keeps a one-bit
// picture (a barcode) crisp.
QImage sharp_image(const QImage& image, const QSize& box, qreal ratio,
                   Qt::TransformationMode mode = Qt::SmoothTransformation);
QPixmap sharp_pixmap(const QImage& image, const QSize& box, qreal ratio,
                     Qt::TransformationMode mode = Qt::SmoothTransformation);

// The size in device pixels of `box` at `ratio`.
QSize device_size(const QSize& box, qreal ratio);

}  // namespace varnolek::ui
