#include "varnolek/ui/main_window.h"

#include "tests/support/temp_data_dir.h"

#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>

#include <gtest/gtest.h>

namespace varnolek::ui {
namespace {

using testing::DataDirTest;

QStackedWidget* stack_of(MainWindow& window) { return window.findChild<QStackedWidget*>(); }

class StandInWindowTest : public DataDirTest {};

TEST_F(StandInWindowTest, WithoutSessionEverySlotIsAStandInWithItsIdAndTitle) {
    const AppConfig config = load_config();
    MainWindow window(config);
    QStackedWidget* stack = stack_of(window);
    ASSERT_NE(stack, nullptr);
    const std::vector<std::pair<QString, QString>> expected = {
        {"home", "Ana Sayfa"},       {"personnel", "Personel Yönetimi"},
        {"equipment", "Envanter Yönetimi"}, {"transactions", "Giriş/Çıkış İşlemleri"},
        {"reports", "Raporlar"},     {"settings", "Ayarlar"},
    };
    ASSERT_EQ(stack->count(), 6);
    for (int i = 0; i < 6; ++i) {
        QWidget* page = stack->widget(i);
        EXPECT_EQ(page->property("pageId").toString(), expected[i].first);
        auto* title = page->findChild<QLabel*>("pageTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->text(), expected[i].second);
    }
    EXPECT_EQ(stack->currentIndex(), 0);
}

}  // namespace
}  // namespace varnolek::ui
