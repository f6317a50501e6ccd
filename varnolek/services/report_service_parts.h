// What the report service's files share: the report kinds, the data of one kind, and the small
// tests and texts its queries and both layouts use.
#pragma once

#include "varnolek/services/report_service.h"

#include <QString>

#include <cstddef>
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

// The table rows a report of `kind` lays out: a holdings report's item rows, every record of the
// other lists; none for the summary, and none for data of another kind.
inline std::size_t row_count(Kind kind, const ReportData& data) {
    switch (kind) {
    case Kind::Holdings:
        if (const auto* d = std::get_if<std::vector<HoldingsRecord>>(&data)) {
            std::size_t n = 0;
            for (const auto& p : *d) n += p.equipment.size();
            return n;
        }
        return 0;
    case Kind::EquipmentStatus:
        if (const auto* d = std::get_if<std::vector<EquipmentStatusRecord>>(&data)) return d->size();
        return 0;
    case Kind::Transactions:
        if (const auto* d = std::get_if<TransactionRows>(&data)) return d->size();
        return 0;
    default:
        return 0;
    }
}

inline QString table_time(const utils::LocalDateTime& t) { return t.strftime(QStringLiteral("%d.%m.%Y %H:%M")); }

}  // namespace varnolek::services::report_parts
