// Items in a real database for the label screens, read back as the equipment page lists them, and
// a print dialog answer that sends the job to a PDF file.
#pragma once

#include "tests/support/db_builder.h"
#include "tests/support/prompt_answers.h"
#include "varnolek/services/equipment_service.h"

#include <QPrinter>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace varnolek::testing {

// Answers every prompt through `answers` (which records it); an accepted print dialog sends the job
// to `pdf_path` as a PDF at `dpi`, like a user choosing "print to file". Installed while it lives.
class PrintToPdf final : public ui::prompts::Handler {
public:
    PrintToPdf(PromptAnswers& answers, QString pdf_path, int dpi = 300)
        : answers_(answers), pdf_path_(std::move(pdf_path)), dpi_(dpi) {
        previous_ = ui::prompts::set_handler(this);
    }
    ~PrintToPdf() override { ui::prompts::set_handler(previous_); }
    PrintToPdf(const PrintToPdf&) = delete;
    PrintToPdf& operator=(const PrintToPdf&) = delete;

    QMessageBox::StandardButton message(const ui::prompts::Prompt& p) override { return answers_.message(p); }
    QString file(const ui::prompts::Prompt& p) override { return answers_.file(p); }
    std::optional<QString> text(const ui::prompts::Prompt& p) override { return answers_.text(p); }
    std::optional<int> number(const ui::prompts::Prompt& p) override { return answers_.number(p); }
    bool print(const ui::prompts::Prompt& p, QPrinter& printer) override {
        if (!answers_.print(p, printer)) return false;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf_path_);
        printer.setResolution(dpi_);
        return true;
    }

private:
    PromptAnswers& answers_;
    ui::prompts::Handler* previous_ = nullptr;
    QString pdf_path_;
    int dpi_;
};

// A database with two categories and helpers that add items and list them as the equipment page does.
class LabelItems {
public:
    LabelItems() {
        tabanca_ = database_.add_category(QStringLiteral("Tabanca")).id;
        telsiz_ = database_.add_category(QStringLiteral("Telsiz")).id;
    }

    TestDatabase& database() { return database_; }
    std::int64_t tabanca() const { return tabanca_; }
    std::int64_t telsiz() const { return telsiz_; }

    void add(const QString& barcode, std::int64_t category, std::optional<QString> marka = std::nullopt,
             std::optional<QString> model = std::nullopt, std::optional<QString> seri_no = std::nullopt) {
        db::models::Equipment item;
        item.barcode = barcode;
        item.category_id = category;
        item.marka = std::move(marka);
        item.model = std::move(model);
        item.seri_no = std::move(seri_no);
        database_.add(item);
    }

    // `count` items "LBL-001" … of the first category with brand and serial number.
    void add_many(int count) {
        for (int i = 1; i <= count; ++i)
            add(QStringLiteral("LBL-%1").arg(i, 3, 10, QLatin1Char('0')), tabanca_, QStringLiteral("Canik"),
                QStringLiteral("TP9"), QStringLiteral("SN%1").arg(i));
    }

    // Every item with its category name, by barcode.
    std::vector<services::EquipmentRow> rows() {
        return database_.session().get_session(
            [](db::Session& s) { return services::EquipmentService(s).get_all_rows(); });
    }

private:
    TestDatabase database_;
    std::int64_t tabanca_ = 0;
    std::int64_t telsiz_ = 0;
};

}  // namespace varnolek::testing
