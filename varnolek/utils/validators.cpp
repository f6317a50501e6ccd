#include "varnolek/utils/validators.h"

#include <QRegularExpression>

namespace varnolek::utils {

namespace {

// White space as a trim removes it: QChar's spaces plus the four information separators
// U+001C…U+001F, which count as white space too.
bool is_white_space(QChar c) { return c.isSpace() || (c.unicode() >= 0x1c && c.unicode() <= 0x1f); }

bool is_blank(const QString& text) {
    for (QChar c : text)
        if (!is_white_space(c)) return false;
    return true;
}

qsizetype code_points(const QString& text) {
    qsizetype n = 0;
    for (QChar c : text)
        if (!c.isLowSurrogate()) ++n;
    return n;
}

QRegularExpression whole(const QString& pattern) {
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern));
}

}  // namespace

ValidationMessage validate_required(const std::optional<QString>& value, const QString& field_name) {
    if (!value || is_blank(*value)) return field_name + QStringLiteral(" alanı zorunludur.");
    return std::nullopt;
}

ValidationMessage validate_required(const QString& value, const QString& field_name) {
    return validate_required(std::optional<QString>(value), field_name);
}

ValidationMessage validate_required(const QVariant& value, const QString& field_name) {
    if (!value.isValid() || value.isNull()) return validate_required(std::optional<QString>(), field_name);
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
    static const QRegularExpression re = whole(QStringLiteral(R"([a-zA-Z0-9._%+-]+@[a-zA-Z0-9.-]+\.[a-zA-Z]{2,})"));
    if (!re.match(email).hasMatch())
        return QStringLiteral("Geçerli bir e-posta adresi giriniz.");
    return std::nullopt;
}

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
    for (;;) {
        const QString before = result;
        for (const QString& p : PATTERNS) result.replace(p, QString());
        if (result == before) return result;
    }
}

}  // namespace varnolek::utils
