/*
 * Scales pictures to device pixels; the pixmap variant wraps the image one, which takes its target
 * size from device_size.
 */
#include "varnolek/ui/sharp_picture.h"

#include <cmath>

namespace varnolek::ui {

QSize device_size(const QSize& box, qreal ratio) {
    // Rounds to the nearest pixel, halves away from zero: 101 logical pixels at ratio 1.5 make
    // 151.5 and give 152.
    return QSize(static_cast<int>(std::lround(box.width() * ratio)), static_cast<int>(std::lround(box.height() * ratio)));
}

QImage sharp_image(const QImage& image, const QSize& box, qreal ratio, Qt::TransformationMode mode) {
    if (image.isNull()) return image;
    QImage fitted = image.scaled(device_size(box, ratio), Qt::KeepAspectRatio, mode);
    fitted.setDevicePixelRatio(ratio);
    return fitted;
}

QPixmap sharp_pixmap(const QImage& image, const QSize& box, qreal ratio, Qt::TransformationMode mode) {
    return QPixmap::fromImage(sharp_image(image, box, ratio, mode));
}

}  // namespace varnolek::ui
