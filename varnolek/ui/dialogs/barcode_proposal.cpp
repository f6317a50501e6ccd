#include "varnolek/ui/dialogs/barcode_proposal.h"

#include "varnolek/db/models/equipment.h"
#include "varnolek/db/models/setting.h"
#include "varnolek/db/session.h"
#include "varnolek/services/barcode_service.h"
#include "varnolek/services/equipment_service.h"

#include <algorithm>
#include <cstdint>

namespace varnolek::ui::dialogs {

namespace {

// The automatic number with its trailing random digits counted up by one (wrapping to zeros).
QString next_number(QString barcode, int digits) {
    for (qsizetype i = barcode.size() - 1; i >= barcode.size() - digits && i >= 0; --i) {
        if (barcode[i] != u'9') {
            barcode[i] = QChar(barcode[i].unicode() + 1);
            return barcode;
        }
        barcode[i] = u'0';
    }
    return barcode;
}

}  // namespace

BarcodeForm read_barcode_form(db::DatabaseSession& db_session) {
    BarcodeForm form;
    try {
        db_session.get_session([&](db::Session& s) {
            using db::models::Setting;
            const auto prefix_row = s.first<Setting>(QStringLiteral("WHERE key = ?"), QStringLiteral("barcode_prefix"));
            // A row without a value is a prefix nobody set: the default stands.
            if (prefix_row && prefix_row->value) form.prefix = *prefix_row->value;
            const auto length_row = s.first<Setting>(QStringLiteral("WHERE key = ?"), QStringLiteral("barcode_length"));
            if (length_row && length_row->value) {
                bool ok = false;
                const int stored = length_row->value->trimmed().toInt(&ok);
                // A length below 1 would give an empty number or cut it from the end.
                if (ok && stored >= 1) form.length = stored;
            }
            const auto date_row = s.first<Setting>(QStringLiteral("WHERE key = ?"), QStringLiteral("barcode_include_date"));
            if (date_row && date_row->value) form.include_date = *date_row->value != QLatin1String("false");
        });
    } catch (...) {
        // Unreadable settings leave the defaults; the number is only a proposal the user can change.
    }
    return form;
}

std::optional<QString> free_barcode(db::DatabaseSession& db_session, const db::models::User& current_user,
                                    const BarcodeForm& form) {
    const QString proposal =
        services::BarcodeService::generate_unique_barcode(form.prefix, form.length, form.include_date);
    // The drawn digits end the number; when they are taken, the next numbers up are tried in turn.
    const auto points = [](const QString& text) { return static_cast<qsizetype>(text.toUcs4().size()); };
    const qsizetype digits =
        std::max<qsizetype>(0, qsizetype(form.length) - points(form.prefix) - (form.include_date ? 6 : 0));
    try {
        return db_session.get_session([&](db::Session& s) -> std::optional<QString> {
            services::EquipmentService service(s, current_user);
            if (!service.get_by_barcode(proposal)) return proposal;
            if (digits == 0) return std::nullopt;
            // Among (taken numbers of this form + 1) consecutive numbers one is free, unless all are taken.
            const QString stem = proposal.left(proposal.size() - digits);
            const std::int64_t taken =
                s.count<db::models::Equipment>(QStringLiteral("WHERE substr(barcode, 1, ?) = ?"), std::int64_t(points(stem)), stem);
            std::int64_t numbers = 1;
            for (qsizetype i = 0; i < digits && numbers <= taken; ++i) numbers *= 10;
            QString candidate = proposal;
            for (std::int64_t tried = 1; tried < std::min(numbers, taken + 1); ++tried) {
                candidate = next_number(candidate, int(digits));
                if (!service.get_by_barcode(candidate)) return candidate;
            }
            return std::nullopt;
        });
    } catch (...) {
        // The look-up failed: the number stays a proposal, and a clash is refused at save.
        return proposal;
    }
}

}  // namespace varnolek::ui::dialogs
