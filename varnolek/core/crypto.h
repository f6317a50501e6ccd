// Password hashing (Argon2id) and the small random and key-derivation helpers beside it.
#pragma once

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <stdexcept>

namespace varnolek::core {

// A stored text that is no Argon2 encoded string (or a damaged one).
class InvalidHashError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The Argon2 computation itself failed (for instance the memory could not be had).
class HashingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The parameters of the one hasher of the process; a stored hash made with others "needs rehash".
struct HasherParameters {
    int type = 2;              // Argon2id (argon2_type)
    std::uint32_t version = 0x13;
    std::uint32_t time_cost = 3;
    std::uint32_t memory_cost = 65536;  // KiB
    std::uint32_t parallelism = 4;
    std::uint32_t hash_length = 32;
    std::uint32_t salt_length = 16;
};
const HasherParameters& password_hasher();

// A fresh encoded hash "$argon2id$v=19$m=65536,t=3,p=4$<salt>$<hash>" of the password's UTF-8 bytes.
// Throws HashingError when Argon2 fails.
QString hash_password(const QString& password);

// True when the password matches; false on a mismatch and on every other failure, which is logged.
bool verify_password(const QString& password, const QString& password_hash);

// True when the stored hash was made with other parameters than the hasher's.
// Throws InvalidHashError for a text that cannot be decoded.
bool needs_rehash(const QString& password_hash);

// `length` random bytes as lower-case hexadecimal text.
QString generate_salt(int length = 32);

// A 32-byte key by PBKDF2-HMAC-SHA-256 over the UTF-8 bytes of the password and of the salt text.
QByteArray derive_key(const QString& password, const QString& salt, int iterations = 200000);

// `length` random bytes as URL-safe Base64 text without padding.
QString generate_secure_token(int length = 32);

// Equality of the two texts in a time that does not depend on where they first differ.
bool constant_time_compare(const QString& a, const QString& b);

}  // namespace varnolek::core
