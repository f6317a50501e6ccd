/*
 * Runs a test on a screen of a chosen size and scale, starting the test program again when the
 * present screen differs. runs_on() compares the primary screen with the wanted one; on a mismatch
 * it writes a screen description for Qt's offscreen platform and runs just the current test in a
 * child process. The child makes the same call, finds the screen it wanted and goes on into the
 * test body.
 */
#include "tests/support/other_screen.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>

namespace varnolek::testing {

namespace {

// Set in the child process: a child that still finds the wrong screen must not start another.
const char* const CHILD_MARK = "VARNOLEK_TEST_SCREEN";

QString name_of(const ScreenSpec& screen) {
    // The scale is written in percent: 1920 by 1080 at 1.25 gives "1920x1080@125".
    return QStringLiteral("%1x%2@%3").arg(screen.width).arg(screen.height).arg(std::lround(screen.scale * 100));
}

bool shown_on(const ScreenSpec& screen) {
    const QScreen* primary = QGuiApplication::primaryScreen();
    // Qt reports the geometry in logical pixels, so it is compared with logical(), not with width
    // and height.
    return primary && primary->geometry().size() == screen.logical() &&
           std::abs(primary->devicePixelRatio() - screen.scale) < 0.01;
}

// The offscreen platform's description of one screen of that size, at the standard 96 dpi.
QByteArray offscreen_config(const ScreenSpec& screen) {
    // Width and height are device pixels here and dpr stays 1.0, because QT_SCALE_FACTOR brings in
    // the scale; setting it in both places would apply it twice.
    const QJsonObject display{{"name", name_of(screen)}, {"x", 0},
                              {"y", 0},                  {"width", screen.width},
                              {"height", screen.height}, {"logicalDpi", 96},
                              {"logicalBaseDpi", 96},    {"dpr", 1.0}};
    return QJsonDocument(QJsonObject{{"synchronousWindowSystemEvents", false},
                                     {"windowFrameMargins", true},
                                     {"screens", QJsonArray{display}}})
        .toJson();
}

}  // namespace

QSize ScreenSpec::logical() const {
    // 1920 by 1080 at scale 1.25 gives 1536 by 864.
    return QSize(static_cast<int>(std::lround(width / scale)), static_cast<int>(std::lround(height / scale)));
}

void PrintTo(const ScreenSpec& screen, std::ostream* out) { *out << name_of(screen).toStdString(); }

// True means the caller should go on with its test body in this process. On false it should return
// at once: the child has run the body, or a failure has been recorded.
bool runs_on(const ScreenSpec& screen) {
    if (shown_on(screen)) return true;
    if (qEnvironmentVariableIsSet(CHILD_MARK)) {
        ADD_FAILURE() << "the child process does not show on " << name_of(screen).toStdString();
        return false;
    }
    QTemporaryDir dir;
    const QString config_path = dir.filePath(QStringLiteral("screen.json"));
    QFile config(config_path);
    if (!config.open(QIODevice::WriteOnly) || config.write(offscreen_config(screen)) < 0) {
        ADD_FAILURE() << "cannot write " << config_path.toStdString();
        return false;
    }
    // Closing flushes the buffered text, so the child reads a complete file.
    config.close();

    // Null outside a running test, so this function must be called from within one.
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString filter = QString::fromUtf8(test->test_suite_name()) + QLatin1Char('.') + QString::fromUtf8(test->name());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config_path);
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(screen.scale));
    env.insert(QString::fromLatin1(CHILD_MARK), name_of(screen));
    QProcess child;
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=") + filter});
    const bool finished = child.waitForFinished(300000);
    const QByteArray output = child.readAll();
    // Exit code 0 is not enough: gtest also returns it when the filter matches nothing or the test
    // is skipped, and then the output does not count one passed test.
    if (!finished || child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 ||
        !output.contains("[  PASSED  ] 1 test")) {
        ADD_FAILURE() << "on " << name_of(screen).toStdString() << ":\n" << output.toStdString();
    }
    // False even after a pass, since this process still has the wrong screen.
    return false;
}

}  // namespace varnolek::testing
