/*
 * Turns system error codes and exceptions into log text, each function adding to the one below it.
 * exception_text sends file-system errors to filesystem_error_text, which appends paths to the
 * result of error_code_text; that in turn reaches message_of through system_error_text for system
 * codes.
 */
#include "varnolek/platform/system_error.h"

#include "varnolek/platform/paths.h"

#include <QDir>

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace varnolek::platform {

namespace {

QString message_of(unsigned long code) {
#ifdef _WIN32
    // English where the system has it, else the system's own language.
    for (const DWORD language : {DWORD(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)), DWORD(0)}) {
        wchar_t* buffer = nullptr;
        // With ALLOCATE_BUFFER the system allocates the text and stores its address in buffer,
        // hence the cast of a pointer to the pointer. The block has to go back through LocalFree.
        const DWORD length = FormatMessageW(
            FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
            DWORD(code), language, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
        if (length > 0 && buffer != nullptr) {
            // Copied before the buffer is freed; trimming drops the line break that ends system
            // messages.
            const QString text = QString::fromWCharArray(buffer, int(length)).trimmed();
            LocalFree(buffer);
            return text;
        }
        if (buffer != nullptr) LocalFree(buffer);
    }
    return QStringLiteral("unknown error");
#else
    return QString::fromLocal8Bit(std::strerror(int(code)));
#endif
}

}  // namespace

QString system_error_text(unsigned long code) {
    return QStringLiteral("%1 (error %2)").arg(message_of(code)).arg(code);
}

QString error_code_text(const std::error_code& error) {
#ifdef _WIN32
    // Visual Studio's library keeps Win32 codes in the system category and errno values in the
    // generic one; the latter's texts are the C library's English ones.
    if (error.category() != std::system_category())
        return QStringLiteral("%1 (error %2)").arg(QString::fromLocal8Bit(error.message())).arg(error.value());
#endif
    return system_error_text(static_cast<unsigned long>(error.value()));
}

QString filesystem_error_text(const std::filesystem::filesystem_error& error) {
    QString text = error_code_text(error.code());
    QStringList paths;
    // Either path may be empty, as an operation on one path fills only the first; two paths are
    // joined as "a, b".
    for (const std::filesystem::path* path : {&error.path1(), &error.path2()})
        if (!path->empty()) paths << QDir::toNativeSeparators(from_fs_path(*path));
    if (!paths.isEmpty()) text += QStringLiteral(": ") + paths.join(QStringLiteral(", "));
    return text;
}

QString exception_text(const std::exception& error) {
    if (const auto* fs = dynamic_cast<const std::filesystem::filesystem_error*>(&error)) return filesystem_error_text(*fs);
    return QString::fromUtf8(error.what());
}

}  // namespace varnolek::platform
