// Every modal question the program asks the user (message boxes, file, input and print dialogs).
//
// Screens never call QMessageBox, QFileDialog, QInputDialog or QPrintDialog themselves: they call
// these functions, whose production form shows the Qt dialog with exactly the given title, text,
// buttons and default button (message boxes always as plain text). A test installs a
// prompts::Handler (tests/support/prompt_answers.h gives one with queued answers and a record of
// every prompt), so that a screen can be driven end to end without a modal dialog blocking it.
//
//   namespace prompts = varnolek::ui::prompts;
//   if (prompts::question(this, "Onay", "Silmek istediğinize emin misiniz?") != QMessageBox::Yes) return;
//   prompts::information(this, "Başarılı", "Kayıt silindi.");
//   const QString path = prompts::save_file_name(this, "PDF Kaydet", "etiketler.pdf", "PDF (*.pdf)");
//   if (path.isEmpty()) return;  // cancelled
//   if (const auto name = prompts::get_text(this, "Yeni Kategori", "Ad:")) use(*name);
//   QPrinter printer; if (prompts::print_dialog(printer, this)) document.print(&printer);
#pragma once

#include <QLineEdit>
#include <QMessageBox>
#include <QString>
#include <QStringList>

#include <optional>

class QPrinter;
class QWidget;

namespace varnolek::ui::prompts {

enum class Kind {
    Information,
    Warning,
    Critical,
    Question,
    OpenFile,
    SaveFile,
    Directory,
    Text,
    Int,
    Item,
    Print,
};

// One prompt as the screen asked it. Fields that do not apply to the kind stay empty.
struct Prompt {
    Kind kind = Kind::Information;
    QWidget* parent = nullptr;
    QString title;  // window title or caption
    QString text;   // message text, or the label of an input dialog
    QMessageBox::StandardButtons buttons = QMessageBox::NoButton;
    QMessageBox::StandardButton default_button = QMessageBox::NoButton;
    QString directory;  // file dialogs: starting folder or proposed file name
    QString filter;     // file dialogs
    QString default_suffix;  // save dialog: added to a typed name without one, before its overwrite question
    QString initial_text;
    QLineEdit::EchoMode echo = QLineEdit::Normal;
    int value = 0, minimum = 0, maximum = 0, step = 1;  // integer input
    QStringList items;                                  // item input
    int current = 0;
    bool editable = false;
};

// Answers prompts. The production handler shows the Qt dialogs; tests install their own.
class Handler {
public:
    virtual ~Handler() = default;
    // Message boxes (information, warning, critical, question): the button pressed.
    virtual QMessageBox::StandardButton message(const Prompt& prompt) = 0;
    // File dialogs: the chosen path, empty when cancelled.
    virtual QString file(const Prompt& prompt) = 0;
    // Text and item input: the text, or no value when cancelled.
    virtual std::optional<QString> text(const Prompt& prompt) = 0;
    // Integer input: the number, or no value when cancelled.
    virtual std::optional<int> number(const Prompt& prompt) = 0;
    // Print dialog: true when the user chose to print; the printer is set up by the dialog.
    virtual bool print(const Prompt& prompt, QPrinter& printer) = 0;
};

// Installs `handler` (not owned) for every later prompt; nullptr restores the Qt dialogs.
// Returns the handler that was installed before.
Handler* set_handler(Handler* handler);

// The handler that shows the Qt dialogs: one installed to watch the prompts may hand them on to
// it, so that they are really shown.
Handler& qt_handler();

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                        QMessageBox::StandardButton default_button = QMessageBox::NoButton);
QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                    QMessageBox::StandardButton default_button = QMessageBox::NoButton);
QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Ok,
                                     QMessageBox::StandardButton default_button = QMessageBox::NoButton);
// Yes/No with No as the default unless told otherwise: destructive actions are refused by Enter.
QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons = QMessageBox::Yes | QMessageBox::No,
                                     QMessageBox::StandardButton default_button = QMessageBox::No);

// File dialogs; the empty text means cancelled.
QString open_file_name(QWidget* parent, const QString& caption, const QString& directory = {},
                       const QString& filter = {});
QString save_file_name(QWidget* parent, const QString& caption, const QString& directory = {},
                       const QString& filter = {}, const QString& default_suffix = {});
QString existing_directory(QWidget* parent, const QString& caption, const QString& directory = {});

// Input dialogs; no value means cancelled.
std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label,
                                QLineEdit::EchoMode echo = QLineEdit::Normal, const QString& text = {});
std::optional<int> get_int(QWidget* parent, const QString& title, const QString& label, int value = 0,
                           int minimum = -2147483647, int maximum = 2147483647, int step = 1);
std::optional<QString> get_item(QWidget* parent, const QString& title, const QString& label,
                                const QStringList& items, int current = 0, bool editable = false);

// The print dialog on `printer`; true when the user accepted it.
bool print_dialog(QPrinter& printer, QWidget* parent, const QString& title = {});

}  // namespace varnolek::ui::prompts
