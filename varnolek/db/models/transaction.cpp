/*
 * Maps item movements to the transactions table, whose rows point to an item, an operator and,
 * when known, a person. The table is built once and shared with schema.cpp.
 */
#include "varnolek/db/models/transaction.h"

namespace varnolek::db::models {

QString Transaction::to_string() const {
    // This form of arg() takes strings, hence the explicit conversion of equipment_id.
    return QStringLiteral("<Transaction(id=%1, type='%2', equipment_id=%3)>")
        .arg(repr_id(id), type, QString::number(equipment_id));
}

const Table<Transaction>& Transaction::table() {
    // equipment_id and operator_user_id refuse null, which blocks deleting an item or user still
    // referred to, while personnel_id may be emptied. The timestamp column is NOT NULL although
    // the field is optional: the insert fills it in.
    static const Table<Transaction> t(
        QStringLiteral("transactions"),
        {
            column("equipment_id", INTEGER, &Transaction::equipment_id, true, Key::Index,
                   ForeignKey{QStringLiteral("equipment"), QStringLiteral("id")}),
            column("personnel_id", INTEGER, &Transaction::personnel_id, false, Key::Index,
                   ForeignKey{QStringLiteral("personnel"), QStringLiteral("id")}),
            column("type", varchar(10), &Transaction::type, true),
            column("timestamp", DATETIME, &Transaction::timestamp, true, Key::Index, std::nullopt, Fill::LocalNowInsert),
            column("operator_user_id", INTEGER, &Transaction::operator_user_id, true, Key::None,
                   ForeignKey{QStringLiteral("users"), QStringLiteral("id")}),
            column("note", TEXT, &Transaction::note, false),
            column("location", varchar(200), &Transaction::location, false),
            id_column<Transaction>(),
        });
    return t;
}

}  // namespace varnolek::db::models
