/*
 * Turns passwords into Argon2id text and checks them later, and makes random salts, tokens and
 * PBKDF2 keys. New hashes take their costs from the one parameter set of password_hasher(), while
 * verification takes them from the stored text, so a hash made with other costs still verifies.
 * needs_rehash() decodes that text and compares it with the current set. A malformed hash ends
 * differently by path: verify_password() logs it and returns false, needs_rehash() throws. The
 * Argon2 salt, generate_salt() and generate_secure_token() all draw on random_bytes().
 */
#include "varnolek/core/crypto.h"

#include "varnolek/utils/logger.h"

#include <argon2.h>

#include <QCryptographicHash>
#include <QList>
#include <QRandomGenerator>

#include <optional>
#include <vector>

namespace varnolek::core {

namespace {

// Draws from the operating system's generator, one byte per call; a negative length counts as zero
// and gives an empty array.
QByteArray random_bytes(int length) {
    QByteArray bytes(qMax(length, 0), Qt::Uninitialized);
    auto* gen = QRandomGenerator::system();
    for (int i = 0; i < bytes.size(); ++i) bytes[i] = char(gen->bounded(256));
    return bytes;
}

bool is_base64_unpadded(const QByteArray& text) {
    // A last group of one character would carry only 6 bits, less than a byte, so no unpadded
    // Base64 text has that length.
    if (text.isEmpty() || text.size() % 4 == 1) return false;
    for (char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/';
        if (!ok) return false;
    }
    return true;
}

std::optional<std::uint32_t> parse_u32(const QByteArray& text) {
    // The largest 32-bit value, 4294967295, has ten digits, so longer text is refused and what
    // remains cannot overflow the 64-bit conversion below.
    if (text.isEmpty() || text.size() > 10) return std::nullopt;
    // Checked by hand because toULongLong would also take a sign or surrounding spaces.
    for (char c : text)
        if (c < '0' || c > '9') return std::nullopt;
    bool ok = false;
    const qulonglong v = text.toULongLong(&ok);
    if (!ok || v > 0xFFFFFFFFull) return std::nullopt;
    return std::uint32_t(v);
}

// The parameters a PHC string "$argon2<x>[$v=<n>]$m=<n>,t=<n>,p=<n>$<salt>$<hash>" carries.
HasherParameters decode_parameters(const QString& encoded) {
    const QByteArray bytes = encoded.toUtf8();
    QList<QByteArray> parts = bytes.split('$');
    // A leading "$" gives an empty first part.
    if (parts.size() < 5 || !parts[0].isEmpty()) throw InvalidHashError("Invalid Argon2 hash: " + bytes.toStdString());
    HasherParameters p;
    const QByteArray& type = parts[1];
    if (type == "argon2id") p.type = Argon2_id;
    else if (type == "argon2i") p.type = Argon2_i;
    else if (type == "argon2d") p.type = Argon2_d;
    else throw InvalidHashError("Invalid Argon2 hash: unknown variant");

    int index = 2;
    if (parts[index].startsWith("v=")) {
        const auto v = parse_u32(parts[index].mid(2));
        if (!v) throw InvalidHashError("Invalid Argon2 hash: bad version");
        p.version = *v;
        ++index;
    } else {
        // A hash without the field counts as version 0x10; as the hasher uses 0x13 ("v=19"),
        // needs_rehash() reports such a hash as outdated.
        p.version = ARGON2_VERSION_10;
    }
    // Three fields must remain from here: costs, salt and hash. That makes five parts in all
    // without a version and six with one, counting the empty first part.
    if (parts.size() != index + 3) throw InvalidHashError("Invalid Argon2 hash: wrong number of fields");

    const QList<QByteArray> costs = parts[index].split(',');
    if (costs.size() != 3 || !costs[0].startsWith("m=") || !costs[1].startsWith("t=") || !costs[2].startsWith("p="))
        throw InvalidHashError("Invalid Argon2 hash: bad parameters");
    const auto m = parse_u32(costs[0].mid(2));
    const auto t = parse_u32(costs[1].mid(2));
    const auto par = parse_u32(costs[2].mid(2));
    if (!m || !t || !par) throw InvalidHashError("Invalid Argon2 hash: bad parameters");
    p.memory_cost = *m;
    p.time_cost = *t;
    p.parallelism = *par;

    const QByteArray& salt = parts[index + 1];
    const QByteArray& hash = parts[index + 2];
    if (!is_base64_unpadded(salt) || !is_base64_unpadded(hash))
        throw InvalidHashError("Invalid Argon2 hash: bad Base64");
    // Integer division drops the unused bits of the last group: 22 characters give 16 bytes, 43
    // give 32.
    p.salt_length = std::uint32_t(salt.size() * 3 / 4);
    p.hash_length = std::uint32_t(hash.size() * 3 / 4);
    return p;
}

// HMAC-SHA-256 with the key's inner and outer blocks prepared once, for the PBKDF2 loop.
class HmacSha256 {
public:
    explicit HmacSha256(QByteArray key) {
        // HMAC wants a key of exactly one 64-byte SHA-256 block: a longer one is replaced by its
        // 32-byte digest, and the resize fills up with zeros.
        if (key.size() > 64) key = QCryptographicHash::hash(key, QCryptographicHash::Sha256);
        key.resize(64, '\0');
        inner_ = key;
        outer_ = key;
        for (int i = 0; i < 64; ++i) {
            inner_[i] = char(inner_[i] ^ 0x36);
            outer_[i] = char(outer_[i] ^ 0x5c);
        }
    }
    QByteArray mac(const QByteArray& message) const {
        QCryptographicHash in(QCryptographicHash::Sha256);
        in.addData(inner_);
        in.addData(message);
        QCryptographicHash out(QCryptographicHash::Sha256);
        out.addData(outer_);
        out.addData(in.result());
        return out.result();
    }

private:
    QByteArray inner_;
    QByteArray outer_;
};

}  // namespace

const HasherParameters& password_hasher() {
    static const HasherParameters parameters{};
    return parameters;
}

QString hash_password(const QString& password) {
    const HasherParameters& p = password_hasher();
    const QByteArray pwd = password.toUtf8();
    // A new salt each time, so hashing the same password twice gives different texts.
    const QByteArray salt = random_bytes(int(p.salt_length));
    const std::size_t length =
        argon2_encodedlen(p.time_cost, p.memory_cost, p.parallelism, p.salt_length, p.hash_length, Argon2_id);
    std::vector<char> encoded(length, '\0');
    const int rc = argon2id_hash_encoded(p.time_cost, p.memory_cost, p.parallelism, pwd.constData(),
                                         std::size_t(pwd.size()), salt.constData(), std::size_t(salt.size()),
                                         p.hash_length, encoded.data(), encoded.size());
    if (rc != ARGON2_OK) throw HashingError(argon2_error_message(rc));
    // The buffer length includes the terminating NUL, at which this conversion stops.
    return QString::fromLatin1(encoded.data());
}

bool verify_password(const QString& password, const QString& password_hash) {
    const QByteArray encoded = password_hash.toUtf8();
    // Nine characters tell the variants apart: "$argon2id" fills them without its closing "$",
    // while "$argon2i$" needs it so as not to match an "id" hash.
    const QByteArray head = encoded.left(9);
    argon2_type type;
    if (head == "$argon2id") type = Argon2_id;
    else if (head == "$argon2i$") type = Argon2_i;
    else if (head == "$argon2d$") type = Argon2_d;
    else {
        LOG_ERROR(QStringLiteral("Password verification error: InvalidHashError: the stored text is no Argon2 hash"));
        return false;
    }
    const QByteArray pwd = password.toUtf8();
    const int rc = argon2_verify(encoded.constData(), pwd.constData(), std::size_t(pwd.size()), type);
    if (rc == ARGON2_OK) return true;
    // A wrong password is an ordinary outcome and is not logged, unlike the failures below.
    if (rc == ARGON2_VERIFY_MISMATCH) return false;
    const char* kind = (rc == ARGON2_DECODING_FAIL || rc == ARGON2_DECODING_LENGTH_FAIL || rc == ARGON2_INCORRECT_TYPE)
                           ? "InvalidHashError"
                           : "VerificationError";
    LOG_ERROR(QStringLiteral("Password verification error: %1: %2")
                  .arg(QLatin1String(kind), QString::fromUtf8(argon2_error_message(rc))));
    return false;
}

bool needs_rehash(const QString& password_hash) {
    const HasherParameters s = decode_parameters(password_hash);
    const HasherParameters& h = password_hasher();
    return s.type != h.type || s.version != h.version || s.salt_length != h.salt_length ||
           s.hash_length != h.hash_length || s.time_cost != h.time_cost || s.memory_cost != h.memory_cost ||
           s.parallelism != h.parallelism;
}

QString generate_salt(int length) { return QString::fromLatin1(random_bytes(length).toHex()); }

QByteArray derive_key(const QString& password, const QString& salt, int iterations) {
    constexpr int key_length = 32;  // one SHA-256 block
    const HmacSha256 prf(password.toUtf8());
    QByteArray block = salt.toUtf8();
    // The block number 1 as four big-endian bytes. The key is as long as one digest, so PBKDF2
    // needs no second block.
    block.append(QByteArray::fromHex("00000001"));
    QByteArray u = prf.mac(block);
    QByteArray result = u;
    // The first round is already in the result, so the count starts at 1; an iteration count of 1
    // or less still yields that one round.
    for (int i = 1; i < iterations; ++i) {
        u = prf.mac(u);
        for (int j = 0; j < key_length; ++j) result[j] = char(result[j] ^ u[j]);
    }
    return result;
}

QString generate_secure_token(int length) {
    // 32 bytes become 43 characters.
    return QString::fromLatin1(
        random_bytes(length).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

bool constant_time_compare(const QString& a, const QString& b) {
    const QByteArray x = a.toUtf8();
    const QByteArray y = b.toUtf8();
    const qsizetype n = qMax(x.size(), y.size());
    // Starting from the length difference keeps "a" and "a" followed by a NUL unequal, since the
    // loop reads the shorter text as padded with zeros.
    unsigned diff = unsigned(x.size() ^ y.size());
    for (qsizetype i = 0; i < n; ++i) {
        const unsigned char cx = i < x.size() ? static_cast<unsigned char>(x[i]) : 0;
        const unsigned char cy = i < y.size() ? static_cast<unsigned char>(y[i]) : 0;
        // Differences are gathered instead of returned at once, so the loop runs over the longer
        // length wherever the texts differ.
        diff |= unsigned(cx ^ cy);
    }
    return diff == 0;
}

}  // namespace varnolek::core
