// The automatic barcode the equipment form proposes: the form the settings give it, and a number
// of that form no stored item holds.
#pragma once

#include "varnolek/db/models/user.h"

#include <QString>

#include <optional>

namespace varnolek::db {
class DatabaseSession;
}

namespace varnolek::ui::dialogs {

struct BarcodeForm {
    QString prefix = QStringLiteral("VRN");
    int length = 12;
    bool include_date = true;
};

// The form from the settings; what they leave unset or unreadable keeps its default (the number is
// only a proposal the user can change).
BarcodeForm read_barcode_form(db::DatabaseSession& db_session);

// A number of `form` that no stored item holds, or no value when every number of the form is
// taken. When the look-up fails, the first drawn number is proposed: a clash is refused at save.
std::optional<QString> free_barcode(db::DatabaseSession& db_session, const db::models::User& current_user,
                                    const BarcodeForm& form);

}  // namespace varnolek::ui::dialogs
