/*
 * Pins the exact text that the display formatters return, so a changed separator, rounding rule or
 * unit word fails a comparison. The tests built on tables loop over inputs with their expected
 * text and stream the input into the failure message; the others call a formatter directly. Where
 * a test passes std::nullopt, the expected result is an empty string rather than an error.
 */
#include "tests/support/printers.h"
#include "varnolek/utils/formatters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace f = varnolek::utils;
using varnolek::utils::LocalDateTime;

namespace {
QString u(const char* utf8) { return QString::fromUtf8(utf8); }
}  // namespace

TEST(Formatters, DatesAndTimes) {
    const LocalDateTime t(2024, 3, 5, 14, 7, 9);
    EXPECT_EQ(f::format_datetime(t), u("05.03.2024 14:07"));
    EXPECT_EQ(f::format_date(t), u("05.03.2024"));
    EXPECT_EQ(f::format_time(t), u("14:07"));
    EXPECT_EQ(f::format_datetime(t, u("%Y-%m-%d saat %H")), u("2024-03-05 saat 14"));
    // An empty pattern is taken as given and yields empty text; it does not fall back to the
    // default layout.
    EXPECT_EQ(f::format_datetime(t, QString()), QString());
    EXPECT_EQ(f::format_datetime(std::nullopt), QString());
    EXPECT_EQ(f::format_date(std::nullopt), QString());
    EXPECT_EQ(f::format_time(std::nullopt), QString());
}

TEST(Formatters, Phone) {
    // The number of digits picks the layout: 10 gain a leading 0, 11 must start with 0, 12 must
    // start with 90, and the other counts come back untouched, blanks included. Arabic-Indic and
    // superscript digits count too and are kept as typed. The bold five lies outside the first
    // Unicode plane, so grouping by UTF-16 unit would split it.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {u("5321234567"), u("(0532) 123 45 67")},
        {u("532-123 45(67)"), u("(0532) 123 45 67")},
        {u("2121234567"), u("(0212) 123 45 67")},
        {u("0532 123 45 67"), u("(0532) 123 45 67")},
        {u("+90 532 123 45 67"), u("+90 (532) 123 45 67")},
        {u("905321234567"), u("+90 (532) 123 45 67")},
        {u("   "), u("   ")},
        {u("532 123 456"), u("532 123 456")},
        {u("0090532123456"), u("0090532123456")},
        {u("53212345678"), u("53212345678")},
        {u("815321234567"), u("815321234567")},
        {u("\u0665\u0663\u0662\u0661\u0662\u0663\u0664\u0665\u0666\u0667"), u("(0\u0665\u0663\u0662) \u0661\u0662\u0663 \u0664\u0665 \u0666\u0667")},
        {u("53212345\u00b2\u00b3"), u("(0532) 123 45 \u00b2\u00b3")},
        {u("\U0001D7D3321234567"), u("(0\U0001D7D332) 123 45 67")},
        {QString(), QString()},
        {std::nullopt, QString()},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(f::format_phone(in), out) << in.value_or(u("<none>")).toStdString();
}

TEST(Formatters, Sicil) {
    // Both i and ı become I, so the upper-casing is not the Turkish one, which turns i into İ.
    // Outer blanks stay.
    EXPECT_EQ(f::format_sicil(u(" ab12iış ")), u(" AB12IIŞ "));
    EXPECT_EQ(f::format_sicil(u("ß")), u("SS"));
    EXPECT_EQ(f::format_sicil(QString()), QString());
    EXPECT_EQ(f::format_sicil(std::nullopt), QString());
}

TEST(Formatters, Currency) {
    // Rounding sees the stored binary value and sends exact ties to the even digit: 0.125 gives
    // 0,12 and 0.375 gives 0,38, but 2.675 is stored slightly lower and gives 2,67. A minus sign
    // survives rounding to zero.
    const std::pair<double, const char*> cases[] = {
        {1234567.891, "1.234.567,89 TL"}, {-1234.5, "-1.234,50 TL"}, {0, "0,00 TL"},
        {-0.001, "-0,00 TL"},             {999.994, "999,99 TL"},    {0.125, "0,12 TL"},
        {0.375, "0,38 TL"},               {2.675, "2,67 TL"},        {100, "100,00 TL"},
        {1000, "1.000,00 TL"},            {-999999.996, "-1.000.000,00 TL"}, {-999999.995, "-999.999,99 TL"},
    };
    for (const auto& [amount, out] : cases) EXPECT_EQ(f::format_currency(amount), u(out)) << amount;
    // Swapping the separators must not reach the currency text, which holds both characters here.
    EXPECT_EQ(f::format_currency(1234.5, u("US$.,")), u("1.234,50 US$.,"));
}

TEST(Formatters, Percentage) {
    struct Case {
        double value;
        int decimals;
        const char* out;
    };
    // Values up to 1 are fractions and are multiplied by 100, so 1 reads 100.0% while 1.5 stays
    // 1.5%.
    const Case cases[] = {
        {0.5, 1, "50.0%"},  {1, 1, "100.0%"},   {1.5, 1, "1.5%"},          {45, 1, "45.0%"},
        {-0.25, 1, "-25.0%"}, {0.256, 0, "26%"}, {12345.678, 2, "12345.68%"}, {0.125, 0, "12%"},
    };
    for (const auto& c : cases) EXPECT_EQ(f::format_percentage(c.value, c.decimals), u(c.out)) << c.value;
    EXPECT_EQ(f::format_percentage(0.5), u("50.0%"));
    EXPECT_THROW(f::format_percentage(0.5, -1), std::invalid_argument);
}

TEST(Formatters, TruncateText) {
    const QString fifty(50, 'a');
    EXPECT_EQ(f::truncate_text(fifty), fifty);
    EXPECT_EQ(f::truncate_text(fifty + u("b")), QString(47, 'a') + u("..."));
    EXPECT_EQ(f::truncate_text(u("abcdef"), 3), u("..."));
    // The suffix is not cut to fit: a limit of 2 still gives three dots.
    EXPECT_EQ(f::truncate_text(u("abcdef"), 2), u("..."));
    EXPECT_EQ(f::truncate_text(u("abcdef"), 0), u("..."));
    EXPECT_EQ(f::truncate_text(u("abc"), 3), u("abc"));
    EXPECT_EQ(f::truncate_text(u("şğüçöıİ"), 6), u("şğü..."));
    // Length counts code points, so an emoji is one character although it takes two UTF-16 units.
    EXPECT_EQ(f::truncate_text(u("😀😀😀😀😀"), 4, u("…")), u("😀😀😀…"));
    EXPECT_EQ(f::truncate_text(u("😀😀😀😀"), 4), u("😀😀😀😀"));
}

TEST(Formatters, FileSize) {
    const std::int64_t KB = 1024;
    // The unit is chosen before rounding: 1048575 / 1024 is just under 1024, so it stays in KB and
    // prints as 1024.0. PB is the last unit, and negative sizes stay in B.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0.0 B"},
        {1023, "1023.0 B"},
        {1024, "1.0 KB"},
        {1536, "1.5 KB"},
        {1048575, "1024.0 KB"},
        {1048576, "1.0 MB"},
        {KB * KB * KB * KB * KB, "1.0 PB"},
        {KB * KB * KB * KB * KB * KB, "1024.0 PB"},
        {-1, "-1.0 B"},
        {-5000, "-5000.0 B"},
        {std::numeric_limits<std::int64_t>::max(), "8192.0 PB"},
    };
    for (const auto& [size, out] : cases) EXPECT_EQ(f::format_file_size(size), u(out)) << size;
}

TEST(Formatters, Duration) {
    // Seconds are dropped from one minute up, so 3659 is just "1 saat"; hours do not roll over
    // into days.
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "0 saniye"},       {59, "59 saniye"},         {60, "1 dakika"},          {3599, "59 dakika"},
        {3600, "1 saat"},      {3659, "1 saat"},          {3660, "1 saat 1 dakika"}, {3661, "1 saat 1 dakika"},
        {7199, "1 saat 59 dakika"}, {90000, "25 saat"},  {-5, "-5 saniye"},
    };
    for (const auto& [s, out] : cases) EXPECT_EQ(f::format_duration(s), u(out)) << s;
}
