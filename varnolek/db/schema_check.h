// Whether a database carries exactly the program's schema, judged by what each definition means.
#pragma once

#include <QStringList>

namespace SQLite {
class Database;
}

namespace varnolek::db {

// The schema of `db` by meaning, as sorted lines: each table with its options (WITHOUT ROWID,
// STRICT) and its columns in order (name, declared type, not-null, default, key, collation,
// generated or not, auto-increment), its foreign keys with their actions, the clauses no pragma
// shows (CHECK, ON CONFLICT, DEFERRABLE, the expression of a generated column), each index by what
// it indexes (its name plays no part, so SQLite's automatic indexes compare too), and every other
// object by its kind and name. Letter case, quoting, blanks, comments and whether a key is
// declared on its column or for the whole table make no difference. Throws SQLite::Exception.
QStringList schema_description(SQLite::Database& db);

// The program's own schema described as above (built once, in memory).
const QStringList& program_schema_description();

// True when `db` carries exactly the program's schema, its integrity check says "ok" and no
// foreign key points nowhere: a database the program can go on writing to. Any error is false.
bool is_program_database(SQLite::Database& db);

}  // namespace varnolek::db
