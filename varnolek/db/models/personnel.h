// The people to whom equipment is issued and from whom it is taken back.
#pragma once

#include "varnolek/db/models/base.h"
#include "varnolek/utils/clock.h"

#include <nlohmann/json.hpp>

#include <QString>
#include <QStringList>

#include <cstdint>
#include <optional>

namespace varnolek::db::models {

struct Personnel {
    std::int64_t id = 0;  // 0 until the row is written
    QString sicil_no;
    QString ad;
    QString soyad;
    std::optional<QString> rutbe;
    std::optional<QString> birim;
    std::optional<QString> telefon;
    std::optional<QString> email;
    std::optional<QString> photo_path;
    std::optional<nlohmann::ordered_json> dynamic_fields;  // an empty object when inserted without one
    bool is_active = true;
    std::optional<utils::LocalDateTime> created_at;
    std::optional<utils::LocalDateTime> updated_at;
    // The JSON columns whose stored text could not be read when the row was read: they hold no
    // value here, and a write leaves them as stored unless the caller sets them.
    QStringList unreadable_columns;

    // ad, one blank, soyad; nothing trimmed.
    QString full_name() const { return ad + QLatin1Char(' ') + soyad; }
    // The rank and a blank before full_name when the rank is a non-empty text (blanks count).
    QString display_name() const;
    // <Personnel(id=3, sicil_no='S1', ad='Ali')>
    QString to_string() const;

    static const Table<Personnel>& table();
};

}  // namespace varnolek::db::models
