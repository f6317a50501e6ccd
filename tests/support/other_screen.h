// Runs a screen test on a screen of another size or scale than the test program's own.
//
// The offscreen platform reads its screens, and Qt its scale factor, once, when the application
// object is made. A test that must see a 1366×768 screen at 125 % therefore runs itself again in
// a child process made for that screen, and takes the child's verdict as its own:
//
//   TEST_P(DeskOnScreen, ScanAfterEveryClickIsListed) {
//       if (!testing::runs_on(GetParam().screen)) return;  // the child process did the work
//       ...
//   }
#pragma once

#include <QSize>

#include <ostream>

namespace varnolek::testing {

// A screen as Windows offers it: its size in physical pixels and the display scaling.
struct ScreenSpec {
    int width;
    int height;
    double scale;  // 1.0, 1.25, 1.5

    // What the program sees: the size in logical pixels.
    QSize logical() const;
};

// The screens the program is made for: the smallest, the common laptop at 100 % and at Windows'
// default 125 %, the large one at 100 % and at the 150 % of a 15.6-inch laptop.
inline constexpr ScreenSpec SCREEN_1024 = {1024, 768, 1.0};
inline constexpr ScreenSpec SCREEN_1366 = {1366, 768, 1.0};
inline constexpr ScreenSpec SCREEN_1366_AT_125 = {1366, 768, 1.25};
inline constexpr ScreenSpec SCREEN_1920 = {1920, 1080, 1.0};
inline constexpr ScreenSpec SCREEN_1920_AT_150 = {1920, 1080, 1.5};

// True when this process shows on `screen`: the caller goes on with the test. Otherwise the
// running test is run again in a child process on that screen, its output and failures become
// this test's, and the result is false: the caller returns at once.
bool runs_on(const ScreenSpec& screen);

// "1366x768@125" and the like, for test names and messages.
void PrintTo(const ScreenSpec& screen, std::ostream* out);

}  // namespace varnolek::testing
