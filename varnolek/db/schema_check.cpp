#include "varnolek/db/schema_check.h"

#include "varnolek/db/schema.h"

#include <SQLiteCpp/Database.h>
#include <SQLiteCpp/Statement.h>
#include <sqlite3.h>

#include <QMap>

#include <algorithm>
#include <stdexcept>
#include <vector>

namespace varnolek::db {

namespace {

// One token of an SQL statement. Identifiers and key words are folded to upper case (SQLite
// compares them without regard to ASCII letter case); a quoted identifier is never a key word.
struct Token {
    // String tokens keep their quotes and letter case, because 'a' and 'A' are different values;
    // the texts of words, quoted names and numbers are folded.
    enum Kind { Word, Quoted, String, Number, Symbol } kind;
    QString text;
};

QString fold(QStringView text) {
    QString out = text.toString();
    for (QChar& c : out)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z')) c = QChar(c.unicode() - 32);
    return out;
}

bool is_word_char(QChar c) {
    return c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('$') || c.unicode() > 0x7f;
}

// The tokens of `sql`, comments and blanks left out.
std::vector<Token> tokenize(const QString& sql) {
    // Every branch below moves i forward, so the loop ends. A quote or block comment that is not
    // closed runs to the end of the text.
    std::vector<Token> tokens;
    const qsizetype n = sql.size();
    qsizetype i = 0;
    // A quoted run from `i` (at its opening mark) to its closing mark, a doubled mark standing for one.
    auto quoted = [&](QChar close) {
        QString content;
        for (++i; i < n; ++i) {
            if (sql[i] == close) {
                // A doubled mark adds one mark and the run goes on: 'it''s' yields it's. Brackets
                // have no such escape, so the first ] closes the name.
                if (i + 1 < n && sql[i + 1] == close && close != QLatin1Char(']')) {
                    content += close;
                    ++i;
                    continue;
                }
                // Leaves i just after the closing mark, where the main loop continues.
                ++i;
                break;
            }
            content += sql[i];
        }
        return content;
    };
    while (i < n) {
        const QChar c = sql[i];
        if (c.isSpace()) {
            ++i;
        } else if (c == QLatin1Char('-') && i + 1 < n && sql[i + 1] == QLatin1Char('-')) {
            while (i < n && sql[i] != QLatin1Char('\n')) ++i;
        } else if (c == QLatin1Char('/') && i + 1 < n && sql[i + 1] == QLatin1Char('*')) {
            const qsizetype end = sql.indexOf(QStringLiteral("*/"), i + 2);
            i = end < 0 ? n : end + 2;
        } else if (c == QLatin1Char('\'')) {
            tokens.push_back({Token::String, QLatin1Char('\'') + quoted(c) + QLatin1Char('\'')});
        } else if (c == QLatin1Char('"') || c == QLatin1Char('`')) {
            tokens.push_back({Token::Quoted, fold(quoted(c))});
        } else if (c == QLatin1Char('[')) {
            tokens.push_back({Token::Quoted, fold(quoted(QLatin1Char(']')))});
        } else if (c.isDigit() || (c == QLatin1Char('.') && i + 1 < n && sql[i + 1].isDigit())) {
            // Numbers are tested before words, since is_word_char() accepts digits too. A sign
            // belongs to the number just after an e: 1e-5 is one token, while 1-5 is three.
            const qsizetype start = i;
            while (i < n && (is_word_char(sql[i]) || sql[i] == QLatin1Char('.') ||
                             ((sql[i] == QLatin1Char('+') || sql[i] == QLatin1Char('-')) &&
                              (sql[i - 1] == QLatin1Char('e') || sql[i - 1] == QLatin1Char('E')))))
                ++i;
            tokens.push_back({Token::Number, fold(QStringView(sql).mid(start, i - start))});
        } else if (is_word_char(c)) {
            const qsizetype start = i;
            while (i < n && is_word_char(sql[i])) ++i;
            tokens.push_back({Token::Word, fold(QStringView(sql).mid(start, i - start))});
        } else {
            // Operators of two characters become two tokens; joined() puts them side by side
            // again, so "<=" comes out unchanged.
            tokens.push_back({Token::Symbol, QString(c)});
            ++i;
        }
    }
    return tokens;
}

// An index past the end gives false, which lets callers look ahead without a bounds test. The word
// must be passed in upper case, as the token texts are folded.
bool is_word(const std::vector<Token>& tokens, std::size_t i, const char* word) {
    return i < tokens.size() && tokens[i].kind == Token::Word && tokens[i].text == QLatin1String(word);
}
bool is_symbol(const std::vector<Token>& tokens, std::size_t i, char symbol) {
    return i < tokens.size() && tokens[i].kind == Token::Symbol && tokens[i].text == QLatin1Char(symbol);
}

// The tokens from `from` up to `to` (exclusive) in one canonical text: a blank only between two
// names or numbers, so that "VARCHAR ( 50 )" and "varchar(50)" read alike.
QString joined(const std::vector<Token>& tokens, std::size_t from, std::size_t to) {
    QString out;
    auto is_name = [](const Token& t) { return t.kind == Token::Word || t.kind == Token::Quoted || t.kind == Token::Number; };
    for (std::size_t i = from; i < to && i < tokens.size(); ++i) {
        // Without this blank "NOT NULL" and "NOTNULL" would read alike. Quoted names have lost
        // their marks by now, so "id" in quotes and plain id give the same text.
        if (i > from && is_name(tokens[i]) && is_name(tokens[i - 1])) out += QLatin1Char(' ');
        out += tokens[i].text;
    }
    return out;
}
QString canonical(const QString& sql) {
    const auto tokens = tokenize(sql);
    return joined(tokens, 0, tokens.size());
}

// The index after the parenthesis that closes the one at `open`.
std::size_t after_group(const std::vector<Token>& tokens, std::size_t open) {
    // The token at open must be the opening parenthesis. For ( a IN ( 1 , 2 ) ) the depth goes 1,
    // 2, 1, 0 and the index after the last one is returned; an unclosed group gives the token
    // count.
    int depth = 0;
    for (std::size_t i = open; i < tokens.size(); ++i) {
        if (is_symbol(tokens, i, '(')) ++depth;
        // The kind test comes first, so the depth drops at closing parentheses and nowhere else.
        if (is_symbol(tokens, i, ')') && --depth == 0) return i + 1;
    }
    return tokens.size();
}

// What a table's statement says that no pragma reports: its CHECK constraints, conflict clauses,
// deferrable foreign keys and the expressions of generated columns.
QStringList clauses_of(const QString& create_table) {
    const auto tokens = tokenize(create_table);
    QStringList clauses;
    for (std::size_t i = 0; i < tokens.size(); ++i) {
        if ((is_word(tokens, i, "CHECK") || is_word(tokens, i, "AS")) && is_symbol(tokens, i + 1, '(')) {
            const std::size_t end = after_group(tokens, i + 1);
            // The clause is kept in canonical form: "check ( x > 0 )" becomes "CHECK (X>0)".
            clauses << tokens[i].text + QLatin1Char(' ') + joined(tokens, i + 1, end);
            // The loop's own step then lands just after the group, so nothing inside the
            // expression is reported a second time.
            i = end - 1;
        } else if (is_word(tokens, i, "ON") && is_word(tokens, i + 1, "CONFLICT") && i + 2 < tokens.size()) {
            clauses << QStringLiteral("ON CONFLICT ") + tokens[i + 2].text;
        } else if (is_word(tokens, i, "DEFERRABLE")) {
            // NOT stands before the key word, so it is found by looking back one token.
            QString clause = (i > 0 && is_word(tokens, i - 1, "NOT") ? QStringLiteral("NOT ") : QString()) +
                             QStringLiteral("DEFERRABLE");
            if (is_word(tokens, i + 1, "INITIALLY") && i + 2 < tokens.size()) clause += QLatin1Char(' ') + tokens[i + 2].text;
            clauses << clause;
        }
    }
    return clauses;
}

QString text_of(const SQLite::Column& column) {
    // The marker keeps a null apart from an empty text in the description.
    return column.isNull() ? QStringLiteral("<null>") : QString::fromStdString(column.getString());
}

// The primary key columns of `table`, in key order, as folded names.
QStringList primary_key_of(SQLite::Database& db, const std::string& table) {
    // pk is the column's position in the key, starting at 1, and the map sorts by it: PRIMARY KEY
    // (b, a) gives B, A whatever the order of the columns in the table.
    QMap<int, QString> key;
    SQLite::Statement q(db, "SELECT name, pk FROM pragma_table_xinfo(?) WHERE pk > 0");
    q.bind(1, table);
    while (q.executeStep()) key.insert(q.getColumn(1).getInt(), fold(text_of(q.getColumn(0))));
    return key.values();
}

// Adds one line for the table and one for each column, foreign key and extra clause. A lookup that
// fails throws, which is_program_database() turns into false.
void describe_table(SQLite::Database& db, const std::string& table, const QString& sql, QStringList& lines) {
    const QString name = fold(QString::fromStdString(table));
    {
        // The schema filter matters because temporary or attached databases may hold a table of
        // the same name.
        SQLite::Statement q(db, "SELECT type, ncol, wr, strict FROM pragma_table_list WHERE schema = 'main' AND name = ?");
        q.bind(1, table);
        if (!q.executeStep()) throw std::runtime_error("table missing from its own list");
        lines << QStringLiteral("table|%1|%2|ncol=%3|without_rowid=%4|strict=%5")
                     .arg(name, text_of(q.getColumn(0)), text_of(q.getColumn(1)), text_of(q.getColumn(2)),
                          text_of(q.getColumn(3)));
    }
    {
        // table_xinfo is used because table_info leaves out hidden and generated columns. cid goes
        // into the line, so the same columns in another order count as a different table.
        SQLite::Statement q(db, "SELECT cid, name, type, \"notnull\", dflt_value, pk, hidden FROM pragma_table_xinfo(?)");
        q.bind(1, table);
        while (q.executeStep()) {
            const std::string column = q.getColumn(1).getString();
            const char* collation = nullptr;
            int autoincrement = 0;
            if (sqlite3_table_column_metadata(db.getHandle(), "main", table.c_str(), column.c_str(), nullptr, &collation,
                                              nullptr, nullptr, &autoincrement) != SQLITE_OK)
                throw std::runtime_error("column metadata unavailable");
            lines << QStringLiteral("column|%1|%2|%3|%4|not_null=%5|default=%6|pk=%7|hidden=%8|collate=%9|autoincrement=%10")
                         .arg(name, text_of(q.getColumn(0)), fold(QString::fromStdString(column)),
                              canonical(text_of(q.getColumn(2))), text_of(q.getColumn(3)),
                              q.getColumn(4).isNull() ? QStringLiteral("<none>") : canonical(text_of(q.getColumn(4))),
                              text_of(q.getColumn(5)), text_of(q.getColumn(6)),
                              fold(QString::fromUtf8(collation ? collation : "BINARY")))
                         .arg(autoincrement);
        }
    }
    {
        // A key may name its columns or leave them to the referred table's primary key.
        struct Key {
            QString table, on_update, on_delete, match;
            QStringList from, to;
        };
        QMap<int, Key> keys;
        SQLite::Statement q(db, "SELECT id, \"table\", \"from\", \"to\", on_update, on_delete, \"match\" "
                                "FROM pragma_foreign_key_list(?) ORDER BY id, seq");
        q.bind(1, table);
        while (q.executeStep()) {
            Key& key = keys[q.getColumn(0).getInt()];
            key.table = text_of(q.getColumn(1));
            key.from << fold(text_of(q.getColumn(2)));
            if (!q.getColumn(3).isNull()) key.to << fold(text_of(q.getColumn(3)));
            key.on_update = text_of(q.getColumn(4));
            key.on_delete = text_of(q.getColumn(5));
            key.match = text_of(q.getColumn(6));
        }
        for (Key& key : keys) {
            // A null "to" means the key refers to the primary key. Filling it in makes "REFERENCES
            // users" and "REFERENCES users (id)" read alike. The key's id is not printed, so the
            // order of declaration does not count.
            if (key.to.isEmpty()) key.to = primary_key_of(db, key.table.toStdString());
            lines << QStringLiteral("foreign_key|%1|%2|%3|%4|on_update=%5|on_delete=%6|match=%7")
                         .arg(name, key.from.join(QLatin1Char(',')), fold(key.table), key.to.join(QLatin1Char(',')),
                              key.on_update, key.on_delete, key.match);
        }
    }
    for (const QString& clause : clauses_of(sql)) lines << QStringLiteral("clause|%1|%2").arg(name, clause);
}

void describe_index(SQLite::Database& db, const std::string& index, const std::string& table, const QString& sql,
                    QStringList& lines) {
    QString line;
    {
        // The origin tells an index made by CREATE INDEX from one that SQLite made for a UNIQUE or
        // PRIMARY KEY clause. The index name is left out of the line, so indexes that differ by
        // name alone read alike.
        SQLite::Statement q(db, "SELECT \"unique\", origin, partial FROM pragma_index_list(?) WHERE name = ?");
        q.bind(1, table);
        q.bind(2, index);
        if (!q.executeStep()) throw std::runtime_error("index missing from its table's list");
        line = QStringLiteral("index|%1|unique=%2|origin=%3|partial=%4")
                   .arg(fold(QString::fromStdString(table)), text_of(q.getColumn(0)), text_of(q.getColumn(1)),
                        text_of(q.getColumn(2)));
    }
    bool expression = false;
    // Rows with key = 0 are columns SQLite adds to reach the table row, and are skipped. The order
    // by seqno keeps the column order, which decides what an index can be used for.
    SQLite::Statement q(db, "SELECT cid, name, \"desc\", coll FROM pragma_index_xinfo(?) WHERE key = 1 ORDER BY seqno");
    q.bind(1, index);
    while (q.executeStep()) {
        // SQLite reports cid -2 for an indexed expression, whose name is then null.
        expression = expression || q.getColumn(0).getInt() == -2;
        line += QStringLiteral("|%1:%2:%3:%4")
                    .arg(text_of(q.getColumn(0)), fold(text_of(q.getColumn(1))), text_of(q.getColumn(2)),
                         fold(text_of(q.getColumn(3))));
    }
    // Expressions and conditions are known only from the statement: what follows its ON.
    if (expression || line.endsWith(QLatin1String("partial=1"))) {
        // An index name that is quoted "on" is a Quoted token and so is not mistaken for the key
        // word. If no ON is found, the joined text is empty.
        const auto tokens = tokenize(sql);
        std::size_t on = 0;
        while (on < tokens.size() && !is_word(tokens, on, "ON")) ++on;
        line += QLatin1Char('|') + joined(tokens, on + 1, tokens.size());
    }
    lines << line;
}

}  // namespace

QStringList schema_description(SQLite::Database& db) {
    QStringList lines;
    SQLite::Statement objects(db, "SELECT type, name, tbl_name, sql FROM sqlite_schema");
    while (objects.executeStep()) {
        const std::string type = objects.getColumn(0).getString();
        const std::string name = objects.getColumn(1).getString();
        // Indexes that SQLite creates for constraints have no stored statement.
        const QString sql = objects.getColumn(3).isNull() ? QString() : QString::fromStdString(objects.getColumn(3).getString());
        if (type == "table")
            describe_table(db, name, sql, lines);
        else if (type == "index")
            describe_index(db, name, objects.getColumn(2).getString(), sql, lines);
        else
            lines << QStringLiteral("%1|%2").arg(QString::fromStdString(type), fold(QString::fromStdString(name)));
    }
    // Sorting removes the order of creation from the comparison. Views and triggers appear by type
    // and name; the program creates neither, so a single one already makes the descriptions
    // differ.
    lines.sort();
    return lines;
}

const QStringList& program_schema_description() {
    // Built on the first call and kept; if building throws, the next call tries again.
    static const QStringList description = [] {
        // The write flag is required because SQLiteCpp opens read-only by default, and the CREATE
        // statements would then fail.
        SQLite::Database db(":memory:", SQLite::OPEN_READWRITE);
        for (const auto* table : all_tables()) {
            db.exec(create_table_sql(*table).toStdString());
            for (const auto& index : create_index_sql(*table)) db.exec(index.toStdString());
        }
        return schema_description(db);
    }();
    return description;
}

bool is_program_database(SQLite::Database& db) {
    try {
        // The schema is compared first, since the integrity check has to read through the whole
        // file.
        if (schema_description(db) != program_schema_description()) return false;
        SQLite::Statement integrity(db, "PRAGMA integrity_check");
        // A sound file gives exactly one row, "ok"; otherwise the rows list problems. The column
        // may be read after a successful step and not before, so the order of the tests matters.
        if (!integrity.executeStep() || integrity.getColumn(0).getString() != "ok" || integrity.executeStep()) return false;
        SQLite::Statement keys(db, "PRAGMA foreign_key_check");
        return !keys.executeStep();
    } catch (const std::exception&) {
        // A file that is not a database throws at the first read and ends here. False therefore
        // also covers a database that could not be read.
        return false;
    }
}

}  // namespace varnolek::db
