// src/runtime/sql/statement.hpp: one page statement on a leased connection:
// positional "?" values in, rows or a change count out. Each call runs exactly
// one statement, which commits by itself, under the connection's guard and
// within its limits. Blocking: call from a worker.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <string_view>

#include "runtime/result.hpp"

namespace velto {

// When a running statement gives up: at `deadline`, or as soon as `*stop` is
// set (the pool is closing). Checked every ten thousand engine steps, so a
// statement ends well within a millisecond of either.
struct StatementLimits {
  std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max();
  std::chrono::milliseconds allowed{0};  // what `deadline` was worked out from, for the log
  const std::atomic<bool>* stop = nullptr;
};

inline constexpr const char* kStatementTooSlow = "La consulta tardó demasiado y se detuvo.";
inline constexpr const char* kStatementStopped = "La consulta se detuvo porque la base de datos local se cerró.";

// Every row, as objects keyed by column name: TEXT a string, INTEGER and REAL
// a number, NULL null, BLOB an array of bytes. Also for "... RETURNING".
Result<nlohmann::json> select_rows(sqlite3* db, std::string_view sql, const nlohmann::json& values,
                                   const StatementLimits& limits = {});

// {"rowsAffected": n, "lastInsertId": id or null}; rows a statement yields are
// dropped. `lastInsertId` is the rowid of the last row this statement itself
// inserted, and null when it inserted none (an ignored INSERT, an UPDATE, a
// table without rowid): never a value left by an earlier call on the connection.
Result<nlohmann::json> execute_statement(sqlite3* db, std::string_view sql, const nlohmann::json& values,
                                         const StatementLimits& limits = {});

}  // namespace velto
