// The splash screen: its state, the clamped progress and the bar it paints.
#include "tests/support/printers.h"
#include "varnolek/ui/splash.h"

#include <QImage>

#include <gtest/gtest.h>

namespace varnolek {
namespace {

TEST(SplashScreenTest, StartsLoadingAtZeroAndShowsTheVersionAndMakerInItsFooter) {
    ui::SplashScreen splash;
    EXPECT_EQ(splash.message(), "Yükleniyor...");
    EXPECT_EQ(splash.progress(), 0);
    EXPECT_EQ(splash.size(), QSize(500, 300));
    EXPECT_EQ(splash.windowFlags(), Qt::SplashScreen | Qt::FramelessWindowHint);
    EXPECT_EQ(ui::SplashScreen::footer_text(), "v1.3.0  |  Morvantis Yazılım  |  www.varnolek.com.tr");
}

struct BarCase {
    int given;
    int stored;
    int fill_width;  // pixels of the 400-pixel track painted in the surface colour
};
void PrintTo(const BarCase& c, std::ostream* os) { *os << "progress " << c.given; }

class SplashBarTest : public ::testing::TestWithParam<BarCase> {};

// A pixel of the bar's middle row counts as filled when it is the surface white; the track is
// only a faint white over the blue gradient.
bool filled(const QImage& image, int x) {
    const QColor c = image.pixelColor(x, 232);
    return c.red() > 245 && c.green() > 245 && c.blue() > 245;
}

TEST_P(SplashBarTest, ClampsTheProgressAndFillsFourPixelsPerPercent) {
    const auto& c = GetParam();
    ui::SplashScreen splash;
    splash.set_progress(c.given);
    EXPECT_EQ(splash.progress(), c.stored);
    const QImage face = splash.grab().toImage();
    // Away from the rounded ends: inside the fill and just past it.
    if (c.fill_width >= 4) {
        EXPECT_TRUE(filled(face, 50 + c.fill_width / 2));
    }
    if (c.fill_width < 400) {
        EXPECT_FALSE(filled(face, 50 + c.fill_width + 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Progress, SplashBarTest,
                         ::testing::Values(BarCase{-5, 0, 0}, BarCase{0, 0, 0}, BarCase{1, 1, 4}, BarCase{50, 50, 200},
                                           BarCase{100, 100, 400}, BarCase{150, 100, 400}));

TEST(SplashScreenTest, AMessageIsKeptAsGivenAndRepaintedAtOnce) {
    ui::SplashScreen splash;
    const QImage before = splash.grab().toImage();
    splash.set_message(QStringLiteral("Tablolar oluşturuluyor..."));
    EXPECT_EQ(splash.message(), "Tablolar oluşturuluyor...");
    EXPECT_NE(splash.grab().toImage(), before);
    splash.set_message(QString());
    EXPECT_EQ(splash.message(), QString());
}

}  // namespace
}  // namespace varnolek
