// The report service's four queries: who holds what, the status of every item, the issues and
// returns, and the inventory summary.
#include "varnolek/services/report_service.h"

#include "varnolek/db/session.h"
#include "varnolek/services/latest_transactions.h"
#include "varnolek/services/report_service_parts.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace varnolek::services {

namespace {

using report_parts::has_text;

// The two values of the type column that the reports know: an issue and a return. Comparing them
// with a string_view compares the characters, not the pointers.
constexpr auto CIKIS = "CIKIS";
constexpr auto GIRIS = "GIRIS";
// The summary lists its status counts in this order and adds up its total from these values.
const std::array<const char*, 4> STATUS_VALUES = {"aktif", "arizali", "hurda", "kayip"};

// Takes the length from the column instead of looking for a terminator. NULL comes out as an empty
// text, so columns that may be NULL go through optional_text.
QString text_of(const SQLite::Column& c) {
    return QString::fromUtf8(static_cast<const char*>(c.getBlob()), c.getBytes());
}

// Keeps NULL and an empty text apart: the first gives no value, the second a value that is empty.
std::optional<QString> optional_text(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return text_of(c);
}

// Reads the stored 26-character form "YYYY-MM-DD HH:MM:SS.ffffff" straight from its bytes; a report
// reads hundreds of thousands of them. Anything else goes through the general parser.
std::optional<utils::LocalDateTime> fast_storage_time(const char* p, int n) {
    // The length is tested first, so the positions read below all lie inside the bytes. In
    // "2024-03-05 14:07:09.250000" the separators stand at 4, 7, 10, 13, 16 and 19.
    if (n != 26 || p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':' || p[19] != '.') {
        return std::nullopt;
    }
    // Takes ASCII digits only, so a sign or a blank fails. From "03" it makes 0, then 0 * 10 + 3 =
    // 3; the longest field has six digits and fits an int.
    auto number = [&](int from, int len, int& out) {
        out = 0;
        for (int i = from; i < from + len; ++i) {
            if (p[i] < '0' || p[i] > '9') return false;
            out = out * 10 + (p[i] - '0');
        }
        return true;
    };
    int y, mo, d, h, mi, sec, us;
    if (!number(0, 4, y) || !number(5, 2, mo) || !number(8, 2, d) || !number(11, 2, h) || !number(14, 2, mi) ||
        !number(17, 2, sec) || !number(20, 6, us)) {
        return std::nullopt;
    }
    const QDate date(y, mo, d);
    // Digits alone do not make a time: "2023-02-30" fails as a date and "25" as an hour. The
    // microseconds need no test, since six digits end at 999999.
    if (!date.isValid() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    return utils::LocalDateTime(date, QTime(h, mi, sec), us);
}

// A time stamp that neither reader understands ends the whole report with an exception that quotes
// it, instead of a row with an invented time.
utils::LocalDateTime time_of(std::string_view stored) {
    if (auto fast = fast_storage_time(stored.data(), static_cast<int>(stored.size()))) return *fast;
    const QString text = QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
    const auto parsed = utils::LocalDateTime::parse(text);
    if (!parsed) throw std::runtime_error("unreadable time stamp in the database: " + text.toStdString());
    return *parsed;
}


QString full_name(const QString& ad, const QString& soyad) { return ad + u' ' + soyad; }

// Without a rutbe its blank is left out too, so the name does not begin with a space.
QString person_display(const std::optional<QString>& rutbe, const QString& ad, const QString& soyad) {
    return has_text(rutbe) ? *rutbe + u' ' + full_name(ad, soyad) : full_name(ad, soyad);
}

// Both texts give "marka model", one alone stands for itself, and with neither the barcode serves
// as the name.
QString equipment_display(const QString& barcode, const std::optional<QString>& marka,
                          const std::optional<QString>& model) {
    if (has_text(marka) && has_text(model)) return *marka + u' ' + *model;
    if (has_text(marka)) return *marka;
    if (has_text(model)) return *model;
    return barcode;
}

QString storage_text(const utils::LocalDateTime& t) { return t.to_storage_string(); }

// An id of 0 and an empty text count as no filter, just as a missing value does. The code that
// adds a condition and the code that binds its value must use the same test.
bool is_set(const std::optional<std::int64_t>& id) { return id && *id != 0; }
bool is_set(const std::optional<QString>& s) { return s && !s->isEmpty(); }

void bind_text(SQLite::Statement& q, int index, const QString& text) { q.bind(index, text.toUtf8().toStdString()); }

// A statement read through the bare interface, for the queries of hundreds of thousands of rows: a
// SQLite::Column per value costs a shared-pointer copy. Errors pass on as SQLite::Exception.
class RowReader {
public:
    // If the preparation fails there is no statement to release; otherwise statement_ takes it
    // over at once and finalizes it in the end.
    RowReader(SQLite::Database& db, const std::string& sql) : handle_(db.getHandle()) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(handle_, sql.c_str(), int(sql.size()), &raw, nullptr) != SQLITE_OK)
            throw SQLite::Exception(handle_, sqlite3_errcode(handle_));
        statement_.reset(raw);
    }

    // The index is the number written in the SQL, as in ?3, and starts at 1.
    void bind(int index, std::int64_t value) { check(sqlite3_bind_int64(statement_.get(), index, value)); }
    void bind(int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
        // SQLITE_TRANSIENT makes SQLite take its own copy, needed because utf8 is gone when this
        // function returns.
        check(sqlite3_bind_text(statement_.get(), index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
    }
    // The next row, or false at the end.
    bool step() {
        const int rc = sqlite3_step(statement_.get());
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw SQLite::Exception(handle_, rc);
    }
    // Ready to run again with new bindings.
    void reset() { sqlite3_reset(statement_.get()); }

    // Ask this before reading the value: integer gives 0 and bytes an empty view for NULL, which
    // look like stored values.
    bool is_null(int column) const { return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_.get(), column); }
    // The view points into SQLite's memory and holds only until the next step or reset, so
    // whatever outlives the row must be copied.
    std::string_view bytes(int column) const {
        // Fetched before the length, since this call may convert the value to UTF-8 and the length
        // must be that of the converted text.
        const auto* data = reinterpret_cast<const char*>(sqlite3_column_text(statement_.get(), column));
        return {data ? data : "", static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column))};
    }
    QString text(int column) const {
        const std::string_view b = bytes(column);
        return QString::fromUtf8(b.data(), qsizetype(b.size()));
    }
    std::optional<QString> optional_text(int column) const {
        if (is_null(column)) return std::nullopt;
        return text(column);
    }

private:
    void check(int rc) const {
        if (rc != SQLITE_OK) throw SQLite::Exception(handle_, rc);
    }
    // Borrowed from the database, which must outlive the reader; used for the error texts.
    sqlite3* handle_;
    // Makes the reader movable but not copyable, so it can be returned from a function and the
    // statement is still finalized once.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement_{nullptr, sqlite3_finalize};
};

// Values looked up by id once each and kept, no value for an id without a row; the texts of one
// person or item are then shared by all the rows that name them. Ids are row ids, mostly small and
// dense: those index a table directly, and only the others go through a hash.
template <typename T>
class LookUpById {
public:
    // `sql` takes the id as ?1; `read` turns the row the statement stands on into a T and must
    // copy what it keeps.
    LookUpById(SQLite::Database& db, const std::string& sql, std::function<T(const RowReader&)> read)
        : query_(db, sql), read_(std::move(read)) {}

    // Runs the query at most once for an id and gives null when there is no such row. The pointer
    // stays good as long as this object lives, through later calls too.
    const T* find(std::int64_t id) {
        std::int32_t* slot = nullptr;
        if (id >= 0 && id < DIRECT_IDS) {
            // Grows just far enough: id 5 in an empty table makes six places, all UNKNOWN until
            // they are asked for.
            if (std::size_t(id) >= direct_.size()) direct_.resize(std::size_t(id) + 1, UNKNOWN);
            slot = &direct_[std::size_t(id)];
        } else {
            // Negative ids and those from DIRECT_IDS up, so that one huge id does not stretch the
            // table. The address of a map element survives later insertions.
            slot = &others_.try_emplace(id, UNKNOWN).first->second;
        }
        if (*slot == UNKNOWN) {
            std::optional<T> value;
            query_.reset();
            query_.bind(1, id);
            // Without a row the value stays empty and is stored all the same, so a missing id is
            // not queried again.
            if (query_.step()) value = read_(query_);
            *slot = std::int32_t(values_.size());
            // The slot took the size before this push: the first value gets place 0, the next one
            // place 1.
            values_.push_back(std::move(value));
        }
        const std::optional<T>& value = values_[std::size_t(*slot)];
        return value ? &*value : nullptr;
    }

private:
    // Ids 0 to 4194303 are indexed directly; at four bytes each the table stays within 16 MiB.
    static constexpr std::int64_t DIRECT_IDS = 1 << 22;
    // Marks an id not asked for yet, in contrast to one whose place in values_ holds no value.
    static constexpr std::int32_t UNKNOWN = -1;
    RowReader query_;
    std::function<T(const RowReader&)> read_;
    std::vector<std::int32_t> direct_;                         // by id: the place in values_
    std::unordered_map<std::int64_t, std::int32_t> others_;
    std::deque<std::optional<T>> values_;                      // never moved, so that pointers stay
};

}  // namespace

// A status outside the known ones comes back as stored, so it still shows in the report.
QString status_label(const QString& status) {
    if (status == u"aktif") return QStringLiteral("Aktif");
    if (status == u"arizali") return QStringLiteral("Arızalı");
    if (status == u"hurda") return QStringLiteral("Hurda");
    if (status == u"kayip") return QStringLiteral("Kayıp");
    return status;
}

ReportService::ReportService(db::Session& session, std::optional<db::models::User> current_user)
    : session_(session), current_user_(std::move(current_user)) {}

SQLite::Database& ReportService::db() const { return session_.db(); }

// ---------------------------------------------------------------------------------------------
// Queries

// The three reports that need the current holder of every item take the latest transaction of
// every item in one statement (latest_transactions.h) and join the items and people to it here.

std::vector<HoldingsRecord> ReportService::get_personnel_equipment_report(std::optional<std::int64_t> personnel_id) {
    // Must outlive holding_of, whose entries point at the time stamps kept in here.
    const LatestTransactions latest = LatestTransactions::read(db());
    struct Holding {
        std::int64_t personnel_id;
        const std::string* checkout_timestamp;
    };
    std::unordered_map<std::int64_t, Holding> holding_of;  // by item id
    for (const auto& [equipment_id, l] : latest.all()) {
        const auto holder = l.holder();
        // Skips items that were given back, issues that name no one and, with a filter, the items
        // of other people.
        if (!holder || (is_set(personnel_id) && *holder != *personnel_id)) continue;
        holding_of.emplace(equipment_id, Holding{*holder, &l.timestamp});
    }
    // Nobody holds anything that fits the filter, so the items and people need not be read.
    if (holding_of.empty()) return {};

    // The items in barcode order, so that each person's items come in that order.
    std::unordered_map<std::int64_t, std::vector<HeldItemRecord>> held;  // by person id
    {
        // Reads every item and drops those not held, which spares a parameter for each held item.
        // The LEFT JOIN keeps an item without a category, shown below as "-".
        SQLite::Statement q(db(),
                            "SELECT e.id, e.barcode, e.marka, e.model, c.name, e.seri_no FROM equipment e "
                            "LEFT JOIN equipment_categories c ON c.id = e.category_id ORDER BY e.barcode");
        while (q.executeStep()) {
            const auto it = holding_of.find(q.getColumn(0).getInt64());
            if (it == holding_of.end()) continue;
            HeldItemRecord item;
            item.equipment_id = it->first;
            item.barcode = text_of(q.getColumn(1));
            item.name = equipment_display(item.barcode, optional_text(q.getColumn(2)), optional_text(q.getColumn(3)));
            item.category = q.getColumn(4).isNull() ? QStringLiteral("-") : text_of(q.getColumn(4));
            item.serial_no = optional_text(q.getColumn(5));
            item.checkout_date = time_of(*it->second.checkout_timestamp);
            // Appending in the order of the query is what keeps each person's list in barcode
            // order.
            held[it->second.personnel_id].push_back(std::move(item));
        }
    }

    // Everyone who holds items, a passive person too, marked so that the page and both exports show
    // it. By surname and first name in byte order; same-named people stay apart by id.
    std::string sql = "SELECT id, sicil_no, ad, soyad, rutbe, birim, is_active FROM personnel";
    // The parameter exists only with the filter; the bind below repeats the test because binding a
    // parameter that is not in the statement is an error.
    if (is_set(personnel_id)) sql += " WHERE id = ?1";
    sql += " ORDER BY soyad, ad, id";
    SQLite::Statement q(db(), sql);
    if (is_set(personnel_id)) q.bind(1, static_cast<std::int64_t>(*personnel_id));
    std::vector<HoldingsRecord> out;
    while (q.executeStep()) {
        const auto items = held.find(q.getColumn(0).getInt64());
        // Leaves out people who hold nothing. A holder without a row in personnel never comes up
        // in this loop and so gets no record.
        if (items == held.end()) continue;
        HoldingsRecord r;
        r.personnel_id = items->first;
        r.sicil_no = text_of(q.getColumn(1));
        r.full_name = full_name(text_of(q.getColumn(2)), text_of(q.getColumn(3)));
        r.rutbe = optional_text(q.getColumn(4));
        r.birim = optional_text(q.getColumn(5));
        r.is_active = q.getColumn(6).getInt() != 0;
        if (!r.is_active) r.full_name += QStringLiteral(" (pasif)");
        // The list can be moved out because an id comes up once in this query. The count below is
        // taken from the record, as the list in the map is spent after the move.
        r.equipment = std::move(items->second);
        r.equipment_count = static_cast<std::int64_t>(r.equipment.size());
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<EquipmentStatusRecord> ReportService::get_equipment_status_report(std::optional<std::int64_t> category_id,
                                                                              const std::optional<QString>& status) {
    // Used twice: first to collect the holders, then for each item to find its own latest
    // transaction.
    const LatestTransactions latest = LatestTransactions::read(db());
    struct Holder {
        bool exists = false;
        QString display;
        QString sicil_no;
    };
    std::unordered_map<std::int64_t, Holder> holders;  // by person id, only the people who hold items
    for (const auto& [equipment_id, l] : latest.all()) {
        // Makes an entry with exists still false; a person with several items gets a single one.
        if (const auto holder = l.holder()) holders.try_emplace(*holder);
    }
    if (!holders.empty()) {
        SQLite::Statement q(db(), "SELECT id, rutbe, ad, soyad, sicil_no FROM personnel");
        while (q.executeStep()) {
            const auto it = holders.find(q.getColumn(0).getInt64());
            if (it == holders.end()) continue;
            // Sets apart the holders found in the table from the mere ids collected above; those
            // still unmarked after the loop are erased.
            it->second.exists = true;
            it->second.display = person_display(optional_text(q.getColumn(1)), text_of(q.getColumn(2)), text_of(q.getColumn(3)));
            it->second.sicil_no = text_of(q.getColumn(4));
        }
        // A transaction naming a person who no longer exists leaves the item in the depot.
        std::erase_if(holders, [](const auto& entry) { return !entry.second.exists; });
    }

    // The accessories are counted per item before the join: joined directly, an item with three of
    // them would come out as three rows. COALESCE gives 0 to an item with none, and "WHERE 1" lets
    // each filter begin with AND.
    std::string sql =
        "SELECT e.id, e.barcode, c.name, e.marka, e.model, e.seri_no, e.durum, e.konum, COALESCE(a.n, 0) "
        "FROM equipment e "
        "LEFT JOIN equipment_categories c ON c.id = e.category_id "
        "LEFT JOIN (SELECT equipment_id, COUNT(*) AS n FROM equipment_accessories GROUP BY equipment_id) a "
        "       ON a.equipment_id = e.id "
        "WHERE 1";
    // The numbers are fixed, so the status is bound as ?2 even when no category is given.
    if (is_set(category_id)) sql += " AND e.category_id = ?1";
    if (is_set(status)) sql += " AND e.durum = ?2";
    // SQLite sorts NULL first, so the items without a category lead the list.
    sql += " ORDER BY c.name, e.barcode";

    SQLite::Statement q(db(), sql);
    if (is_set(category_id)) q.bind(1, static_cast<std::int64_t>(*category_id));
    if (is_set(status)) bind_text(q, 2, *status);

    std::vector<EquipmentStatusRecord> out;
    while (q.executeStep()) {
        EquipmentStatusRecord r;
        r.equipment_id = q.getColumn(0).getInt64();
        r.barcode = text_of(q.getColumn(1));
        r.category = q.getColumn(2).isNull() ? QStringLiteral("-") : text_of(q.getColumn(2));
        r.name = equipment_display(r.barcode, optional_text(q.getColumn(3)), optional_text(q.getColumn(4)));
        r.serial_no = optional_text(q.getColumn(5));
        r.status = text_of(q.getColumn(6));
        r.location = optional_text(q.getColumn(7));
        const LatestTransaction* l = latest.of(r.equipment_id);
        // An item never moved, one given back, one issued to no one and one whose holder has been
        // erased above all end at holders.end() and are shown as "Depoda".
        const std::optional<std::int64_t> holder_id = l ? l->holder() : std::nullopt;
        const auto holder = holder_id ? holders.find(*holder_id) : holders.end();
        if (holder != holders.end()) {
            r.holder = holder->second.display;
            r.holder_sicil = holder->second.sicil_no;
        } else {
            r.holder = QStringLiteral("Depoda");
            r.holder_sicil = QStringLiteral("-");
        }
        r.accessory_count = q.getColumn(8).getInt64();
        out.push_back(std::move(r));
    }
    return out;
}

// Numbers the texts of finished records again in this object, so the rows do not depend on where
// the records came from.
TransactionRows::TransactionRows(const std::vector<TransactionRecord>& records) {
    reserve(records.size());
    for (const TransactionRecord& record : records) push_back(record);
}

// Gives equal texts one number, which is the text's place in texts_: the first new text gets 0,
// the next 1, and a repeated one its old number. The texts must therefore keep their places once
// numbered.
TransactionRows::TextId TransactionRows::text_id(const QString& text) {
    if (const auto it = ids_.constFind(text); it != ids_.cend()) return *it;
    const auto id = static_cast<TextId>(texts_.size());
    texts_.push_back(text);
    ids_.insert(text, id);
    return id;
}

// The numbers in `texts` must come from text_id of this same object, since another one numbers its
// texts differently. The note and the location are passed as texts and numbered here.
void TransactionRows::add(std::int64_t transaction_id, const utils::LocalDateTime& timestamp, const Texts& texts,
                          const std::optional<QString>& note, const std::optional<QString>& location) {
    rows_.push_back(Row{transaction_id, timestamp.epoch_microseconds(), texts, optional_id(note), optional_id(location)});
}

void TransactionRows::push_back(const TransactionRecord& r) {
    add(r.transaction_id, r.timestamp,
        Texts{text_id(r.type), text_id(r.type_display), text_id(r.barcode), text_id(r.equipment_name),
              text_id(r.personnel_name), text_id(r.personnel_sicil), text_id(r.operator_name)},
        r.note, r.location);
}

// Builds a full record on every call, turning the numbers back into texts and the microseconds
// into a local time. A caller that needs several fields does better to take the record once.
TransactionRecord TransactionRows::operator[](std::size_t index) const {
    const Row& r = rows_.at(index);
    TransactionRecord out;
    out.transaction_id = r.transaction_id;
    out.timestamp = utils::LocalDateTime::from_epoch_microseconds(r.timestamp_us);
    out.type = texts_[r.texts.type];
    out.type_display = texts_[r.texts.type_display];
    out.barcode = texts_[r.texts.barcode];
    out.equipment_name = texts_[r.texts.equipment_name];
    out.personnel_name = texts_[r.texts.personnel_name];
    out.personnel_sicil = texts_[r.texts.personnel_sicil];
    out.operator_name = texts_[r.texts.operator_name];
    // NONE leaves the field without a value, which keeps a missing note apart from an empty one.
    if (r.note != NONE) out.note = texts_[r.note];
    if (r.location != NONE) out.location = texts_[r.location];
    return out;
}

TransactionRows ReportService::get_transaction_report(const std::optional<utils::LocalDateTime>& start_date,
                                                                     const std::optional<utils::LocalDateTime>& end_date,
                                                                     const std::optional<QString>& transaction_type,
                                                                     std::optional<std::int64_t> personnel_id,
                                                                     std::optional<std::int64_t> equipment_id) {
    // The transactions alone, in order; their items, people and operators are looked up once each.
    // A transaction whose item or operator no longer exists is left out; one whose person no longer
    // exists shows no person.
    // Only the conditions of the filters given, so that the time-stamp index serves a period.
    std::string where = " FROM transactions t WHERE 1";
    // Both bounds are inclusive and compared as texts. That works because the storage form has a
    // fixed width and puts the year first: "2024-03-05 …" sorts before "2024-12-01 …" as it does
    // in time.
    if (start_date) where += " AND t.timestamp >= ?1";
    if (end_date) where += " AND t.timestamp <= ?2";
    if (is_set(transaction_type)) where += " AND t.type = ?3";
    if (is_set(personnel_id)) where += " AND t.personnel_id = ?4";
    if (is_set(equipment_id)) where += " AND t.equipment_id = ?5";
    // Serves both the counting and the reading, so the two share their conditions and values. The
    // parameter numbers stay fixed whatever filters are given: the person alone is still bound as
    // ?4.
    const auto filtered = [&](const std::string& sql) {
        RowReader q(db(), sql);
        if (start_date) q.bind(1, storage_text(*start_date));
        if (end_date) q.bind(2, storage_text(*end_date));
        if (is_set(transaction_type)) q.bind(3, *transaction_type);
        if (is_set(personnel_id)) q.bind(4, static_cast<std::int64_t>(*personnel_id));
        if (is_set(equipment_id)) q.bind(5, static_cast<std::int64_t>(*equipment_id));
        return q;
    };
    // Counted first (from an index), so that the rows, which the reports page keeps as long as it
    // shows them, are neither moved while they are read nor followed by unused room.
    std::size_t count = 0;
    {
        RowReader c = filtered("SELECT COUNT(*)" + where);
        if (c.step()) count = static_cast<std::size_t>(c.integer(0));
    }
    // The id settles the order of transactions with the same time stamp: the one written later
    // comes first.
    RowReader q = filtered(
        "SELECT t.id, t.timestamp, t.type, t.equipment_id, t.personnel_id, t.operator_user_id, t.note, t.location" +
        where + " ORDER BY t.timestamp DESC, t.id DESC");

    // Each text is numbered once, when its item, person or operator is first met.
    TransactionRows out;
    // An upper bound: the count includes the transactions that the loop below leaves out.
    out.reserve(count);
    using TextId = TransactionRows::TextId;
    // Holds the numbers of the texts in `out`, not the texts, so a row costs no text copy for an
    // item already met.
    struct Item {
        TextId barcode, name;
    };
    struct Person {
        TextId display, sicil_no;
    };
    // The reader fills `out` while it looks up, so `out` must exist before these three and its
    // numbers are valid in it alone. The column places follow the order of the SELECT.
    LookUpById<Item> items(db(), "SELECT barcode, marka, model FROM equipment WHERE id = ?1", [&out](const RowReader& r) {
        const QString barcode = r.text(0);
        return Item{out.text_id(barcode), out.text_id(equipment_display(barcode, r.optional_text(1), r.optional_text(2)))};
    });
    LookUpById<Person> people(db(), "SELECT rutbe, ad, soyad, sicil_no FROM personnel WHERE id = ?1",
                              [&out](const RowReader& r) {
                                  return Person{out.text_id(person_display(r.optional_text(0), r.text(1), r.text(2))),
                                                out.text_id(r.text(3))};
                              });
    LookUpById<TextId> operators(db(), "SELECT full_name FROM users WHERE id = ?1",
                                 [&out](const RowReader& r) { return out.text_id(r.text(0)); });
    // The texts that recur in nearly every row are numbered once before the loop, which then needs
    // no hashing for them.
    const TextId issue = out.text_id(QString::fromLatin1(CIKIS));
    const TextId giving_back = out.text_id(QString::fromLatin1(GIRIS));
    const TextId issue_display = out.text_id(QStringLiteral("Çıkış"));
    const TextId return_display = out.text_id(QStringLiteral("Giriş"));
    const TextId no_one = out.text_id(QStringLiteral("-"));

    while (q.step()) {
        // NULL is tested first because it would be read as id 0. The pointer found stays good for
        // the rest of the row, as later look-ups do not move the values.
        const Item* item = q.is_null(3) ? nullptr : items.find(q.integer(3));
        const TextId* operator_name = q.is_null(5) ? nullptr : operators.find(q.integer(5));
        // Only the item and the operator are required here; a missing person is shown as "-"
        // below.
        if (item == nullptr || operator_name == nullptr) continue;
        // A view into the current row: it is used up before the next step, and a type other than
        // the two known ones is copied as a text of its own.
        const std::string_view type = q.bytes(2);
        const Person* person = q.is_null(4) ? nullptr : people.find(q.integer(4));
        out.add(q.integer(0), time_of(q.bytes(1)),
                TransactionRows::Texts{
                    .type = type == CIKIS ? issue : type == GIRIS ? giving_back : out.text_id(q.text(2)),
                    .type_display = type == CIKIS ? issue_display : return_display,
                    .barcode = item->barcode,
                    .equipment_name = item->name,
                    .personnel_name = person ? person->display : no_one,
                    .personnel_sicil = person ? person->sicil_no : no_one,
                    .operator_name = *operator_name,
                },
                q.optional_text(6), q.optional_text(7));
    }
    return out;
}

InventorySummary ReportService::get_inventory_summary() {
    InventorySummary s;
    {
        SQLite::Statement q(db(), "SELECT durum, COUNT(*) FROM equipment GROUP BY durum");
        std::unordered_map<QString, std::int64_t> by_status;
        while (q.executeStep()) by_status[text_of(q.getColumn(0))] = q.getColumn(1).getInt64();
        for (const char* value : STATUS_VALUES) {
            // The look-up gives 0 for a status no item has, so each of the listed ones gets its
            // line.
            const std::int64_t n = by_status[QString::fromLatin1(value)];
            s.status_counts.emplace_back(QString::fromLatin1(value), n);
            s.total_equipment += n;
        }
    }
    {
        // COUNT(e.id) skips the NULL that the LEFT JOIN leaves for an empty category and gives 0,
        // where COUNT(*) would give 1.
        SQLite::Statement q(db(),
                            "SELECT c.name, COUNT(e.id) FROM equipment_categories c "
                            "LEFT JOIN equipment e ON e.category_id = c.id GROUP BY c.id ORDER BY c.name");
        while (q.executeStep()) s.category_counts.emplace_back(text_of(q.getColumn(0)), q.getColumn(1).getInt64());
    }
    {
        // The comparison yields 1 or 0, so its sum is the number of active persons. Over an empty
        // table SUM gives NULL, which COALESCE turns into 0.
        SQLite::Statement q(db(), "SELECT COUNT(*), COALESCE(SUM(is_active = 1), 0) FROM personnel");
        q.executeStep();
        s.total_personnel = q.getColumn(0).getInt64();
        s.active_personnel = q.getColumn(1).getInt64();
    }
    // Every existing item whose latest transaction is an issue, whoever it names.
    s.equipment_out = LatestTransactions::count_out(db(), LatestTransactions::Out::Issued);
    {
        // Read once, so that both bounds belong to the same day even if midnight passes in
        // between.
        const QDate today = utils::now().date();
        const utils::LocalDateTime start(today, QTime(0, 0, 0), 0);
        // The last microsecond of the day, since the bound is inclusive: "23:59:59.999999" still
        // counts and the next midnight does not.
        const utils::LocalDateTime end(today, QTime(23, 59, 59), 999999);
        // Counts both kinds in one pass over the day: three issues and two returns give 3 and 2.
        // The COALESCE serves a day without transactions, when SUM gives NULL.
        SQLite::Statement q(db(),
                            "SELECT COALESCE(SUM(type = ?3), 0), COALESCE(SUM(type = ?4), 0) FROM transactions "
                            "WHERE timestamp >= ?1 AND timestamp <= ?2");
        bind_text(q, 1, storage_text(start));
        bind_text(q, 2, storage_text(end));
        q.bind(3, CIKIS);
        q.bind(4, GIRIS);
        q.executeStep();
        s.today_checkouts = q.getColumn(0).getInt64();
        s.today_checkins = q.getColumn(1).getInt64();
    }
    // Taken after the counting, so it marks when the figures were complete.
    s.generated_at = utils::now();
    return s;
}

}  // namespace varnolek::services
