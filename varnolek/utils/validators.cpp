/*
 * Judges text against fixed rules and strips certain character sequences out of paths. A check
 * stops at the first rule that is broken and hands back that one sentence, so the order of its
 * tests decides which message the user sees. Lengths are counted in code points by one shared
 * helper, while the format checks match against patterns built once, on first use. Apart from
 * those constant patterns and tables nothing is kept between calls, so the functions need no order
 * of calls.
 */
#include "varnolek/utils/validators.h"

#include "varnolek/constants.h"
#include "varnolek/utils/identifiers.h"

#include <QList>
#include <QRegularExpression>

#include <array>
#include <utility>

namespace varnolek::utils {

namespace {

// White space as a trim removes it: QChar's spaces plus the four information separators
// U+001C…U+001F, which count as white space too.
bool is_white_space(QChar c) { return c.isSpace() || (c.unicode() >= 0x1c && c.unicode() <= 0x1f); }

// Skips the second half of each surrogate pair, so "a" followed by an emoji outside the BMP is
// three QChars but counts as 2.
qsizetype code_points(const QString& text) {
    qsizetype n = 0;
    for (QChar c : text)
        if (!c.isLowSurrogate()) ++n;
    return n;
}

// The anchors wrap the pattern as a group and hold at the very end of the text, so alternatives
// stay inside them and a trailing line feed does not slip through as it would with "$".
QRegularExpression whole(const QString& pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

// Letter case and digits in every script, as the wizard has always judged the first password.
using Range = std::pair<char32_t, char32_t>;

// The Unicode properties Uppercase and Lowercase are the letter categories plus these code points
// (Other_Uppercase, Other_Lowercase), which QChar's category tests do not cover.
constexpr std::array<Range, 5> OTHER_UPPERCASE = {{
    {0x2160, 0x216F}, {0x24B6, 0x24CF}, {0x1F130, 0x1F149}, {0x1F150, 0x1F169}, {0x1F170, 0x1F189}}};
// Both ends of a range count, so a single code point is written as an equal pair. Keep the array
// size equal to the number of entries: a spare one would be zero-filled and make U+0000 count as
// lower-case.
constexpr std::array<Range, 28> OTHER_LOWERCASE = {{
    {0x00AA, 0x00AA}, {0x00BA, 0x00BA}, {0x02B0, 0x02B8}, {0x02C0, 0x02C1}, {0x02E0, 0x02E4},
    {0x0345, 0x0345}, {0x037A, 0x037A}, {0x10FC, 0x10FC}, {0x1D2C, 0x1D6A}, {0x1D78, 0x1D78},
    {0x1D9B, 0x1DBF}, {0x2071, 0x2071}, {0x207F, 0x207F}, {0x2090, 0x209C}, {0x2170, 0x217F},
    {0x24D0, 0x24E9}, {0x2C7C, 0x2C7D}, {0xA69C, 0xA69D}, {0xA770, 0xA770}, {0xA7F2, 0xA7F4},
    {0xA7F8, 0xA7F9}, {0xAB5C, 0xAB5F}, {0xAB69, 0xAB69}, {0x10780, 0x10780}, {0x10783, 0x10785},
    {0x10787, 0x107B0}, {0x107B2, 0x107BA}, {0x1E030, 0x1E06D}}};

template <std::size_t N>
bool in_ranges(char32_t c, const std::array<Range, N>& ranges) {
    for (const auto& [first, last] : ranges)
        if (c >= first && c <= last) return true;
    return false;
}

bool is_upper(char32_t c) { return QChar::category(c) == QChar::Letter_Uppercase || in_ranges(c, OTHER_UPPERCASE); }
bool is_lower(char32_t c) { return QChar::category(c) == QChar::Letter_Lowercase || in_ranges(c, OTHER_LOWERCASE); }
// Numeric_Type Decimal or Digit: exactly the characters with a digit value.
bool is_digit(char32_t c) { return QChar::digitValue(c) >= 0; }
template <class Pred>
bool any_code_point(const QString& text, Pred pred) {
    // UCS-4 joins surrogate pairs first; walking the QChars instead could never reach table
    // entries above U+FFFF, such as 0x1F130. Empty text gives false.
    for (const uint c : text.toUcs4())
        if (pred(static_cast<char32_t>(c))) return true;
    return false;
}

}  // namespace

ValidationMessage validate_new_password(const QString& password) {
    if (code_points(password) < constants::PASSWORD_MIN_LENGTH)
        return QStringLiteral("Şifre en az %1 karakter olmalıdır.").arg(constants::PASSWORD_MIN_LENGTH);
    if (!any_code_point(password, is_upper)) return QStringLiteral("Şifre en az bir büyük harf içermelidir.");
    if (!any_code_point(password, is_lower)) return QStringLiteral("Şifre en az bir küçük harf içermelidir.");
    if (!any_code_point(password, is_digit)) return QStringLiteral("Şifre en az bir rakam içermelidir.");
    return std::nullopt;
}

ValidationMessage validate_required(const std::optional<QString>& value, const QString& field_name) {
    if (!value || is_blank(*value)) return field_name + QStringLiteral(" alanı zorunludur.");
    return std::nullopt;
}

ValidationMessage validate_required(const QString& value, const QString& field_name) {
    // The explicit optional selects the overload above; passing the plain QString would call this
    // same function without end.
    return validate_required(std::optional<QString>(value), field_name);
}

ValidationMessage validate_required(const QVariant& value, const QString& field_name) {
    if (!value.isValid() || value.isNull()) return validate_required(std::optional<QString>(), field_name);
    // Only text goes on to the blank check, so a QVariant holding "  " is refused while one
    // holding 0 passes.
    if (value.typeId() == QMetaType::QString) return validate_required(value.toString(), field_name);
    return std::nullopt;
}

ValidationMessage validate_min_length(const QString& value, int min_len, const QString& field_name) {
    if (code_points(value) < min_len)
        return QStringLiteral("%1 en az %2 karakter olmalıdır.").arg(field_name).arg(min_len);
    return std::nullopt;
}

ValidationMessage validate_max_length(const QString& value, int max_len, const QString& field_name) {
    if (code_points(value) > max_len)
        return QStringLiteral("%1 en fazla %2 karakter olabilir.").arg(field_name).arg(max_len);
    return std::nullopt;
}

ValidationMessage validate_email(const QString& email) {
    // The domain class includes the dot, so subdomains match, but the last label needs at least
    // two letters: "c" fails, "co" passes.
    static const QRegularExpression re = whole(QStringLiteral(R"([a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,})"));
    if (!re.match(email).hasMatch())
        return QStringLiteral("Geçerli bir e-posta adresi giriniz.");
    return std::nullopt;
}

// Works on a compacted copy, so a number that passes may still hold spaces and hyphens in the
// caller's text. Other separators, such as brackets or dots, stay in and make the match fail.
// Empty text fails too, so an optional field has to be tested for emptiness before the call.
ValidationMessage validate_phone(const QString& phone) {
    QString compact;
    compact.reserve(phone.size());
    for (QChar c : phone)
        if (!is_white_space(c) && c != QLatin1Char('-')) compact += c;
    static const QRegularExpression re = whole(QStringLiteral(R"((\+90|0)?[5][0-9]{9})"));
    if (!re.match(compact).hasMatch())
        return QStringLiteral("Geçerli bir telefon numarası giriniz.");
    return std::nullopt;
}

ValidationMessage validate_sicil_no(const QString& sicil) {
    static const QRegularExpression re = whole(QStringLiteral("[A-Za-z0-9]{4,20}"));
    if (!re.match(sicil).hasMatch())
        return QStringLiteral("Sicil no 4-20 karakter arasında ve sadece harf/rakam içermelidir.");
    return std::nullopt;
}

// Narrower than validate_new_password: only ASCII letters and digits count, and the minimum is a
// fixed 8. "Şifre123" has eight characters but is refused here for lack of a capital in A-Z,
// though Ş counts as upper-case there. The patterns are left unanchored because one hit anywhere
// is enough.
ValidationMessage validate_password_strength(const QString& password) {
    if (code_points(password) < 8) return QStringLiteral("Şifre en az 8 karakter olmalıdır.");
    static const QRegularExpression upper(QStringLiteral("[A-Z]"));
    static const QRegularExpression lower(QStringLiteral("[a-z]"));
    static const QRegularExpression digit(QStringLiteral("[0-9]"));
    if (!upper.match(password).hasMatch()) return QStringLiteral("Şifre en az bir büyük harf içermelidir.");
    if (!lower.match(password).hasMatch()) return QStringLiteral("Şifre en az bir küçük harf içermelidir.");
    if (!digit.match(password).hasMatch()) return QStringLiteral("Şifre en az bir rakam içermelidir.");
    return std::nullopt;
}

ValidationMessage validate_barcode(const QString& barcode) {
    static const QRegularExpression re = whole(QStringLiteral(R"([A-Za-z0-9\-]{6,50})"));
    if (!re.match(barcode).hasMatch())
        return QStringLiteral("Barkod 6-50 karakter arasında olmalı ve özel karakter içermemelidir.");
    return std::nullopt;
}

QString sanitize_path(const QString& path) {
    static const QString PATTERNS[] = {QStringLiteral(".."), QStringLiteral("//"), QStringLiteral("\\\\"),
                                       QStringLiteral("~")};
    QString result = path;
    // Removing one sequence can join its neighbours into another: ".~." becomes ".." in the first
    // pass and empty in the second, and the third finds nothing to change. A pass that changes the
    // text shortens it, so the loop ends. Pairs are deleted, not reduced to one: "a//b" gives
    // "ab", while a single separator or dot stays.
    for (;;) {
        const QString before = result;
        for (const QString& p : PATTERNS) result.replace(p, QString());
        if (result == before) return result;
    }
}

}  // namespace varnolek::utils
