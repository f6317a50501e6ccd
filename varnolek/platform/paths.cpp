/*
 * Finds the program's own folder and the default data root, and reshapes path text for the system
 * and for libraries. executable_dir asks the system first, then Qt, and falls back to the current
 * folder. long_path_form makes a path absolute before windows_long_path sees it, since that one
 * only edits text and leaves relative paths alone. safe_file_name relies on
 * is_reserved_device_name for its last step.
 */
#include "varnolek/platform/paths.h"

#include <QStringList>

#include "varnolek/platform/environment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#ifdef _WIN32
#include <windows.h>
#endif

namespace varnolek::platform {

QString executable_dir() {
#ifdef _WIN32
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), DWORD(buffer.size()));
        if (n == 0) break;
        // A result equal to the buffer's size means the path was cut off, so only a smaller one is
        // accepted; otherwise the buffer doubles, from 260 to 520 and on.
        if (n < buffer.size()) {
            buffer.resize(n);
            return QFileInfo(QString::fromStdWString(buffer)).absolutePath();
        }
        buffer.resize(buffer.size() * 2);
    }
#else
    const QString target = QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget();
    if (!target.isEmpty()) return QFileInfo(target).absolutePath();
#endif
    if (QCoreApplication::instance() != nullptr) return QCoreApplication::applicationDirPath();
    return QDir::currentPath();
}

QString default_data_root() {
    if (auto value = env_var("PROGRAMDATA")) return *value;
#ifdef _WIN32
    return QStringLiteral("C:\\ProgramData");
#else
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
#endif
}

QString join_path(const QString& base, const QString& name) {
    if (base.isEmpty()) return name;
    // Both separators count, so "C:\data\" and "x" give "C:\data\x" without a doubled one.
    if (base.endsWith(QLatin1Char('/')) || base.endsWith(QLatin1Char('\\'))) return base + name;
    return base + QLatin1Char('/') + name;
}

std::filesystem::path to_fs_path(const QString& path) {
#ifdef _WIN32
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(path.toStdString());
#endif
}

QString from_fs_path(const std::filesystem::path& path) {
#ifdef _WIN32
    return QString::fromStdWString(path.wstring());
#else
    return QString::fromStdString(path.string());
#endif
}

QString windows_long_path(const QString& path) {
    QString native = path;
    native.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The length is measured before "." and ".." are resolved, and the early return hands back
    // `path` itself, with its slashes as they came.
    if (native.size() < LONG_PATH_FROM || native.startsWith(QLatin1String("\\\\?\\"))) return path;
    // The rest is cleaned with '/' separators, then turned back.
    const auto cleaned = [](const QString& rest) {
        return QDir::cleanPath(QString(rest).replace(QLatin1Char('\\'), QLatin1Char('/'))).replace(QLatin1Char('/'), QLatin1Char('\\'));
    };
    // "\\server\share\a" loses its two leading backslashes and becomes "\\?\UNC\server\share\a".
    // This test must precede the drive test, which would let a network path through unchanged.
    if (native.startsWith(QLatin1String("\\\\"))) return QStringLiteral("\\\\?\\UNC\\") + cleaned(native.mid(2));
    const bool drive = native.size() > 2 && native[0].isLetter() && native[1] == QLatin1Char(':') &&
                       native[2] == QLatin1Char('\\');
    if (drive) return QStringLiteral("\\\\?\\") + cleaned(native);
    return path;
}

QString long_path_form(const QString& path) {
#ifdef _WIN32
    return windows_long_path(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()));
#else
    return path;
#endif
}

void clear_read_only(const QString& path) {
#ifdef _WIN32
    const std::wstring native = QDir::toNativeSeparators(path).toStdWString();
    const DWORD attributes = GetFileAttributesW(native.c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, so without the first test a missing file would
    // look read-only. The other attributes are written back as they were.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) != 0)
        SetFileAttributesW(native.c_str(), attributes & ~DWORD(FILE_ATTRIBUTE_READONLY));
#else
    (void)path;
#endif
}

bool is_reserved_device_name(const QString& name) {
    // Only the part before the first dot counts: "nul.tar.gz" gives "NUL", and "com1 .txt" gives
    // "COM1" once trimmed.
    const QString device = name.section(QLatin1Char('.'), 0, 0).trimmed().toUpper();
    static const QStringList reserved{QStringLiteral("CON"), QStringLiteral("PRN"), QStringLiteral("AUX"),
                                      QStringLiteral("NUL"), QStringLiteral("CONIN$"), QStringLiteral("CONOUT$")};
    if (reserved.contains(device)) return true;
    // Exactly four characters, so "COM" and "COM10" are ordinary names.
    return device.size() == 4 && (device.startsWith(QLatin1String("COM")) || device.startsWith(QLatin1String("LPT"))) &&
           (device[3].isDigit() || device[3] == QChar(0x00B9) || device[3] == QChar(0x00B2) ||
            device[3] == QChar(0x00B3));
}

QString safe_file_name(const QString& name) {
    QString out;
    out.reserve(name.size());
    for (const QChar c : name) {
        const bool refused = c.unicode() < 0x20 || c.unicode() == 0x7F || c.category() == QChar::Other_Control ||
                             QStringLiteral("*?\"<>|:\\/").contains(c);
        out += refused ? QLatin1Char('_') : c;
    }
    while (!out.isEmpty() && (out.back() == QLatin1Char('.') || out.back().isSpace())) out.chop(1);
    if (out.isEmpty()) return QStringLiteral("_");
    // Comes after the trimming, which can uncover a device name: "con. " becomes "con" and then
    // "_con".
    if (is_reserved_device_name(out)) out.prepend(QLatin1Char('_'));
    return out;
}

}  // namespace varnolek::platform
