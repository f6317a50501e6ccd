/*
 * Damages database files by overwriting or cutting their bytes directly, and can block writes to a
 * file for a while. The two page functions ask SQLite for the page layout over a read-only
 * connection, close it, and hand a byte range to zero_bytes. A failed gtest assertion here ends
 * only the function it stands in, so the caller runs on.
 */
#include "tests/support/database_damage.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>

#include <QByteArray>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace varnolek::testing {

namespace {

void zero_bytes(const QString& path, qint64 offset, qint64 length) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite)) << path.toStdString();
    ASSERT_TRUE(file.seek(offset));
    ASSERT_EQ(file.write(QByteArray(length, '\0')), length);
}

qint64 page_size_of(const QString& db_path) {
    SQLite::Database db(db_path.toStdString(), SQLite::OPEN_READONLY);
    return db.execAndGet("PRAGMA page_size").getInt64();
}

}  // namespace

void zero_root_page(const QString& db_path, const QString& table) {
    qint64 page_size = 0;
    qint64 root = 0;
    {
        // The block closes the connection before the file is changed behind SQLite's back.
        SQLite::Database db(db_path.toStdString(), SQLite::OPEN_READONLY);
        page_size = db.execAndGet("PRAGMA page_size").getInt64();
        SQLite::Statement q(db, "SELECT rootpage FROM sqlite_master WHERE name = ?");
        q.bind(1, table.toStdString());
        ASSERT_TRUE(q.executeStep()) << "no table " << table.toStdString();
        root = q.getColumn(0).getInt64();
    }
    // Page 1 holds the schema itself, and a view or trigger has no root page (0).
    ASSERT_GT(root, 1);
    // Pages count from 1: with 4096-byte pages, root 3 starts at byte 8192.
    zero_bytes(db_path, (root - 1) * page_size, page_size);
}

void zero_schema_page(const QString& db_path) {
    const qint64 page_size = page_size_of(db_path);
    zero_bytes(db_path, 100, page_size - 100);
}

void truncate_file(const QString& path, qint64 bytes) { ASSERT_TRUE(QFile::resize(path, bytes)) << path.toStdString(); }

ReadOnlyFile::ReadOnlyFile(const QString& path) : path_(path) {
#ifdef Q_OS_UNIX
    if (geteuid() == 0) {
        immutable_ = QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("+i"), path_}) == 0;
        ok_ = immutable_;
        return;
    }
#endif
    ok_ = QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
}

ReadOnlyFile::~ReadOnlyFile() {
    // Undoes only the step that succeeded in the constructor; after a failed one neither branch
    // runs.
    if (immutable_) QProcess::execute(QStringLiteral("chattr"), {QStringLiteral("-i"), path_});
    else if (ok_) QFile::setPermissions(path_, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

}  // namespace varnolek::testing
