#include "varnolek/db/models/base.h"

namespace varnolek::db::models {

QString ColumnInfo::sql_name() const {
    if (name == QLatin1String("key")) return QStringLiteral("\"key\"");
    return name;
}

int TableInfo::primary_key_index() const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].key == Key::PrimaryKey) return static_cast<int>(i);
    return -1;
}

const ColumnInfo* TableInfo::column(const QString& column_name) const {
    for (const auto& c : columns)
        if (c.name == column_name) return &c;
    return nullptr;
}

}  // namespace varnolek::db::models
