/*
 * Lends SQLite connections to callers and takes them back through leases, and sorts SQLite's
 * errors into the few cases a user is told about. connect() reuses an idle connection that still
 * answers or opens a new one, and the lease's end leads to give_back(), which pools or closes it.
 * The idle list, the counters and the closed flag are shared between threads and guarded by one
 * mutex, while a leased connection belongs to its holder alone.
 */
#include "varnolek/db/engine.h"

#include "varnolek/utils/file_output.h"
#include "varnolek/utils/identifiers.h"

#include <sqlite3.h>

#include <QDir>
#include <QFileInfo>

#include <cstdio>

namespace varnolek::db {

namespace {

constexpr int BUSY_TIMEOUT_MS = 5000;
// Limits only the idle connections kept, not how many may be leased at once: with four idle, a
// fifth that comes back is closed.
constexpr std::size_t MAX_IDLE = 4;

// The trace sees the statement as prepared, so bound values (password hashes, personal data)
// never reach the echo.
int echo_statement(unsigned type, void*, void*, void* x) {
    if (type == SQLITE_TRACE_STMT && x != nullptr) {
        const char* sql = static_cast<const char*>(x);
        std::fputs(sql, stdout);
        std::fputc('\n', stdout);
        std::fflush(stdout);
    }
    return 0;
}

// The search fold of one ASCII character: only A to Z change.
char ascii_fold(char c) { return c >= 'A' && c <= 'Z' ? char(c + ('a' - 'A')) : c; }

// A text function of SQL over QString: NULL stays NULL. With `AsciiFold`, plain ASCII, the common
// case, is folded byte by byte without decoding.
template <QString (*Fold)(const QString&), bool AsciiFold>
void text_function_sql(sqlite3_context* context, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    const auto* text = sqlite3_value_text(argv[0]);
    const int size = sqlite3_value_bytes(argv[0]);
    if (text == nullptr) {
        sqlite3_result_null(context);
        return;
    }
    // Without AsciiFold this starts false, the scan ends at once and every text takes the general
    // path through Fold.
    bool ascii = AsciiFold;
    for (int i = 0; i < size && ascii; ++i) ascii = text[i] < 0x80;
    if (ascii) {
        // The extra byte keeps the request above zero for an empty text; sqlite3_malloc(0) returns
        // null, which would be reported as out of memory.
        auto* out = static_cast<char*>(sqlite3_malloc(size + 1));
        if (out == nullptr) {
            sqlite3_result_error_nomem(context);
            return;
        }
        // ASCII texts are folded here and all others by Fold, so both must agree on A to Z, or a
        // word would stop matching itself once a non-ASCII letter stands beside it.
        for (int i = 0; i < size; ++i) out[i] = ascii_fold(char(text[i]));
        // SQLite takes ownership of the buffer and frees it with sqlite3_free.
        sqlite3_result_text(context, out, size, sqlite3_free);
        return;
    }
    const QByteArray folded = Fold(QString::fromUtf8(reinterpret_cast<const char*>(text), size)).toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the bytes, which is needed because `folded` is destroyed
    // on return.
    sqlite3_result_text(context, folded.constData(), int(folded.size()), SQLITE_TRANSIENT);
}

void register_text_function(sqlite3* db, const char* name, void (*function)(sqlite3_context*, int, sqlite3_value**)) {
    // The deterministic flag lets SQLite compute a call with constant arguments once per statement
    // instead of once per row, so a registered function must depend on its argument alone.
    const int registered = sqlite3_create_function_v2(db, name, 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                      nullptr, function, nullptr, nullptr, nullptr);
    if (registered != SQLITE_OK) throw SQLite::Exception(db, registered);
}

}  // namespace

QString search_fold(const QString& text) { return utils::turkish_fold(text); }

std::string key_pragma(const QString& key) {
    std::string literal = key.toStdString();
    std::string quoted;
    quoted.reserve(literal.size() + 2);
    quoted.push_back('\'');
    for (char c : literal) {
        if (c == '\'') quoted.push_back('\'');
        quoted.push_back(c);
    }
    quoted.push_back('\'');
    return "PRAGMA key = " + quoted;
}

// OPEN_NOMUTEX leaves out SQLite's own locking of the connection, so two threads must never use
// one at the same time; handing it out through a single lease keeps to that.
Connection::Connection(const std::string& path, const std::optional<QString>& key, bool echo)
    : db_(path, SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE | SQLite::OPEN_NOMUTEX, BUSY_TIMEOUT_MS) {
    // Foreign keys are a setting of the connection, not of the file, so each new connection has to
    // turn them on again.
    db_.exec("PRAGMA foreign_keys = ON");
    db_.exec("PRAGMA journal_mode = WAL");
    db_.exec("PRAGMA synchronous = NORMAL");
    db_.exec("PRAGMA cache_size = -64000");
    db_.exec("PRAGMA temp_store = MEMORY");
    register_text_function(db_.getHandle(), SEARCH_FOLD, &text_function_sql<&search_fold, true>);
    // An identifier is also trimmed: it takes the general path.
    register_text_function(db_.getHandle(), IDENTIFIER_KEY, &text_function_sql<&utils::identifier_key, false>);
    if (key && !key->isEmpty()) {
        SQLite::Statement set_key(db_, key_pragma(*key));
        set_key.exec();
    }
    // Installed only now, so that the key statement is never echoed.
    if (echo) sqlite3_trace_v2(db_.getHandle(), SQLITE_TRACE_STMT, &echo_statement, nullptr);
}

// The map holds pointers, so a statement stays at its address when the map grows and references
// given out earlier remain valid.
SQLite::Statement& Connection::cached(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) {
        it = statements_.emplace(sql, std::make_unique<SQLite::Statement>(db_, sql)).first;
    } else {
        it->second->reset();
        // Resetting alone keeps the old values; after clearing, a parameter the caller forgets to
        // bind reads as NULL and not as the last use's value.
        it->second->clearBindings();
    }
    return *it->second;
}

Engine::Lease& Engine::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        // The connection already held goes back to its own engine before engine_ is overwritten.
        release();
        engine_ = other.engine_;
        connection_ = std::move(other.connection_);
    }
    return *this;
}

// Moving the connection out leaves the pointer null, so a second call, or the destructor after an
// explicit release, does nothing.
void Engine::Lease::release() {
    if (connection_ && engine_) engine_->give_back(std::move(connection_));
    connection_.reset();
}

Engine::Engine(QString db_path, std::optional<QString> encryption_key, bool echo)
    : path_(std::move(db_path)), key_(std::move(encryption_key)), echo_(echo) {}

// A lease keeps a plain pointer to its engine, so every lease must end before the engine is
// destroyed.
Engine::~Engine() = default;

Engine::Lease Engine::connect() {
    std::unique_ptr<Connection> connection;
    {
        std::lock_guard lock(mutex_);
        if (closed_) throw EngineClosedError();
        // Takes the connection returned last and drops each one that fails the probe, until one
        // answers or the pool is empty.
        while (!idle_.empty() && !connection) {
            connection = std::move(idle_.back());
            idle_.pop_back();
            bool alive = false;
            try {
                SQLite::Statement probe(connection->db(), "SELECT 1");
                alive = probe.executeStep();
            } catch (const SQLite::Exception&) {
                alive = false;
            }
            if (!alive) connection.reset();
        }
        if (connection) {
            ++in_use_;
            return Lease(this, std::move(connection));
        }
    }
    // Opened outside the lock: a locked file may keep the settings waiting for the busy timeout.
    connection = std::make_unique<Connection>(path_.toStdString(), key_, echo_);
    // close_all() may have run while the connection was being opened, so the flag is tested again.
    // In that case the new connection counts as opened but not as in use, and closes as the
    // exception leaves.
    std::lock_guard lock(mutex_);
    ++opened_;
    if (closed_) throw EngineClosedError();
    ++in_use_;
    return Lease(this, std::move(connection));
}

void Engine::give_back(std::unique_ptr<Connection> connection) {
    // Declared outside the locked block, so a connection that is not kept closes after the mutex
    // is released and other threads need not wait for it.
    std::unique_ptr<Connection> to_close;
    {
        std::lock_guard lock(mutex_);
        --in_use_;
        // A connection must never go back into the pool inside a transaction.
        if (!closed_ && idle_.size() < MAX_IDLE && sqlite3_get_autocommit(connection->db().getHandle()) != 0)
            idle_.push_back(std::move(connection));
        else
            to_close = std::move(connection);
    }
}

void Engine::close_all() {
    std::vector<std::unique_ptr<Connection>> to_close;
    std::lock_guard lock(mutex_);
    closed_ = true;
    to_close.swap(idle_);
    to_close.clear();
}

void Engine::reopen() {
    std::lock_guard lock(mutex_);
    closed_ = false;
}

bool Engine::is_closed() const {
    std::lock_guard lock(mutex_);
    return closed_;
}

std::size_t Engine::in_use() const {
    std::lock_guard lock(mutex_);
    return in_use_;
}

std::size_t Engine::connections_opened() const {
    std::lock_guard lock(mutex_);
    return opened_;
}

std::shared_ptr<Engine> create_db_engine(const QString& db_path, bool echo, const std::optional<QString>& encryption_key) {
    // Process-wide and the same for every engine: setting it again changes nothing.
    sqlite3_soft_heap_limit64(DATABASE_MEMORY_LIMIT);
    const QString folder = QFileInfo(db_path).absolutePath();
    if (!QDir().mkpath(folder)) throw std::runtime_error("cannot create the database folder: " + folder.toStdString());
    return std::make_shared<Engine>(db_path, encryption_key, echo);
}

bool is_database_locked(const std::exception& error) {
    const auto* sql = dynamic_cast<const SQLite::Exception*>(&error);
    if (!sql) return false;
    // The low byte is the primary code, so extended codes are caught too: SQLITE_BUSY_SNAPSHOT is
    // 517, and 517 & 0xff is 5, SQLITE_BUSY.
    const int code = sql->getErrorCode() & 0xff;
    return code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

bool is_disk_full(const std::exception& error) noexcept {
    const auto* sql = dynamic_cast<const SQLite::Exception*>(&error);
    return sql && (sql->getErrorCode() & 0xff) == SQLITE_FULL;
}

std::optional<QString> write_failure_message(const std::exception& error) {
    const auto* sql = dynamic_cast<const SQLite::Exception*>(&error);
    if (!sql) return std::nullopt;
    switch (sql->getErrorCode() & 0xff) {
        case SQLITE_FULL: return QString::fromUtf8(utils::DISK_FULL);
        case SQLITE_READONLY: return DATABASE_READ_ONLY_MESSAGE;
        case SQLITE_IOERR: return DISK_ERROR_MESSAGE;
        default: return std::nullopt;
    }
}

void rethrow_database_error(const SQLite::Exception& error, const QString& db_path) {
    if ((error.getErrorCode() & 0xff) == SQLITE_IOERR) {
        // The database and the journal files SQLite keeps beside it.
        for (const char* suffix : {"", "-wal", "-shm", "-journal"}) {
            const QFileInfo file(db_path + QLatin1String(suffix));
            // Keeps the original text but carries the read-only code, which
            // write_failure_message() turns into the read-only message.
            if (file.exists() && !file.isWritable()) throw SQLite::Exception(std::string(error.what()), SQLITE_READONLY);
        }
    }
    // A bare throw passes on the exception being handled with its type intact; called outside a
    // catch block it would end the program.
    throw;
}

bool verify_database(Engine& engine) noexcept {
    try {
        auto lease = engine.connect();
        // Declared after the lease, so the statement is finalised before the connection goes back
        // to the pool.
        SQLite::Statement probe(lease->db(), "SELECT 1");
        return probe.executeStep() && probe.getColumn(0).getInt() == 1;
    } catch (...) {
        return false;
    }
}

}  // namespace varnolek::db
