// Answers the program's prompts in advance and records what was asked, while the object lives.
//
//   testing::PromptAnswers prompts;                        // installed at once, removed at the end
//   prompts.next_button(QMessageBox::Yes);                 // the next message box answers "Yes"
//   prompts.next_file(data_dir.file("out.pdf"));           // the next file dialog picks this path
//   page._on_delete();
//   ASSERT_EQ(prompts.asked().size(), 2u);
//   EXPECT_EQ(prompts.last().title, "Başarılı");
//   EXPECT_EQ(prompts.last().kind, ui::prompts::Kind::Information);
//
// Without a queued answer a message box answers its default button (else Ok, else its first
// button), a file dialog the empty path, an input dialog "cancelled" and a print dialog "rejected".
// No Qt dialog is ever shown while the object lives.
#pragma once

#include "varnolek/ui/prompts.h"

#include <deque>
#include <optional>
#include <vector>

namespace varnolek::testing {

class PromptAnswers final : public ui::prompts::Handler {
public:
    PromptAnswers();
    ~PromptAnswers() override;
    PromptAnswers(const PromptAnswers&) = delete;
    PromptAnswers& operator=(const PromptAnswers&) = delete;

    void next_button(QMessageBox::StandardButton button) { buttons_.push_back(button); }
    void next_file(const QString& path) { files_.push_back(path); }
    void next_text(std::optional<QString> text) { texts_.push_back(std::move(text)); }
    void next_number(std::optional<int> number) { numbers_.push_back(number); }
    void next_print(bool accepted) { prints_.push_back(accepted); }

    const std::vector<ui::prompts::Prompt>& asked() const { return asked_; }
    // The last prompt; fails the test (and returns an empty prompt) when nothing was asked.
    const ui::prompts::Prompt& last() const;
    // The message boxes only, as "title|text" lines: handy for comparing with an expected list.
    std::vector<QString> boxes() const;
    void clear() { asked_.clear(); }

    QMessageBox::StandardButton message(const ui::prompts::Prompt& prompt) override;
    QString file(const ui::prompts::Prompt& prompt) override;
    std::optional<QString> text(const ui::prompts::Prompt& prompt) override;
    std::optional<int> number(const ui::prompts::Prompt& prompt) override;
    bool print(const ui::prompts::Prompt& prompt, QPrinter& printer) override;

private:
    ui::prompts::Handler* previous_ = nullptr;
    std::vector<ui::prompts::Prompt> asked_;
    std::deque<QMessageBox::StandardButton> buttons_;
    std::deque<QString> files_;
    std::deque<std::optional<QString>> texts_;
    std::deque<std::optional<int>> numbers_;
    std::deque<bool> prints_;
};

}  // namespace varnolek::testing
