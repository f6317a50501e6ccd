// The settings page's information tab: the program, where its files are, and the record counts.
#include "varnolek/ui/pages/settings_page.h"

#include "varnolek/db/models/models.h"
#include "varnolek/db/session.h"
#include "varnolek/platform/paths.h"
#include "varnolek/ui/member_tag.h"
#include "varnolek/ui/pages/settings_parts.h"
#include "varnolek/version.h"

#include <QDir>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace varnolek::ui::pages {

using settings_parts::bold;
using settings_parts::plain_label;

namespace {

QGroupBox* app_group() {
    auto* group = new QGroupBox(QStringLiteral("Uygulama Bilgisi"));
    auto* form = new QFormLayout(group);
    // The labels keep Qt's automatic text format, which recognises the tags added by bold() and
    // renders them; a plain label would show the tags themselves.
    form->addRow(QStringLiteral("Uygulama:"), new QLabel(bold(QString::fromUtf8(varnolek::app_name))));
    form->addRow(QStringLiteral("Versiyon:"), new QLabel(bold(QString::fromUtf8(varnolek::version))));
    form->addRow(QStringLiteral("Geliştirici:"), new QLabel(QStringLiteral("<b>Morvantis Yazılım</b>")));
    return group;
}

// Shows the folders it is handed and derives the database path by joining the file name to the
// data folder. It only builds text and does not look at whether the files exist.
QGroupBox* paths_group(const QString& data_dir, const QString& backup_dir) {
    auto* group = new QGroupBox(QStringLiteral("Dosya Konumları"));
    auto* form = new QFormLayout(group);
    const QString db_file = platform::join_path(data_dir, QStringLiteral("varnolek.db"));
    // The captions are narrow UTF-8 literals with Turkish letters, hence the fromUtf8 conversion
    // when each row is added.
    const std::pair<const char*, QString> rows[] = {
        {"Veri Klasörü:", data_dir}, {"Veritabanı:", db_file}, {"Yedek Klasörü:", backup_dir}};
    for (const auto& [caption, path] : rows) {
        // Native separators turn C:/data into C:\data on Windows, and the plain label keeps signs
        // such as & or < in a folder name as they are.
        QLabel* label = plain_label(QDir::toNativeSeparators(path));
        // Lets the user mark a path with the mouse and copy it.
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        form->addRow(QString::fromUtf8(caption), label);
    }
    return group;
}

}  // namespace

// Asks the backup service for its folder, so that member must already be constructed when the tabs
// are built. No counting happens here, which keeps the database out of building this tab.
QWidget* SettingsPage::_create_info_tab() {
    QVBoxLayout* layout = nullptr;
    QWidget* tab = settings_parts::tab_frame(layout);
    layout->addWidget(app_group());
    layout->addWidget(paths_group(_config.data_dir, _backup_service.get_backup_dir()));
    layout->addWidget(_create_stats_group());
    layout->addStretch();
    return tab;
}

QGroupBox* SettingsPage::_create_stats_group() {
    auto* group = new QGroupBox(QStringLiteral("Veritabanı İstatistikleri"));
    auto* form = new QFormLayout(group);
    // The dash stands until the first successful count, so an unread number is not mistaken for
    // zero.
    _stats_personnel = tag_member(new QLabel(QStringLiteral("-")), "_stats_personnel");
    _stats_equipment = tag_member(new QLabel(QStringLiteral("-")), "_stats_equipment");
    _stats_transactions = tag_member(new QLabel(QStringLiteral("-")), "_stats_transactions");
    // Only created here; _connect_signals attaches the handler once all tabs exist.
    _refresh_stats_btn = tag_member(new QPushButton(QStringLiteral("İstatistikleri Yenile")), "_refresh_stats_btn");
    _refresh_stats_btn->setMaximumWidth(200);
    form->addRow(QStringLiteral("Personel Sayısı:"), _stats_personnel);
    form->addRow(QStringLiteral("Ekipman Sayısı:"), _stats_equipment);
    form->addRow(QStringLiteral("İşlem Sayısı:"), _stats_transactions);
    form->addRow(QString(), _refresh_stats_btn);
    return group;
}

// Lets failures through to the caller: the button's handler catches and logs them, refresh_data
// passes them on.
void SettingsPage::_refresh_stats() {
    using namespace db::models;
    _db_session->get_session([&](db::Session& s) {
        // All three counts are read before a label changes, so if one fails the labels keep their
        // earlier texts together instead of mixing old and new numbers.
        const std::int64_t personnel = s.count<Personnel>();
        const std::int64_t equipment = s.count<Equipment>();
        const std::int64_t transactions = s.count<Transaction>();
        _stats_personnel->setText(bold(QString::number(personnel)));
        _stats_equipment->setText(bold(QString::number(equipment)));
        _stats_transactions->setText(bold(QString::number(transactions)));
    });
}

}  // namespace varnolek::ui::pages
