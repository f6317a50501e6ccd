// Barcode pictures (Code 128, QR code), barcode numbers for new items and single item labels.
#pragma once

#include <QByteArray>
#include <QFont>
#include <QImage>
#include <QRandomGenerator>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace varnolek::services {

inline const QString BARCODE_TYPE_CODE128 = QStringLiteral("code128");
inline const QString BARCODE_TYPE_QRCODE = QStringLiteral("qrcode");

// Code 128 geometry at 300 dpi, whole pixels for the printed millimetre sizes.
inline constexpr int CODE128_MODULE_PX = 5;          // narrowest bar, 0.4 mm
inline constexpr int CODE128_BAR_HEIGHT_PX = 177;    // 15 mm
inline constexpr int CODE128_QUIET_ZONE_PX = 77;     // 6.5 mm left and right
inline constexpr int CODE128_TEXT_DISTANCE_PX = 59;  // 5 mm from the bars to the text's base line
inline constexpr int CODE128_FONT_PX = 42;           // 10 pt
inline constexpr int CODE128_MARGIN_PX = 12;         // 1 mm above the bars and below the text
inline constexpr int CODE128_MAX_LENGTH = 80;
inline constexpr int QR_MODULE_PX = 10;
inline constexpr int BARCODE_DPI = 300;

// The TrueType font "arial.ttf" of label text, found once (the first of label_font_candidates()
// that opens) and kept for the process. nullopt when none opens: labels then use
// `fallback_label_font()`.
std::optional<QString> label_font_family();
// Where the label font is looked for, in order: the program's own folder, the system's font
// folders, then Arial's metric twin; never the working folder.
QStringList label_font_candidates();
// The stand-in for "arial.ttf" (10 pixels, a face with the Turkish letters).
QFont fallback_label_font();
// A font of the label family at `pixel_size`: "arial.ttf" when it was found, else the stand-in's face.
QFont label_font(int pixel_size);
// Makes `font_file` the label font in place of the located "arial.ttf" (nullopt: none found),
// for the rest of the process or until called again. Tests use it to reach both layouts.
void set_label_font_file(const std::optional<QString>& font_file);

// What a picture operation hands back: the saved file's path, or the PNG file's bytes; and the
// picture's size in pixels either way, so that nobody decodes the PNG again to learn it.
struct ImageOutput {
    std::optional<QString> path;
    QByteArray png;
    QSize size = QSize();
};

struct Code128Options {
    std::optional<QString> filename = std::nullopt;  // saved as filename + ".png" when the service has a folder
    int width = 300;                  // accepted; the picture's size follows from the data
    int height = 100;
    bool show_text = true;            // the data printed under the bars
};

struct QrOptions {
    std::optional<QString> filename = std::nullopt;
    int size = 200;   // side of the picture in pixels
    int border = 2;   // quiet zone in modules
};

struct LabelOptions {
    std::optional<QString> subtitle = std::nullopt;
    QString barcode_type = BARCODE_TYPE_CODE128;
    int width = 400;
    int height = 200;
    // Device pixels per pixel: a picture for a screen at 125 % or 150 % display scaling has the
    // same layout at 1.25 or 1.5 times the pixels (its PNG is that much larger).
    double scale = 1.0;
};

struct BatchLabelItem {
    QString barcode;
    QString title;
    std::optional<QString> subtitle = std::nullopt;
};

struct BatchLabelOptions {
    QString barcode_type = BARCODE_TYPE_CODE128;
    int labels_per_row = 2;
    int label_width = 400;
    int label_height = 200;
    int margin = 10;
};

// Every failure is a Refusal whose message starts with the operation's Turkish prefix
// ("Barkod oluşturulamadı: ", "QR kod oluşturulamadı: ", "Etiket oluşturulamadı: ",
// "Toplu etiket oluşturulamadı: ") followed by the cause, which stays attached as the nested
// exception; the English line is logged at error level first.
class BarcodeService {
public:
    // With a folder, pictures given a file name are saved there; the folder and its missing parents
    // are created (a failure throws std::filesystem::filesystem_error).
    explicit BarcodeService(std::optional<QString> output_dir = std::nullopt);

    const std::optional<QString>& output_dir() const { return _output_dir; }

    ImageOutput generate_code128(const QString& data, const Code128Options& options = {}) const;
    ImageOutput generate_qrcode(const QString& data, const QrOptions& options = {}) const;

    // The same pictures without the PNG file: 8-bit RGB at 300 dpi, and a 1-bit QR code.
    QImage code128_image(const QString& data, bool show_text = true) const;
    QImage qrcode_image(const QString& data, int size = 200, int border = 2) const;

    // One item's label as PNG bytes, never written to a file.
    QByteArray generate_label(const QString& barcode_data, const QString& title, const LabelOptions& options = {}) const;
    // Single labels in a grid on one picture, as PNG bytes.
    QByteArray generate_batch_labels(const std::vector<BatchLabelItem>& items, const BatchLabelOptions& options = {}) const;

    // A proposed barcode number: prefix, the local date as "%y%m%d" unless `include_date` is false,
    // random digits up to `length`, upper-cased and cut to `length` characters. Not checked against
    // stored items.
    static QString generate_unique_barcode(const QString& prefix = QStringLiteral("VRN"), int length = 10);
    static QString generate_unique_barcode(const QString& prefix, int length, QRandomGenerator& random);
    static QString generate_unique_barcode(const QString& prefix, int length, bool include_date);
    static QString generate_unique_barcode(const QString& prefix, int length, bool include_date, QRandomGenerator& random);

private:
    std::optional<QString> _output_dir;
};

}  // namespace varnolek::services
