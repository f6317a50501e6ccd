/*
 * Plays the user in a test: prompts are recorded as they come and answered from queues filled
 * beforehand. Each queue serves one form of prompt and is used up oldest first, so order matters
 * within a queue and not between them. Nested handlers have to end in reverse order of creation,
 * because each puts back the one it found.
 */
#include "tests/support/prompt_answers.h"

#include <gtest/gtest.h>

namespace varnolek::testing {

namespace prompts = ui::prompts;

PromptAnswers::PromptAnswers() : previous_(prompts::set_handler(this)) {}

PromptAnswers::~PromptAnswers() { prompts::set_handler(previous_); }

const prompts::Prompt& PromptAnswers::last() const {
    // Returned by reference, so it has to outlive the call; static keeps it alive.
    static const prompts::Prompt none;
    if (asked_.empty()) {
        ADD_FAILURE() << "no prompt was asked";
        return none;
    }
    return asked_.back();
}

std::vector<QString> PromptAnswers::boxes() const {
    std::vector<QString> lines;
    for (const auto& p : asked_) {
        if (p.kind == prompts::Kind::Information || p.kind == prompts::Kind::Warning ||
            p.kind == prompts::Kind::Critical || p.kind == prompts::Kind::Question)
            lines.push_back(p.title + QLatin1Char('|') + p.text);
    }
    return lines;
}

QMessageBox::StandardButton PromptAnswers::message(const prompts::Prompt& prompt) {
    asked_.push_back(prompt);
    // A queued answer wins over the default and is not checked against the buttons the prompt
    // offers.
    if (!buttons_.empty()) {
        const auto answer = buttons_.front();
        buttons_.pop_front();
        return answer;
    }
    if (prompt.default_button != QMessageBox::NoButton) return prompt.default_button;
    if (prompt.buttons.testFlag(QMessageBox::Ok)) return QMessageBox::Ok;
    // Walks the button bits from the lowest up: for Yes (0x4000) and No (0x10000) without a
    // default, the answer is Yes.
    for (unsigned bit = QMessageBox::FirstButton; bit <= QMessageBox::LastButton; bit <<= 1)
        if (prompt.buttons.toInt() & static_cast<int>(bit))
            return static_cast<QMessageBox::StandardButton>(bit);
    return QMessageBox::NoButton;
}

QString PromptAnswers::file(const prompts::Prompt& prompt) {
    asked_.push_back(prompt);
    if (files_.empty()) return {};
    QString answer = files_.front();
    files_.pop_front();
    return answer;
}

std::optional<QString> PromptAnswers::text(const prompts::Prompt& prompt) {
    asked_.push_back(prompt);
    // A queued nullopt cancels too, but uses up its place, so the answer behind it waits for the
    // next prompt.
    if (texts_.empty()) return std::nullopt;
    auto answer = texts_.front();
    texts_.pop_front();
    return answer;
}

std::optional<int> PromptAnswers::number(const prompts::Prompt& prompt) {
    asked_.push_back(prompt);
    if (numbers_.empty()) return std::nullopt;
    auto answer = numbers_.front();
    numbers_.pop_front();
    return answer;
}

bool PromptAnswers::print(const prompts::Prompt& prompt, QPrinter&) {
    asked_.push_back(prompt);
    if (prints_.empty()) return false;
    const bool answer = prints_.front();
    prints_.pop_front();
    return answer;
}

}  // namespace varnolek::testing
