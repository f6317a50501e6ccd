// Runs a step of the test at the moment the screen asks a given kind of prompt (say, between the
// question "Sil?" and the commit that follows it), then answers as the PromptAnswers it wraps.
//
//   testing::PromptAnswers prompts;
//   testing::PromptHook hook(prompts, ui::prompts::Kind::Question, [&] { break_the_reload(); });
//   page._on_delete_clicked();  // asks, the hook runs once, the delete commits, the reload fails
#pragma once

#include "tests/support/prompt_answers.h"

#include <functional>
#include <utility>

namespace varnolek::testing {

class PromptHook final : public ui::prompts::Handler {
public:
    PromptHook(PromptAnswers& answers, ui::prompts::Kind kind, std::function<void()> step)
        : answers_(answers), kind_(kind), step_(std::move(step)), previous_(ui::prompts::set_handler(this)) {}
    ~PromptHook() override { ui::prompts::set_handler(previous_); }
    PromptHook(const PromptHook&) = delete;
    PromptHook& operator=(const PromptHook&) = delete;

    QMessageBox::StandardButton message(const ui::prompts::Prompt& p) override {
        run(p);
        return answers_.message(p);
    }
    QString file(const ui::prompts::Prompt& p) override {
        run(p);
        return answers_.file(p);
    }
    std::optional<QString> text(const ui::prompts::Prompt& p) override {
        run(p);
        return answers_.text(p);
    }
    std::optional<int> number(const ui::prompts::Prompt& p) override {
        run(p);
        return answers_.number(p);
    }
    bool print(const ui::prompts::Prompt& p, QPrinter& printer) override {
        run(p);
        return answers_.print(p, printer);
    }

private:
    // Only the first prompt of the kind runs the step.
    void run(const ui::prompts::Prompt& p) {
        if (p.kind != kind_ || !step_) return;
        auto step = std::move(step_);
        step_ = nullptr;
        step();
    }

    PromptAnswers& answers_;
    ui::prompts::Kind kind_;
    std::function<void()> step_;
    ui::prompts::Handler* previous_;
};

}  // namespace varnolek::testing
