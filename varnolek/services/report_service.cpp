#include "varnolek/services/report_service.h"

#include "varnolek/db/session.h"
#include "varnolek/export/cell_text.h"
#include "varnolek/export/report_pdf.h"
#include "varnolek/export/xlsx_writer.h"
#include "varnolek/services/latest_transactions.h"
#include "varnolek/services/refusal.h"
#include "varnolek/utils/file_output.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Exception.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <deque>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>

namespace varnolek::services {

namespace {

using exporting::PdfColor;
using exporting::PdfFlow;
using exporting::PdfFont;
using exporting::PdfParagraphStyle;
using exporting::PdfTableStyle;
using exporting::XlsxFormat;
using exporting::XlsxSheet;
using exporting::XlsxWorkbook;

constexpr auto CIKIS = "CIKIS";
constexpr auto GIRIS = "GIRIS";
const std::array<const char*, 4> STATUS_VALUES = {"aktif", "arizali", "hurda", "kayip"};

QString text_of(const SQLite::Column& c) {
    return QString::fromUtf8(static_cast<const char*>(c.getBlob()), c.getBytes());
}

std::optional<QString> optional_text(const SQLite::Column& c) {
    if (c.isNull()) return std::nullopt;
    return text_of(c);
}

// Reads the stored 26-character form "YYYY-MM-DD HH:MM:SS.ffffff" straight from its bytes; a report
// reads hundreds of thousands of them. Anything else goes through the general parser.
std::optional<utils::LocalDateTime> fast_storage_time(const char* p, int n) {
    if (n != 26 || p[4] != '-' || p[7] != '-' || p[10] != ' ' || p[13] != ':' || p[16] != ':' || p[19] != '.') {
        return std::nullopt;
    }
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
    if (!date.isValid() || h > 23 || mi > 59 || sec > 59) return std::nullopt;
    return utils::LocalDateTime(date, QTime(h, mi, sec), us);
}

utils::LocalDateTime time_of(std::string_view stored) {
    if (auto fast = fast_storage_time(stored.data(), static_cast<int>(stored.size()))) return *fast;
    const QString text = QString::fromUtf8(stored.data(), static_cast<qsizetype>(stored.size()));
    const auto parsed = utils::LocalDateTime::parse(text);
    if (!parsed) throw std::runtime_error("unreadable time stamp in the database: " + text.toStdString());
    return *parsed;
}

bool has_text(const std::optional<QString>& s) { return s && !s->isEmpty(); }

QString full_name(const QString& ad, const QString& soyad) { return ad + u' ' + soyad; }

QString person_display(const std::optional<QString>& rutbe, const QString& ad, const QString& soyad) {
    return has_text(rutbe) ? *rutbe + u' ' + full_name(ad, soyad) : full_name(ad, soyad);
}

QString equipment_display(const QString& barcode, const std::optional<QString>& marka,
                          const std::optional<QString>& model) {
    if (has_text(marka) && has_text(model)) return *marka + u' ' + *model;
    if (has_text(marka)) return *marka;
    if (has_text(model)) return *model;
    return barcode;
}

QString storage_text(const utils::LocalDateTime& t) { return t.to_storage_string(); }

bool is_set(const std::optional<std::int64_t>& id) { return id && *id != 0; }
bool is_set(const std::optional<QString>& s) { return s && !s->isEmpty(); }

void bind_text(SQLite::Statement& q, int index, const QString& text) { q.bind(index, text.toUtf8().toStdString()); }

// A statement read through the bare interface, for the queries of hundreds of thousands of rows: a
// SQLite::Column per value costs a shared-pointer copy. Errors pass on as SQLite::Exception.
class RowReader {
public:
    RowReader(SQLite::Database& db, const std::string& sql) : handle_(db.getHandle()) {
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(handle_, sql.c_str(), int(sql.size()), &raw, nullptr) != SQLITE_OK)
            throw SQLite::Exception(handle_, sqlite3_errcode(handle_));
        statement_.reset(raw);
    }

    void bind(int index, std::int64_t value) { check(sqlite3_bind_int64(statement_.get(), index, value)); }
    void bind(int index, const QString& text) {
        const QByteArray utf8 = text.toUtf8();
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

    bool is_null(int column) const { return sqlite3_column_type(statement_.get(), column) == SQLITE_NULL; }
    std::int64_t integer(int column) const { return sqlite3_column_int64(statement_.get(), column); }
    std::string_view bytes(int column) const {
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
    sqlite3* handle_;
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> statement_{nullptr, sqlite3_finalize};
};

// Values looked up by id once each and kept, no value for an id without a row; the texts of one
// person or item are then shared by all the rows that name them. Ids are row ids, mostly small and
// dense: those index a table directly, and only the others go through a hash.
template <typename T>
class LookUpById {
public:
    LookUpById(SQLite::Database& db, const std::string& sql, T (*read)(const RowReader&)) : query_(db, sql), read_(read) {}

    const T* find(std::int64_t id) {
        std::int32_t* slot = nullptr;
        if (id >= 0 && id < DIRECT_IDS) {
            if (std::size_t(id) >= direct_.size()) direct_.resize(std::size_t(id) + 1, UNKNOWN);
            slot = &direct_[std::size_t(id)];
        } else {
            slot = &others_.try_emplace(id, UNKNOWN).first->second;
        }
        if (*slot == UNKNOWN) {
            std::optional<T> value;
            query_.reset();
            query_.bind(1, id);
            if (query_.step()) value = read_(query_);
            *slot = std::int32_t(values_.size());
            values_.push_back(std::move(value));
        }
        const std::optional<T>& value = values_[std::size_t(*slot)];
        return value ? &*value : nullptr;
    }

private:
    static constexpr std::int64_t DIRECT_IDS = 1 << 22;
    static constexpr std::int32_t UNKNOWN = -1;
    RowReader query_;
    T (*read_)(const RowReader&);
    std::vector<std::int32_t> direct_;                         // by id: the place in values_
    std::unordered_map<std::int64_t, std::int32_t> others_;
    std::deque<std::optional<T>> values_;                      // never moved, so that pointers stay
};

}  // namespace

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
    const LatestTransactions latest = LatestTransactions::read(db());
    struct Holding {
        std::int64_t personnel_id;
        const std::string* checkout_timestamp;
    };
    std::unordered_map<std::int64_t, Holding> holding_of;  // by item id
    for (const auto& [equipment_id, l] : latest.all()) {
        const auto holder = l.holder();
        if (!holder || (is_set(personnel_id) && *holder != *personnel_id)) continue;
        holding_of.emplace(equipment_id, Holding{*holder, &l.timestamp});
    }
    if (holding_of.empty()) return {};

    // The items in barcode order, so that each person's items come in that order.
    std::unordered_map<std::int64_t, std::vector<HeldItemRecord>> held;  // by person id
    {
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
            held[it->second.personnel_id].push_back(std::move(item));
        }
    }

    // Everyone who holds items, a passive person too, marked so that the page and both exports show
    // it. By surname and first name in byte order; same-named people stay apart by id.
    std::string sql = "SELECT id, sicil_no, ad, soyad, rutbe, birim, is_active FROM personnel";
    if (is_set(personnel_id)) sql += " WHERE id = ?1";
    sql += " ORDER BY soyad, ad, id";
    SQLite::Statement q(db(), sql);
    if (is_set(personnel_id)) q.bind(1, static_cast<std::int64_t>(*personnel_id));
    std::vector<HoldingsRecord> out;
    while (q.executeStep()) {
        const auto items = held.find(q.getColumn(0).getInt64());
        if (items == held.end()) continue;
        HoldingsRecord r;
        r.personnel_id = items->first;
        r.sicil_no = text_of(q.getColumn(1));
        r.full_name = full_name(text_of(q.getColumn(2)), text_of(q.getColumn(3)));
        r.rutbe = optional_text(q.getColumn(4));
        r.birim = optional_text(q.getColumn(5));
        r.is_active = q.getColumn(6).getInt() != 0;
        if (!r.is_active) r.full_name += QStringLiteral(" (pasif)");
        r.equipment = std::move(items->second);
        r.equipment_count = static_cast<std::int64_t>(r.equipment.size());
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<EquipmentStatusRecord> ReportService::get_equipment_status_report(std::optional<std::int64_t> category_id,
                                                                              const std::optional<QString>& status) {
    const LatestTransactions latest = LatestTransactions::read(db());
    struct Holder {
        bool exists = false;
        QString display;
        QString sicil_no;
    };
    std::unordered_map<std::int64_t, Holder> holders;  // by person id, only the people who hold items
    for (const auto& [equipment_id, l] : latest.all()) {
        if (const auto holder = l.holder()) holders.try_emplace(*holder);
    }
    if (!holders.empty()) {
        SQLite::Statement q(db(), "SELECT id, rutbe, ad, soyad, sicil_no FROM personnel");
        while (q.executeStep()) {
            const auto it = holders.find(q.getColumn(0).getInt64());
            if (it == holders.end()) continue;
            it->second.exists = true;
            it->second.display = person_display(optional_text(q.getColumn(1)), text_of(q.getColumn(2)), text_of(q.getColumn(3)));
            it->second.sicil_no = text_of(q.getColumn(4));
        }
        // A transaction naming a person who no longer exists leaves the item in the depot.
        std::erase_if(holders, [](const auto& entry) { return !entry.second.exists; });
    }

    std::string sql =
        "SELECT e.id, e.barcode, c.name, e.marka, e.model, e.seri_no, e.durum, e.konum, COALESCE(a.n, 0) "
        "FROM equipment e "
        "LEFT JOIN equipment_categories c ON c.id = e.category_id "
        "LEFT JOIN (SELECT equipment_id, COUNT(*) AS n FROM equipment_accessories GROUP BY equipment_id) a "
        "       ON a.equipment_id = e.id "
        "WHERE 1";
    if (is_set(category_id)) sql += " AND e.category_id = ?1";
    if (is_set(status)) sql += " AND e.durum = ?2";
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

std::vector<TransactionRecord> ReportService::get_transaction_report(const std::optional<utils::LocalDateTime>& start_date,
                                                                     const std::optional<utils::LocalDateTime>& end_date,
                                                                     const std::optional<QString>& transaction_type,
                                                                     std::optional<std::int64_t> personnel_id,
                                                                     std::optional<std::int64_t> equipment_id) {
    // The transactions alone, in order; their items, people and operators are looked up once each.
    // A transaction whose item or operator no longer exists is left out; one whose person no longer
    // exists shows no person.
    // Only the conditions of the filters given, so that the time-stamp index serves a period.
    std::string where = " FROM transactions t WHERE 1";
    if (start_date) where += " AND t.timestamp >= ?1";
    if (end_date) where += " AND t.timestamp <= ?2";
    if (is_set(transaction_type)) where += " AND t.type = ?3";
    if (is_set(personnel_id)) where += " AND t.personnel_id = ?4";
    if (is_set(equipment_id)) where += " AND t.equipment_id = ?5";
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
    RowReader q = filtered(
        "SELECT t.id, t.timestamp, t.type, t.equipment_id, t.personnel_id, t.operator_user_id, t.note, t.location" +
        where + " ORDER BY t.timestamp DESC, t.id DESC");

    struct Item {
        QString barcode;
        QString name;
    };
    struct Person {
        QString display;
        QString sicil_no;
    };
    LookUpById<Item> items(db(), "SELECT barcode, marka, model FROM equipment WHERE id = ?1", [](const RowReader& r) {
        Item item{r.text(0), {}};
        item.name = equipment_display(item.barcode, r.optional_text(1), r.optional_text(2));
        return item;
    });
    LookUpById<Person> people(db(), "SELECT rutbe, ad, soyad, sicil_no FROM personnel WHERE id = ?1",
                              [](const RowReader& r) {
                                  return Person{person_display(r.optional_text(0), r.text(1), r.text(2)), r.text(3)};
                              });
    LookUpById<QString> operators(db(), "SELECT full_name FROM users WHERE id = ?1",
                                  [](const RowReader& r) { return r.text(0); });
    const QString issue = QString::fromLatin1(CIKIS);
    const QString giving_back = QString::fromLatin1(GIRIS);
    const QString no_one = QStringLiteral("-");

    std::vector<TransactionRecord> out;
    out.reserve(count);
    while (q.step()) {
        const Item* item = q.is_null(3) ? nullptr : items.find(q.integer(3));
        const QString* operator_name = q.is_null(5) ? nullptr : operators.find(q.integer(5));
        if (item == nullptr || operator_name == nullptr) continue;
        const std::string_view type = q.bytes(2);
        const Person* person = q.is_null(4) ? nullptr : people.find(q.integer(4));
        // Built in place: the shared texts are copied once, straight into the record.
        out.push_back(TransactionRecord{
            .transaction_id = q.integer(0),
            .timestamp = time_of(q.bytes(1)),
            .type = type == CIKIS ? issue : type == GIRIS ? giving_back : q.text(2),
            .type_display = type == CIKIS ? QStringLiteral("Çıkış") : QStringLiteral("Giriş"),
            .barcode = item->barcode,
            .equipment_name = item->name,
            .personnel_name = person ? person->display : no_one,
            .personnel_sicil = person ? person->sicil_no : no_one,
            .operator_name = *operator_name,
            .note = q.optional_text(6),
            .location = q.optional_text(7),
        });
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
            const std::int64_t n = by_status[QString::fromLatin1(value)];
            s.status_counts.emplace_back(QString::fromLatin1(value), n);
            s.total_equipment += n;
        }
    }
    {
        SQLite::Statement q(db(),
                            "SELECT c.name, COUNT(e.id) FROM equipment_categories c "
                            "LEFT JOIN equipment e ON e.category_id = c.id GROUP BY c.id ORDER BY c.name");
        while (q.executeStep()) s.category_counts.emplace_back(text_of(q.getColumn(0)), q.getColumn(1).getInt64());
    }
    {
        SQLite::Statement q(db(), "SELECT COUNT(*), COALESCE(SUM(is_active = 1), 0) FROM personnel");
        q.executeStep();
        s.total_personnel = q.getColumn(0).getInt64();
        s.active_personnel = q.getColumn(1).getInt64();
    }
    // Every existing item whose latest transaction is an issue, whoever it names.
    s.equipment_out = LatestTransactions::count_out(db(), LatestTransactions::Out::Issued);
    {
        const QDate today = utils::now().date();
        const utils::LocalDateTime start(today, QTime(0, 0, 0), 0);
        const utils::LocalDateTime end(today, QTime(23, 59, 59), 999999);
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
    s.generated_at = utils::now();
    return s;
}

// ---------------------------------------------------------------------------------------------
// Shared by both exports

namespace {

enum class Kind { Holdings, EquipmentStatus, Transactions, Summary, Unknown };

Kind kind_of(const QString& report_type) {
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

bool has_path(const std::optional<QString>& path) { return path && !path->isEmpty(); }

QString dash_if_empty(const std::optional<QString>& s) { return has_text(s) ? *s : QStringLiteral("-"); }

QString table_time(const utils::LocalDateTime& t) { return t.strftime(QStringLiteral("%d.%m.%Y %H:%M")); }

// Characters, not UTF-16 units.
int character_count(const QString& s) {
    int n = 0;
    for (const QChar c : s) {
        if (!c.isLowSurrogate()) ++n;
    }
    return n;
}

// ---------------------------------------------------------------------------------------------
// XLSX

// Sheets of more rows than this are written a row at a time.
constexpr std::size_t LARGE_SHEET_ROWS = 5000;
constexpr int MAX_COLUMN_WIDTH = 40;

struct HeaderStyle {
    XlsxFormat header;  // bold white text, solid #4C69A5 fill, centred, thin border
    XlsxFormat border;  // data cells: the thin border alone
};

// Writes a table row by row and keeps the widest value of each column for the widths.
class TableWriter {
public:
    TableWriter(XlsxSheet& sheet, const HeaderStyle& style, const QStringList& headers)
        : sheet_(sheet), style_(style), widest_(headers.size(), 0) {
        for (int c = 0; c < headers.size(); ++c) {
            sheet_.write_text(0, c, headers[c], style_.header);
            note(c, character_count(headers[c]));
        }
    }
    void text(int col, const QString& value) {
        const QString cell = exporting::xlsx_cell_text(value);
        sheet_.write_text(row_, col, cell, style_.border);
        note(col, character_count(cell));
    }
    void number(int col, std::int64_t value) {
        sheet_.write_number(row_, col, static_cast<double>(value), style_.border);
        note(col, value == 0 ? 0 : static_cast<int>(QString::number(value).size()));
    }
    void next_row() { ++row_; }
    void finish() {
        for (int c = 0; c < int(widest_.size()); ++c) sheet_.set_column_stored_width(c, c, std::min(widest_[c] + 2, MAX_COLUMN_WIDTH));
    }

private:
    void note(int col, int n) { widest_[col] = std::max(widest_[col], n); }
    XlsxSheet& sheet_;
    const HeaderStyle& style_;
    std::vector<int> widest_;
    int row_ = 1;
};

void write_personnel_equipment_excel(XlsxSheet& ws, const std::vector<HoldingsRecord>& data, const HeaderStyle& style) {
    TableWriter t(ws, style,
                  {"Sicil No", "Ad Soyad", "Rütbe", "Birim", "Barkod", "Ekipman", "Kategori", "Çıkış Tarihi"});
    for (const HoldingsRecord& person : data) {
        for (const HeldItemRecord& item : person.equipment) {
            t.text(0, person.sicil_no);
            t.text(1, person.full_name);
            t.text(2, dash_if_empty(person.rutbe));
            t.text(3, dash_if_empty(person.birim));
            t.text(4, item.barcode);
            t.text(5, item.name);
            t.text(6, item.category);
            t.text(7, table_time(item.checkout_date));
            t.next_row();
        }
    }
    t.finish();
}

void write_equipment_status_excel(XlsxSheet& ws, const std::vector<EquipmentStatusRecord>& data,
                                  const HeaderStyle& style) {
    TableWriter t(ws, style,
                  {"Barkod", "Kategori", "Marka/Model", "Seri No", "Durum", "Konum", "Zimmetli", "Sicil No", "Aksesuar"});
    for (const EquipmentStatusRecord& r : data) {
        t.text(0, r.barcode);
        t.text(1, r.category);
        t.text(2, r.name);
        t.text(3, dash_if_empty(r.serial_no));
        t.text(4, r.status);
        t.text(5, dash_if_empty(r.location));
        t.text(6, r.holder);
        t.text(7, r.holder_sicil);
        t.number(8, r.accessory_count);
        t.next_row();
    }
    t.finish();
}

void write_transactions_excel(XlsxSheet& ws, const std::vector<TransactionRecord>& data, const HeaderStyle& style) {
    TableWriter t(ws, style, {"Tarih/Saat", "İşlem", "Barkod", "Ekipman", "Personel", "Sicil No", "Operatör", "Not"});
    for (const TransactionRecord& r : data) {
        t.text(0, table_time(r.timestamp));
        t.text(1, r.type_display);
        t.text(2, r.barcode);
        t.text(3, r.equipment_name);
        t.text(4, r.personnel_name);
        t.text(5, r.personnel_sicil);
        t.text(6, r.operator_name);
        t.text(7, dash_if_empty(r.note));
        t.next_row();
    }
    t.finish();
}

void write_inventory_summary_excel(XlsxWorkbook& book, XlsxSheet& ws, const InventorySummary& s) {
    const XlsxFormat title = book.format({.bold = true, .font_size = 14});
    const XlsxFormat bold = book.format({.bold = true});
    auto number = [&](int row, const QString& label, std::int64_t value) {
        ws.write_text(row, 0, label);
        ws.write_number(row, 1, static_cast<double>(value));
    };
    ws.write_text(0, 0, QStringLiteral("ENVANTER ÖZETİ"), title);
    ws.write_text(1, 0, QStringLiteral("Oluşturma Tarihi: ") + table_time(s.generated_at));
    ws.write_text(3, 0, QStringLiteral("Genel İstatistikler"), bold);
    number(4, QStringLiteral("Toplam Ekipman:"), s.total_equipment);
    number(5, QStringLiteral("Dışarıda Ekipman:"), s.equipment_out);
    number(6, QStringLiteral("Toplam Personel:"), s.total_personnel);
    number(7, QStringLiteral("Aktif Personel:"), s.active_personnel);
    ws.write_text(9, 0, QStringLiteral("Bugünkü İşlemler"), bold);
    number(10, QStringLiteral("Çıkış:"), s.today_checkouts);
    number(11, QStringLiteral("Giriş:"), s.today_checkins);
    ws.write_text(13, 0, QStringLiteral("Ekipman Durumları"), bold);
    int row = 14;
    for (const auto& [status, count] : s.status_counts) number(row++, status_label(status), count);
    ++row;
    ws.write_text(row++, 0, QStringLiteral("Kategori Bazlı Dağılım"), bold);
    for (const auto& [name, count] : s.category_counts) number(row++, name, count);
    ws.set_column_stored_width(0, 0, 25);
    ws.set_column_stored_width(1, 1, 15);
}

// A sheet cell cannot hold most control characters. Rather than a refusal of the whole export
// that names nothing, the first such character is reported with its record and column, so that the
// user can mend that one record.
class ControlCharacterCheck {
public:
    // `record` names the record ("Ekipman TB-001"); when that name itself holds such a character,
    // the record's number stands in for it.
    ControlCharacterCheck(const QString& kind, const QString& name, std::int64_t id)
        : record_(kind + u' ' + (exporting::forbidden_control(name) ? u'#' + QString::number(id) : name)) {}

    const ControlCharacterCheck& field(const char* column, const QString& text) const {
        if (const auto code = exporting::forbidden_control(text))
            throw Refusal(exporting::forbidden_control_message(record_, QString::fromUtf8(column), *code));
        return *this;
    }
    const ControlCharacterCheck& field(const char* column, const std::optional<QString>& text) const {
        return text ? field(column, *text) : *this;
    }

private:
    QString record_;
};

void refuse_control_characters(const ReportData& data) {
    if (const auto* holdings = std::get_if<std::vector<HoldingsRecord>>(&data)) {
        for (const HoldingsRecord& p : *holdings) {
            ControlCharacterCheck(QStringLiteral("Personel"), p.sicil_no, p.personnel_id)
                .field("Sicil No", p.sicil_no)
                .field("Ad Soyad", p.full_name)
                .field("Rütbe", p.rutbe)
                .field("Birim", p.birim);
            for (const HeldItemRecord& item : p.equipment)
                ControlCharacterCheck(QStringLiteral("Ekipman"), item.barcode, item.equipment_id)
                    .field("Barkod", item.barcode)
                    .field("Ekipman", item.name)
                    .field("Kategori", item.category);
        }
    } else if (const auto* items = std::get_if<std::vector<EquipmentStatusRecord>>(&data)) {
        for (const EquipmentStatusRecord& r : *items)
            ControlCharacterCheck(QStringLiteral("Ekipman"), r.barcode, r.equipment_id)
                .field("Barkod", r.barcode)
                .field("Kategori", r.category)
                .field("Marka/Model", r.name)
                .field("Seri No", r.serial_no)
                .field("Durum", r.status)
                .field("Konum", r.location)
                .field("Zimmetli", r.holder)
                .field("Sicil No", r.holder_sicil);
    } else if (const auto* moves = std::get_if<std::vector<TransactionRecord>>(&data)) {
        for (const TransactionRecord& r : *moves)
            ControlCharacterCheck(QStringLiteral("İşlem"), QStringLiteral("#") + QString::number(r.transaction_id),
                                  r.transaction_id)
                .field("İşlem", r.type_display)
                .field("Barkod", r.barcode)
                .field("Ekipman", r.equipment_name)
                .field("Personel", r.personnel_name)
                .field("Sicil No", r.personnel_sicil)
                .field("Operatör", r.operator_name)
                .field("Not", r.note);
    } else if (const auto* summary = std::get_if<InventorySummary>(&data)) {
        for (const auto& [name, count] : summary->category_counts)
            ControlCharacterCheck(QStringLiteral("Kategori"), name, 0).field("Ad", name);
        for (const auto& [status, count] : summary->status_counts)
            ControlCharacterCheck(QStringLiteral("Durum"), status, 0).field("Durum", status_label(status));
    }
}

std::size_t row_count(Kind kind, const ReportData& data) {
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
        if (const auto* d = std::get_if<std::vector<TransactionRecord>>(&data)) return d->size();
        return 0;
    default:
        return 0;
    }
}

QString sheet_title(Kind kind) {
    switch (kind) {
    case Kind::Holdings: return QStringLiteral("Personel Zimmet");
    case Kind::EquipmentStatus: return QStringLiteral("Ekipman Durumu");
    case Kind::Transactions: return QStringLiteral("İşlem Geçmişi");
    case Kind::Summary: return QStringLiteral("Envanter Özeti");
    case Kind::Unknown: break;
    }
    return QStringLiteral("Sheet");
}

// ---------------------------------------------------------------------------------------------
// PDF

const PdfColor BLACK{0, 0, 0};
const PdfColor HEADER_BLUE{76, 105, 165};
const PdfColor HEADER_TEXT{245, 245, 245};
const PdfColor GRID_GREY{128, 128, 128};
const PdfColor WHITE{255, 255, 255};
const PdfColor LIGHT_GREY{242, 242, 242};

constexpr double CM = exporting::PDF_POINTS_PER_CM;

struct PdfStyles {
    PdfParagraphStyle title{PdfFont::HelveticaBold, 16, 22, true, BLACK, 0, 20};
    PdfParagraphStyle subtitle{PdfFont::Helvetica, 10, 12, true, GRID_GREY, 0, 20};
    PdfParagraphStyle heading{PdfFont::HelveticaBoldOblique, 12, 14, false, BLACK, 12, 6};
    PdfParagraphStyle body{PdfFont::Helvetica, 10, 12, false, BLACK, 0, 0};
};

PdfTableStyle report_table(bool alternate) {
    PdfTableStyle s;
    s.header_row = true;
    s.header_font = PdfFont::HelveticaBold;
    s.header_size = 9;
    s.header_fill = HEADER_BLUE;
    s.header_text = HEADER_TEXT;
    s.header_bottom_padding = 8;
    s.body_font = PdfFont::Helvetica;
    s.body_size = 8;
    s.body_text = BLACK;
    s.body_fill = WHITE;
    if (alternate) s.alternate_fill = LIGHT_GREY;
    s.grid = GRID_GREY;
    return s;
}

PdfTableStyle summary_table(bool label_fill) {
    PdfTableStyle s;
    s.body_font = PdfFont::Helvetica;
    s.body_size = 10;
    s.body_text = BLACK;
    if (label_fill) s.first_column_fill = LIGHT_GREY;
    s.grid = GRID_GREY;
    return s;
}

// The first `n` characters (not UTF-16 units), without a mark.
QString first_characters(const QString& s, int n) {
    qsizetype end = 0;
    for (int count = 0; count < n && end < s.size(); ++count) {
        end += (s.at(end).isHighSurrogate() && end + 1 < s.size()) ? 2 : 1;
    }
    return s.left(end);
}

std::vector<double> cm_widths(std::initializer_list<double> cms) {
    std::vector<double> out;
    for (double c : cms) out.push_back(c * CM);
    return out;
}

void write_personnel_equipment_pdf(PdfFlow& flow, const std::vector<HoldingsRecord>& data, const PdfStyles& styles) {
    const auto widths = cm_widths({3, 6, 3, 3});
    const PdfTableStyle table = report_table(false);
    for (const HoldingsRecord& person : data) {
        flow.paragraph(person.full_name + QStringLiteral(" (") + person.sicil_no + u')', styles.heading);
        QStringList parts;
        if (has_text(person.rutbe)) parts.append(QStringLiteral("Rütbe: ") + *person.rutbe);
        if (has_text(person.birim)) parts.append(QStringLiteral("Birim: ") + *person.birim);
        if (!parts.isEmpty()) flow.paragraph(parts.join(QStringLiteral(" | ")), styles.body);
        flow.spacer(0.3 * CM);
        std::vector<QStringList> rows{{"Barkod", "Ekipman", "Kategori", "Çıkış Tarihi"}};
        for (const HeldItemRecord& item : person.equipment) {
            rows.push_back({item.barcode, item.name, item.category, item.checkout_date.strftime(QStringLiteral("%d.%m.%Y"))});
        }
        flow.table(widths, rows, table);
        flow.spacer(0.5 * CM);
    }
}

// The long tables are handed to the layout a row at a time, which draws them a page at a time.
void write_equipment_status_pdf(PdfFlow& flow, const std::vector<EquipmentStatusRecord>& data) {
    flow.table(cm_widths({3, 3, 5, 2, 5}), data.size() + 1, [&](std::size_t i) -> QStringList {
        if (i == 0) return {"Barkod", "Kategori", "Ekipman", "Durum", "Zimmetli"};
        const EquipmentStatusRecord& r = data[i - 1];
        return {r.barcode, r.category, first_characters(r.name, 30), r.status, first_characters(r.holder, 25)};
    }, report_table(true));
}

void write_transactions_pdf(PdfFlow& flow, const std::vector<TransactionRecord>& data) {
    flow.table(cm_widths({3.5, 2, 3, 5, 4}), data.size() + 1, [&](std::size_t i) -> QStringList {
        if (i == 0) return {"Tarih", "İşlem", "Barkod", "Personel", "Operatör"};
        const TransactionRecord& r = data[i - 1];
        return {table_time(r.timestamp), r.type_display, r.barcode, first_characters(r.personnel_name, 25),
                first_characters(r.operator_name, 20)};
    }, report_table(false));
}

void write_inventory_summary_pdf(PdfFlow& flow, const InventorySummary& s, const PdfStyles& styles) {
    const auto widths = cm_widths({8, 4});
    auto count_rows = [](const CountList& counts, bool labels) {
        std::vector<QStringList> rows;
        for (const auto& [key, n] : counts) rows.push_back({labels ? status_label(key) : key, QString::number(n)});
        return rows;
    };
    flow.paragraph(QStringLiteral("Genel İstatistikler"), styles.heading);
    flow.table(widths,
               {{"Toplam Ekipman", QString::number(s.total_equipment)},
                {"Dışarıda Ekipman", QString::number(s.equipment_out)},
                {"Toplam Personel", QString::number(s.total_personnel)},
                {"Aktif Personel", QString::number(s.active_personnel)}},
               summary_table(true));
    flow.spacer(0.5 * CM);
    flow.paragraph(QStringLiteral("Ekipman Durumları"), styles.heading);
    flow.table(widths, count_rows(s.status_counts, true), summary_table(false));
    flow.spacer(0.5 * CM);
    flow.paragraph(QStringLiteral("Kategori Dağılımı"), styles.heading);
    if (!s.category_counts.empty()) flow.table(widths, count_rows(s.category_counts, false), summary_table(false));
}

}  // namespace

ExportResult ReportService::export_to_excel(const QString& report_type, const ReportData& data,
                                            const std::optional<QString>& file_path) const {
    const Kind kind = kind_of(report_type);
    refuse_control_characters(data);
    XlsxWorkbook book({.constant_memory = row_count(kind, data) > LARGE_SHEET_ROWS});
    XlsxSheet ws = book.add_sheet(sheet_title(kind));
    HeaderStyle style;
    style.header = book.format({.bold = true, .font_color = 0xFFFFFF, .solid_fill = 0x4C69A5, .centered = true,
                                .thin_border = true});
    style.border = book.format({.thin_border = true});
    switch (kind) {
    case Kind::Holdings:
        write_personnel_equipment_excel(ws, data_as<std::vector<HoldingsRecord>>(data, report_type), style);
        break;
    case Kind::EquipmentStatus:
        write_equipment_status_excel(ws, data_as<std::vector<EquipmentStatusRecord>>(data, report_type), style);
        break;
    case Kind::Transactions:
        write_transactions_excel(ws, data_as<std::vector<TransactionRecord>>(data, report_type), style);
        break;
    case Kind::Summary:
        write_inventory_summary_excel(book, ws, data_as<InventorySummary>(data, report_type));
        break;
    case Kind::Unknown:
        break;
    }
    if (has_path(file_path)) {
        // Written by the one file writer, whose failure says in Turkish what failed and why.
        utils::write_file_atomic(*file_path, book.to_bytes());
        return *file_path;
    }
    return book.to_bytes();
}

ExportResult ReportService::export_to_pdf(const QString& report_type, const ReportData& data,
                                          const std::optional<QString>& file_path, const QString& title) const {
    const Kind kind = kind_of(report_type);
    const bool landscape = kind == Kind::EquipmentStatus || kind == Kind::Transactions;
    PdfFlow flow(landscape ? exporting::A4_HEIGHT_PT : exporting::A4_WIDTH_PT,
                 landscape ? exporting::A4_WIDTH_PT : exporting::A4_HEIGHT_PT);
    const PdfStyles styles;
    flow.paragraph(title, styles.title);
    flow.paragraph(QStringLiteral("Oluşturma Tarihi: ") + table_time(utils::now()), styles.subtitle);
    switch (kind) {
    case Kind::Holdings:
        write_personnel_equipment_pdf(flow, data_as<std::vector<HoldingsRecord>>(data, report_type), styles);
        break;
    case Kind::EquipmentStatus:
        write_equipment_status_pdf(flow, data_as<std::vector<EquipmentStatusRecord>>(data, report_type));
        break;
    case Kind::Transactions:
        write_transactions_pdf(flow, data_as<std::vector<TransactionRecord>>(data, report_type));
        break;
    case Kind::Summary:
        write_inventory_summary_pdf(flow, data_as<InventorySummary>(data, report_type), styles);
        break;
    case Kind::Unknown:
        break;
    }
    // The whole document is laid out before the file is touched.
    if (has_path(file_path)) {
        flow.save(*file_path);
        return *file_path;
    }
    return flow.to_bytes();
}

}  // namespace varnolek::services
