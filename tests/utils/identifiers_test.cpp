// When two identifiers look the same: one key for texts that differ only in letter case (the
// Turkish dotted and dotless i too), Unicode form, invisible characters and surrounding blanks.
#include "varnolek/utils/identifiers.h"

#include <gtest/gtest.h>

namespace varnolek::utils {
namespace {

TEST(Identifiers, TextsThatLookTheSameShareOneKeyAndOthersDoNot) {
    const struct {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"Tüfek", "tüfek", true},
        {"Tüfek", "TÜFEK", true},
        {"Şarjör", "S\u0327arjo\u0308r", true},          // composed and decomposed
        {"ŞARJÖR", "s\u0327arjo\u0308r", true},
        {"admin", "admın", true},                          // dotless small i
        {"admin", "ADMİN", true},                          // dotted capital I
        {"KIRIM1", "kirim1", true},
        {"TAB-001", "TAB\u200B-001", true},                // zero-width space
        {"TAB-001", "\u200ETAB-001\u200F", true},          // direction marks
        {"TAB-001", "\u202ATAB-001\u202C", true},          // direction embedding
        {"TAB-001", "T\u00ADAB-001\uFEFF", true},          // soft hyphen, byte-order mark
        {"Ali", "  Ali\t", true},
        {"Tüfek", "Tufek", false},
        {"Şule", "Sule", false},
        {"A B", "AB", false},                              // a visible blank inside counts
        {"Tüfek", "Tüfekler", false},
    };
    for (const auto& c : cases) {
        const QString a = QString::fromUtf8(c.a), b = QString::fromUtf8(c.b);
        EXPECT_EQ(identifier_key(a) == identifier_key(b), c.same) << c.a << " / " << c.b;
    }
}

TEST(Identifiers, TheStoredFormDropsInvisibleCharactersAndComposesWhatTheyKeptApart) {
    EXPECT_EQ(identifier(QString::fromUtf8("S\u200B\u0327ARJO\u0308R")), QString::fromUtf8("ŞARJÖR"));
    EXPECT_EQ(identifier(QString::fromUtf8(" Tüfek ")), QString::fromUtf8(" Tüfek "));  // trimming is the caller's
    // Beyond the first plane too: a tag character and a supplementary variation selector.
    EXPECT_EQ(identifier(QString::fromUtf8("A\U000E0041B\U000E0100")), QStringLiteral("AB"));
    EXPECT_EQ(identifier(QString::fromUtf8("\U0001F600")), QString::fromUtf8("\U0001F600"));
    EXPECT_EQ(nfc(QString::fromUtf8("u\u0308")), QString::fromUtf8("ü"));
}

TEST(Identifiers, ATextOfWhiteSpaceAndInvisibleCharactersIsBlank) {
    EXPECT_TRUE(is_blank(QString()));
    EXPECT_TRUE(is_blank(QString::fromUtf8(" \t\u00A0\u200B\u2060\uFEFF\x1c")));
    EXPECT_FALSE(is_blank(QString::fromUtf8("\u200Ba")));
    EXPECT_FALSE(is_blank(QString::fromUtf8("\u0327")));  // a combining mark alone still shows
}

}  // namespace
}  // namespace varnolek::utils
