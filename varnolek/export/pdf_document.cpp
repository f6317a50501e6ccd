#include "varnolek/export/pdf_document.h"

#include "varnolek/utils/file_output.h"
#include "varnolek/utils/logger.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QPainter>
#include <QStandardPaths>

#include <hpdf.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace varnolek::exporting {

namespace {

// CP1254 bytes 0x80–0x9F, by Unicode code point; the rest of the page is Latin-1 but for six
// Turkish letters.
constexpr std::array<std::pair<char16_t, unsigned char>, 27> CP1254_HIGH = {{
    {u'\u20AC', 0x80}, {u'\u201A', 0x82}, {u'\u0192', 0x83}, {u'\u201E', 0x84}, {u'\u2026', 0x85},
    {u'\u2020', 0x86}, {u'\u2021', 0x87}, {u'\u02C6', 0x88}, {u'\u2030', 0x89}, {u'\u0160', 0x8A},
    {u'\u2039', 0x8B}, {u'\u0152', 0x8C}, {u'\u2018', 0x91}, {u'\u2019', 0x92}, {u'\u201C', 0x93},
    {u'\u201D', 0x94}, {u'\u2022', 0x95}, {u'\u2013', 0x96}, {u'\u2014', 0x97}, {u'\u02DC', 0x98},
    {u'\u2122', 0x99}, {u'\u0161', 0x9A}, {u'\u203A', 0x9B}, {u'\u0153', 0x9C}, {u'\u0178', 0x9F},
    {u'\u011E', 0xD0}, {u'\u011F', 0xF0},
}};

int cp1254_byte(char32_t c) {
    switch (c) {
    case U'\u0130': return 0xDD;  // İ
    case U'\u015E': return 0xDE;  // Ş
    case U'\u0131': return 0xFD;  // ı
    case U'\u015F': return 0xFE;  // ş
    // The Latin-1 letters whose places the Turkish ones take.
    case U'\u00D0': case U'\u00DD': case U'\u00DE': case U'\u00F0': case U'\u00FD': case U'\u00FE': return -1;
    default: break;
    }
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) return int(c);
    for (const auto& [code, byte] : CP1254_HIGH)
        if (char32_t(code) == c) return byte;
    return -1;
}

const char* font_name(PdfFont font) {
    switch (font) {
    case PdfFont::Helvetica: return "Helvetica";
    case PdfFont::HelveticaBold: return "Helvetica-Bold";
    case PdfFont::HelveticaBoldOblique: return "Helvetica-BoldOblique";
    }
    return "Helvetica";
}

// PdfPage keeps libharu's page handle opaque in its header.
HPDF_Page handle(void* page) { return static_cast<HPDF_Page>(page); }

constexpr std::size_t FONT_COUNT = 3;

// The TrueType files of each face, by preference: Arial and Liberation Sans share Helvetica's
// widths, so a layout measured for Helvetica stays as it is with either.
const std::array<QStringList, FONT_COUNT>& face_file_names() {
    static const std::array<QStringList, FONT_COUNT> names = {{
#ifdef Q_OS_WIN
        {QStringLiteral("arial.ttf"), QStringLiteral("LiberationSans-Regular.ttf")},
        {QStringLiteral("arialbd.ttf"), QStringLiteral("LiberationSans-Bold.ttf")},
        {QStringLiteral("arialbi.ttf"), QStringLiteral("LiberationSans-BoldItalic.ttf")},
#else
        {QStringLiteral("LiberationSans-Regular.ttf"), QStringLiteral("arial.ttf"), QStringLiteral("Arial.ttf")},
        {QStringLiteral("LiberationSans-Bold.ttf"), QStringLiteral("arialbd.ttf"), QStringLiteral("Arial_Bold.ttf")},
        {QStringLiteral("LiberationSans-BoldItalic.ttf"), QStringLiteral("arialbi.ttf"),
         QStringLiteral("Arial_Bold_Italic.ttf")},
#endif
    }};
    return names;
}

QStringList font_folders() {
    QStringList folders;
    if (QCoreApplication::instance() != nullptr) folders << QCoreApplication::applicationDirPath();
#ifdef Q_OS_WIN
    folders << QDir(qEnvironmentVariable("WINDIR", QStringLiteral("C:\\Windows"))).filePath(QStringLiteral("Fonts"));
#endif
    folders << QStandardPaths::standardLocations(QStandardPaths::FontsLocation);
    folders << QStringLiteral("/usr/share/fonts/truetype/liberation2") << QStringLiteral("/usr/share/fonts/truetype/liberation")
            << QStringLiteral("/usr/share/fonts/liberation-sans") << QStringLiteral("/usr/share/fonts/truetype/msttcorefonts");
    return folders;
}

using FontFiles = std::array<QStringList, FONT_COUNT>;

// Every file of each face in `folders`, in the order they are tried: each of the face's names in
// every folder, so that a file that cannot be loaded gives way to the same name in the next folder.
FontFiles font_files_in(const QStringList& folders) {
    FontFiles found;
    for (std::size_t face = 0; face < FONT_COUNT; ++face)
        for (const QString& name : face_file_names()[face])
            for (const QString& folder : folders) {
                const QString path = QDir(folder).filePath(name);
                if (QFileInfo(path).isFile() && !found[face].contains(path)) found[face] << path;
            }
    return found;
}

// Warnings about fonts are given once a run: every document of a run meets the same files.
bool first_warning(const QString& message) {
    static QMutex mutex;
    static QSet<QString> given;
    const QMutexLocker lock(&mutex);
    if (given.contains(message)) return false;
    given.insert(message);
    return true;
}

QString no_font_warning(std::size_t face, bool files_found) {
    return QStringLiteral("No Unicode TrueType font %1 for PDF face %2; using Helvetica with code page 1254 "
                          "(other letters print as '?')")
        .arg(files_found ? QStringLiteral("could be loaded") : QStringLiteral("found"), face_file_names()[face].first());
}

// The run's font files, found once.
const FontFiles& run_font_files() {
    static const FontFiles files = font_files_in(font_folders());
    return files;
}

// Whether text for `font` goes in as UTF-8 (an embedded TrueType font) or as CP1254.
bool font_is_utf8(HPDF_Font font) {
    if (font == nullptr) return false;
    const char* encoding = HPDF_Font_GetEncodingName(font);
    return encoding != nullptr && std::strcmp(encoding, "UTF-8") == 0;
}

}  // namespace

QByteArray to_cp1254(const QString& text) {
    QByteArray out;
    out.reserve(text.size());
    for (const uint c : text.toUcs4()) {
        const int byte = cp1254_byte(c);
        out.append(byte < 0 ? '?' : char(byte));
    }
    return out;
}

namespace {

// `text` in the bytes `font` reads: UTF-8 or CP1254.
QByteArray encoded_for(HPDF_Font font, const QString& text) {
    return font_is_utf8(font) ? text.toUtf8() : to_cp1254(text);
}

// Written by the C callback, read after each call: the callback itself never throws.
struct ErrorSlot {
    HPDF_STATUS error = HPDF_OK;
    HPDF_STATUS detail = 0;
};

void HPDF_STDCALL record_error(HPDF_STATUS error_no, HPDF_STATUS detail_no, void* user_data) noexcept {
    auto* slot = static_cast<ErrorSlot*>(user_data);
    if (slot->error == HPDF_OK) {  // the first failure of a call is the one worth reporting
        slot->error = error_no;
        slot->detail = detail_no;
    }
}

}  // namespace

struct PdfDocument::State {
    HPDF_Doc doc = nullptr;
    FontFiles font_files;
    ErrorSlot slot;
    std::array<HPDF_Font, FONT_COUNT> fonts{};
    bool utf_encodings = false;
    // Each face's advance of every character met so far, in thousandths of the font size: a text's
    // width is the sum of its characters' (no kerning), so each character is measured once.
    struct Advances {
        std::vector<std::int32_t> basic;           // U+0000–U+FFFF; -1 until measured
        QHash<char32_t, std::int32_t> supplementary;
    };
    std::array<Advances, FONT_COUNT> advances;
};

PdfDocument::PdfDocument(const std::optional<QStringList>& font_folders) : state_(std::make_unique<State>()) {
    state_->font_files = font_folders ? font_files_in(*font_folders) : run_font_files();
    state_->doc = HPDF_New(record_error, &state_->slot);
    if (state_->doc == nullptr) throw PdfError(QStringLiteral("PDF dosyası oluşturulamadı: bellek yetmedi.").toStdString(), "create");
    HPDF_SetCompressionMode(state_->doc, HPDF_COMP_ALL);
    check("set compression");
}

PdfDocument::~PdfDocument() {
    if (state_->doc != nullptr) HPDF_Free(state_->doc);
}

void PdfDocument::check(const char* step) {
    if (state_->slot.error == HPDF_OK) return;
    const auto error = state_->slot.error;
    const auto detail = state_->slot.detail;
    state_->slot = ErrorSlot{};
    HPDF_ResetError(state_->doc);
    char code[64];
    std::snprintf(code, sizeof code, " failed (libharu error 0x%04lX, detail %lu)", static_cast<unsigned long>(error),
                  static_cast<unsigned long>(detail));
    LOG_ERROR(QStringLiteral("PDF ") + QString::fromLatin1(step) + QString::fromLatin1(code));
    // The user reads what went wrong in Turkish; libharu's codes stay for the log and a report.
    QString reason;
    switch (error) {
    case HPDF_FAILD_TO_ALLOC_MEM:
        reason = QStringLiteral("PDF dosyası oluşturulamadı: bellek yetmedi.");
        break;
    case HPDF_ARRAY_COUNT_ERR:
        reason = QStringLiteral("PDF dosyası oluşturulamadı: belge, PDF kitaplığının alabileceğinden uzun.");
        break;
    default:
        reason = QStringLiteral("PDF dosyası oluşturulamadı (PDF kitaplığının hata kodu 0x%1).")
                     .arg(QString::number(static_cast<qulonglong>(error), 16).toUpper().rightJustified(4, QLatin1Char('0')));
        break;
    }
    throw PdfError(reason.toStdString(), step, error, detail);
}

void* PdfDocument::font(PdfFont font) {
    const auto face = static_cast<std::size_t>(font);
    auto& slot = state_->fonts[face];
    if (slot != nullptr) return slot;
    // Embedded (only the glyphs used) and addressed in UTF-8: every letter of every maker's name.
    for (const QString& file : state_->font_files[face]) {
        if (!state_->utf_encodings) {
            HPDF_UseUTFEncodings(state_->doc);
            state_->utf_encodings = state_->slot.error == HPDF_OK;
            if (!state_->utf_encodings) break;
        }
        // libharu opens the file by a narrow name: on Windows a path with letters outside the ANSI
        // code page cannot be opened, and a damaged file cannot be read anywhere.
        const char* name = HPDF_LoadTTFontFromFile(state_->doc, QFile::encodeName(file).constData(), HPDF_TRUE);
        if (name != nullptr && state_->slot.error == HPDF_OK) slot = HPDF_GetFont(state_->doc, name, "UTF-8");
        if (slot != nullptr && state_->slot.error == HPDF_OK) break;
        const QString warning = QStringLiteral("PDF font file could not be loaded (libharu error 0x%1), trying the next one: %2")
                                    .arg(qulonglong(state_->slot.error), 4, 16, QLatin1Char('0'))
                                    .arg(file);
        if (first_warning(warning)) LOG_WARNING(warning);
        state_->slot = ErrorSlot{};
        HPDF_ResetError(state_->doc);
        slot = nullptr;
    }
    if (slot == nullptr) {
        const QString warning = no_font_warning(face, !state_->font_files[face].isEmpty());
        if (first_warning(warning)) LOG_WARNING(warning);
        state_->slot = ErrorSlot{};
        HPDF_ResetError(state_->doc);
        slot = HPDF_GetFont(state_->doc, font_name(font), "CP1254");
        check("font");
    }
    return slot;
}

double PdfDocument::text_width(PdfFont face, double size, const QString& text) {
    const auto f = static_cast<HPDF_Font>(font(face));
    State::Advances& known = state_->advances[static_cast<std::size_t>(face)];
    if (known.basic.empty()) known.basic.assign(0x10000, -1);
    const auto advance = [&](QStringView character) {
        const QByteArray bytes = encoded_for(f, character.toString());
        const HPDF_TextWidth tw =
            HPDF_Font_TextWidth(f, reinterpret_cast<const HPDF_BYTE*>(bytes.constData()), HPDF_UINT(bytes.size()));
        check("text width");
        return std::int32_t(tw.width);
    };
    HPDF_UINT total = 0;
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            const char32_t code = QChar::surrogateToUcs4(c, text.at(i + 1));
            auto it = known.supplementary.find(code);
            if (it == known.supplementary.end()) it = known.supplementary.insert(code, advance(QStringView(text).mid(i, 2)));
            total += HPDF_UINT(*it);
            i += 2;
        } else {
            std::int32_t& slot = known.basic[c.unicode()];
            if (slot < 0) slot = advance(QStringView(text).mid(i, 1));
            total += HPDF_UINT(slot);
            ++i;
        }
    }
    // As a page measures it, in libharu's single precision; the spacings a page adds are never set.
    return HPDF_REAL(total) * HPDF_REAL(size) / 1000;
}

PdfPage PdfDocument::add_page(double width, double height) {
    HPDF_Page page = HPDF_AddPage(state_->doc);
    check("add page");
    HPDF_Page_SetWidth(page, HPDF_REAL(width));
    HPDF_Page_SetHeight(page, HPDF_REAL(height));
    check("page size");
    ++page_count_;
    return PdfPage(this, page);
}

void PdfDocument::save_to_stream() {
    HPDF_SaveToStream(state_->doc);
    check("save");
    HPDF_ResetStream(state_->doc);
    check("save");
}

void PdfDocument::read_saved(const std::function<bool(const char*, qsizetype)>& take) {
    std::vector<HPDF_BYTE> chunk(64 * 1024);
    for (;;) {
        HPDF_UINT32 size = HPDF_UINT32(chunk.size());
        const HPDF_STATUS status = HPDF_ReadFromStream(state_->doc, chunk.data(), &size);
        if (status == HPDF_STREAM_EOF) {
            // The end of the stream is reported through the handler too; it is no failure.
            state_->slot = ErrorSlot{};
            HPDF_ResetError(state_->doc);
        } else {
            check("save");
        }
        if (size > 0 && !take(reinterpret_cast<const char*>(chunk.data()), qsizetype(size))) return;
        if (status == HPDF_STREAM_EOF || size == 0) return;
    }
}

QByteArray PdfDocument::to_bytes() {
    save_to_stream();
    QByteArray out;
    // Of exactly the file's size (a growth from empty would round the room up to a power of two).
    out.reserve(qsizetype(HPDF_GetStreamSize(state_->doc)));
    read_saved([&](const char* data, qsizetype size) {
        out.append(data, size);
        return true;
    });
    return out;
}

void PdfDocument::save(const QString& path) {
    // The document is made whole before the file is touched, then written as it is read out of
    // libharu, so that it is not held a second time in memory.
    save_to_stream();
    try {
        utils::write_file_atomic(path, [&](QIODevice& file) {
            read_saved([&](const char* data, qsizetype size) { return file.write(data, size) == size; });
        });
    } catch (const PdfError&) {
        throw;
    } catch (const std::runtime_error& e) {
        // The Turkish sentence of the file writer: what could not be written, and why.
        throw PdfError(e.what());
    }
}

double PdfPage::width() const { return HPDF_Page_GetWidth(handle(page_)); }
double PdfPage::height() const { return HPDF_Page_GetHeight(handle(page_)); }

void PdfPage::draw_image(const QImage& image, double x, double y, double width, double height) {
    if (image.isNull()) throw PdfError(QStringLiteral("PDF dosyasına boş bir resim eklenemez.").toStdString(), "image");
    QImage rgb;
    if (image.hasAlphaChannel()) {
        rgb = QImage(image.size(), QImage::Format_RGB888);
        rgb.fill(Qt::white);
        QPainter(&rgb).drawImage(0, 0, image);
    } else {
        rgb = image.convertToFormat(QImage::Format_RGB888);
    }
    const int row_bytes = rgb.width() * 3;
    std::vector<HPDF_BYTE> pixels;
    const HPDF_BYTE* data = rgb.constBits();
    if (rgb.bytesPerLine() != row_bytes) {  // scan lines are padded to 4 bytes
        pixels.resize(std::size_t(row_bytes) * std::size_t(rgb.height()));
        for (int line = 0; line < rgb.height(); ++line)
            std::memcpy(pixels.data() + std::size_t(line) * std::size_t(row_bytes), rgb.constScanLine(line),
                        std::size_t(row_bytes));
        data = pixels.data();
    }
    HPDF_Image pdf_image = HPDF_LoadRawImageFromMem(doc_->state_->doc, data, HPDF_UINT(rgb.width()),
                                                    HPDF_UINT(rgb.height()), HPDF_CS_DEVICE_RGB, 8);
    doc_->check("image");
    HPDF_Page_DrawImage(handle(page_), pdf_image, HPDF_REAL(x), HPDF_REAL(y), HPDF_REAL(width), HPDF_REAL(height));
    doc_->check("draw image");
}

void PdfPage::set_font(PdfFont font, double size) {
    HPDF_Page_SetFontAndSize(handle(page_), static_cast<HPDF_Font>(doc_->font(font)), HPDF_REAL(size));
    doc_->check("set font");
}

void PdfPage::text(double x, double y, const QString& text) {
    const QByteArray bytes = encoded_for(HPDF_Page_GetCurrentFont(handle(page_)), text);
    HPDF_Page_BeginText(handle(page_));
    HPDF_Page_TextOut(handle(page_), HPDF_REAL(x), HPDF_REAL(y), bytes.constData());
    HPDF_Page_EndText(handle(page_));
    doc_->check("text");
}

void PdfPage::texts(const std::vector<PdfText>& texts, double step) {
    if (texts.empty()) return;
    const HPDF_Page page = handle(page_);
    const bool utf8 = font_is_utf8(HPDF_Page_GetCurrentFont(page));
    HPDF_Page_BeginText(page);
    HPDF_Page_SetTextLeading(page, HPDF_REAL(step));
    double line_x = 0, line_y = 0;  // where the current line starts: a move is made from there
    bool first = true;
    for (const PdfText& t : texts) {
        const QByteArray bytes = utf8 ? t.text.toUtf8() : to_cp1254(t.text);
        if (!first && t.x == line_x && std::abs(line_y - step - t.y) < 1e-9) {
            HPDF_Page_ShowTextNextLine(page, bytes.constData());
            line_y -= step;
        } else {
            HPDF_Page_MoveTextPos(page, HPDF_REAL(t.x - line_x), HPDF_REAL(t.y - line_y));
            HPDF_Page_ShowText(page, bytes.constData());
            line_x = t.x;
            line_y = t.y;
        }
        first = false;
    }
    HPDF_Page_EndText(page);
    doc_->check("text");
}

double PdfPage::text_width(const QString& text) const {
    const QByteArray bytes = encoded_for(HPDF_Page_GetCurrentFont(handle(page_)), text);
    const double width = HPDF_Page_TextWidth(handle(page_), bytes.constData());
    doc_->check("text width");
    return width;
}

void PdfPage::set_fill_color(int r, int g, int b) {
    HPDF_Page_SetRGBFill(handle(page_), HPDF_REAL(r / 255.0), HPDF_REAL(g / 255.0), HPDF_REAL(b / 255.0));
    doc_->check("fill colour");
}

void PdfPage::set_stroke_color(int r, int g, int b) {
    HPDF_Page_SetRGBStroke(handle(page_), HPDF_REAL(r / 255.0), HPDF_REAL(g / 255.0), HPDF_REAL(b / 255.0));
    doc_->check("stroke colour");
}

void PdfPage::set_line_width(double width) {
    HPDF_Page_SetLineWidth(handle(page_), HPDF_REAL(width));
    doc_->check("line width");
}

void PdfPage::fill_rect(double x, double y, double width, double height) {
    HPDF_Page_Rectangle(handle(page_), HPDF_REAL(x), HPDF_REAL(y), HPDF_REAL(width), HPDF_REAL(height));
    HPDF_Page_Fill(handle(page_));
    doc_->check("rectangle");
}

void PdfPage::stroke_rect(double x, double y, double width, double height) {
    HPDF_Page_Rectangle(handle(page_), HPDF_REAL(x), HPDF_REAL(y), HPDF_REAL(width), HPDF_REAL(height));
    HPDF_Page_Stroke(handle(page_));
    doc_->check("rectangle");
}

void PdfPage::line(double x1, double y1, double x2, double y2) {
    HPDF_Page_MoveTo(handle(page_), HPDF_REAL(x1), HPDF_REAL(y1));
    HPDF_Page_LineTo(handle(page_), HPDF_REAL(x2), HPDF_REAL(y2));
    HPDF_Page_Stroke(handle(page_));
    doc_->check("line");
}

void PdfPage::lines(const std::vector<PdfLine>& lines) {
    if (lines.empty()) return;
    for (const PdfLine& l : lines) {
        HPDF_Page_MoveTo(handle(page_), HPDF_REAL(l.x1), HPDF_REAL(l.y1));
        HPDF_Page_LineTo(handle(page_), HPDF_REAL(l.x2), HPDF_REAL(l.y2));
    }
    HPDF_Page_Stroke(handle(page_));
    doc_->check("lines");
}

PdfSharedContent PdfPage::begin_shared_content() {
    HPDF_Dict stream = nullptr;
    HPDF_Page_New_Content_Stream(handle(page_), &stream);
    doc_->check("content stream");
    return {stream};
}

void PdfPage::show_shared_content(PdfSharedContent content) {
    // libharu goes on in a new stream of the page's own after the one shown.
    HPDF_Page_Insert_Shared_Content_Stream(handle(page_), static_cast<HPDF_Dict>(content.stream));
    doc_->check("shared content stream");
}

void PdfPage::end_shared_content() {
    HPDF_Dict own = nullptr;
    HPDF_Page_New_Content_Stream(handle(page_), &own);
    doc_->check("content stream");
}

namespace {

quint32 be32(const char* p) {
    const auto* u = reinterpret_cast<const uchar*>(p);
    return (quint32(u[0]) << 24) | (quint32(u[1]) << 16) | (quint32(u[2]) << 8) | quint32(u[3]);
}

struct PageImage {
    int width = 0;
    int height = 0;
    QByteArray flate;  // zlib data of rows each led by a PNG filter byte
    int colors = 3;    // 3: RGB, 1: grayscale
};

// The zlib data of an 8-bit RGB or grayscale, non-interlaced PNG, or nullopt for any other form.
std::optional<PageImage> png_rgb_data(const QByteArray& png) {
    if (png.size() < 33 || !png.startsWith("\x89PNG\r\n\x1a\n")) return std::nullopt;
    PageImage page;
    bool header_ok = false;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const qsizetype length = qsizetype(be32(png.constData() + at));
        if (length < 0 || at + 12 + length > png.size()) return std::nullopt;
        const QByteArray type = png.mid(at + 4, 4);
        const char* data = png.constData() + at + 8;
        if (type == "IHDR") {
            if (length != 13) return std::nullopt;
            page.width = int(be32(data));
            page.height = int(be32(data + 4));
            header_ok = data[8] == 8 && (data[9] == 2 || data[9] == 0) && data[10] == 0 && data[11] == 0 && data[12] == 0;
            page.colors = data[9] == 0 ? 1 : 3;
        } else if (type == "IDAT") {
            page.flate.append(data, length);
        } else if (type == "IEND") {
            break;
        }
        at += 12 + length;
    }
    if (!header_ok || page.width <= 0 || page.height <= 0 || page.flate.isEmpty()) return std::nullopt;
    return page;
}

PageImage decoded_rgb_data(const QByteArray& png) {
    QImage image;
    if (!image.loadFromData(png)) throw PdfError(QStringLiteral("Sayfa resmi okunamadı.").toStdString(), "page picture");
    if (image.hasAlphaChannel()) {
        QImage flat(image.size(), QImage::Format_RGB888);
        flat.fill(Qt::white);
        QPainter(&flat).drawImage(0, 0, image);
        image = flat;
    } else {
        image = image.convertToFormat(QImage::Format_RGB888);
    }
    const qsizetype row = 1 + qsizetype(image.width()) * 3;
    QByteArray rows(row * image.height(), '\0');  // filter byte 0: the row as it is
    for (int y = 0; y < image.height(); ++y)
        std::memcpy(rows.data() + row * y + 1, image.constScanLine(y), std::size_t(row - 1));
    return {image.width(), image.height(), qCompress(rows, 6).mid(4)};  // qCompress puts the size first
}

QByteArray pdf_number(double value) {
    QByteArray text = QByteArray::number(value, 'f', 4);
    while (text.endsWith('0')) text.chop(1);
    if (text.endsWith('.')) text.chop(1);
    return text;
}

}  // namespace

QByteArray pdf_from_png_pages(const QList<QByteArray>& pages, double dpi) {
    if (pages.isEmpty()) throw PdfError(QStringLiteral("PDF dosyası en az bir sayfa içermelidir.").toStdString(), "pages");
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    PdfPictureStream pdf(buffer, dpi);
    for (const QByteArray& page : pages) pdf.add_page(page);
    pdf.finish();
    return out;
}

// Object 1 is the catalogue, 2 the page tree (written last, when the pages are known); page i
// has objects 3 + 3i (page), 4 + 3i (contents) and 5 + 3i (picture).
PdfPictureStream::PdfPictureStream(QIODevice& out, double dpi) : out_(out), dpi_(dpi), offsets_(2, 0) {
    put("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n");
    begin_object(1);
    put("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
}

void PdfPictureStream::put(const QByteArray& bytes) {
    if (out_.write(bytes) != bytes.size()) throw PdfError(QStringLiteral("PDF dosyası yazılamadı.").toStdString(), "write");
    written_ += bytes.size();
}

void PdfPictureStream::begin_object(qsizetype number) {
    if (qsizetype(offsets_.size()) < number) offsets_.resize(std::size_t(number), 0);
    offsets_[std::size_t(number - 1)] = written_;
    put(QByteArray::number(number) + " 0 obj\n");
}

void PdfPictureStream::add_page(const QByteArray& png) {
    std::optional<PageImage> picture = png_rgb_data(png);
    if (!picture) picture = decoded_rgb_data(png);
    const qsizetype page = 3 + 3 * qsizetype(pages_);
    const QByteArray w = pdf_number(picture->width * 72.0 / dpi_);
    const QByteArray h = pdf_number(picture->height * 72.0 / dpi_);
    const QByteArray contents = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n";
    begin_object(page);
    put("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h + "] /Resources << /XObject << /Im0 " +
        QByteArray::number(page + 2) + " 0 R >> >> /Contents " + QByteArray::number(page + 1) + " 0 R >>\nendobj\n");
    begin_object(page + 1);
    put("<< /Length " + QByteArray::number(contents.size()) + " >>\nstream\n" + contents + "endstream\nendobj\n");
    begin_object(page + 2);
    const QByteArray columns = QByteArray::number(picture->width);
    put("<< /Type /XObject /Subtype /Image /Width " + columns + " /Height " + QByteArray::number(picture->height) +
        (picture->colors == 1 ? " /ColorSpace /DeviceGray" : " /ColorSpace /DeviceRGB") +
        " /BitsPerComponent 8 /Filter /FlateDecode /DecodeParms << /Predictor 15 /Colors " +
        QByteArray::number(picture->colors) + " /BitsPerComponent 8 /Columns " + columns + " >> /Length " +
        QByteArray::number(picture->flate.size()) + " >>\nstream\n");
    put(picture->flate);
    put("\nendstream\nendobj\n");
    ++pages_;
}

void PdfPictureStream::finish() {
    if (pages_ == 0) throw PdfError(QStringLiteral("PDF dosyası en az bir sayfa içermelidir.").toStdString(), "pages");
    begin_object(2);
    QByteArray tree = "<< /Type /Pages /Count " + QByteArray::number(pages_) + " /Kids [";
    for (int i = 0; i < pages_; ++i) tree += " " + QByteArray::number(3 + 3 * qsizetype(i)) + " 0 R";
    tree += " ] >>\nendobj\n";
    put(tree);
    const qint64 xref = written_;
    QByteArray index = "xref\n0 " + QByteArray::number(qsizetype(offsets_.size()) + 1) + "\n0000000000 65535 f \n";
    for (const qint64 offset : offsets_) index += QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    index += "trailer\n<< /Size " + QByteArray::number(qsizetype(offsets_.size()) + 1) + " /Root 1 0 R >>\nstartxref\n" +
             QByteArray::number(xref) + "\n%%EOF\n";
    put(index);
}

}  // namespace varnolek::exporting
