// What the benchmarks of the real window share: boxes answered at once, and the main window as a
// user's morning leaves it, every page opened and its list read.
#pragma once

#include "varnolek/ui/main_window.h"
#include "varnolek/ui/pages/equipment_page.h"
#include "varnolek/ui/pages/personnel_page.h"
#include "varnolek/ui/prompts.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <optional>
#include <utility>

namespace varnolek::bench {

// Every box answered at once (a question with Yes), the save dialog with `path`: whether a save
// was reported done, the last refusal or error text, whether a file was asked for at all.
class SaveAnswers final : public ui::prompts::Handler {
public:
    explicit SaveAnswers(QString path) : path_(std::move(path)) { ui::prompts::set_handler(this); }
    ~SaveAnswers() override { ui::prompts::set_handler(nullptr); }
    SaveAnswers(const SaveAnswers&) = delete;
    SaveAnswers& operator=(const SaveAnswers&) = delete;

    QMessageBox::StandardButton message(const ui::prompts::Prompt& p) override {
        if (p.kind == ui::prompts::Kind::Information && p.title == QStringLiteral("Başarılı")) saved = true;
        if (p.kind == ui::prompts::Kind::Warning || p.kind == ui::prompts::Kind::Critical) refusal = p.text;
        if (p.kind == ui::prompts::Kind::Question) return QMessageBox::Yes;
        return QMessageBox::Ok;
    }
    QString file(const ui::prompts::Prompt&) override {
        asked_for_file = true;
        return path_;
    }
    std::optional<QString> text(const ui::prompts::Prompt&) override { return std::nullopt; }
    std::optional<int> number(const ui::prompts::Prompt&) override { return std::nullopt; }
    bool print(const ui::prompts::Prompt&, QPrinter&) override { return false; }

    bool saved = false;
    bool asked_for_file = false;
    QString refusal;

private:
    QString path_;
};

// Shows the window maximised and opens every page in turn, then waits for the two long lists.
inline void open_every_page(ui::MainWindow& window) {
    window.showMaximized();
    QApplication::processEvents();
    for (const char* id : ui::MainWindow::PAGE_IDS) {
        window._navigate_to(QString::fromLatin1(id));
        QApplication::processEvents();
    }
    window.findChild<ui::pages::PersonnelPage*>()->wait_for_list();
    window.findChild<ui::pages::EquipmentPage*>()->wait_for_list();
}

}  // namespace varnolek::bench
