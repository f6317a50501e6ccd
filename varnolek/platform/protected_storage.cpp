/*
 * Seals bytes for the current user and opens them again, through DPAPI on Windows and libsodium's
 * secretbox elsewhere. On Windows both directions must pass the same ENTROPY. Elsewhere both get
 * their key from load_key, which makes the key file on first use; without that file, data sealed
 * earlier cannot be opened. Failures of sealing, opening or key handling are thrown as
 * ProtectedStorageError.
 */
#include "varnolek/platform/protected_storage.h"

#ifdef _WIN32
#include <windows.h>
#include <dpapi.h>

#include <string>
#else
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace varnolek::platform {

#ifdef _WIN32

namespace {

// Ties the sealed data to this program as well as to the user.
const char ENTROPY[] = "VARNOLEK protected storage";

// The blob only borrows the bytes, so `bytes` must outlive the system call. The const_cast is
// needed because DATA_BLOB has no const pointer; the calls here use it as input.
DATA_BLOB blob_of(const QByteArray& bytes) {
    return DATA_BLOB{DWORD(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.constData()))};
}

// Copies the result out, then wipes and frees the system's buffer. Call it once, after a
// successful call only: `out.pbData` is dangling afterwards.
QByteArray take(DATA_BLOB& out) {
    QByteArray bytes(reinterpret_cast<const char*>(out.pbData), qsizetype(out.cbData));
    SecureZeroMemory(out.pbData, out.cbData);
    LocalFree(out.pbData);
    return bytes;
}

}  // namespace

QByteArray protect(const QByteArray& plain) {
    DATA_BLOB in = blob_of(plain);
    // The closing zero of the text is left out. Changing the text or this length makes data sealed
    // before impossible to open.
    DATA_BLOB entropy{DWORD(sizeof(ENTROPY) - 1), reinterpret_cast<BYTE*>(const_cast<char*>(ENTROPY))};
    DATA_BLOB out{};
    // With CRYPTPROTECT_UI_FORBIDDEN the call fails where it would otherwise have to show a
    // prompt.
    if (!CryptProtectData(&in, L"VARNOLEK", &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw ProtectedStorageError("CryptProtectData failed with error " + std::to_string(GetLastError()));
    return take(out);
}

QByteArray unprotect(const QByteArray& sealed) {
    DATA_BLOB in = blob_of(sealed);
    DATA_BLOB entropy{DWORD(sizeof(ENTROPY) - 1), reinterpret_cast<BYTE*>(const_cast<char*>(ENTROPY))};
    DATA_BLOB out{};
    if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out))
        throw ProtectedStorageError("CryptUnprotectData failed with error " + std::to_string(GetLastError()));
    return take(out);
}

#else

namespace {

constexpr unsigned char FORMAT_VERSION = 1;
constexpr std::size_t KEY_BYTES = crypto_secretbox_KEYBYTES;
constexpr std::size_t NONCE_BYTES = crypto_secretbox_NONCEBYTES;
constexpr std::size_t MAC_BYTES = crypto_secretbox_MACBYTES;

std::string errno_text(const char* what, const QString& path) {
    return std::string(what) + " " + path.toStdString() + ": " + std::strerror(errno);
}

void init_sodium() {
    if (sodium_init() < 0) throw ProtectedStorageError("libsodium cannot be initialised");
}

// Reads the key; a key that others may read protects nothing and is refused.
bool read_key(const QString& path, unsigned char key[KEY_BYTES]) {
    const QByteArray native = QFile::encodeName(path);
    // O_NOFOLLOW makes a symbolic link at this name an error. Only ENOENT returns false and so
    // leads to a new key; other failures throw, so an unreadable key is never taken for a missing
    // one.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        if (errno == ENOENT) return false;
        throw ProtectedStorageError(errno_text("cannot open key file", path));
    }
    struct stat st {};
    // fstat looks at the opened file, not at the name, which could point elsewhere by now. Mode
    // 0600 passes; 0640 leaves 040 after the mask and is refused.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || (st.st_mode & 077) != 0) {
        ::close(fd);
        throw ProtectedStorageError("key file " + path.toStdString() + " is not a private file of this user");
    }
    const ssize_t n = ::read(fd, key, KEY_BYTES + 1);
    ::close(fd);
    if (n != ssize_t(KEY_BYTES)) throw ProtectedStorageError("key file " + path.toStdString() + " is damaged");
    return true;
}

// A new random key, made visible under its final name in one step so that a concurrent
// reader never sees half a key; a key that appeared meanwhile wins.
void create_key(const QString& path) {
    const QString dir = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(dir)) throw ProtectedStorageError("cannot create folder " + dir.toStdString());
    ::chmod(QFile::encodeName(dir).constData(), 0700);

    unsigned char key[KEY_BYTES];
    randombytes_buf(key, sizeof key);
    // The temporary file lies in the same folder because a hard link cannot cross file systems.
    // mkstemp writes the chosen name into `temp`, which the later calls use.
    QByteArray temp = QFile::encodeName(path + QStringLiteral(".XXXXXX"));
    const int fd = ::mkstemp(temp.data());  // mode 0600
    if (fd < 0) throw ProtectedStorageError(errno_text("cannot create key file in", dir));
    // The fsync comes before the link, so that the final name does not appear before the key's
    // content is on disk.
    const bool written = ::write(fd, key, sizeof key) == ssize_t(sizeof key) && ::fsync(fd) == 0;
    sodium_memzero(key, sizeof key);
    ::close(fd);
    if (!written) {
        ::unlink(temp.constData());
        throw ProtectedStorageError(errno_text("cannot write key file", path));
    }
    // link fails on a taken name where rename would replace it, and replacing would lose a key
    // that another process may already have sealed data with.
    const int linked = ::link(temp.constData(), QFile::encodeName(path).constData());
    // Saved at once, since unlink may change errno.
    const int link_errno = errno;
    ::unlink(temp.constData());
    if (linked != 0 && link_errno != EEXIST) {
        errno = link_errno;
        throw ProtectedStorageError(errno_text("cannot create key file", path));
    }
}

void load_key(unsigned char key[KEY_BYTES]) {
    // Must come before create_key draws random bytes. sodium_init returns 1 when it has already
    // run, so repeated calls pass.
    init_sodium();
    const QString path = protection_key_path();
    if (read_key(path, key)) return;
    create_key(path);
    // The key is read back from the file, since after EEXIST the one in place is another
    // process's, not the one just drawn.
    if (!read_key(path, key)) throw ProtectedStorageError("key file " + path.toStdString() + " vanished");
}

}  // namespace

QString protection_key_path() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/VARNOLEK/protection.key");
}

QByteArray protect(const QByteArray& plain) {
    unsigned char key[KEY_BYTES];
    load_key(key);
    // Layout: version byte, nonce, then MAC and ciphertext. With a 24-byte nonce and a 16-byte
    // MAC, 10 plain bytes give 51, and an empty text gives 41.
    QByteArray sealed(qsizetype(1 + NONCE_BYTES + MAC_BYTES) + plain.size(), '\0');
    auto* out = reinterpret_cast<unsigned char*>(sealed.data());
    out[0] = FORMAT_VERSION;
    // The key stays the same from call to call, so each sealing needs a fresh nonce; it is not
    // secret and travels with the data.
    randombytes_buf(out + 1, NONCE_BYTES);
    crypto_secretbox_easy(out + 1 + NONCE_BYTES, reinterpret_cast<const unsigned char*>(plain.constData()),
                          std::size_t(plain.size()), out + 1, key);
    sodium_memzero(key, sizeof key);
    return sealed;
}

QByteArray unprotect(const QByteArray& sealed) {
    // The size test comes first: it guards the read of byte 0 and keeps the unsigned subtractions
    // below from wrapping.
    if (std::size_t(sealed.size()) < 1 + NONCE_BYTES + MAC_BYTES || sealed[0] != char(FORMAT_VERSION))
        throw ProtectedStorageError("protected data is damaged");
    unsigned char key[KEY_BYTES];
    load_key(key);
    const auto* in = reinterpret_cast<const unsigned char*>(sealed.constData());
    // Still includes the MAC: 51 sealed bytes give 26 here and 10 for `plain`.
    const std::size_t cipher_len = std::size_t(sealed.size()) - 1 - NONCE_BYTES;
    QByteArray plain(qsizetype(cipher_len - MAC_BYTES), '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()), in + 1 + NONCE_BYTES,
                                              cipher_len, in + 1, key);
    sodium_memzero(key, sizeof key);
    if (rc != 0) throw ProtectedStorageError("protected data was altered or belongs to another user");
    return plain;
}

#endif

}  // namespace varnolek::platform
