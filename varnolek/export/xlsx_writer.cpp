/*
 * Builds a workbook through libxlsxwriter in a temporary file, then either gives that file its
 * final name or reads it back as bytes. The options given at construction fix which of the two it
 * is, and each finishing method refuses a workbook made for the other. Sheets are handles into the
 * workbook's State: a cell step first makes sure the workbook is still open, then calls the
 * library and hands its result code to check(), which turns a failure into an XlsxError in
 * Turkish. Finishing frees the library's workbook, so State is marked closed before that call and
 * its pointer cleared right after it.
 */
#include "varnolek/export/xlsx_writer.h"

#include "varnolek/export/zip_end.h"
#include "varnolek/utils/file_output.h"
#include "varnolek/utils/logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace varnolek::exporting {

namespace {

// XML 1.0, in which a sheet's text is stored, has no way to carry these characters, not even
// escaped.
bool is_forbidden_control(char16_t c) {
    return c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r';
}

// The result owns the bytes, so it must be kept in a variable for as long as a pointer taken from
// it is in use.
QByteArray native_path(const QString& path) {
#ifdef Q_OS_WIN
    // libxlsxwriter opens its files through the wide API with the name read as UTF-8.
    return QDir::toNativeSeparators(path).toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

// libxlsxwriter's reason in Turkish: its own sentences are English.
QString turkish_reason(int error) {
    // The ZIP steps share one sentence, since the user can do nothing different about them. A code
    // not listed keeps its number in the message, so that it can still be looked up.
    switch (error) {
    case LXW_ERROR_MEMORY_MALLOC_FAILED: return QStringLiteral("bellek yetmedi.");
    case LXW_ERROR_CREATING_XLSX_FILE: return QStringLiteral("dosya oluşturulamadı.");
    case LXW_ERROR_CREATING_TMPFILE: return QStringLiteral("geçici dosya oluşturulamadı.");
    case LXW_ERROR_READING_TMPFILE: return QStringLiteral("geçici dosya okunamadı.");
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_PARAMETER_ERROR:
    case LXW_ERROR_ZIP_BAD_ZIP_FILE:
    case LXW_ERROR_ZIP_INTERNAL_ERROR:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE: return QStringLiteral("dosya paketlenemedi.");
    case LXW_ERROR_SHEETNAME_LENGTH_EXCEEDED: return QStringLiteral("sayfa adı en çok 31 karakter olabilir.");
    case LXW_ERROR_INVALID_SHEETNAME_CHARACTER: return QStringLiteral("sayfa adında [ ] : * ? / \\ karakterleri olamaz.");
    case LXW_ERROR_SHEETNAME_START_END_APOSTROPHE: return QStringLiteral("sayfa adı kesme işaretiyle başlayamaz veya bitemez.");
    case LXW_ERROR_SHEETNAME_ALREADY_USED: return QStringLiteral("bu adda bir sayfa zaten var.");
    case LXW_ERROR_MAX_STRING_LENGTH_EXCEEDED: return QStringLiteral("metin bir hücreye sığmıyor.");
    case LXW_ERROR_WORKSHEET_INDEX_OUT_OF_RANGE: return QStringLiteral("satır veya sütun bir sayfanın sınırını aşıyor.");
    default: return QStringLiteral("beklenmeyen hata (kod %1).").arg(error);
    }
}

}  // namespace

// The whole text is checked before it is cut, so a forbidden character beyond the limit is refused
// too and not silently dropped.
QString xlsx_cell_text(const QString& text) {
    for (const QChar c : text) {
        if (is_forbidden_control(c.unicode())) {
            throw XlsxError(QStringLiteral("Metin, Excel hücresine yazılamayan bir denetim karakteri içeriyor (kod %1).")
                                .arg(c.unicode()));
        }
    }
    // A QString of at most this many UTF-16 units cannot hold more code points.
    if (text.size() <= XLSX_MAX_CELL_TEXT) return text;
    // Walks by code point: a surrogate pair counts once but moves `end` by two units, so the cut
    // never falls inside a pair. With 40000 plain letters `end` stops at 32767; with 20000 emoji
    // (40000 units) the text runs out after 20000 steps and is returned whole. A lone surrogate
    // counts as one.
    qsizetype end = 0;
    for (int count = 0; count < XLSX_MAX_CELL_TEXT && end < text.size(); ++count) {
        end += (text.at(end).isHighSurrogate() && end + 1 < text.size() && text.at(end + 1).isLowSurrogate()) ? 2 : 1;
    }
    return text.left(end);
}

// Either `dir` or `target` is filled, never both, and the finishing methods tell the two modes
// apart by `target`. The formats belong to `book` and are freed with it. The workbook's destructor
// body runs before these members are destroyed, so working files are closed before the temporary
// folder is removed.
struct XlsxWorkbook::State {
    std::optional<QTemporaryDir> dir;            // without a target
    std::unique_ptr<utils::AtomicFile> target;  // with one
    QByteArray working_folder;                  // libxlsxwriter's own working files, beside the target
    QString file_path;
    lxw_workbook* book = nullptr;
    bool closed = false;
    QByteArray bytes;
    std::vector<std::pair<XlsxCellStyle, lxw_format*>> formats;
};

// When this throws, the workbook's destructor does not run, but `state_` is already complete and
// is destroyed, which removes a temporary folder made here. Nothing of the library needs freeing
// then, as the creation of its workbook is the last step that can fail.
XlsxWorkbook::XlsxWorkbook(Options options) : state_(std::make_unique<State>()) {
    lxw_workbook_options opts{};
    opts.constant_memory = options.constant_memory ? LXW_TRUE : LXW_FALSE;
    if (options.file_path) {
        state_->target = std::make_unique<utils::AtomicFile>(*options.file_path);
        // The library opens its output by name, so it is given the path of the temporary file,
        // asked for only once that file has been opened.
        if (!state_->target->open_for_writer_by_name()) throw XlsxError(state_->target->failure_text());
        state_->file_path = state_->target->temporary_path();
        state_->working_folder = native_path(QFileInfo(state_->file_path).absolutePath());
        opts.tmpdir = state_->working_folder.data();
    } else {
        // Here `opts.tmpdir` stays null, and the library chooses the place of its working files
        // itself.
        state_->dir.emplace();
        if (!state_->dir->isValid()) {
            LOG_ERROR(QStringLiteral("XLSX temporary folder could not be created: ") + state_->dir->errorString());
            throw XlsxError(QStringLiteral("Excel dosyası için geçici klasör oluşturulamadı."));
        }
        state_->file_path = state_->dir->filePath(QStringLiteral("workbook.xlsx"));
    }
    const QByteArray name = native_path(state_->file_path);
    state_->book = workbook_new_opt(name.constData(), &opts);
    if (!state_->book) throw XlsxError(QStringLiteral("Excel çalışma kitabı oluşturulamadı."));
}

XlsxWorkbook::~XlsxWorkbook() {
    // workbook_close has already freed a closed workbook; going on would free it a second time.
    if (!state_ || state_->closed || !state_->book) return;
    // A workbook that was never finished is dropped without writing it: its constant-memory rows
    // wait in working files that freeing alone leaves open.
    lxw_worksheet* worksheet = nullptr;
    LXW_FOREACH_WORKSHEET(worksheet, state_->book) {
        if (worksheet->optimize_tmpfile) {
            std::fclose(worksheet->optimize_tmpfile);
            worksheet->optimize_tmpfile = nullptr;
        }
    }
    lxw_workbook_free(state_->book);
}

// Does nothing on success, whatever errno holds; on an error code it always throws, and callers
// count on not getting control back. A full disk goes before the library's own code, because that
// code would name only the step that failed and not the cause.
void XlsxWorkbook::check(int error, const char* step) const {
    const int error_number = errno;  // as the failed call left it (each step sets it to 0 first)
    if (error == LXW_NO_ERROR) return;
    // A picture or a row goes through a working file: a full disk is named as such.
    if (error_number == ENOSPC) {
        if (state_->target) throw XlsxError(utils::c_library_failure_text(state_->target->target(), ENOSPC, QString()));
        throw XlsxError(QStringLiteral("Excel dosyası oluşturulamadı: ") + QString::fromUtf8(utils::DISK_FULL));
    }
    // The library's English stays in the log; the user reads the reason in Turkish.
    LOG_ERROR(QStringLiteral("XLSX %1 failed: %2")
                  .arg(QString::fromLatin1(step), QString::fromUtf8(lxw_strerror(static_cast<lxw_error>(error)))));
    throw XlsxError(QStringLiteral("Excel dosyası oluşturulamadı: %1").arg(turkish_reason(error)));
}

XlsxSheet XlsxWorkbook::add_sheet(const QString& name) {
    if (state_->closed) throw XlsxError(QStringLiteral("Excel çalışma kitabı kapatıldıktan sonra değiştirilemez."));
    const QByteArray utf8 = name.toUtf8();
    // Asked separately because workbook_add_worksheet answers a bad name with a null pointer
    // alone, while this gives the reason: too long, a forbidden character, an apostrophe at either
    // end, or a name already used.
    const lxw_error valid = workbook_validate_sheet_name(state_->book, utf8.constData());
    if (valid != LXW_NO_ERROR) {
        throw XlsxError(QStringLiteral("Geçersiz sayfa adı \"%1\": %2").arg(name, turkish_reason(valid)));
    }
    lxw_worksheet* ws = workbook_add_worksheet(state_->book, utf8.constData());
    if (!ws) throw XlsxError(QStringLiteral("Excel sayfası eklenemedi: %1").arg(name));
    return XlsxSheet(this, ws);
}

// Looks the style up among those already registered, comparing all its members, and adds a library
// format only for a new one. Cells of equal style therefore share one lxw_format, which must not
// be changed once it has been handed out.
XlsxFormat XlsxWorkbook::format(const XlsxCellStyle& style) {
    for (const auto& [known, f] : state_->formats) {
        if (known == style) return XlsxFormat(f);
    }
    lxw_format* f = workbook_add_format(state_->book);
    if (!f) throw XlsxError(QStringLiteral("Excel biçimi oluşturulamadı."));
    if (style.bold) format_set_bold(f);
    if (style.font_size) format_set_font_size(f, *style.font_size);
    if (style.font_color) format_set_font_color(f, *style.font_color);
    if (style.solid_fill) {
        // In a solid pattern the foreground colour is the one that fills the cell; the background
        // is given the same colour.
        format_set_pattern(f, LXW_PATTERN_SOLID);
        format_set_fg_color(f, *style.solid_fill);
        format_set_bg_color(f, *style.solid_fill);
    }
    if (style.centered) {
        // The library keeps horizontal and vertical alignment apart, so the second call adds to
        // the first and does not replace it.
        format_set_align(f, LXW_ALIGN_CENTER);
        format_set_align(f, LXW_ALIGN_VERTICAL_CENTER);
    }
    if (style.thin_border) format_set_border(f, LXW_BORDER_THIN);
    state_->formats.emplace_back(style, f);
    return XlsxFormat(f);
}

namespace {

// Steps of workbook_close that write a file; their failure is the file system's.
bool is_file_error(lxw_error error) {
    // Decides in save() who words the failure: for these codes errno tells the cause and the
    // message names the target file, while the others, such as lack of memory, go through check()
    // and turkish_reason().
    switch (error) {
    case LXW_ERROR_CREATING_XLSX_FILE:
    case LXW_ERROR_CREATING_TMPFILE:
    case LXW_ERROR_READING_TMPFILE:
    case LXW_ERROR_ZIP_FILE_OPERATION:
    case LXW_ERROR_ZIP_FILE_ADD:
    case LXW_ERROR_ZIP_CLOSE:
        return true;
    default:
        return false;
    }
}

}  // namespace

void XlsxWorkbook::save() {
    if (!state_->target) throw XlsxError(QStringLiteral("Excel çalışma kitabı bir dosya için oluşturulmadı."));
    if (state_->closed) throw XlsxError(QStringLiteral("Excel çalışma kitabı zaten kaydedildi."));
    // Set before the attempt: the library frees the workbook even when closing fails, so it can be
    // neither tried again nor freed by the destructor.
    state_->closed = true;
    errno = 0;
    const lxw_error error = workbook_close(state_->book);
    // Read at once, since discarding the file or building a message may change errno.
    const int error_number = errno;
    state_->book = nullptr;
    if (error != LXW_NO_ERROR) {
        state_->target->discard();
        if (is_file_error(error))
            throw XlsxError(utils::c_library_failure_text(state_->target->target(), error_number,
                                                          QString::fromUtf8(lxw_strerror(error))));
        // Always throws here, as `error` is not LXW_NO_ERROR, so a failed workbook never reaches
        // the commit below.
        check(error, "workbook_close");
    }
    try {
        // More pictures than a ZIP directory counts without its ZIP64 records, which the zip
        // library of libxlsxwriter announces and leaves out.
        complete_zip64_end(state_->file_path, state_->target->target());
        // Comes last, so that the target's name is given only to a file whose ZIP directory has
        // been completed.
        state_->target->commit();
    } catch (const std::runtime_error& e) {
        throw XlsxError(QString::fromUtf8(e.what()));
    }
}

QByteArray XlsxWorkbook::to_bytes() {
    if (state_->target) throw XlsxError(QStringLiteral("Excel çalışma kitabı bir dosya için oluşturuldu."));
    // The library can close a workbook only once, so the bytes are kept for later calls.
    if (state_->closed) return state_->bytes;
    state_->closed = true;
    const lxw_error error = workbook_close(state_->book);
    state_->book = nullptr;
    check(error, "workbook_close");
    QFile file(state_->file_path);
    if (!file.open(QIODevice::ReadOnly)) {
        LOG_ERROR(QStringLiteral("XLSX file could not be read back: ") + file.errorString());
        throw XlsxError(QStringLiteral("Excel dosyası oluşturulamadı: geçici dosya okunamadı."));
    }
    state_->bytes = file.readAll();
    file.close();
    // The bytes are in memory now; removing the file gives its disk space back without waiting for
    // the workbook to be destroyed.
    file.remove();
    return state_->bytes;
}

// Goes through to_bytes(), so it refuses a workbook made for a file, and may be called again to
// write the same bytes to another path.
void XlsxWorkbook::save(const QString& path) {
    const QByteArray bytes = to_bytes();
    // The reports' writer: whole or nothing, and a file held open by another program named so.
    try {
        utils::write_file_atomic(path, bytes);
    } catch (const std::runtime_error& e) {
        throw XlsxError(QString::fromUtf8(e.what()));
    }
}

namespace {

// Called first by every step of a sheet, which then tells its cause through errno.
void check_open(bool closed) {
    // Must come before the library is touched: after closing, a sheet's `ws_` points to freed
    // memory. Clearing errno keeps an older failure, such as an earlier full disk, from being
    // taken for the cause of this step.
    if (closed) throw XlsxError(QStringLiteral("Excel çalışma kitabı kapatıldıktan sonra değiştirilemez."));
    errno = 0;
}

}  // namespace

void XlsxSheet::write_text(int row, int col, const QString& text, XlsxFormat format) {
    check_open(book_->state_->closed);
    // May throw before anything is written. The cut also keeps the text within the library's own
    // limit for a string, which would otherwise refuse the cell.
    const QByteArray utf8 = xlsx_cell_text(text).toUtf8();
    // A negative index turns into a large unsigned number: row -1 becomes 4294967295, which the
    // library refuses as outside the sheet.
    book_->check(worksheet_write_string(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                        utf8.constData(), format.format_),
                 "write_string");
}

void XlsxSheet::write_number(int row, int col, double value, XlsxFormat format) {
    check_open(book_->state_->closed);
    book_->check(worksheet_write_number(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), value,
                                        format.format_),
                 "write_number");
}

void XlsxSheet::write_blank(int row, int col, XlsxFormat format) {
    check_open(book_->state_->closed);
    book_->check(worksheet_write_blank(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col), format.format_),
                 "write_blank");
}

void XlsxSheet::set_column_width(int first_col, int last_col, double width) {
    check_open(book_->state_->closed);
    // Both columns are included. The null format leaves the look of the cells to their own
    // formats.
    book_->check(worksheet_set_column(ws_, static_cast<lxw_col_t>(first_col), static_cast<lxw_col_t>(last_col), width,
                                      nullptr),
                 "set_column");
}

// For a stored width of 10, w is 9.2857: 7 w is 65, plus 5 is 70, and 70 / 7 gives 10. For 2, w is
// 1.2857 and still at least 1; for 1 it would be 0.2857, where the formula no longer holds.
void XlsxSheet::set_column_stored_width(int first_col, int last_col, double width) {
    // libxlsxwriter stores trunc((int(7 w + 0.5) + 5) / 7 * 256) / 256 for a width w of 1 and more
    // (7-pixel digits, 5 pixels of padding); w = n - 5/7 stores n exactly.
    set_column_width(first_col, last_col, width - 5.0 / 7.0);
}

void XlsxSheet::set_row_height(int row, double height) {
    check_open(book_->state_->closed);
    book_->check(worksheet_set_row(ws_, static_cast<lxw_row_t>(row), height, nullptr), "set_row");
}

void XlsxSheet::set_default_row_height(double height) {
    check_open(book_->state_->closed);
    // The library returns no code here, so there is nothing to check. LXW_FALSE leaves unused rows
    // visible.
    worksheet_set_default_row(ws_, height, LXW_FALSE);
}

void XlsxSheet::insert_image(int row, int col, const QByteArray& image, double x_scale, double y_scale, int x_offset,
                             int y_offset) {
    check_open(book_->state_->closed);
    const QByteArray& kept = image;  // copied by libxlsxwriter
    // Zeroed first, so that options not set below stay at the library's defaults. Data it does not
    // recognise as a picture gives a code that turkish_reason() does not list, and the user sees
    // the general sentence with its number.
    lxw_image_options options{};
    options.x_scale = x_scale;
    options.y_scale = y_scale;
    options.x_offset = x_offset;
    options.y_offset = y_offset;
    book_->check(worksheet_insert_image_buffer_opt(ws_, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(col),
                                                   reinterpret_cast<const unsigned char*>(kept.constData()),
                                                   static_cast<size_t>(kept.size()), &options),
                 "insert_image");
}

}  // namespace varnolek::exporting
