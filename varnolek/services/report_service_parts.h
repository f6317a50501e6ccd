// What the report service's files share: the report kinds, the data of one kind, and the small
// tests and texts its queries and both layouts use.
#pragma once

#include "varnolek/services/report_service.h"

#include <QString>

#include <optional>
#include <stdexcept>
#include <variant>

namespace varnolek::services::report_parts {

inline bool has_text(const std::optional<QString>& s) { return s && !s->isEmpty(); }

enum class Kind { Holdings, EquipmentStatus, Transactions, Summary, Unknown };

inline Kind kind_of(const QString& report_type) {
    if (report_type == QLatin1String(report_types::PERSONNEL_EQUIPMENT)) return Kind::Holdings;
    if (report_type == QLatin1String(report_types::EQUIPMENT_STATUS)) return Kind::EquipmentStatus;
    if (report_type == QLatin1String(report_types::TRANSACTIONS)) return Kind::Transactions;
    if (report_type == QLatin1String(report_types::INVENTORY_SUMMARY)) return Kind::Summary;
    return Kind::Unknown;
}

template <typename T>
const T& data_as(const ReportData& data, const QString& report_type) {
    if (const T* p = std::get_if<T>(&data)) return *p;
    throw std::invalid_argument(
        QStringLiteral("Rapor verisi \"%1\" rapor türüne uymuyor.").arg(report_type).toStdString());
}

inline bool has_path(const std::optional<QString>& path) { return path && !path->isEmpty(); }

inline QString table_time(const utils::LocalDateTime& t) { return t.strftime(QStringLiteral("%d.%m.%Y %H:%M")); }

}  // namespace varnolek::services::report_parts
