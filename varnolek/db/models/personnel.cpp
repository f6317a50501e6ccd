/*
 * Maps people to the personnel table and builds their display texts. The column list is made once
 * and then shared; schema.cpp turns it into the table and the unique index on sicil_no.
 */
#include "varnolek/db/models/personnel.h"

namespace varnolek::db::models {

QString Personnel::display_name() const {
    // With rutbe "R", ad "Ali" and soyad "B" the result is "R Ali B"; a null or empty rutbe gives
    // "Ali B" without a leading blank.
    if (rutbe && !rutbe->isEmpty()) return *rutbe + QLatin1Char(' ') + full_name();
    return full_name();
}

QString Personnel::to_string() const {
    return QStringLiteral("<Personnel(id=%1, sicil_no='%2', ad='%3')>").arg(repr_id(id), sicil_no, ad);
}

const Table<Personnel>& Personnel::table() {
    // Deleting a person leaves its transactions without a person. Items that name the person as
    // their registered owner are not touched, so their foreign key refuses the delete.
    static const Table<Personnel> t = [] {
        // SQLite does not enforce the varchar lengths, so a longer text is stored whole unless the
        // caller limits it.
        std::vector<Table<Personnel>::Entry> cols{
            column("sicil_no", varchar(50), &Personnel::sicil_no, true, Key::UniqueIndex),
            column("ad", varchar(50), &Personnel::ad, true),
            column("soyad", varchar(50), &Personnel::soyad, true),
            column("rutbe", varchar(50), &Personnel::rutbe, false),
            column("birim", varchar(100), &Personnel::birim, false),
            column("telefon", varchar(20), &Personnel::telefon, false),
            column("email", varchar(100), &Personnel::email, false),
            verbatim<Personnel>(column("photo_path", TEXT, &Personnel::photo_path, false)),
            column("dynamic_fields", JSON, &Personnel::dynamic_fields, false, Key::None, std::nullopt, Fill::EmptyObject),
            column("is_active", BOOLEAN, &Personnel::is_active, true),
            id_column<Personnel>(),
        };
        for (auto& c : timestamp_columns<Personnel>()) cols.push_back(std::move(c));
        // This works because transactions.personnel_id accepts null. Making that column NOT NULL
        // would turn the delete of a person with transactions into a refusal.
        return Table<Personnel>(QStringLiteral("personnel"), std::move(cols),
                                {{QStringLiteral("transactions"), QStringLiteral("personnel_id")}});
    }();
    return t;
}

}  // namespace varnolek::db::models
