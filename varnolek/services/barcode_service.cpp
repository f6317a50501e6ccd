/*
 * Draws Code 128 and QR pictures, composes them into labels and sheets of labels, and makes up
 * barcode numbers. The drawing helpers throw plain exceptions; the public picture methods run them
 * through guarded, which logs a failure and raises it as a Refusal. Single barcodes end in
 * deliver, which saves the picture or returns its PNG bytes, while a sheet is built from one
 * generate_label call per item. Text uses fonts from one process-wide cache, filled on first use
 * and reached only under its mutex.
 */
#include "varnolek/services/barcode_service.h"

#include "varnolek/export/png_file.h"
#include "varnolek/platform/paths.h"
#include "varnolek/platform/system_error.h"
#include "varnolek/services/refusal.h"
#include "varnolek/utils/clock.h"
#include "varnolek/utils/logger.h"

#include <ZXing/BitMatrix.h>
#include <ZXing/MultiFormatWriter.h>
#include <qrcodegen.hpp>

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMutex>
#include <QMutexLocker>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <exception>
#include <filesystem>
#include <limits>
#include <stdexcept>

namespace varnolek::services {

namespace {

// ---------------------------------------------------------------- fonts

struct FontCache {
    // Guards the fields below. It is not recursive, so code that already holds it must call
    // locate_fonts and not the public font functions, which would deadlock.
    QMutex mutex;
    // Set even when no font was found, so a failed search is not repeated.
    bool located = false;
    std::optional<QString> family;
    std::optional<QString> fallback_family;
};

// A function-local static is built on first use, and C++ makes that safe when several threads
// arrive at once.
FontCache& font_cache() {
    static FontCache cache;
    return cache;
}

// Registers the font file with Qt and returns the first family it holds. A missing file is passed
// over quietly, since most candidates do not exist on a given PC; one that exists but does not
// load is logged.
std::optional<QString> load_font_file(const QString& path) {
    if (!QFileInfo(path).isFile()) return std::nullopt;
    const int id = QFontDatabase::addApplicationFont(path);
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    if (families.isEmpty()) {
        LOG_WARNING(QStringLiteral("Label font file could not be loaded, trying the next one: ") + path);
        return std::nullopt;
    }
    return families.first();
}

}  // namespace

QStringList label_font_candidates() {
    // Never the working folder: that is whatever the shortcut's "Start in" names.
    QStringList paths{QDir(platform::executable_dir()).filePath(QStringLiteral("arial.ttf"))};
#ifdef Q_OS_WIN
    paths << QDir(qEnvironmentVariable("WINDIR", QStringLiteral("C:\\Windows"))).filePath(QStringLiteral("Fonts/arial.ttf"));
#endif
    for (const QString& dir : QStandardPaths::standardLocations(QStandardPaths::FontsLocation))
        paths << QDir(dir).filePath(QStringLiteral("arial.ttf"));
    // Both spellings are listed because file names are case-sensitive on Linux.
    paths << QStringLiteral("/usr/share/fonts/truetype/msttcorefonts/arial.ttf")
          << QStringLiteral("/usr/share/fonts/truetype/msttcorefonts/Arial.ttf")
          << QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationSans-Regular.ttf");  // Arial's metrics
    // The Windows folder and Qt's font locations can name the same file; the first occurrence
    // stays, so the search order is kept.
    paths.removeDuplicates();
    return paths;
}

namespace {

// The caller holds the cache's mutex.
void locate_fonts(FontCache& cache) {
    // Besides saving time, this keeps a family chosen by set_label_font_file from being
    // overwritten by a later search.
    if (cache.located) return;
    cache.located = true;
    for (const QString& path : label_font_candidates()) {
        // The assignment is intended: the loop stops at the first font that loads, and family ends
        // up empty when none does.
        if ((cache.family = load_font_file(path))) break;
    }
    // The stand-in needs the Turkish letters; DejaVu Sans has them, and so has the GUI's own font.
    for (const QString& path : {QStringLiteral("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"),
                                QStringLiteral("/usr/share/fonts/dejavu/DejaVuSans.ttf")}) {
        if ((cache.fallback_family = load_font_file(path))) break;
    }
}

// ---------------------------------------------------------------- errors

QString error_text(const std::exception_ptr& error) {
    // Rethrowing is the way to learn the type behind an exception_ptr. A Refusal gives its own
    // message, so nested operations chain their prefixes: a label whose QR code fails reads
    // "Etiket oluşturulamadı: QR kod oluşturulamadı: " and then the cause.
    try {
        std::rethrow_exception(error);
    } catch (const Refusal& e) {
        return e.message();
    } catch (const std::exception& e) {
        return platform::exception_text(e);
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

// Runs `body`; any failure is logged with `log_prefix` (as from `function` at `line` of this
// file) and raised again as a Refusal with `user_prefix`, the failure attached as its nested exception.
template <typename Body>
auto guarded(const char* function, int line, const char* log_prefix, const QString& user_prefix, Body&& body)
    -> decltype(body()) {
    try {
        return body();
    } catch (...) {
        const QString text = error_text(std::current_exception());
        utils::log_message(utils::LogLevel::Error, QString::fromUtf8(log_prefix) + text, __FILE__, function, line);
        // Must stay inside the handler, because throw_with_nested attaches the exception being
        // handled at that moment.
        std::throw_with_nested(Refusal(user_prefix + text));
    }
}

// ---------------------------------------------------------------- pictures

constexpr int DOTS_PER_METER_300_DPI = 11811;  // 300 / 0.0254

// Rounds down where C++ division rounds toward zero: for -3 / 2 the quotient is -1 with a
// remainder, the signs differ, and the result is -2. The centring code gets such negative values
// when a text is wider than its picture. b must not be zero.
int floor_div(int a, int b) {
    const int q = a / b;
    return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

// Creates a picture or throws, so callers never paint on a null image. The pixels start
// uninitialised, which is why each caller fills the picture before drawing.
QImage new_canvas(int width, int height, QImage::Format format = QImage::Format_RGB32) {
    if (width <= 0 || height <= 0)
        throw std::invalid_argument(fmt::format("picture size must be positive, got {} x {}", width, height));
    QImage image(width, height, format);
    if (image.isNull())
        throw std::runtime_error(fmt::format("a picture of {} x {} pixels could not be created", width, height));
    return image;
}

// Unless with_resolution is set, the bytes pass through exporting::without_resolution.
// generate_code128 asks to keep the resolution, as its pixel sizes stand for printed millimetres.
QByteArray encode_png(const QImage& image, bool with_resolution = false) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG")) throw std::runtime_error("the picture could not be encoded as PNG");
    return with_resolution ? bytes : exporting::without_resolution(bytes);
}

QImage decode_png(const QByteArray& bytes) {
    QImage image;
    if (!image.loadFromData(bytes, "PNG")) throw std::runtime_error("the PNG picture could not be decoded");
    return image;
}

// A name that would reach outside the folder or name a Windows device is refused.
void check_file_name(const QString& name) {
    const bool bad_char = name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) ||
                          name.contains(QLatin1Char(':')) || name.contains(QChar(0));
    // ".." is refused anywhere in the name, so "a..b" fails too.
    if (bad_char || name.contains(QStringLiteral("..")) || platform::is_reserved_device_name(name))
        throw std::invalid_argument("invalid file name: " + name.toStdString());
}

// Hands a picture back by the output rule: saved when there is a folder and a file name.
ImageOutput deliver(const QImage& image, bool with_resolution, const std::optional<QString>& output_dir,
                    const std::optional<QString>& filename, const char* saved_line) {
    // An empty file name counts as none, so the bytes are returned even when the service has a
    // folder.
    if (!output_dir || !filename || filename->isEmpty())
        return {std::nullopt, encode_png(image, with_resolution), image.size()};
    check_file_name(*filename);
    // The suffix is added whatever the name ends in: "box.png" is saved as "box.png.png".
    const QString path = QDir(*output_dir).filePath(*filename + QStringLiteral(".png"));
    // Encoded before the file is opened, so an encoding failure does not touch the disk.
    const QByteArray bytes = encode_png(image, with_resolution);
    // QSaveFile writes to a temporary file and puts it in place on commit. If the write falls
    // short or the commit fails, a picture already saved under this name stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw std::runtime_error(path.toStdString() + ": " + file.errorString().toStdString());
    LOG_DEBUG(QString::fromUtf8(saved_line) + path);
    return {path, {}, image.size()};
}

QImage draw_code128(const QString& data, bool show_text) {
    if (data.isEmpty()) throw std::invalid_argument("no data to encode");
    // Walks code points, not UTF-16 units, so a character outside the basic plane is reported
    // whole.
    for (const uint point : data.toUcs4()) {
        const auto c = char32_t(point);
        // zxing would quietly turn U+00F1..U+00F4 into function codes; Code 128 carries ASCII only.
        if (c > 0x7F) {
            throw std::invalid_argument(fmt::format("character '{}' (U+{:04X}) cannot be encoded in Code 128",
                                                    QString::fromUcs4(&c, 1).toStdString(), std::uint32_t(c)));
        }
    }
    // All characters are ASCII by now, so size() is the true character count.
    if (data.size() > CODE128_MAX_LENGTH)
        throw std::invalid_argument(fmt::format("Code 128 data may hold at most {} characters, got {}",
                                                CODE128_MAX_LENGTH, data.size()));
    // Asked for width 0, height 1 and no margin, zxing gives a single row with one pixel per
    // module. Scaling and quiet zones are added below, in whole pixels.
    const ZXing::BitMatrix bits =
        ZXing::MultiFormatWriter(ZXing::BarcodeFormat::Code128).setMargin(0).encode(data.toStdString(), 0, 1);
    const int modules = bits.width();

    const QFont font = label_font(CODE128_FONT_PX);
    const QFontMetrics metrics(font);
    // For 101 modules this is 2 * 77 + 101 * 5 = 659 pixels.
    const int width = 2 * CODE128_QUIET_ZONE_PX + modules * CODE128_MODULE_PX;
    const int bars_bottom = CODE128_MARGIN_PX + CODE128_BAR_HEIGHT_PX;
    const int baseline = bars_bottom + CODE128_TEXT_DISTANCE_PX;
    // Without text the height is 12 + 177 + 12 = 201. With text the base line lies at 189 + 59 =
    // 248, and the font's descent and the margin come below it.
    const int height = show_text ? baseline + metrics.descent() + CODE128_MARGIN_PX : bars_bottom + CODE128_MARGIN_PX;

    QImage image = new_canvas(width, height);
    image.fill(Qt::white);
    image.setDotsPerMeterX(DOTS_PER_METER_300_DPI);
    image.setDotsPerMeterY(DOTS_PER_METER_300_DPI);
    QPainter painter(&image);
    // Neighbouring black modules are painted as one rectangle. A run over modules 3 and 4 starts
    // at x = 77 + 15 = 92 and is 10 pixels wide.
    for (int m = 0; m < modules;) {
        if (!bits.get(m, 0)) {
            ++m;
            continue;
        }
        int end = m;
        while (end < modules && bits.get(end, 0)) ++end;
        painter.fillRect(CODE128_QUIET_ZONE_PX + m * CODE128_MODULE_PX, CODE128_MARGIN_PX,
                         (end - m) * CODE128_MODULE_PX, CODE128_BAR_HEIGHT_PX, Qt::black);
        m = end;
    }
    if (show_text) {
        painter.setFont(font);
        painter.setPen(Qt::black);
        // drawText takes the base line as y. A text wider than the picture gets a negative x and
        // is cut evenly on both sides.
        painter.drawText(floor_div(width - metrics.horizontalAdvance(data), 2), baseline, data);
    }
    return image;
}

QImage draw_qrcode(const QString& data, int size, int border) {
    using qrcodegen::QrCode;
    using qrcodegen::QrSegment;
    const QByteArray utf8 = data.toUtf8();
    // makeSegments reads a C string; a text holding U+0000 goes in as bytes, whole.
    const std::vector<QrSegment> segments =
        utf8.contains('\0') ? std::vector<QrSegment>{QrSegment::makeBytes(std::vector<std::uint8_t>(utf8.begin(), utf8.end()))}
                            : QrSegment::makeSegments(utf8.constData());
    // Takes the smallest of versions 1 to 40 that holds the data and throws when none does. -1
    // lets the library choose the mask, and false keeps the correction level at medium even where
    // a higher one would fit.
    const QrCode qr = QrCode::encodeSegments(segments, QrCode::Ecc::MEDIUM, 1, 40, -1, false);
    const int modules = qr.getSize();
    // The smallest code has 21 modules, so a border of 2 gives (21 + 4) * 10 = 250 pixels. The sum
    // is made in 64 bits so that a huge border is refused below instead of overflowing.
    const std::int64_t drawn = (std::int64_t(modules) + 2 * std::int64_t(border)) * QR_MODULE_PX;
    if (drawn <= 0) throw std::invalid_argument(fmt::format("a border of {} modules leaves no picture", border));
    if (drawn > std::numeric_limits<int>::max())
        throw std::invalid_argument(fmt::format("a border of {} modules makes the picture too large", border));
    const int natural = int(drawn);
    const int side = natural == size ? natural : size;

    // One bit per pixel, indexing the colour table: 0 is white, 1 is black. Filling with 0 makes
    // the whole picture quiet zone until modules are set.
    QImage image = new_canvas(side, side, QImage::Format_Mono);
    image.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    image.fill(0);
    // Nearest neighbour from the drawn picture of `natural` pixels a side: each output pixel takes
    // the module under its centre, so the picture stays pure black and white.
    auto module_of = [&](int pixel) { return floor_div(int((std::int64_t(2 * pixel + 1) * natural) / (2 * side)), QR_MODULE_PX) - border; };
    // The column lookup is the same for every row, so it is worked out once. With natural 250,
    // side 200 and border 2, pixel 15 gives 31 * 250 / 400 = 19, module 1 - 2 = -1, still border;
    // pixel 16 gives 20, module 0.
    std::vector<int> column_module(static_cast<std::size_t>(side));
    for (int x = 0; x < side; ++x) column_module[std::size_t(x)] = module_of(x);
    for (int y = 0; y < side; ++y) {
        const int my = module_of(y);
        // Rows in the border stay white from the fill.
        if (my < 0 || my >= modules) continue;
        uchar* line = image.scanLine(y);
        for (int x = 0; x < side; ++x) {
            const int mx = column_module[std::size_t(x)];
            // The leftmost pixel is the highest bit of its byte: x = 10 sets 0x20 in byte 1.
            if (mx >= 0 && mx < modules && qr.getModule(mx, my)) line[x >> 3] |= uchar(0x80 >> (x & 7));
        }
    }
    return image;
}

}  // namespace

// ---------------------------------------------------------------- fonts

std::optional<QString> label_font_family() {
    FontCache& cache = font_cache();
    QMutexLocker lock(&cache.mutex);
    locate_fonts(cache);
    return cache.family;
}

QFont fallback_label_font() {
    FontCache& cache = font_cache();
    QMutexLocker lock(&cache.mutex);
    locate_fonts(cache);
    QFont font = cache.fallback_family ? QFont(*cache.fallback_family) : QGuiApplication::font();
    font.setPixelSize(10);
    return font;
}

QFont label_font(int pixel_size) {
    FontCache& cache = font_cache();
    QMutexLocker lock(&cache.mutex);
    locate_fonts(cache);
    // Refers into the cache, so it is valid only while the lock is held; the returned font is
    // built from it before then.
    const std::optional<QString>& family = cache.family ? cache.family : cache.fallback_family;
    QFont font = family ? QFont(*family) : QGuiApplication::font();
    // Qt accepts only pixel sizes above zero.
    font.setPixelSize(std::max(1, pixel_size));
    return font;
}

void set_label_font_file(const std::optional<QString>& font_file) {
    FontCache& cache = font_cache();
    QMutexLocker lock(&cache.mutex);
    locate_fonts(cache);
    // A file that does not load leaves no label font at all; the one located earlier is not kept.
    cache.family = font_file ? load_font_file(*font_file) : std::nullopt;
}

// ---------------------------------------------------------------- BarcodeService

BarcodeService::BarcodeService(std::optional<QString> output_dir) : _output_dir(std::move(output_dir)) {
    // Runs outside guarded, so a failure here reaches the caller as the file-system error itself.
    if (_output_dir) std::filesystem::create_directories(platform::to_fs_path(*_output_dir));
}

QImage BarcodeService::code128_image(const QString& data, bool show_text) const {
    return guarded(__func__, __LINE__, "Barcode generation failed: ", QStringLiteral("Barkod oluşturulamadı: "),
                   [&] { return draw_code128(data, show_text); });
}

QImage BarcodeService::qrcode_image(const QString& data, int size, int border) const {
    return guarded(__func__, __LINE__, "QR code generation failed: ", QStringLiteral("QR kod oluşturulamadı: "),
                   [&] { return draw_qrcode(data, size, border); });
}

ImageOutput BarcodeService::generate_code128(const QString& data, const Code128Options& options) const {
    return guarded(__func__, __LINE__, "Barcode generation failed: ", QStringLiteral("Barkod oluşturulamadı: "), [&] {
        // Calls the drawing helper and not code128_image, so a failure is logged and prefixed
        // once.
        return deliver(draw_code128(data, options.show_text), true, _output_dir, options.filename, "Barcode saved: ");
    });
}

ImageOutput BarcodeService::generate_qrcode(const QString& data, const QrOptions& options) const {
    return guarded(__func__, __LINE__, "QR code generation failed: ", QStringLiteral("QR kod oluşturulamadı: "), [&] {
        return deliver(draw_qrcode(data, options.size, options.border), false, _output_dir, options.filename,
                       "QR code saved: ");
    });
}

QByteArray BarcodeService::generate_label(const QString& barcode_data, const QString& title,
                                          const LabelOptions& options) const {
    return guarded(__func__, __LINE__, "Label generation failed: ", QStringLiteral("Etiket oluşturulamadı: "), [&] {
        const int width = options.width;
        const int height = options.height;
        const double scale = options.scale;
        // Turns layout lengths into device pixels: at scale 1.25 a 400 x 200 label becomes 500 x
        // 250.
        const auto device = [scale](int length) { return static_cast<int>(std::lround(length * scale)); };
        QImage canvas = new_canvas(device(width), device(height));
        // Set before the painter is created, so that everything below is laid out in unscaled
        // pixels whatever the scale.
        canvas.setDevicePixelRatio(scale);
        canvas.fill(Qt::white);

        QFont title_font = fallback_label_font();
        QFont subtitle_font = title_font;
        if (label_font_family()) {
            title_font = label_font(16);
            subtitle_font = label_font(12);
        }

        QPainter painter(&canvas);
        const auto draw_centred = [&](const QString& text, const QFont& font, const QColor& color, int top) {
            const QFontMetrics metrics(font);
            painter.setFont(font);
            painter.setPen(color);
            // top is the upper edge of the line, and adding the ascent gives the base line
            // drawText expects.
            painter.drawText(floor_div(width - metrics.horizontalAdvance(text), 2), top + metrics.ascent(), text);
        };
        draw_centred(title, title_font, Qt::black, 10);
        int y_offset = 35;
        if (options.subtitle && !options.subtitle->isEmpty()) {
            draw_centred(*options.subtitle, subtitle_font, QColor(0x80, 0x80, 0x80), y_offset);
            y_offset += 20;
        }

        // The QR picture is one bit deep and so is scaled by nearest neighbour; the bars smoothly.
        const bool qr = options.barcode_type == BARCODE_TYPE_QRCODE;
        // Any type other than BARCODE_TYPE_QRCODE draws Code 128.
        const QImage picture = qr ? qrcode_image(barcode_data, 120) : code128_image(barcode_data);
        // Keeps 20 pixels free on each side. In a 400 x 200 label the barcode gets at most 360 x
        // 145, or 360 x 125 with a subtitle.
        const int barcode_width = std::min(picture.width(), width - 40);
        const int barcode_height = std::min(picture.height(), height - y_offset - 20);
        // A label 50 high leaves 50 - 35 - 20 = -5 pixels and is refused here.
        if (barcode_width <= 0 || barcode_height <= 0)
            throw std::invalid_argument(fmt::format("no room for the barcode: {} x {} pixels", barcode_width,
                                                    barcode_height));
        const QSize barcode_pixels(device(barcode_width), device(barcode_height));
        // Compared in device pixels, so a picture that already fits is not resampled. At scale 1.5
        // a QR code of 120 is fitted to 180 device pixels.
        QImage fitted = picture.size() == barcode_pixels
                            ? picture
                            : picture.scaled(barcode_pixels, Qt::IgnoreAspectRatio,
                                             qr ? Qt::FastTransformation : Qt::SmoothTransformation);
        // Makes the painter show those device pixels at the layout size; without it the picture
        // would be drawn too large at scales above 1.
        fitted.setDevicePixelRatio(scale);
        painter.drawImage(floor_div(width - barcode_width, 2), y_offset + 5, fitted);

        painter.setPen(QPen(Qt::black, 1));
        painter.setBrush(Qt::NoBrush);
        // A one-pixel outline covers one pixel more than the given size, so -1 keeps the right and
        // bottom edges on the canvas.
        painter.drawRect(0, 0, width - 1, height - 1);
        painter.end();
        return encode_png(canvas);
    });
}

QByteArray BarcodeService::generate_batch_labels(const std::vector<BatchLabelItem>& items,
                                                 const BatchLabelOptions& options) const {
    return guarded(__func__, __LINE__, "Batch label generation failed: ", QStringLiteral("Toplu etiket oluşturulamadı: "), [&] {
        if (items.empty()) throw std::invalid_argument("No items provided");
        const int per_row = options.labels_per_row;
        if (per_row < 1) throw std::invalid_argument(fmt::format("labels per row must be at least 1, got {}", per_row));
        const int n = int(items.size());
        // Worked out in 64 bits: a grid too large for a picture is refused, not wrapped round.
        const std::int64_t rows = (std::int64_t(n) + per_row - 1) / per_row;
        // The margin surrounds each label: two of 400 with margin 10 give 2 * 410 + 10 = 830, and
        // three rows of 200 give 3 * 210 + 10 = 640.
        const std::int64_t sheet_width =
            std::int64_t(per_row) * (std::int64_t(options.label_width) + options.margin) + options.margin;
        const std::int64_t sheet_height =
            rows * (std::int64_t(options.label_height) + options.margin) + options.margin;
        if (sheet_width > std::numeric_limits<int>::max() || sheet_height > std::numeric_limits<int>::max())
            throw std::invalid_argument(fmt::format("a sheet of {} x {} pixels is too large", sheet_width, sheet_height));
        QImage sheet = new_canvas(int(sheet_width), int(sheet_height));
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        for (int i = 0; i < n; ++i) {
            const BatchLabelItem& item = items[std::size_t(i)];
            // The scale stays at 1.0, so each label comes back at exactly label_width x
            // label_height. One failing label fails the whole sheet.
            const QImage label = decode_png(
                generate_label(item.barcode, item.title,
                               {item.subtitle, options.barcode_type, options.label_width, options.label_height}));
            // Item 3 at 2 per row is column 1, row 1: x = 10 + 410 = 420, y = 10 + 210 = 220.
            const int x = options.margin + (i % per_row) * (options.label_width + options.margin);
            const int y = options.margin + (i / per_row) * (options.label_height + options.margin);
            painter.drawImage(x, y, label);
        }
        painter.end();
        return encode_png(sheet);
    });
}

QString BarcodeService::generate_unique_barcode(const QString& prefix, int length) {
    return generate_unique_barcode(prefix, length, *QRandomGenerator::global());
}

QString BarcodeService::generate_unique_barcode(const QString& prefix, int length, QRandomGenerator& random) {
    return generate_unique_barcode(prefix, length, true, random);
}

QString BarcodeService::generate_unique_barcode(const QString& prefix, int length, bool include_date) {
    return generate_unique_barcode(prefix, length, include_date, *QRandomGenerator::global());
}

QString BarcodeService::generate_unique_barcode(const QString& prefix, int length, bool include_date,
                                                QRandomGenerator& random) {
    const QString date = include_date ? utils::now().strftime(QStringLiteral("%y%m%d")) : QString();
    // Counted in code points, the same unit the final cut uses.
    const auto prefix_length = qsizetype(prefix.toUcs4().size());
    QString number = prefix + date;
    // Fills what prefix and date leave: "VRN" and a six-digit date make 9 characters, so length 10
    // adds one random digit. The loop adds nothing when they already reach length or length is
    // negative.
    for (qsizetype i = 0; i < qsizetype(length) - prefix_length - date.size(); ++i)
        number += QChar(u'0' + char16_t(random.bounded(10)));
    // Upper-cased first, then cut by characters (code points), as a negative length cuts from the end.
    const QList<uint> points = number.toUpper().toUcs4();
    // Upper-casing can lengthen the text ("ß" becomes "SS"), so the cut comes after it. A length
    // of -2 keeps 7 of 9 characters, and one beyond the whole text keeps none.
    const qsizetype keep = length >= 0 ? std::min<qsizetype>(length, points.size())
                                       : std::max<qsizetype>(0, points.size() + length);
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(points.constData()), keep);
}

}  // namespace varnolek::services
