// src/runtime/sql/statement.hpp: one page statement on a leased connection:
// positional "?" values in, rows or a change count out. Each call runs exactly
// one statement, which commits by itself. Blocking: call from a worker.
#pragma once

#include <sqlite3.h>

#include <nlohmann/json.hpp>
#include <string_view>

#include "runtime/result.hpp"

namespace velto {

// Every row, as objects keyed by column name: TEXT a string, INTEGER and REAL
// a number, NULL null, BLOB an array of bytes. Also for "... RETURNING".
Result<nlohmann::json> select_rows(sqlite3* db, std::string_view sql, const nlohmann::json& values);

// {"rowsAffected": n, "lastInsertId": n}; rows a statement yields are dropped.
Result<nlohmann::json> execute_statement(sqlite3* db, std::string_view sql, const nlohmann::json& values);

}  // namespace velto
