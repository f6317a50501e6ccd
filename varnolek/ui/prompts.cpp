/*
 * Turns each question into a Prompt and hands it to whichever Handler the file-level pointer
 * `current` names. The public functions fill in the fields their kind needs and pass the answer
 * back unchanged, so message boxes go through ask() and file dialogs through ask_file(). QtHandler
 * answers by showing the real Qt dialog and blocking until it closes. set_handler() swaps the
 * pointer and affects only prompts asked afterwards.
 */
#include "varnolek/ui/prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QPrintDialog>
#include <QPrinter>

namespace varnolek::ui::prompts {

namespace {

// Kinds without a case of their own, Kind::Information among them, get the information icon.
QMessageBox::Icon icon_of(Kind kind) {
    switch (kind) {
        case Kind::Warning: return QMessageBox::Warning;
        case Kind::Critical: return QMessageBox::Critical;
        case Kind::Question: return QMessageBox::Question;
        default: return QMessageBox::Information;
    }
}

// Holds no data between calls: everything a dialog needs arrives in the Prompt. That is why one
// shared object can serve every prompt, even one opened while another is still on screen.
class QtHandler final : public Handler {
public:
    QMessageBox::StandardButton message(const Prompt& p) override {
        QMessageBox box(icon_of(p.kind), p.title, p.text, p.buttons, p.parent);
        // Texts carry stored names and error messages: never let them be read as markup.
        box.setTextFormat(Qt::PlainText);
        // Skipped for NoButton, which leaves QMessageBox to pick the button that Enter presses.
        if (p.default_button != QMessageBox::NoButton) box.setDefaultButton(p.default_button);
        box.exec();
        // Escape counts as the box's escape button when Qt can find one: with Yes and No that is
        // No. A box closed with no clicked button yields NoButton, so callers do best to test for
        // the answer they want rather than against the one they fear.
        return box.standardButton(box.clickedButton());
    }

    // Open and save have their own cases; the folder dialog is the default branch, reached by
    // Kind::Directory. A cancelled dialog gives an empty string in all three.
    QString file(const Prompt& p) override {
        switch (p.kind) {
            case Kind::OpenFile: return QFileDialog::getOpenFileName(p.parent, p.title, p.directory, p.filter);
            case Kind::SaveFile: return save_file(p);
            default: return QFileDialog::getExistingDirectory(p.parent, p.title, p.directory);
        }
    }

    // With a default suffix the dialog adds it to the typed name itself, so that its own
    // overwrite question is about the file that will be written.
    static QString save_file(const Prompt& p) {
        // The static function has no argument for a default suffix, so it serves only when none is
        // asked for; otherwise a dialog object has to be built and configured.
        if (p.default_suffix.isEmpty()) return QFileDialog::getSaveFileName(p.parent, p.title, p.directory, p.filter);
        QFileDialog dialog(p.parent, p.title, p.directory, p.filter);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // Has to be set before exec(). With the suffix "pdf", a typed "etiketler" comes back as
        // "etiketler.pdf", while a name that already has a suffix is kept.
        dialog.setDefaultSuffix(p.default_suffix);
        if (dialog.exec() != QDialog::Accepted) return QString();
        // value(0) gives an empty string for an empty list, where indexing would be out of range.
        return dialog.selectedFiles().value(0);
    }

    // Serves both text and item input: Kind::Item shows the list, anything else the line edit.
    std::optional<QString> text(const Prompt& p) override {
        bool ok = false;
        QString result;
        if (p.kind == Kind::Item)
            result = QInputDialog::getItem(p.parent, p.title, p.text, p.items, p.current, p.editable, &ok);
        else
            result = QInputDialog::getText(p.parent, p.title, p.text, p.echo, p.initial_text, &ok);
        // The flag, not the string, tells a cancel from an OK on an empty field: the first gives
        // no value, the second an empty string.
        if (!ok) return std::nullopt;
        return result;
    }

    std::optional<int> number(const Prompt& p) override {
        bool ok = false;
        const int result = QInputDialog::getInt(p.parent, p.title, p.text, p.value, p.minimum, p.maximum, p.step, &ok);
        // On cancel getInt still returns a number, the initial value, so the result means nothing
        // unless `ok` is set.
        if (!ok) return std::nullopt;
        return result;
    }

    // The dialog works on the caller's own printer, so the choices made are in `printer` when this
    // returns true. An empty title keeps Qt's own window title.
    bool print(const Prompt& p, QPrinter& printer) override {
        QPrintDialog dialog(&printer, p.parent);
        if (!p.title.isEmpty()) dialog.setWindowTitle(p.title);
        return dialog.exec() == QDialog::Accepted;
    }
};

QtHandler qt_dialogs;
// Never null: it starts at the Qt handler and set_handler() falls back to that one, so the
// functions below use it unchecked. Not owned, so an installed handler must outlive its time here.
Handler* current = &qt_dialogs;

// The Prompt lives on this stack frame, so a handler that wants to keep it after answering has to
// copy it.
QMessageBox::StandardButton ask(Kind kind, QWidget* parent, const QString& title, const QString& text,
                                QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
    Prompt p;
    p.kind = kind;
    p.parent = parent;
    p.title = title;
    p.text = text;
    p.buttons = buttons;
    p.default_button = default_button;
    return current->message(p);
}

QString ask_file(Kind kind, QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                 const QString& default_suffix = {}) {
    Prompt p;
    p.kind = kind;
    p.parent = parent;
    p.title = caption;
    p.directory = directory;
    p.filter = filter;
    p.default_suffix = default_suffix;
    return current->file(p);
}

}  // namespace

// The Qt handler is reported as nullptr, so the result can be passed straight back to undo an
// installation: set_handler(&h) returns nullptr at first, and set_handler(nullptr) then restores
// the Qt dialogs.
Handler* set_handler(Handler* handler) {
    Handler* previous = current == &qt_dialogs ? nullptr : current;
    current = handler ? handler : &qt_dialogs;
    return previous;
}

// An installed handler forwards to this object and not to the functions below, which would lead
// back to itself through `current` without end.
Handler& qt_handler() { return qt_dialogs; }

QMessageBox::StandardButton information(QWidget* parent, const QString& title, const QString& text,
                                        QMessageBox::StandardButtons buttons,
                                        QMessageBox::StandardButton default_button) {
    return ask(Kind::Information, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton warning(QWidget* parent, const QString& title, const QString& text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
    return ask(Kind::Warning, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton critical(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
    return ask(Kind::Critical, parent, title, text, buttons, default_button);
}

QMessageBox::StandardButton question(QWidget* parent, const QString& title, const QString& text,
                                     QMessageBox::StandardButtons buttons, QMessageBox::StandardButton default_button) {
    return ask(Kind::Question, parent, title, text, buttons, default_button);
}

QString open_file_name(QWidget* parent, const QString& caption, const QString& directory, const QString& filter) {
    return ask_file(Kind::OpenFile, parent, caption, directory, filter);
}

QString save_file_name(QWidget* parent, const QString& caption, const QString& directory, const QString& filter,
                       const QString& default_suffix) {
    return ask_file(Kind::SaveFile, parent, caption, directory, filter, default_suffix);
}

QString existing_directory(QWidget* parent, const QString& caption, const QString& directory) {
    return ask_file(Kind::Directory, parent, caption, directory, {});
}

std::optional<QString> get_text(QWidget* parent, const QString& title, const QString& label, QLineEdit::EchoMode echo,
                                const QString& text) {
    Prompt p;
    p.kind = Kind::Text;
    p.parent = parent;
    p.title = title;
    p.text = label;
    p.echo = echo;
    p.initial_text = text;
    return current->text(p);
}

std::optional<int> get_int(QWidget* parent, const QString& title, const QString& label, int value, int minimum,
                           int maximum, int step) {
    Prompt p;
    p.kind = Kind::Int;
    p.parent = parent;
    p.title = title;
    p.text = label;
    p.value = value;
    p.minimum = minimum;
    p.maximum = maximum;
    p.step = step;
    return current->number(p);
}

// The index is called `current_index` here because a parameter named `current` would hide the
// handler pointer used in the last line.
std::optional<QString> get_item(QWidget* parent, const QString& title, const QString& label, const QStringList& items,
                                int current_index, bool editable) {
    Prompt p;
    p.kind = Kind::Item;
    p.parent = parent;
    p.title = title;
    p.text = label;
    p.items = items;
    p.current = current_index;
    p.editable = editable;
    return current->text(p);
}

// The printer travels beside the Prompt because the handler changes it, while the Prompt is
// read-only.
bool print_dialog(QPrinter& printer, QWidget* parent, const QString& title) {
    Prompt p;
    p.kind = Kind::Print;
    p.parent = parent;
    p.title = title;
    return current->print(p, printer);
}

}  // namespace varnolek::ui::prompts
