#include "varnolek/utils/identifiers.h"

#include <QList>

#include <array>
#include <utility>

namespace varnolek::utils {

namespace {

// Unicode's default-ignorable code points: what a renderer shows nothing for.
constexpr std::array<std::pair<char32_t, char32_t>, 17> INVISIBLE = {{
    {0x00AD, 0x00AD},    // soft hyphen
    {0x034F, 0x034F},    // combining grapheme joiner
    {0x061C, 0x061C},    // Arabic letter mark
    {0x115F, 0x1160},    // Hangul fillers
    {0x17B4, 0x17B5},    // Khmer inherent vowels
    {0x180B, 0x180F},    // Mongolian variation selectors and vowel separator
    {0x200B, 0x200F},    // zero-width space, non-joiner, joiner; left-to-right and right-to-left marks
    {0x202A, 0x202E},    // direction embeddings and overrides
    {0x2060, 0x206F},    // word joiner, invisible operators, direction isolates
    {0x3164, 0x3164},    // Hangul filler
    {0xFE00, 0xFE0F},    // variation selectors
    {0xFEFF, 0xFEFF},    // byte-order mark, zero-width no-break space
    {0xFFA0, 0xFFA0},    // half-width Hangul filler
    {0xFFF0, 0xFFF8},    // reserved
    {0x1BCA0, 0x1BCA3},  // shorthand format controls
    {0x1D173, 0x1D17A},  // musical formatting
    {0xE0000, 0xE0FFF},  // tags and variation selectors supplement
}};

// White space as a trim removes it, and the four information separators, which count as white
// space too.
bool is_white_space(char32_t c) { return QChar::isSpace(c) || (c >= 0x1c && c <= 0x1f); }

}  // namespace

QString nfc(const QString& text) { return text.normalized(QString::NormalizationForm_C); }

bool is_invisible(char32_t code_point) {
    for (const auto& [first, last] : INVISIBLE)
        if (code_point >= first && code_point <= last) return true;
    return false;
}

QString without_invisible(const QString& text) {
    // Nearly every text has none: it comes back shared, without a copy.
    bool any = false;
    for (const QChar c : text) any = any || c.isHighSurrogate() || is_invisible(c.unicode());
    if (!any) return text;
    QString kept;
    kept.reserve(text.size());
    for (const uint p : text.toUcs4()) {
        const char32_t c = p;
        if (!is_invisible(c)) kept.append(QString::fromUcs4(&c, 1));
    }
    return kept;
}

bool is_blank(const QString& text) {
    for (const uint p : text.toUcs4())
        if (!is_white_space(char32_t(p)) && !is_invisible(char32_t(p))) return false;
    return true;
}

QString turkish_fold(const QString& text) {
    QString folded = text;
    folded.replace(QChar(0x0130), QLatin1Char('i'));  // İ
    folded.replace(QLatin1Char('I'), QChar(0x0131));  // I is the capital of ı
    folded = folded.toLower();
    folded.replace(QChar(0x0131), QLatin1Char('i'));  // ı and i alike
    return folded;
}

QString stored_text(const QString& text) { return nfc(without_invisible(text)); }

QString identifier(const QString& text) { return stored_text(text); }

QString identifier_key(const QString& text) { return turkish_fold(identifier(text).trimmed()); }

}  // namespace varnolek::utils
