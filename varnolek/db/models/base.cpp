/*
 * Looks up a table's declared columns and brings JSON values into the stored text form by walking
 * them recursively.
 */
#include "varnolek/db/models/base.h"

namespace varnolek::db::models {

QString ColumnInfo::sql_name() const {
    if (name == QLatin1String("key")) return QStringLiteral("\"key\"");
    return name;
}

int TableInfo::primary_key_index() const {
    for (std::size_t i = 0; i < columns.size(); ++i)
        if (columns[i].key == Key::PrimaryKey) return static_cast<int>(i);
    // A table without a primary key column gives -1, so test the result before indexing with it.
    return -1;
}

nlohmann::ordered_json composed(const nlohmann::ordered_json& value) {
    if (value.is_string()) {
        const std::string& text = value.get_ref<const std::string&>();
        return utils::stored_text(QString::fromStdString(text)).toStdString();
    }
    if (value.is_array()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::array();
        for (const auto& element : value) out.push_back(composed(element));
        return out;
    }
    if (value.is_object()) {
        nlohmann::ordered_json out = nlohmann::ordered_json::object();
        // Names that become equal in the stored form collapse into one member: the first keeps its
        // place, the last gives the value.
        for (auto it = value.begin(); it != value.end(); ++it)
            out[utils::stored_text(QString::fromStdString(it.key())).toStdString()] = composed(it.value());
        return out;
    }
    return value;
}

// The match is case-sensitive; the pointer leads into columns and lasts only while that vector is
// unchanged.
const ColumnInfo* TableInfo::column(const QString& column_name) const {
    for (const auto& c : columns)
        if (c.name == column_name) return &c;
    return nullptr;
}

}  // namespace varnolek::db::models
