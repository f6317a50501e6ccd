// The busy box of a long job, as the user sees it while the job runs on its worker.
#include "varnolek/ui/progress_job.h"

#include "tests/support/program_look.h"
#include "tests/support/widget_lookup.h"

#include <QDir>
#include <QFontMetrics>
#include <QLabel>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace varnolek::ui {
namespace {

// Runs a job that lasts until its busy box has been looked at (or half a minute).
class RunWithProgress : public ::testing::Test {
protected:
    const testing::ProgramLook look;
    QWidget parent;
    std::atomic<bool> looked{false};

    void SetUp() override {
        parent.resize(1024, 700);
        parent.show();
    }
    void wait_until_looked(std::atomic<int>& done, int count) {
        done = count;
        for (int i = 0; i < 3000 && !looked; ++i) QThread::msleep(10);
    }
};

TEST_F(RunWithProgress, TheBoxShowsItsTitleItsLabelAndTheCountWhole) {
    const QString label = QStringLiteral("Excel dosyası hazırlanıyor...");
    testing::when_shown<QProgressDialog>([&](QProgressDialog* box) {
        QApplication::processEvents();
        EXPECT_EQ(box->windowTitle(), "Lütfen bekleyin");
        EXPECT_EQ(box->windowModality(), Qt::WindowModal);
        EXPECT_EQ(box->labelText(), label);
        // Room for the whole title beside the frame's icon and buttons, and the label unclipped.
        EXPECT_GE(box->width(), box->fontMetrics().horizontalAdvance(box->windowTitle()) + 150);
        auto* caption = box->findChild<QLabel*>();
        ASSERT_NE(caption, nullptr);
        EXPECT_TRUE(caption->isVisible());
        EXPECT_GE(caption->width(), caption->fontMetrics().horizontalAdvance(label));
        EXPECT_EQ(box->findChild<QProgressBar*>()->maximum(), 40);
        const QString dir = qEnvironmentVariable("VARNOLEK_SCREENSHOT_DIR");
        if (!dir.isEmpty()) {
            EXPECT_TRUE(box->grab().save(QDir(dir).filePath(QStringLiteral("busy_box.png"))));
        }
        looked = true;
    });
    run_with_progress(&parent, label, 40, [&](std::atomic<int>& done) { wait_until_looked(done, 10); });
    EXPECT_TRUE(looked);
}

TEST_F(RunWithProgress, TheJobsErrorReachesTheCallerOnceTheJobHasEnded) {
    looked = true;
    std::atomic<bool> ended{false};
    EXPECT_THROW(run_with_progress(&parent, QStringLiteral("Word dosyası hazırlanıyor..."), 1,
                                   [&](std::atomic<int>&) {
                                       QThread::msleep(50);
                                       ended = true;
                                       throw std::runtime_error("disk full");
                                   }),
                 std::runtime_error);
    EXPECT_TRUE(ended);
}

// "İptal" and Escape ask the job to stop; the box stays, saying so, until the job has ended, so
// that the window cannot be used while the job still writes.
TEST_F(RunWithProgress, CancellingAsksTheJobToStopAndTheBoxWaitsForIt) {
    for (const bool escape : {false, true}) {
        SCOPED_TRACE(escape ? "Escape" : "İptal");
        std::atomic<bool> stopping{false};
        std::atomic<bool> box_waited{false};
        testing::when_shown<QProgressDialog>([&](QProgressDialog* box) {
            auto* cancel = box->findChild<QPushButton*>();
            ASSERT_NE(cancel, nullptr);
            EXPECT_EQ(cancel->text(), "İptal");
            if (escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                QTest::mouseClick(cancel, Qt::LeftButton);
            EXPECT_TRUE(box->isVisible());
            EXPECT_EQ(box->labelText(), "İptal ediliyor...");
            EXPECT_FALSE(cancel->isEnabled());
            stopping = true;
            // Looked at while the job is still on its way out.
            QTimer::singleShot(100, box, [&, box] { box_waited = box->isVisible(); });
        });
        const bool finished = run_job(&parent, QStringLiteral("PDF dosyası hazırlanıyor..."), [&](utils::JobControl& control) {
            control.set_total(100);
            for (int i = 0; i < 3000 && !stopping; ++i) QThread::msleep(10);
            EXPECT_TRUE(control.cancelled());
            QThread::msleep(300);  // the last step before it stops
            control.check();
        });
        EXPECT_FALSE(finished);
        EXPECT_TRUE(box_waited);
        EXPECT_EQ(testing::visible_top_level<QProgressDialog>(), nullptr);
    }
}

// A job that ends although the user asked it to stop has done its work: it counts as finished.
TEST_F(RunWithProgress, AJobThatEndsDespiteALateRequestHasFinished) {
    testing::when_shown<QProgressDialog>([&](QProgressDialog* box) {
        QTest::mouseClick(box->findChild<QPushButton*>(), Qt::LeftButton);
        looked = true;
    });
    std::atomic<int> steps{0};
    EXPECT_TRUE(run_job(&parent, QStringLiteral("Word dosyası hazırlanıyor..."), [&](utils::JobControl& control) {
        control.set_total(1);
        wait_until_looked(steps, 1);
        control.advance();
    }));
}

}  // namespace
}  // namespace varnolek::ui
