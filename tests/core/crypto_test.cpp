// Password hashes checked against the reference command-line tool, and the helper functions.
#include "varnolek/core/crypto.h"

#include "tests/support/log_capture.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>
#include <sodium.h>

namespace varnolek::core {
namespace {

// Runs Debian's `argon2` tool: the password's UTF-8 bytes on standard input, the encoded hash out.
QString reference_hash(const QString& password, const QStringList& arguments) {
    QProcess process;
    process.start(QStringLiteral("argon2"), arguments);
    if (!process.waitForStarted()) return {};
    // No newline is added, because the tool would hash it as part of the password.
    process.write(password.toUtf8());
    // The tool reads its input to the end, so the channel has to be closed before waiting, or both
    // sides would wait for each other.
    process.closeWriteChannel();
    process.waitForFinished();
    // The encoded form is plain ASCII, so Latin-1 loses nothing; trimming drops the line break
    // after it.
    return QString::fromLatin1(process.readAllStandardOutput()).trimmed();
}

// Searches the PATH, so tests that need the tool can skip where it is not installed.
bool reference_tool_present() { return !QStandardPaths::findExecutable(QStringLiteral("argon2")).isEmpty(); }

TEST(HashPassword, ProducesTheStandardEncodedFormWithAFreshSalt) {
    const QString a = hash_password(QStringLiteral("gizli-Şifre1"));
    const QString b = hash_password(QStringLiteral("gizli-Şifre1"));
    // The costs are fixed in the pattern. Base64 without padding turns 16 salt bytes into 22
    // characters and 32 hash bytes into 43.
    static const QRegularExpression form(
        QStringLiteral("^\\$argon2id\\$v=19\\$m=65536,t=3,p=4\\$[A-Za-z0-9+/]{22}\\$[A-Za-z0-9+/]{43}$"));
    EXPECT_TRUE(form.match(a).hasMatch()) << a.toStdString();
    // 31 characters up to and including the dollar sign before the salt, 22 of salt, one separator
    // and 43 of hash make 97.
    EXPECT_EQ(a.size(), 97);
    // The same password twice must differ, which only a new salt for each call can bring about.
    EXPECT_NE(a, b);
    EXPECT_TRUE(verify_password(QStringLiteral("gizli-Şifre1"), a));
    EXPECT_TRUE(verify_password(QStringLiteral("gizli-Şifre1"), b));
    // Differs from the stored password only in the case of one non-ASCII letter.
    EXPECT_FALSE(verify_password(QStringLiteral("gizli-şifre1"), a));
    EXPECT_FALSE(verify_password(QString(), a));
    EXPECT_FALSE(needs_rehash(a));
}

TEST(HashPassword, HashesOfTheReferenceToolVerify) {
    if (!reference_tool_present()) GTEST_SKIP() << "argon2 tool not installed";
    // The tool hashes the UTF-8 bytes it reads; a verification here shows that we hash the same bytes
    // with the same parameters and read the same encoded form.
    const QString password = QStringLiteral("Çağrı-ığüşöç");
    // The memory option is a power of two in KiB: 16 means 65536, the m value in the encoded form.
    // The salt is a 16-byte text, so the length matches our own hashes too and needs_rehash has
    // nothing to object to.
    const QString tool = reference_hash(password, {QStringLiteral("tuzlu-tuz-16bayt"), QStringLiteral("-id"),
                                                   QStringLiteral("-t"), QStringLiteral("3"), QStringLiteral("-m"),
                                                   QStringLiteral("16"), QStringLiteral("-p"), QStringLiteral("4"),
                                                   QStringLiteral("-l"), QStringLiteral("32"), QStringLiteral("-e")});
    ASSERT_TRUE(tool.startsWith(QStringLiteral("$argon2id$v=19$m=65536,t=3,p=4$"))) << tool.toStdString();
    EXPECT_EQ(tool.size(), 97);
    EXPECT_TRUE(verify_password(password, tool));
    EXPECT_FALSE(needs_rehash(tool));
    // The same word in decomposed form (C + combining cedilla) is another password.
    EXPECT_FALSE(verify_password(password.normalized(QString::NormalizationForm_D), tool));
}

TEST(HashPassword, AnotherArgon2ImplementationVerifiesOurHashes) {
    // libsodium carries an Argon2id of its own: a hash it accepts is the standard one, over the
    // password's UTF-8 bytes, and readable by any other program that keeps such hashes.
    ASSERT_GE(sodium_init(), 0);
    const QString password = QStringLiteral("Çağrı-ığüşöç İ");
    // libsodium takes the stored hash as a zero-terminated string, which constData() provides; the
    // password goes with an explicit length.
    const QByteArray stored = hash_password(password).toLatin1();
    const QByteArray right = password.toUtf8();
    const QByteArray wrong = password.normalized(QString::NormalizationForm_D).toUtf8();
    EXPECT_EQ(crypto_pwhash_str_verify(stored.constData(), right.constData(), quint64(right.size())), 0);
    EXPECT_NE(crypto_pwhash_str_verify(stored.constData(), wrong.constData(), quint64(wrong.size())), 0);
    EXPECT_NE(crypto_pwhash_str_verify(stored.constData(), "", 0), 0);
}

// One row of the parameter table: the tool's arguments, and a name used for both the test's name
// and its printed value.
struct ForeignHash {
    const char* name;
    QStringList arguments;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// ForeignHash.
void PrintTo(const ForeignHash& hash, std::ostream* os) { *os << hash.name; }

class ForeignParameters : public ::testing::TestWithParam<ForeignHash> {};

// A hash made with other settings must still verify, using the parameters in its own text, and yet
// be reported as due for rehashing. That lets old hashes be replaced after a successful login.
TEST_P(ForeignParameters, VerifyWithTheirOwnParametersAndNeedRehash) {
    if (!reference_tool_present()) GTEST_SKIP() << "argon2 tool not installed";
    const QString stored = reference_hash(QStringLiteral("parola"), GetParam().arguments);
    // Stops here if the tool gave no hash, since the mismatch check below would also pass on an
    // empty text.
    ASSERT_TRUE(stored.startsWith(QLatin1Char('$'))) << stored.toStdString();
    EXPECT_TRUE(verify_password(QStringLiteral("parola"), stored));
    EXPECT_FALSE(verify_password(QStringLiteral("parolA"), stored));
    EXPECT_TRUE(needs_rehash(stored));
}

// Each row departs from our settings in one point, so a failure names the property that was
// missed. For example, memory 15 is 32768 KiB, and version 10 is read as hexadecimal, giving v=16
// where ours is 19. The names become parts of test names, so they must be unique and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    ReferenceTool, ForeignParameters,
    ::testing::Values(
        ForeignHash{"argon2i", {"sixteen-byte-slt", "-i", "-t", "3", "-m", "16", "-p", "4", "-l", "32", "-e"}},
        ForeignHash{"argon2d", {"sixteen-byte-slt", "-d", "-t", "3", "-m", "16", "-p", "4", "-l", "32", "-e"}},
        ForeignHash{"time_cost_2", {"sixteen-byte-slt", "-id", "-t", "2", "-m", "16", "-p", "4", "-l", "32", "-e"}},
        ForeignHash{"salt_12_bytes", {"twelve-bytes", "-id", "-t", "3", "-m", "16", "-p", "4", "-l", "32", "-e"}},
        ForeignHash{"hash_16_bytes", {"sixteen-byte-slt", "-id", "-t", "3", "-m", "16", "-p", "4", "-l", "16", "-e"}},
        ForeignHash{"memory_32_mib", {"sixteen-byte-slt", "-id", "-t", "3", "-m", "15", "-p", "4", "-l", "32", "-e"}},
        ForeignHash{"one_lane", {"sixteen-byte-slt", "-id", "-t", "3", "-m", "16", "-p", "1", "-l", "32", "-e"}},
        ForeignHash{"version_16", {"sixteen-byte-slt", "-id", "-t", "3", "-m", "16", "-p", "4", "-l", "32", "-v", "10",
                                   "-e"}}),
    [](const auto& info) { return std::string(info.param.name); });

// The two functions treat unreadable text differently: verify_password returns false and logs one
// error, while needs_rehash throws.
TEST(VerifyPassword, BrokenStoredTextsGiveFalseAndNeedsRehashRejectsThem) {
    const QString good = hash_password(QStringLiteral("x"));
    // The cut at 40 leaves the 31-character prefix and nine characters of salt. In the last case
    // mid(31) starts at the salt, so the lanes cost is all that is lost.
    const QString cases[] = {
        QString(),
        QStringLiteral("x"),                                   // a stored plain password
        QStringLiteral("$argon2x$v=19$m=65536,t=3,p=4$AAAA$AAAA"),  // no Argon2 variant
        QStringLiteral("$argon2id$v=19$m=65536,t=3,p=4$!!!$???"),   // damaged Base64
        good.left(40),                                          // cut short
        QStringLiteral("$argon2id$v=19$m=65536,t=3$") + good.mid(31),  // a cost missing
    };
    testing::LogCapture logs;
    for (const QString& stored : cases) {
        // Cleared for each case so that the count below covers one verification only.
        logs.clear();
        EXPECT_FALSE(verify_password(QStringLiteral("x"), stored)) << stored.toStdString();
        const QStringList errors = logs.messages(utils::LogLevel::Error);
        // Must be an ASSERT, because errors[0] is read next.
        ASSERT_EQ(errors.size(), 1) << stored.toStdString();
        EXPECT_TRUE(errors[0].startsWith(QStringLiteral("Password verification error: "))) << errors[0].toStdString();
        EXPECT_THROW(needs_rehash(stored), InvalidHashError) << stored.toStdString();
    }
    // A plain mismatch is no failure and logs nothing.
    logs.clear();
    EXPECT_FALSE(verify_password(QStringLiteral("y"), good));
    EXPECT_TRUE(logs.messages().isEmpty());
}

// The patterns also match an empty text, so the lengths are checked separately. The argument
// counts bytes: 16 give 32 hex digits, or 22 characters of unpadded Base64.
TEST(Helpers, RandomTextsHaveTheirLengthsAndAlphabets) {
    static const QRegularExpression hex(QStringLiteral("^[0-9a-f]*$"));
    static const QRegularExpression url(QStringLiteral("^[A-Za-z0-9_-]*$"));
    EXPECT_EQ(generate_salt().size(), 64);
    EXPECT_EQ(generate_salt(16).size(), 32);
    EXPECT_TRUE(hex.match(generate_salt()).hasMatch());
    EXPECT_NE(generate_salt(), generate_salt());
    EXPECT_EQ(generate_secure_token().size(), 43);
    EXPECT_EQ(generate_secure_token(16).size(), 22);
    // With the standard Base64 alphabet, about three in four tokens would contain a plus or a
    // slash, so twenty draws would almost surely expose it.
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(url.match(generate_secure_token()).hasMatch());
}

TEST(Helpers, DeriveKeyMatchesPbkdf2HmacSha256) {
    struct Case {
        QString password;
        QString salt;
        int iterations;
        const char* hex;
    };
    // Values of Python's hashlib.pbkdf2_hmac; the salt text is used as its UTF-8 bytes, not decoded.
    const Case cases[] = {
        {QStringLiteral("passwd"), QStringLiteral("salt"), 1,
         "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"},
        {QStringLiteral("password"), QStringLiteral("salt"), 4096,
         "c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"},
        {QString(100, QLatin1Char('k')), QStringLiteral("salt"), 2,  // a key longer than one block
         "2c1357648009149f57e4d5544c3435bbca87a6b231300fa3abb2a89b50f56ec3"},
    };
    // toHex() writes lowercase digits, so the expected values must be lowercase too.
    for (const Case& c : cases) EXPECT_EQ(derive_key(c.password, c.salt, c.iterations).toHex(), QByteArray(c.hex));
    // This salt could be read as hex for two bytes, but it counts as four characters; decoding it
    // would change the key.
    const QByteArray key = derive_key(QStringLiteral("şifre"), QStringLiteral("00ff"));
    EXPECT_EQ(key.toHex(), QByteArray("4a2a24783fad37163e7fe438291d53eae77cc4dd56760a4103cad3e02fc2eb82"));
    EXPECT_EQ(key.size(), 32);
}

TEST(Helpers, ConstantTimeCompare) {
    EXPECT_TRUE(constant_time_compare(QStringLiteral("abc"), QStringLiteral("abc")));
    EXPECT_TRUE(constant_time_compare(QString(), QString()));
    EXPECT_FALSE(constant_time_compare(QStringLiteral("abc"), QStringLiteral("abd")));
    EXPECT_FALSE(constant_time_compare(QStringLiteral("abc"), QStringLiteral("abc ")));
    EXPECT_FALSE(constant_time_compare(QStringLiteral("ab"), QStringLiteral("abc")));
    // Both texts have one QChar, but in UTF-8 the first takes two bytes and the second one.
    EXPECT_FALSE(constant_time_compare(QStringLiteral("ş"), QStringLiteral("s")));
}

}  // namespace
}  // namespace varnolek::core
