// The database engine: a small pool of SQLite connections to the one database file.
#pragma once

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QString>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <vector>

namespace varnolek::db {

class Engine;

// One physical connection with its cache of prepared statements.
class Connection {
public:
    Connection(const std::string& path, const std::optional<QString>& key, bool echo);
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    SQLite::Database& db() { return db_; }
    // A prepared statement for `sql`, reset and with cleared bindings. The reference stays valid
    // until the connection closes; two uses of the same text must not overlap.
    SQLite::Statement& cached(const std::string& sql);

private:
    SQLite::Database db_;
    // Declared after db_, so the statements are finalised before the connection closes.
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> statements_;
};

// Raised when a connection is asked for while the engine is closed (see Engine::close_all).
class EngineClosedError : public std::runtime_error {
public:
    EngineClosedError() : std::runtime_error("the database engine is closed") {}
};

class Engine : public std::enable_shared_from_this<Engine> {
public:
    // A connection taken from the pool; it goes back when the lease ends.
    class Lease {
    public:
        Lease() = default;
        Lease(Engine* engine, std::unique_ptr<Connection> connection)
            : engine_(engine), connection_(std::move(connection)) {}
        Lease(Lease&& other) noexcept = default;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease() { release(); }

        explicit operator bool() const { return connection_ != nullptr; }
        Connection& operator*() const { return *connection_; }
        Connection* operator->() const { return connection_.get(); }
        void release();

    private:
        Engine* engine_ = nullptr;
        std::unique_ptr<Connection> connection_;
    };

    Engine(QString db_path, std::optional<QString> encryption_key, bool echo);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    const QString& path() const { return path_; }
    bool echo() const { return echo_; }

    // An idle pooled connection that still answers "SELECT 1", else a newly opened one with the
    // connection settings applied. Throws SQLite::Exception when the file cannot be opened or is
    // no database, EngineClosedError while the engine is closed.
    Lease connect();

    // Closes every idle pooled connection (connections still leased close when they come back)
    // and refuses new connections until reopen(). A restore of the database file needs this.
    void close_all();
    void reopen();
    bool is_closed() const;
    // Connections currently handed out.
    std::size_t in_use() const;
    // Physical connections opened since the engine was made (each ran the connection settings once).
    std::size_t connections_opened() const;

private:
    void give_back(std::unique_ptr<Connection> connection);

    QString path_;
    std::optional<QString> key_;
    bool echo_;
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Connection>> idle_;
    std::size_t in_use_ = 0;
    std::size_t opened_ = 0;
    bool closed_ = false;
};

// What SQLite may hold in the whole process, its connections' page caches above all. Each connection
// asks for a page cache of 64000 KiB; once SQLite's memory nears this limit, a cache reuses its
// least recently used pages instead of growing, so that the caches the pages' workers fill do not
// add up to hundreds of megabytes beside a large export (an evicted page is read again from the
// operating system's file cache). SQLite's memory statistics, on by default, make this work.
inline constexpr std::int64_t DATABASE_MEMORY_LIMIT = 8 * 1024 * 1024;

// Makes the folder of `db_path` (with missing parents) and returns an engine on the file; opens no
// connection. Sets SQLite's soft heap limit of the process to DATABASE_MEMORY_LIMIT. With `echo`
// every statement's SQL text (never its bound values) goes to standard output.
// `encryption_key`: a non-empty key is set on every connection, after the other settings.
std::shared_ptr<Engine> create_db_engine(const QString& db_path, bool echo = false,
                                         const std::optional<QString>& encryption_key = std::nullopt);

// What the user is told when another connection or program held the database past the busy
// timeout, and the test for that error (SQLite's "database is locked" or "database table is locked").
inline const QString DATABASE_LOCKED_MESSAGE =
    QStringLiteral("Veritabanı şu an başka bir işlem tarafından kilitli. Lütfen tekrar deneyin.");
bool is_database_locked(const std::exception& error);

// True for SQLite's "database or disk is full": the error a screen names as a full disk.
bool is_disk_full(const std::exception& error) noexcept;

// What the user is told when SQLite could not write a change: the disk is full, the database file
// is read-only, or the disk failed; no value for any other error (SQLite's own English words are
// for the log only).
inline const QString DATABASE_READ_ONLY_MESSAGE =
    QStringLiteral("Veritabanı dosyası salt okunur; değişiklik kaydedilemedi.");
inline const QString DISK_ERROR_MESSAGE = QStringLiteral("Disk hatası; değişiklik kaydedilemedi.");
std::optional<QString> write_failure_message(const std::exception& error);

// Called while `error`, raised by a unit of work on the database at `db_path`, is being handled:
// rethrows it, but an I/O error while the database's files cannot be written as the read-only
// error it is (SQLite sees only a failed write where the file was made read-only while open).
[[noreturn]] void rethrow_database_error(const SQLite::Exception& error, const QString& db_path);

// True when a pooled connection answers "SELECT 1" with 1; every error gives false.
bool verify_database(Engine& engine) noexcept;

// The statement that sets a database key: the key as one correctly quoted SQL string literal.
std::string key_pragma(const QString& key);

// The SQL function, registered on every connection, that folds a text for searching: used on both
// sides of every search comparison, "search_fold(column) LIKE search_fold(?)". NULL stays NULL.
inline constexpr char SEARCH_FOLD[] = "search_fold";

// The fold itself: utils::turkish_fold.
QString search_fold(const QString& text);

// The SQL function, registered on every connection, that gives a stored identifier's key
// (utils::identifier_key): "WHERE identifier_key(sicil_no) = ?" bound to the key of the new one
// finds its twins, also those stored before the rule. NULL stays NULL.
inline constexpr char IDENTIFIER_KEY[] = "identifier_key";

}  // namespace varnolek::db
