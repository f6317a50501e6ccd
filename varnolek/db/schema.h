// The schema of the database file: the eight tables' texts and the creation of the missing ones.
#pragma once

#include "varnolek/db/models/base.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace varnolek::db {

class Engine;

// All eight tables, each after the tables its foreign keys name.
const std::vector<const models::TableInfo*>& all_tables();

QString create_table_sql(const models::TableInfo& table);
// One statement per indexed column: "CREATE [UNIQUE] INDEX ix_<table>_<column> ON <table> (<column>)".
QStringList create_index_sql(const models::TableInfo& table);

// Creates each missing table with its indexes, in one transaction; an existing table is left as it
// is (no column or index is added to it). Returns the names of the tables created.
QStringList create_all(Engine& engine);

}  // namespace varnolek::db
