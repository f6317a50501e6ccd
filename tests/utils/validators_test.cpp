/*
 * Checks the input validators, which answer with a Turkish message for the user or with no value
 * when the input passes. Most tests are tables: the first two hold calls wrapped in lambdas and go
 * through run, the others pair an input with a verdict or message and loop themselves. The
 * boundary cases fix what counts as a character, which scripts are accepted and which rule speaks
 * first. The last test covers path cleaning, which returns a changed string and refuses nothing.
 */
#include "tests/support/printers.h"
#include "varnolek/utils/validators.h"

#include <QVariantList>

#include <gtest/gtest.h>

#include <functional>

namespace v = varnolek::utils;
using Msg = std::optional<QString>;

namespace {

// One check applied to one input, with the message it must answer (none = passes).
struct Case {
    const char* label;
    // Wrapping the call lets validators with different arguments share one table; it runs when the
    // loop reaches the case.
    std::function<Msg()> check;
    Msg expected;
};

// Decodes the literals as UTF-8, so Turkish letters and emoji reach the validators as real
// characters.
QString u(const char* utf8) { return QString::fromUtf8(utf8); }

// EXPECT lets the loop go on after a mismatch, so one run reports all failing cases by label.
void run(const std::vector<Case>& cases) {
    for (const auto& c : cases) EXPECT_EQ(c.check(), c.expected) << c.label;
}

}  // namespace

TEST(Validators, Required) {
    const Msg refused = u("Ad alanı zorunludur.");
    // Text needs at least one visible character: blanks, line breaks, control separators and
    // zero-width marks do not count, though they may surround a letter. For variants, null and
    // blank text are refused, while 0 and an empty list pass because they are values and not blank
    // text.
    run({
        {"none", [] { return v::validate_required(std::optional<QString>(), u("Ad")); }, refused},
        {"empty", [] { return v::validate_required(QString(), u("Ad")); }, refused},
        {"blanks and tabs", [] { return v::validate_required(u(" \t  \t"), u("Ad")); }, refused},
        {"line breaks, nbsp, ideographic space, separators",
         [] { return v::validate_required(u("\r\n\u00a0\u3000\u2028\x1c\x1f"), u("Ad")); }, refused},
        {"zero-width space, joiner, direction marks, byte-order mark",
         [] { return v::validate_required(u("\u200b \u200d\u200e\u200f\ufeff"), u("Ad")); }, refused},
        {"one letter in blanks", [] { return v::validate_required(u("  a  "), u("Ad")); }, std::nullopt},
        {"one letter among invisible characters", [] { return v::validate_required(u("\u200ba\u200b"), u("Ad")); },
         std::nullopt},
        {"null variant", [] { return v::validate_required(QVariant(), u("Ad")); }, refused},
        {"text variant of blanks", [] { return v::validate_required(QVariant(u("   ")), u("Ad")); }, refused},
        {"zero passes", [] { return v::validate_required(QVariant(0), u("Ad")); }, std::nullopt},
        {"empty list passes", [] { return v::validate_required(QVariant(QVariantList()), u("Ad")); }, std::nullopt},
        {"field name unchanged", [] { return v::validate_required(QString(), u("Sicil No")); },
         u("Sicil No alanı zorunludur.")},
    });
}

TEST(Validators, Lengths) {
    const Msg too_short = u("Şifre en az 4 karakter olmalıdır.");
    const Msg too_long = u("Ad en fazla 5 karakter olabilir.");
    // Length is counted in code points. "ab😀" has three of them but four UTF-16 units, so it
    // misses a minimum of 4; five emoji take ten units and still fit a maximum of 5. Blanks are
    // not trimmed: " ab " reaches 4.
    run({
        {"min exact", [] { return v::validate_min_length(u("abcd"), 4, u("Şifre")); }, std::nullopt},
        {"min one short", [] { return v::validate_min_length(u("abc"), 4, u("Şifre")); }, too_short},
        {"min counts characters not bytes", [] { return v::validate_min_length(u("ĞÜŞİ"), 4, u("Şifre")); }, std::nullopt},
        {"min counts a supplementary character once", [] { return v::validate_min_length(u("ab😀"), 4, u("Şifre")); },
         too_short},
        {"min blanks count", [] { return v::validate_min_length(u(" ab "), 4, u("Şifre")); }, std::nullopt},
        {"max exact", [] { return v::validate_max_length(u("çğışö"), 5, u("Ad")); }, std::nullopt},
        {"max one more", [] { return v::validate_max_length(u("çğışöü"), 5, u("Ad")); }, too_long},
        {"max supplementary", [] { return v::validate_max_length(u("😀😀😀😀😀"), 5, u("Ad")); }, std::nullopt},
    });
}

TEST(Validators, Email) {
    const Msg refused = u("Geçerli bir e-posta adresi giriniz.");
    // Input is matched as given, without trimming, so a trailing blank or line break is refused.
    // Letters before the @ must be ASCII, and the last part of the domain needs more than one
    // letter. A dot right after the @ is accepted.
    const std::pair<const char*, bool> cases[] = {
        {"ali.veli@birlik.gov.tr", true}, {"Ali.VELI@Birlik.COM", true}, {"a+b_c%d-e@x-y.io", true},
        {"x@.example.com", true},         {"nobody.example.com", false}, {"a@example.c", false},
        {"a @example.com", false},        {"a@example.com ", false},     {"a@example.com\n", false},
        {"ayşe@example.com", false},      {"a@example", false},          {"", false},
    };
    for (const auto& [email, ok] : cases) EXPECT_EQ(v::validate_email(u(email)), ok ? Msg() : refused) << email;
}

TEST(Validators, Phone) {
    const Msg refused = u("Geçerli bir telefon numarası giriniz.");
    // Whitespace and hyphens are ignored, but dots, brackets and the en dash are not. What remains
    // is ten digits starting with 5, optionally after 0 or +90: "+90 532-123-45-67" leaves
    // +905321234567 and passes, while 90 without the plus is refused.
    const std::pair<const char*, bool> cases[] = {
        {"5321234567", true},        {"0532 123 45 67", true},    {"+90 532-123-45-67", true},
        {"532\t123\n4567", true},    {"+905321234567", true},     {"05321234567", true},
        {"2121234567", false},       {"3121234567", false},       {"53212345678", false},
        {"905321234567", false},     {"(532) 123 45 67", false},  {"0532.123.45.67", false},
        {"0532\u2013123 45 67", false},  // an en dash is no hyphen
        {"+90532123456", false},     {"", false},
    };
    for (const auto& [phone, ok] : cases) EXPECT_EQ(v::validate_phone(u(phone)), ok ? Msg() : refused) << phone;
}

TEST(Validators, SicilNoAndBarcode) {
    const Msg sicil = u("Sicil no 4-20 karakter arasında ve sadece harf/rakam içermelidir.");
    const Msg barcode = u("Barkod 6-50 karakter arasında olmalı ve özel karakter içermemelidir.");
    // The lengths 3, 4, 20 and 21 sit on both sides of the two limits. Letters must be ASCII, so
    // "ŞAHİN1" fails although its length fits, and a final line break is not overlooked.
    const std::pair<QString, bool> sicil_cases[] = {
        {QString(3, 'A'), false}, {QString(4, 'A'), true},  {QString(20, '9'), true}, {QString(21, '9'), false},
        {u("AB12cd"), true},      {u("AB 12"), false},      {u("AB-12"), false},      {u("ŞAHİN1"), false},
        {u("ABCD\n"), false},
    };
    for (const auto& [s, ok] : sicil_cases) EXPECT_EQ(v::validate_sicil_no(s), ok ? Msg() : sicil) << s.toStdString();
    // The same pattern with limits of 6 and 50, except that hyphens are allowed, even at either
    // end; blanks and underscores are not.
    const std::pair<QString, bool> barcode_cases[] = {
        {QString(5, 'B'), false}, {QString(6, 'B'), true},  {QString(50, '7'), true}, {QString(51, '7'), false},
        {u("-AB-12-"), true},     {u("AB 123"), false},     {u("AB_123"), false},     {u("ÇEK1234"), false},
        {u("ABC123\n"), false},
    };
    for (const auto& [b, ok] : barcode_cases)
        EXPECT_EQ(v::validate_barcode(b), ok ? Msg() : barcode) << b.toStdString();
}

TEST(Validators, PasswordStrengthFirstFailingRuleWins) {
    // The order is length, capital, small letter, digit. "Abcdefg" breaks the first and the last
    // rule and gets the length message. Capitals here mean A to Z: "ÇĞİÖŞÜ1a" has eight characters
    // and six Turkish capitals, yet is refused for lacking one. Other symbols and blanks are
    // allowed.
    const std::pair<const char*, Msg> cases[] = {
        {"Abcdefg", u("Şifre en az 8 karakter olmalıdır.")},  // also lacks a digit
        {"Ab1", u("Şifre en az 8 karakter olmalıdır.")},
        {"Şifreabc1", u("Şifre en az bir büyük harf içermelidir.")},
        {"ABCDEFG1", u("Şifre en az bir küçük harf içermelidir.")},
        {"Abcdefgh", u("Şifre en az bir rakam içermelidir.")},
        {"Abcdefg1", std::nullopt},
        {"A1b ☃ +ğü", std::nullopt},
        {"ÇĞİÖŞÜ1a", u("Şifre en az bir büyük harf içermelidir.")},
    };
    for (const auto& [pw, expected] : cases) EXPECT_EQ(v::validate_password_strength(u(pw)), expected) << pw;
}

// The rule of every password the program sets: letters and digits of any script count.
TEST(Validators, NewPasswordsPassTheWizardsRuleInEveryScript) {
    // Unlike the strength check above, this one accepts "ÇĞİÖŞÜ1a", since its capitals count in
    // any script. The order of the rules is the same.
    const std::pair<const char*, Msg> cases[] = {
        {"Abcdef1", u("Şifre en az 8 karakter olmalıdır.")},
        {"Ab1😀😀😀😀", u("Şifre en az 8 karakter olmalıdır.")},  // seven code points, eleven UTF-16 units
        {"Ab1😀😀😀😀😀", std::nullopt},
        {"ÇĞİÖŞÜ1a", std::nullopt},
        {"şifreğüç1", u("Şifre en az bir büyük harf içermelidir.")},
        {"ŞİFRE1234", u("Şifre en az bir küçük harf içermelidir.")},
        {"Şifreğüçö", u("Şifre en az bir rakam içermelidir.")},
        {"Şifreğü٣x", std::nullopt},  // an Arabic-Indic digit is a digit
        {"Gizli123", std::nullopt},
    };
    for (const auto& [pw, expected] : cases) EXPECT_EQ(v::validate_new_password(u(pw)), expected) << pw;
}

TEST(Validators, SanitizePathRemovesPatternsUntilNoneIsLeft) {
    // The patterns are two dots, a tilde, a double slash and a double backslash; a single dot,
    // slash or backslash stays. Removing one can create another, so the work repeats: ".~." loses
    // its tilde, becomes ".." and ends empty. Likewise "folder/../other" turns into
    // "folder//other" and then "folderother", while "a///b" loses two slashes and keeps the third.
    const std::pair<const char*, const char*> cases[] = {
        {"belgeler/rapor.pdf", "belgeler/rapor.pdf"},
        {"folder/../other", "folderother"},
        {".~.", ""},
        {"a.~.b", "ab"},
        {"a\\b", "a\\b"},
        {"a\\\\b", "ab"},
        {"~/x", "/x"},
        {"a///b", "a/b"},
        {"....//", ""},
        {".", "."},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(v::sanitize_path(u(in)), u(out)) << in;
}
