/*
 * Keeps the inventory records for categories, items and accessories, and leaves an audit entry
 * beside the writes it makes itself. A create checks its input, stores a cleaned form, inserts the
 * row and then logs it with the new id; a removal logs first and deletes last. Updates of records
 * pass a list of changeable fields to the shared _update_fields. Item lists build their WHERE text
 * and its bound values together in equipment_conditions, so the number and order of placeholders
 * and values must stay in step. A rule that is broken ends the call with a thrown Refusal before
 * anything is written.
 */
#include "varnolek/services/equipment_service.h"

#include "varnolek/services/barcode_service.h"
#include "varnolek/utils/identifiers.h"

namespace varnolek::services {

namespace models = db::models;
using detail::SqlValue;

namespace {

// The table names given to the audit entries; the SELECT texts below spell the names out
// themselves.
const QString CATEGORY_TABLE = QStringLiteral("equipment_categories");
const QString EQUIPMENT_TABLE = QStringLiteral("equipment");
const QString ACCESSORY_TABLE = QStringLiteral("equipment_accessories");

QString action(const char* name) { return QString::fromLatin1(name); }

// Gives {"fields": []}, so a category made without a schema still has a field list to read, if an
// empty one.
Json default_schema() { return Json{{"fields", Json::array()}}; }

// Pairs each key that an update may carry with the member it sets. The list is built on the first
// call and lives until the program ends, so the returned reference stays valid.
const std::vector<UpdatableField<models::EquipmentCategory>>& category_fields() {
    using C = models::EquipmentCategory;
    static const std::vector<UpdatableField<C>> fields{
        updatable("name", &C::name),
        updatable("description", &C::description),
        updatable("dynamic_schema", &C::dynamic_schema),
    };
    return fields;
}

// A column added to the item needs an entry here before EquipmentService::update can pass it on.
// The id is left out on purpose of identity: it names the row being updated.
const std::vector<UpdatableField<models::Equipment>>& equipment_fields() {
    using E = models::Equipment;
    static const std::vector<UpdatableField<E>> fields{
        updatable("barcode", &E::barcode),
        updatable("category_id", &E::category_id),
        updatable("seri_no", &E::seri_no),
        updatable("marka", &E::marka),
        updatable("model", &E::model),
        updatable("durum", &E::durum),
        updatable("konum", &E::konum),
        updatable("assigned_personnel_id", &E::assigned_personnel_id),
        updatable("dynamic_fields", &E::dynamic_fields),
    };
    return fields;
}

// equipment_id is not in the list, so an accessory is not moved to another item through these
// fields.
const std::vector<UpdatableField<models::EquipmentAccessory>>& accessory_fields() {
    using A = models::EquipmentAccessory;
    static const std::vector<UpdatableField<A>> fields{
        updatable("name", &A::name),
        updatable("serial_no", &A::serial_no),
        updatable("notes", &A::notes),
    };
    return fields;
}

// The conditions shared by the equipment lists: the search over the fixed columns and the two
// filters, each applied only when it holds a value that is not empty.
QString equipment_conditions(const QString& alias, const std::optional<QString>& query,
                             std::optional<std::int64_t> category_id, const std::optional<QString>& status,
                             std::vector<SqlValue>& values) {
    // Each condition appends its text and its values in the same order. A query with category 3
    // and no status gives " WHERE (five LIKE terms joined by OR) AND e.category_id = ?" and six
    // values: the pattern five times, then 3.
    QStringList where;
    // Only the presence of a query is tested here: an empty text still adds the search, unlike an
    // empty status, which adds nothing.
    if (query) {
        QStringList any;
        for (const char* column : {"barcode", "seri_no", "marka", "model", "konum"}) {
            // Only the alias and the fixed column names are put into the SQL text; what the user
            // typed is bound as a value. Both sides go through search_fold, as folding one alone
            // would lose matches.
            any << QStringLiteral("search_fold(%1.%2) LIKE search_fold(?)").arg(alias, QLatin1String(column));
            values.emplace_back(like_pattern(*query));
        }
        where << QLatin1Char('(') + any.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    // An id of 0 means no filter, the same as no value, so a list's "all categories" choice can
    // pass either.
    if (category_id && *category_id != 0) {
        where << alias + QStringLiteral(".category_id = ?");
        values.emplace_back(*category_id);
    }
    if (status && !status->isEmpty()) {
        where << alias + QStringLiteral(".durum = ?");
        values.emplace_back(*status);
    }
    // With no condition the text is empty and values is untouched, so the caller's SELECT runs
    // straight on into its ORDER BY.
    if (where.isEmpty()) return QString();
    return QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND "));
}

// Serves get_all and search alike; the first passes no query.
std::vector<models::Equipment> select_equipment(db::Session& session, const std::optional<QString>& query,
                                                std::optional<std::int64_t> category_id,
                                                const std::optional<QString>& status) {
    std::vector<SqlValue> values;
    // The alias "e" must be the same in the column list, the conditions and the FROM clause.
    // Building this text also fills values, which is why binding comes after it.
    const QString sql = QStringLiteral("SELECT %1 FROM equipment e").arg(detail::columns_of<models::Equipment>(QStringLiteral("e"))) +
                        equipment_conditions(QStringLiteral("e"), query, category_id, status, values) +
                        QStringLiteral(" ORDER BY e.barcode");
    SQLite::Statement q(session.db(), sql.toStdString());
    detail::bind_values(q, values);
    std::vector<models::Equipment> out;
    while (q.executeStep()) out.push_back(db::read_row<models::Equipment>(q, 0));
    return out;
}

// The two "taken" texts are prefixes: the name or barcode is appended as the user passed it, not
// in its cleaned form, so that the user recognises it.
const QString CATEGORY_TAKEN = QStringLiteral("Bu kategori adı zaten mevcut: ");
const QString CATEGORY_NAME_REQUIRED = QStringLiteral("Kategori adı zorunludur.");
const QString ACCESSORY_NAME_REQUIRED = QStringLiteral("Aksesuar adı zorunludur.");
const QString BARCODE_TAKEN = QStringLiteral("Bu barkod zaten kayıtlı: ");

}  // namespace

// QString::toUpper ignores the system's language, so "i" becomes "I" even on a Turkish system,
// where a dotted "İ" would fall outside the ASCII range barcode_problem accepts. For example "ab-1
// " becomes "AB-1".
QString normalize_barcode(const QString& barcode) { return utils::identifier(barcode).toUpper().trimmed(); }

// Expects the normalised form and reports the first problem only: emptiness, then the first
// character that is not allowed, then the length.
std::optional<QString> barcode_problem(const QString& barcode) {
    if (barcode.isEmpty()) return QStringLiteral("Barkod zorunludur.");
    // Walks whole code points, so a character stored as two UTF-16 units, such as an emoji, is
    // shown whole in the message and not as half a pair.
    for (const uint point : barcode.toUcs4()) {
        const auto c = char32_t(point);
        if (c >= 33 && c <= 126) continue;
        if (QChar::isSpace(c)) return QStringLiteral("Barkod boşluk içeremez.");
        // A printable character is shown in quotes, any other by its number in at least four hex
        // digits: code 127 reads "U+007F". Spaces, tabs and line breaks have already been answered
        // by the line above.
        const QString shown = QChar::isPrint(c) ? QLatin1Char('"') + QString::fromUcs4(&c, 1) + QLatin1Char('"')
                                                : QStringLiteral("U+%1").arg(std::uint32_t(c), 4, 16, QLatin1Char('0')).toUpper();
        return QStringLiteral("Barkod yalnızca İngilizce harf, rakam ve basılabilir işaretler içerebilir; %1 kullanılamaz.")
            .arg(shown);
    }
    // Every character is ASCII by now, so size(), which counts UTF-16 units, equals the number of
    // characters.
    if (barcode.size() > CODE128_MAX_LENGTH)
        return QStringLiteral("Barkod en fazla %1 karakter olabilir; girilen barkod %2 karakter.")
            .arg(CODE128_MAX_LENGTH)
            .arg(barcode.size());
    return std::nullopt;
}

// ---- categories ----

std::vector<models::EquipmentCategory> CategoryService::get_all() {
    return _session.select<models::EquipmentCategory>(QStringLiteral("ORDER BY equipment_categories.name"));
}

std::optional<models::EquipmentCategory> CategoryService::get_by_id(std::int64_t category_id) {
    return _session.get<models::EquipmentCategory>(category_id);
}

std::optional<models::EquipmentCategory> CategoryService::get_by_name(const QString& name) {
    return _session.first<models::EquipmentCategory>(QStringLiteral("WHERE equipment_categories.name = ?"), name);
}

// The checks run before the insert, and the audit entry after it because it needs the id of the
// new row.
models::EquipmentCategory CategoryService::create(const QString& name, const std::optional<QString>& description,
                                                  const std::optional<Json>& dynamic_schema) {
    _require_write();
    require_text(name, CATEGORY_NAME_REQUIRED);
    // The cleaned name is both what is compared with the other categories and what is stored; the
    // refusal and the audit entry keep the name as passed.
    const QString stored = utils::identifier(name).trimmed();
    if (db::identifier_twin<models::EquipmentCategory>(_session, "name", stored)) throw Refusal(CATEGORY_TAKEN + name);

    models::EquipmentCategory category;
    category.name = stored;
    category.description = optional_trimmed(description);
    // A missing schema, a JSON null, {} and [] all become the default; anything else is stored as
    // given.
    category.dynamic_schema =
        dynamic_schema && !dynamic_schema->is_null() && !dynamic_schema->empty() ? *dynamic_schema : default_schema();
    _session.add(category);

    _log_action(action(models::AuditAction::CREATE), CATEGORY_TABLE, category.id, std::nullopt,
                Json{{"name", name.toStdString()}, {"description", detail::to_json(description)}});
    return category;
}

models::EquipmentCategory& CategoryService::update(models::EquipmentCategory& category, const FieldValues& values) {
    _require_write();
    require_text(values, "name", CATEGORY_NAME_REQUIRED);
    // The lambda returns the text to store or throws, so a refused name stops the update before
    // _update_fields is reached.
    const FieldValues checked = detail::with_checked_text(values, "name", [&](const QString& name) {
        // Twins stored before the rule keep their names; only a new name must stand apart.
        const QString stored = utils::identifier(name);
        // The comparison with the present name comes first and skips the lookup when nothing
        // changes. Passing category.id keeps the category from being its own twin, so "Optik" can
        // be renamed to "OPTIK".
        if (stored != category.name && db::identifier_twin<models::EquipmentCategory>(_session, "name", stored, category.id))
            throw Refusal(CATEGORY_TAKEN + name);
        return stored;
    });
    return _update_fields(category, checked, CATEGORY_TABLE, category_fields());
}

void CategoryService::remove(const models::EquipmentCategory& category) {
    _require_write();
    // Items of every status count, scrapped and lost ones included.
    const std::int64_t items = _session.count<models::Equipment>(QStringLiteral("WHERE category_id = ?"), category.id);
    if (items > 0)
        throw Refusal(QStringLiteral("Bu kategori silinemez: %1 adet ekipman bağlı.").arg(items));
    // Logged while the row still exists; the name goes into the text because the id alone says
    // little once the category is gone.
    _log_action(action(models::AuditAction::DELETE), CATEGORY_TABLE, category.id, std::nullopt, std::nullopt,
                QStringLiteral("Category deleted: ") + category.name);
    _session.remove(category);
}

std::int64_t CategoryService::get_count() { return _session.count<models::EquipmentCategory>(); }

// ---- equipment ----

std::vector<models::Equipment> EquipmentService::get_all(std::optional<std::int64_t> category_id,
                                                         const std::optional<QString>& status) {
    return select_equipment(_session, std::nullopt, category_id, status);
}

std::optional<models::Equipment> EquipmentService::get_by_id(std::int64_t equipment_id) {
    return _session.get<models::Equipment>(equipment_id);
}

std::optional<models::Equipment> EquipmentService::get_by_barcode(const QString& barcode) {
    // A caller holding typed text passes it through normalize_barcode first: "ab-1" does not equal
    // a stored "AB-1".
    return _session.first<models::Equipment>(QStringLiteral("WHERE equipment.barcode = ?"), barcode);
}

std::vector<models::Equipment> EquipmentService::search(const QString& query, std::optional<std::int64_t> category_id,
                                                        const std::optional<QString>& status) {
    return select_equipment(_session, query, category_id, status);
}

std::vector<EquipmentRow> EquipmentService::get_all_rows(std::optional<std::int64_t> category_id,
                                                         const std::optional<QString>& status) {
    return rows(std::nullopt, category_id, status);
}

std::vector<EquipmentRow> EquipmentService::search_rows(const QString& query, std::optional<std::int64_t> category_id,
                                                        const std::optional<QString>& status) {
    return rows(query, category_id, status);
}

// Collects what visit_rows hands out. The visitor may hold a reference to the local vector because
// it is called only while visit_rows runs.
std::vector<EquipmentRow> EquipmentService::rows(const std::optional<QString>& query,
                                                 std::optional<std::int64_t> category_id,
                                                 const std::optional<QString>& status) {
    std::vector<EquipmentRow> out;
    visit_rows(query, category_id, status, [&out](EquipmentRow&& row) { out.push_back(std::move(row)); });
    return out;
}

// The statement is still being stepped while visit runs, so the visitor works with the read open.
// An exception it throws ends the list and passes to the caller.
void EquipmentService::visit_rows(const std::optional<QString>& query, std::optional<std::int64_t> category_id,
                                  const std::optional<QString>& status,
                                  const std::function<void(EquipmentRow&&)>& visit) {
    std::vector<SqlValue> values;
    // Accessories are counted per item before the join, so an item with three accessories stays
    // one row with the count 3 and does not become three rows. Items without accessories have no
    // row in the subquery, and COALESCE turns that NULL into 0. The LEFT JOINs keep items that
    // have no match on the other side.
    const QString sql =
        QStringLiteral("SELECT %1, c.name, COALESCE(a.n, 0) FROM equipment e "
                       "LEFT JOIN equipment_categories c ON c.id = e.category_id "
                       "LEFT JOIN (SELECT equipment_id, COUNT(*) AS n FROM equipment_accessories "
                       "GROUP BY equipment_id) a ON a.equipment_id = e.id")
            .arg(detail::columns_of<models::Equipment>(QStringLiteral("e"))) +
        equipment_conditions(QStringLiteral("e"), query, category_id, status, values) +
        QStringLiteral(" ORDER BY e.barcode");
    SQLite::Statement q(_session.db(), sql.toStdString());
    detail::bind_values(q, values);
    // The item's own columns take positions 0 to n - 1, the category name n and the count n + 1. A
    // column added to the SELECT must keep this order.
    const int n = db::column_count<models::Equipment>();
    while (q.executeStep()) {
        EquipmentRow row;
        row.equipment = db::read_row<models::Equipment>(q, 0);
        row.category_name = db::read_optional_text(q.getColumn(n));
        row.accessory_count = q.getColumn(n + 1).getInt64();
        visit(std::move(row));
    }
}

// The barcode is judged in its normalised form, first for its characters and length and then
// against the stored ones, so the lookup runs only for a barcode that could be stored.
models::Equipment EquipmentService::create(const NewEquipment& args) {
    _require_write();
    const QString barcode = normalize_barcode(args.barcode);
    if (const auto problem = barcode_problem(barcode)) throw Refusal(*problem);
    if (db::identifier_twin<models::Equipment>(_session, "barcode", barcode)) throw Refusal(BARCODE_TAKEN + args.barcode);

    models::Equipment item;
    item.barcode = barcode;
    item.category_id = args.category_id;
    item.seri_no = optional_trimmed(args.seri_no);
    item.marka = optional_trimmed(args.marka);
    item.model = optional_trimmed(args.model);
    // The status and the category id are stored exactly as given; the optional texts go through
    // optional_trimmed.
    item.durum = args.durum;
    item.konum = optional_trimmed(args.konum);
    // Only a JSON object with content is kept. Null, an array or a plain value becomes {}, so a
    // new item's dynamic fields are an object in every case.
    item.dynamic_fields = args.dynamic_fields && args.dynamic_fields->is_object() && !args.dynamic_fields->empty()
                              ? *args.dynamic_fields
                              : Json::object();
    _session.add(item);

    // Records the arguments as passed, not the stored forms, so the barcode here may differ from
    // item.barcode in case or blanks. The location and the dynamic fields are not part of the
    // entry.
    _log_action(action(models::AuditAction::CREATE), EQUIPMENT_TABLE, item.id, std::nullopt,
                Json{{"barcode", args.barcode.toStdString()},
                     {"category_id", args.category_id},
                     {"seri_no", detail::to_json(args.seri_no)},
                     {"marka", detail::to_json(args.marka)},
                     {"model", detail::to_json(args.model)},
                     {"durum", args.durum.toStdString()}});
    return item;
}

models::Equipment& EquipmentService::update(models::Equipment& equipment, const FieldValues& values) {
    _require_write();
    // A barcode stored before the rule stays as it is while it is given back unchanged.
    const FieldValues checked = detail::with_checked_text(values, "barcode", [&](const QString& given) {
        // Compared before normalising. With "ab-1" stored, "ab-1" passes untouched, while "Ab-1"
        // becomes "AB-1" and goes through the full check, its own row left out of the twin lookup.
        if (given == equipment.barcode) return given;
        const QString barcode = normalize_barcode(given);
        if (const auto problem = barcode_problem(barcode)) throw Refusal(*problem);
        if (db::identifier_twin<models::Equipment>(_session, "barcode", barcode, equipment.id))
            throw Refusal(BARCODE_TAKEN + given);
        return barcode;
    });
    return _update_fields(equipment, checked, EQUIPMENT_TABLE, equipment_fields());
}

void EquipmentService::remove(const models::Equipment& equipment) {
    _require_write();
    // One transaction is enough to refuse, whatever its state; the message points to a status
    // change as the way to retire such an item.
    if (_session.count<models::Transaction>(QStringLiteral("WHERE equipment_id = ?"), equipment.id) > 0)
        throw Refusal(QStringLiteral(
            "Bu ekipman silinemez: İşlem geçmişi mevcut. Durumunu 'Hurda' veya 'Kayıp' olarak değiştirin."));
    _log_action(action(models::AuditAction::DELETE), EQUIPMENT_TABLE, equipment.id, std::nullopt, std::nullopt,
                QStringLiteral("Equipment deleted: ") + equipment.barcode);
    _session.remove(equipment);
}

models::Equipment& EquipmentService::change_status(models::Equipment& equipment, const QString& new_status) {
    _require_write();
    // Copied before the assignment below overwrites it, since the audit entry needs both the old
    // and the new status.
    const QString old_status = equipment.durum;
    equipment.durum = new_status;
    _session.update(equipment);
    // Both texts are given to one arg call, so a "%2" inside the old status would not be taken for
    // the second place. Setting the status already held is still written and logged, as "aktif ->
    // aktif".
    _log_action(action(models::AuditAction::UPDATE), EQUIPMENT_TABLE, equipment.id,
                Json{{"durum", old_status.toStdString()}}, Json{{"durum", new_status.toStdString()}},
                QStringLiteral("Status changed: %1 -> %2").arg(old_status, new_status));
    return equipment;
}

std::int64_t EquipmentService::get_count(const std::optional<QString>& status) {
    // An empty status counts all items, in line with the list filters.
    if (status && !status->isEmpty()) return _session.count<models::Equipment>(QStringLiteral("WHERE durum = ?"), *status);
    return _session.count<models::Equipment>();
}

QMap<QString, std::int64_t> EquipmentService::get_status_counts() {
    QMap<QString, std::int64_t> counts;
    // Every known status starts at 0, because GROUP BY returns no row for a status without items.
    // With three "aktif" items and one "hurda", the other keys stay in the map at 0.
    for (const char* status : models::EquipmentStatus::values) counts.insert(QString::fromLatin1(status), 0);
    SQLite::Statement q(_session.db(), "SELECT durum, COUNT(*) FROM equipment GROUP BY durum");
    while (q.executeStep()) {
        const QString status = db::read_text(q.getColumn(0));
        // Tested with contains because operator[] would insert an unknown status as a new key. The
        // sum of the counts can therefore be below get_count().
        if (counts.contains(status)) counts[status] = q.getColumn(1).getInt64();
    }
    return counts;
}

// ---- accessories ----

std::vector<models::EquipmentAccessory> AccessoryService::get_by_equipment(std::int64_t equipment_id) {
    // The id settles the order of accessories with equal names, so the list does not change
    // between two reads.
    return _session.select<models::EquipmentAccessory>(
        QStringLiteral("WHERE equipment_id = ? ORDER BY equipment_accessories.name, equipment_accessories.id"),
        equipment_id);
}

// Names need not be unique: unlike categories and barcodes there is no twin lookup, so one item
// can hold two accessories called "Şarjör". The audit entry carries the values as passed and
// leaves the notes out.
models::EquipmentAccessory AccessoryService::add(std::int64_t equipment_id, const QString& name,
                                                 const std::optional<QString>& serial_no,
                                                 const std::optional<QString>& notes) {
    _require_write();
    require_text(name, ACCESSORY_NAME_REQUIRED);
    models::EquipmentAccessory accessory;
    accessory.equipment_id = equipment_id;
    accessory.name = trimmed(name);
    accessory.serial_no = optional_trimmed(serial_no);
    accessory.notes = optional_trimmed(notes);
    _session.add(accessory);
    _log_action(action(models::AuditAction::CREATE), ACCESSORY_TABLE, accessory.id, std::nullopt,
                Json{{"equipment_id", equipment_id},
                     {"name", name.toStdString()},
                     {"serial_no", detail::to_json(serial_no)}});
    return accessory;
}

models::EquipmentAccessory& AccessoryService::update(models::EquipmentAccessory& accessory, const FieldValues& values) {
    require_text(values, "name", ACCESSORY_NAME_REQUIRED);
    return _update_fields(accessory, values, ACCESSORY_TABLE, accessory_fields());
}

// No count is taken first, as for categories and items; the entry is written before the row goes
// and keeps the accessory's name.
void AccessoryService::remove(const models::EquipmentAccessory& accessory) {
    _require_write();
    _log_action(action(models::AuditAction::DELETE), ACCESSORY_TABLE, accessory.id, std::nullopt, std::nullopt,
                QStringLiteral("Accessory deleted: ") + accessory.name);
    _session.remove(accessory);
}

}  // namespace varnolek::services
