// What is wrong with the database file itself (damaged, read-only), found cheaply at start or
// read from an error of the database layer, and how it is told to the user.
#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace varnolek::db {

struct DatabaseFault {
    enum class Kind { Damaged, ReadOnly };
    Kind kind = Kind::Damaged;
    QString reason;      // one Turkish sentence for the box: what is wrong
    std::string detail;  // English, with the database layer's own text, for the log
};

// The check of every start, before the database is used; it reads a few pages, never the whole
// file. A file that cannot be opened for writing is read-only; a header that is not SQLite's, a
// file shorter than its header says, or a schema that cannot be read is damaged. A file that does
// not exist or is empty (the first run makes it) has no fault.
std::optional<DatabaseFault> check_database_file(const QString& db_path);

// The fault that an error of the database layer names: damaged for "database disk image is
// malformed" and "file is not a database", read-only for a write refused as read-only. No value
// for any other error.
std::optional<DatabaseFault> fault_of(const std::exception& error);

// The text of the box: the kind with the file's path, the reason, and what to do about it; for a
// damaged file the backups folder (beside the database) and the steps to restore an archive by hand.
QString fault_message(const DatabaseFault& fault, const QString& db_path);

// How many backup archives ("varnolek_backup_*.zip", by name alone) lie in the backups folder
// beside the database file.
int archives_beside(const QString& db_path);

// The question asked before the first-run set-up replaces an empty database file beside backup
// archives: the file, the archives, how to restore one instead, and whether to set up anew.
QString empty_database_question(const QString& db_path, int archives);

}  // namespace varnolek::db
