// Barcode input fields: the desk's scanner panel and a compact one-line variant.
//
// Scanners type like a keyboard and end each code with Enter. Both widgets trim the code and
// upper-case it (QString::toUpper, locale-independent: "i" becomes "I", never "İ") before they
// hand it on, so their owners can compare it with stored barcodes exactly.
#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace varnolek::ui::widgets {

// The desk's barcode input: a framed panel with a status line, the field, "Tara" and "Temizle".
// Codes shorter than 3 characters are refused through scan_error. An accepted code leaves the
// field the moment it is taken (a wedge scanner sends the next code a fraction of a second later,
// and it must not run into this one), then goes out through barcode_scanned; the status shows it
// after the handler has returned: "Taranan: " in green, or "Reddedildi: " in red when the handler
// called mark_refused.
class BarcodeScannerWidget : public QWidget {
    Q_OBJECT

public:
    explicit BarcodeScannerWidget(const QString& placeholder = QStringLiteral("Barkod okutun veya yazın..."),
                                  bool auto_clear = true, QWidget* parent = nullptr);

    // Empties the field and focuses it; the status stays.
    void clear();
    // Puts the text into the field as given; nothing is checked or emitted.
    void set_barcode(const QString& barcode);
    // The field's text, trimmed and upper-cased.
    QString get_barcode() const;
    // These hide QWidget's: the focus goes to the field, and the enabled state reaches the field
    // and both buttons explicitly.
    void setFocus();
    void setEnabled(bool enabled);
    // Called by a barcode_scanned handler whose owner did not take the code: its status then
    // shows the code as refused.
    void mark_refused();
    // While `scope` (a page that holds this widget) is shown, a code typed into another control
    // of its window reaches the field all the same, and one typed while a message box of `scope`
    // is open closes the box and is taken next (see ScannerKeys).
    void catch_keys_of(QWidget* scope);

Q_SIGNALS:
    void barcode_scanned(const QString& barcode);
    void scan_error(const QString& message);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void _setup_ui(const QString& placeholder);
    void _place_buttons(bool beside_field);
    void _connect_signals();
    void _on_scan();
    void _show_status(const QString& message, bool success = false, bool error = false);

    bool _auto_clear;
    bool _refused = false;
    QLabel* _status_label = nullptr;
    QLineEdit* _barcode_input = nullptr;
    QPushButton* _scan_btn = nullptr;
    QPushButton* _clear_btn = nullptr;
    QLabel* _help_label = nullptr;
    QHBoxLayout* _header_layout = nullptr;
    QHBoxLayout* _input_layout = nullptr;
    QHBoxLayout* _help_layout = nullptr;
    bool _buttons_beside_field = true;
};

// A one-line field with an optional bold caption and a "→" button; no length rule, no status.
// The field is emptied right after each emitted code.
class QuickScanWidget : public QWidget {
    Q_OBJECT

public:
    explicit QuickScanWidget(const QString& label = QStringLiteral("Barkod:"), QWidget* parent = nullptr);

    void setFocus();  // hides QWidget's: focuses the field
    void clear();     // empties the field; the focus stays where it is

Q_SIGNALS:
    void barcode_scanned(const QString& barcode);

private:
    void _setup_ui(const QString& label);
    void _on_scan();

    QLineEdit* _input = nullptr;
    QPushButton* _btn = nullptr;
};

}  // namespace varnolek::ui::widgets
