// src/runtime/sql/statement.hpp: page statements on a leased connection:
// positional "?" values in, rows or a change count out. Each call runs exactly
// one statement, which commits by itself, or a batch of them in one
// transaction, under the connection's guard and within its limits. Given the
// Connection, its cache of prepared statements is used. Blocking: call from a worker.
#pragma once

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <string_view>

#include "runtime/result.hpp"
#include "runtime/sql/connection.hpp"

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

// The same two, through `conn`'s cache of prepared statements.
Result<nlohmann::json> select_rows(Connection& conn, std::string_view sql, const nlohmann::json& values,
                                   const StatementLimits& limits = {});
Result<nlohmann::json> execute_statement(Connection& conn, std::string_view sql, const nlohmann::json& values,
                                         const StatementLimits& limits = {});

struct BatchStatement {
  std::string query;
  nlohmann::json values;  // a list, or null for none
};

// Every statement as execute_statement runs it, in order, inside one
// BEGIN IMMEDIATE ... COMMIT: all or nothing. Answers one execute answer per
// statement. When one fails, the transaction is rolled back and its error
// answered, the operator text naming its place ("Sentencia 2 de 5 del lote: ...",
// the damage text excepted). Each statement gets `each.allowed` from its own
// start (none when zero) and stops with `each.stop`.
Result<nlohmann::json> execute_batch(Connection& conn, std::span<const BatchStatement> statements,
                                     const StatementLimits& each);

}  // namespace velto
