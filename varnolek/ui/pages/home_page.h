// The dashboard: greeting, statistic cards, recent transactions and quick links to the other pages.
#pragma once

#include "varnolek/db/models/user.h"

#include <QFrame>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QTableWidget;

namespace varnolek::db {
class DatabaseSession;
}

namespace varnolek::ui::pages {

// One figure under a title, with a coloured left border.
class StatCard : public QFrame {
    Q_OBJECT

public:
    StatCard(const QString& title, const QString& value, const QString& icon = QString(),
             const QString& color = QStringLiteral("#4c69a5"), QWidget* parent = nullptr);

    void set_value(const QString& value);
    QString value() const;

private:
    QLabel* _value_label = nullptr;
};

// A one-line card with a title and a button; the description is kept but never shown.
class QuickActionCard : public QFrame {
    Q_OBJECT

public:
    QuickActionCard(const QString& title, const QString& description, const QString& button_text,
                    const QString& icon = QString(), QWidget* parent = nullptr);

Q_SIGNALS:
    void clicked();
};

class HomePage : public QWidget {
    Q_OBJECT

public:
    HomePage(db::DatabaseSession& db_session, const db::models::User& current_user, QWidget* parent = nullptr);

    // Reloads the statistic cards, then the recent transactions. Never reports a failure.
    void refresh_data();

    // "Yönetici", "Operatör", "Okuyucu" for the three roles, "Bilinmiyor" for any other text.
    static QString role_display_name(const QString& role);
    // "<day> <month> <year>, <weekday>" with Turkish names, e.g. "5 Ocak 2026, Pazartesi".
    static QString header_date_text(const QDate& date);

Q_SIGNALS:
    void navigate_to_personnel();
    void navigate_to_equipment();
    void navigate_to_transactions();
    void navigate_to_reports();

private:
    void _setup_ui();
    void _connect_signals();
    QWidget* _create_header();
    QWidget* _create_stats_section();
    QWidget* _create_quick_links_section();
    QFrame* _create_recent_section();
    void _load_statistics();
    void _load_recent_transactions();

    db::DatabaseSession* _db_session;
    db::models::User _current_user;
    StatCard* _personnel_card = nullptr;
    StatCard* _equipment_card = nullptr;
    StatCard* _out_today_card = nullptr;
    StatCard* _in_today_card = nullptr;
    QTableWidget* _recent_table = nullptr;
};

}  // namespace varnolek::ui::pages
