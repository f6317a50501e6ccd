/*
 * Checks that local date-times survive formatting, parsing and arithmetic to the microsecond, and
 * that the process clock can be replaced for a while. Values are built from their fields and
 * compared as text or as whole values. The last test reads now() inside and after the life of a
 * fixed clock.
 */
#include "tests/support/fixed_clock.h"
#include "varnolek/utils/clock.h"

#include <gtest/gtest.h>

using varnolek::utils::LocalDateTime;

// Ten characters of date, a space, eight of time, a dot and six of microseconds; fields left out
// count as zero.
TEST(LocalDateTime, StorageFormIsAlways26Characters) {
    EXPECT_EQ(LocalDateTime(2024, 3, 5, 7, 8, 9, 42).to_storage_string(), "2024-03-05 07:08:09.000042");
    EXPECT_EQ(LocalDateTime(2024, 3, 5).to_storage_string(), "2024-03-05 00:00:00.000000");
}

// Fraction digits count from the left, so ".5" is 500000 microseconds. Impossible dates and hour
// 24 give nullopt instead of rolling over.
TEST(LocalDateTime, ParsesStoredAndDatabaseClockForms) {
    struct Case {
        const char* text;
        std::optional<LocalDateTime> expected;
    };
    const Case cases[] = {
        {"2024-03-05 07:08:09.000042", LocalDateTime(2024, 3, 5, 7, 8, 9, 42)},
        {"2024-03-05 07:08:09", LocalDateTime(2024, 3, 5, 7, 8, 9)},
        {"2024-03-05T07:08:09.5", LocalDateTime(2024, 3, 5, 7, 8, 9, 500000)},
        {"2024-03-05", LocalDateTime(2024, 3, 5)},
        {"2024-02-30 00:00:00", std::nullopt},
        {"2024-03-05 24:00:00", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(LocalDateTime::parse(QString::fromLatin1(c.text)), c.expected) << c.text;
}

TEST(LocalDateTime, ArithmeticCrossesMidnightAndYears) {
    const LocalDateTime t(2023, 12, 31, 23, 59, 59, 999999);
    const LocalDateTime next = t + std::chrono::microseconds(1);
    EXPECT_EQ(next.to_storage_string(), "2024-01-01 00:00:00.000000");
    EXPECT_EQ((next - t).count(), 1);
    EXPECT_LT(t, next);
    // A moment before 1970 lies on the negative side of the Unix epoch and must still format
    // correctly.
    EXPECT_EQ(LocalDateTime(1969, 12, 31, 23, 0).strftime("%d.%m.%Y %H:%M"), "31.12.1969 23:00");
}

// Years get at least four digits but are not cut: 42 gives "0042", 12345 stays whole. Unknown
// codes and a lone "%" at the end are copied.
TEST(LocalDateTime, StrftimePadsEveryFieldAndCopiesEverythingElse) {
    struct Case {
        LocalDateTime t;
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {LocalDateTime(2025, 3, 5, 14, 7, 9, 42), "%d.%m.%Y %H:%M", "05.03.2025 14:07"},
        {LocalDateTime(2025, 3, 5, 14, 7, 9, 42), "%Y-%m-%d %H:%M:%S.%f", "2025-03-05 14:07:09.000042"},
        {LocalDateTime(42, 1, 2, 0, 0, 0, 999999), "%Y/%y %S.%f", "0042/42 00.999999"},
        {LocalDateTime(2005, 12, 31, 23, 59, 59), "%y%m%d_%H%M%S", "051231_235959"},
        {LocalDateTime(12345, 6, 7), "%Y", "12345"},
        {LocalDateTime(2025, 3, 5), "100%% %q Ç%", "100% %q Ç%"},
        {LocalDateTime(2025, 3, 5), "", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(c.t.strftime(QString::fromUtf8(c.format)), QString::fromUtf8(c.expected)) << c.format;
}

TEST(Clock, FixedClockReplacesProcessClockWhileItLives) {
    {
        varnolek::testing::FixedClock fixed(LocalDateTime(2030, 1, 2, 3, 4, 5));
        EXPECT_EQ(varnolek::utils::now(), LocalDateTime(2030, 1, 2, 3, 4, 5));
        fixed.advance(std::chrono::minutes(15));
        EXPECT_EQ(varnolek::utils::now().strftime("%H:%M"), "03:19");
    }
    // The fixed clock has been destroyed here, so now() reads the real time again.
    EXPECT_GT(varnolek::utils::now().year(), 2020);
}
