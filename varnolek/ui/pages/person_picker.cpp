#include "varnolek/ui/pages/person_picker.h"

#include "varnolek/db/session.h"
#include "varnolek/services/equipment_service.h"
#include "varnolek/services/personnel_service.h"
#include "varnolek/ui/keyboard_layout.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/prompts.h"
#include "varnolek/ui/slot_guard.h"
#include "varnolek/ui/text.h"
#include "varnolek/ui/widgets/scanner_keys.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <vector>

namespace varnolek::ui::pages {

namespace {

using db::models::Equipment;
using db::models::Personnel;

constexpr int PICKER_LIMIT = 30;
// The pause after the last typed key before the list follows the text.
constexpr int SEARCH_PAUSE_MS = 300;

const QString SCANNED_MEANWHILE = QStringLiteral("Önce bu ekipman için personel seçin; diğer ekipmanı sonra okutun.");

QString or_dash(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? *text : QStringLiteral("-");
}

// The picker's entry text: service number and name, then the rank and the unit when present.
QString picker_entry_text(const Personnel& person) {
    QString text = person.sicil_no + QStringLiteral(" - ") + person.ad + QLatin1Char(' ') + person.soyad;
    if (person.rutbe && !person.rutbe->isEmpty()) text += QStringLiteral(" | ") + *person.rutbe;
    if (person.birim && !person.birim->isEmpty()) text += QStringLiteral(" | ") + *person.birim;
    return text;
}

// A caption made from stored names: "&" shown as written, a long one elided with the whole text
// as tooltip, so that the button never widens its dialog past a small screen.
void set_caption_within(QPushButton* button, const QString& text, int max_width = 520) {
    const QString elided = button->fontMetrics().elidedText(text, Qt::ElideRight, max_width);
    button->setText(escape_mnemonic(elided));
    if (elided != text) button->setToolTip(plain_tooltip(text));
}

// Wrapped texts shown after the dialog opened get the height they need at the dialog's width.
void grow_to_fit(QDialog& dialog) {
    QLayout* layout = dialog.layout();
    if (!layout || !layout->hasHeightForWidth()) return;
    const int needed = layout->totalHeightForWidth(dialog.width());
    if (needed > dialog.height()) dialog.resize(dialog.width(), needed);
}

// A line that tells the operator what went wrong, hidden until there is something to tell.
QLabel* notice_label() {
    auto* label = tag_member(new QLabel, "notice_label");
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("color: #c0392b; font-weight: bold;"));
    label->setVisible(false);
    return label;
}

void show_notice(QDialog& dialog, QLabel* label, const QString& text) {
    label->setText(text);
    label->setVisible(true);
    grow_to_fit(dialog);
}

// A holder dialog never grows wider than the screen it opens on.
void fit_to_screen(QDialog& dialog) {
    const QScreen* screen = dialog.screen();
    if (screen) dialog.setMaximumWidth(screen->availableGeometry().width());
}

// The frame both holder dialogs share: title, width, margins.
QVBoxLayout* set_up_holder_dialog(QDialog& dialog, const QString& title, int min_width) {
    dialog.setWindowTitle(title);
    dialog.setMinimumWidth(min_width);
    dialog.setModal(true);
    auto* layout = new QVBoxLayout(&dialog);
    layout->setSpacing(12);
    layout->setContentsMargins(20, 20, 20, 20);
    return layout;
}

// A plain-text card of stored values (never read as markup), in the colour of its `border`.
QLabel* info_label(const QString& text, const char* name, const char* background, const char* border, int padding) {
    auto* label = tag_member(new QLabel(text), name);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setStyleSheet(QStringLiteral("background-color: %1; padding: %2px; border-radius: 6px; "
                                        "font-size: 11pt; border: 1px solid %3;")
                             .arg(QLatin1String(background))
                             .arg(padding)
                             .arg(QLatin1String(border)));
    return label;
}

// A button coloured by the style sheet's `tone`, so that a disabled one looks disabled; `point_size`
// 0 keeps the font's size.
QPushButton* holder_button(const QString& text, const char* name, const char* tone, bool bold = false,
                           int point_size = 0) {
    auto* button = tag_member(new QPushButton(text), name);
    button->setMinimumHeight(40);
    button->setProperty("tone", QLatin1String(tone));
    QFont font = button->font();
    font.setBold(bold);
    if (point_size > 0) font.setPointSize(point_size);
    button->setFont(font);
    return button;
}

}  // namespace

void warn_item_held(QWidget* parent, const Equipment& equipment, const std::optional<Personnel>& holder) {
    const QString holder_name = holder ? holder->display_name() : QStringLiteral("Bilinmiyor");
    const QString holder_number = holder ? holder->sicil_no : QString();
    prompts::warning(parent, QStringLiteral("Cihaz Zimmetli"),
                     QStringLiteral("⚠\uFE0F Bu cihaz teslim alınmamış!\n\nEkipman: ") + equipment.display_name() +
                         QStringLiteral("\nBarkod: ") + equipment.barcode +
                         QStringLiteral("\n\nŞu an zimmetli olduğu kişi:\n👤 ") + holder_name + QStringLiteral(" (") +
                         holder_number + QStringLiteral(")\n\nÖnce iade (giriş) işlemi yapılmalıdır."));
}

OwnerAnswer ask_owner_confirmation(QWidget* parent, const Equipment& equipment, const Personnel& person) {
    QDialog dialog(parent);
    QVBoxLayout* layout = set_up_holder_dialog(dialog, QStringLiteral("Zimmet Onayı — Tanımlı Personel"), 420);
    layout->addWidget(info_label(QStringLiteral("📦 ") + equipment.display_name() + QStringLiteral("\nBarkod: ") +
                                     equipment.barcode,
                                 "equip_label", "#e8f4fd", "#3498db", 10));
    layout->addWidget(info_label(QStringLiteral("👤 Bu ekipmanın tanımlı sahibi:\n\n  Ad Soyad: ") + person.ad +
                                     QLatin1Char(' ') + person.soyad + QStringLiteral("\n  Sicil No: ") + person.sicil_no +
                                     QStringLiteral("\n  Rütbe: ") + or_dash(person.rutbe) + QStringLiteral("\n  Birim: ") +
                                     or_dash(person.birim),
                                 "person_label", "#d4edda", "#27ae60", 12));

    auto* btn_layout = new QHBoxLayout;
    auto* other_btn = holder_button(QStringLiteral("Başka Personele Zimmetle"), "other_btn", "warning");
    auto* cancel_btn = holder_button(QStringLiteral("İptal"), "cancel_btn", "muted");
    auto* confirm_btn = holder_button(QString(), "confirm_btn", "danger", true);
    set_caption_within(confirm_btn, QStringLiteral("✓ ") + person.ad + QLatin1Char(' ') + person.soyad +
                                        QStringLiteral("'a Zimmetle"));
    btn_layout->addWidget(other_btn);
    btn_layout->addWidget(cancel_btn);
    btn_layout->addWidget(confirm_btn);
    auto* notice = notice_label();
    layout->addWidget(notice);
    layout->addLayout(btn_layout);
    // A QDialog makes its first push button the default for Enter; this one has none.
    for (QPushButton* b : {other_btn, cancel_btn, confirm_btn}) b->setAutoDefault(false);
    // Enter confirms the owner, as the keyboard's way to the most common answer.
    confirm_btn->setDefault(true);
    fit_to_screen(dialog);

    OwnerAnswer answer = OwnerAnswer::Cancel;
    QObject::connect(confirm_btn, &QPushButton::clicked, &dialog, [&] {
        answer = OwnerAnswer::Confirm;
        dialog.accept();
    });
    QObject::connect(other_btn, &QPushButton::clicked, &dialog, [&] {
        answer = OwnerAnswer::Other;
        dialog.accept();
    });
    QObject::connect(cancel_btn, &QPushButton::clicked, &dialog, &QDialog::reject);
    // A code scanned while the question is open would press the default button with its Return.
    new widgets::ScannerKeys(&dialog, nullptr, [&] { show_notice(dialog, notice, SCANNED_MEANWHILE); });
    if (dialog.exec() != QDialog::Accepted) return OwnerAnswer::Cancel;
    return answer;
}

PersonPicker::PersonPicker(db::DatabaseSession& db_session, const db::models::User& current_user,
                           const Equipment& equipment, const QString& category_name, QWidget* parent)
    : QDialog(parent), _db_session(&db_session), _current_user(current_user) {
    set_up_holder_dialog(*this, QStringLiteral("Personel Seçimi — Zimmet"), 450);
    _build_equipment_info(equipment, category_name);
    _build_search();
    _build_list();
    _build_buttons();
    fit_to_screen(*this);
    _connect_signals();
}

void PersonPicker::_build_equipment_info(const Equipment& equipment, const QString& category_name) {
    layout()->addWidget(info_label(QStringLiteral("📦 ") + equipment.display_name() + QStringLiteral("\nBarkod: ") +
                                       equipment.barcode + QStringLiteral(" | Kategori: ") +
                                       (category_name.isEmpty() ? QStringLiteral("-") : category_name),
                                   "equip_info", "#e8f4fd", "#3498db", 10));
}

void PersonPicker::_build_search() {
    auto* search_layout = new QHBoxLayout;
    _search_input = tag_member(new QLineEdit, "search_input");
    _search_input->setPlaceholderText(QStringLiteral("Ad, soyad veya sicil no ile ara..."));
    _search_input->setMinimumHeight(38);
    // The search reads no more than this; a longer text would only look searched for.
    _search_input->setMaxLength(services::MAX_SEARCH_LENGTH);
    _search_btn = tag_member(new QPushButton(QStringLiteral("Ara")), "search_btn");
    _search_btn->setMinimumHeight(38);
    search_layout->addWidget(_search_input);
    search_layout->addWidget(_search_btn);
    static_cast<QVBoxLayout*>(layout())->addLayout(search_layout);
}

void PersonPicker::_build_list() {
    _combo = tag_member(new QComboBox, "combo");
    _combo->setMinimumHeight(40);
    // A long name must not widen the dialog: the box keeps its width and elides, the full text
    // is the entry's tooltip.
    _combo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    _combo->setMinimumContentsLength(30);
    _combo->addItem(QStringLiteral("-- Personel Seçin --"));
    layout()->addWidget(_combo);

    _more_label = tag_member(new QLabel, "more_label");
    _more_label->setTextFormat(Qt::PlainText);
    _more_label->setWordWrap(true);
    _more_label->setStyleSheet(QStringLiteral("color: #7f8c8d;"));
    _more_label->setVisible(false);
    layout()->addWidget(_more_label);

    // A search without a match, or a code scanned while the picker is open.
    _notice_label = notice_label();
    layout()->addWidget(_notice_label);

    _info_card = info_label(QString(), "info_card", "#d4edda", "#27ae60", 12);
    _info_card->setVisible(false);
    layout()->addWidget(_info_card);
}

void PersonPicker::_build_buttons() {
    auto* btn_layout = new QHBoxLayout;
    _cancel_btn = holder_button(QStringLiteral("İptal"), "cancel_btn", "muted");
    _confirm_btn = holder_button(QStringLiteral("✓ Zimmetle"), "confirm_btn", "danger", true, 12);
    _confirm_btn->setEnabled(false);
    btn_layout->addWidget(_cancel_btn);
    btn_layout->addWidget(_confirm_btn);
    static_cast<QVBoxLayout*>(layout())->addLayout(btn_layout);
    // Enter in the search field searches (and, once the search stands, confirms); it must not
    // also press a default button.
    for (QPushButton* b : {_search_btn, _cancel_btn, _confirm_btn}) b->setAutoDefault(false);
}

void PersonPicker::_connect_signals() {
    connect(_search_btn, &QPushButton::clicked, this, [this] {
        _guarded([this] {
            _pause->stop();
            const QString query = _search_input->text().trimmed();
            if (!_drop_if_code(query)) _load_personnel(query);
        });
    });
    connect(_search_input, &QLineEdit::returnPressed, this, [this] { _on_search(); });
    // The list follows the typed text once the typing pauses.
    _pause = new QTimer(this);
    _pause->setSingleShot(true);
    _pause->setInterval(SEARCH_PAUSE_MS);
    connect(_pause, &QTimer::timeout, this, [this] { _on_paused(); });
    connect(_search_input, &QLineEdit::textEdited, _pause, qOverload<>(&QTimer::start));
    _search_input->installEventFilter(this);
    // Enter on the list (closed) confirms the chosen person.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto* enter = new QShortcut(QKeySequence(key), _combo, nullptr, nullptr, Qt::WidgetShortcut);
        connect(enter, &QShortcut::activated, this, [this] { _confirm_if_chosen(); });
    }
    connect(_combo, &QComboBox::currentIndexChanged, this, [this] { _on_selected(); });
    connect(_cancel_btn, &QPushButton::clicked, this, &QDialog::reject);
    connect(_confirm_btn, &QPushButton::clicked, this, &QDialog::accept);
    // A code scanned while the picker is open goes into the search field, whatever holds the
    // focus, and its Return confirms nobody.
    new widgets::ScannerKeys(this, _search_input, [this] { _drop_code(); });
}

bool PersonPicker::eventFilter(QObject* watched, QEvent* event) {
    if (watched != _search_input || event->type() != QEvent::KeyPress) return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent*>(event)->key();
    if (key != Qt::Key_Up && key != Qt::Key_Down) return false;
    // The arrows move through the list without leaving the search field.
    const int index = _combo->currentIndex() + (key == Qt::Key_Down ? 1 : -1);
    if (index >= 0 && index < _combo->count()) _combo->setCurrentIndex(index);
    return true;
}

bool PersonPicker::_guarded(const std::function<void()>& body) {
    return guard_slot(parentWidget(), QStringLiteral("İşlem başarısız:"), body);
}

void PersonPicker::_load_personnel(const QString& query) {
    _combo->clear();
    _combo->addItem(QStringLiteral("-- Personel Seçin --"));
    _more_label->setVisible(false);
    _notice_label->setVisible(false);
    _searched.reset();
    _db_session->get_session([&](db::Session& s) {
        services::PersonnelService service(s, _current_user);
        const std::vector<Personnel> people = query.isEmpty() ? service.get_all(false) : service.search(query, false);
        const std::size_t shown = std::min<std::size_t>(people.size(), PICKER_LIMIT);
        for (std::size_t i = 0; i < shown; ++i) {
            const QString text = picker_entry_text(people[i]);
            _combo->addItem(text, QVariant::fromValue<qint64>(people[i].id));
            _combo->setItemData(_combo->count() - 1, plain_tooltip(text), Qt::ToolTipRole);
        }
        if (people.size() > shown) {
            _more_label->setText(QStringLiteral("… ve %1 kişi daha: aramayı daraltın").arg(people.size() - shown));
            _more_label->setVisible(true);
            grow_to_fit(*this);
        }
        if (people.empty() && !query.isEmpty()) _show_notice(QStringLiteral("Bu aramaya uyan personel bulunamadı."));
    });
    _searched = query;
    // The first match of a search is chosen, so that Enter can confirm it at once; the whole
    // list at opening chooses nobody.
    if (!query.isEmpty() && _combo->count() > 1) _combo->setCurrentIndex(1);
}

void PersonPicker::_confirm_if_chosen() {
    if (_confirm_btn->isEnabled()) accept();
}

void PersonPicker::_on_search() {
    _guarded([&] {
        _pause->stop();
        const QString query = _search_input->text().trimmed();
        if (_drop_if_code(query)) return;
        // Enter on the list shown for this text confirms its chosen person; on a text the list
        // does not show yet it searches first, so that nobody is confirmed unseen.
        if (_searched && *_searched == query) {
            _confirm_if_chosen();
            return;
        }
        _load_personnel(query);
    });
}

void PersonPicker::_on_paused() {
    _guarded([&] {
        const QString query = _search_input->text().trimmed();
        if (_drop_if_code(query)) return;
        if (!_searched || *_searched != query) _load_personnel(query);
    });
}

bool PersonPicker::_drop_if_code(const QString& text) {
    const QString code = text.toUpper();
    if (code.size() < 3) return false;
    const bool is_code = _db_session->get_session([&](db::Session& s) {
        services::EquipmentService equipment(s, _current_user);
        if (equipment.get_by_barcode(code)) return true;
        const QString read = us_keys_on_turkish_q(code);
        return read != code && equipment.get_by_barcode(read).has_value();
    });
    if (is_code) _drop_code();
    return is_code;
}

void PersonPicker::_drop_code() {
    _guarded([&] {
        _pause->stop();
        _search_input->clear();
        // The list as it was before the code arrived: everyone, nobody chosen.
        if (!_searched || !_searched->isEmpty()) _load_personnel(QString());
        _show_notice(SCANNED_MEANWHILE);
        _search_input->setFocus();
    });
}

void PersonPicker::_show_notice(const QString& text) { show_notice(*this, _notice_label, text); }

void PersonPicker::_on_selected() {
    _guarded([&] {
        const QVariant data = _combo->currentData();
        if (!data.isValid()) {
            _info_card->setVisible(false);
            _confirm_btn->setEnabled(false);
            return;
        }
        _db_session->get_session([&](db::Session& s) {
            services::PersonnelService service(s, _current_user);
            const auto person = service.get_by_id(data.toLongLong());
            if (!person) return;
            _info_card->setText(QStringLiteral("👤 ") + person->ad + QLatin1Char(' ') + person->soyad +
                                QStringLiteral("\nSicil: ") + person->sicil_no + QStringLiteral("\nRütbe: ") +
                                or_dash(person->rutbe) + QStringLiteral("\nBirim: ") + or_dash(person->birim));
            _info_card->setVisible(true);
            _confirm_btn->setEnabled(true);
        });
        _combo->setToolTip(plain_tooltip(_combo->currentText()));
        grow_to_fit(*this);
    });
}

HolderChoice PersonPicker::choose() {
    // The first load happens before the dialog shows: a failure here reaches the scan's caller.
    _load_personnel(QString());
    _search_input->setFocus();
    const bool accepted = exec() == QDialog::Accepted;
    // The list goes with the dialog's children, before the dialog itself: no signal of its
    // clearing may reach a handler of a dialog half gone.
    _combo->blockSignals(true);
    if (!accepted) return {};
    const QVariant data = _combo->currentData();
    if (!data.isValid()) return {};
    return {data.toLongLong(), _combo->currentText()};
}

}  // namespace varnolek::ui::pages
