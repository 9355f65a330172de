// src/runtime/sql/connection.hpp: one SQLite connection as the SQL service
// opens it (foreign keys enforced, 5 s lock wait, WAL), and the engine's error
// turned into a HostError. Blocking: use from a worker, one thread at a time.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <memory>
#include <string_view>

#include "runtime/result.hpp"

namespace velto {

inline constexpr int kBusyTimeoutMs = 5000;

class Connection {
 public:
  explicit Connection(sqlite3* db) : db_(db) {}
  ~Connection() { sqlite3_close_v2(db_); }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return db_; }

 private:
  sqlite3* db_;
};

// Opens (creating when missing) `file` and sets the per-connection pragmas.
// PRAGMA foreign_keys is a no-op inside a transaction, so it is set here, on
// every connection, before any statement runs; the value is read back.
Result<std::unique_ptr<Connection>> open_connection(const std::filesystem::path& file);

// The engine's message as the operator text; the result code and `context`
// (never bound values) as the diagnostic.
HostError engine_error(sqlite3* db, std::string_view context);

// Runs `sql` (no values, any number of statements, rows discarded).
Result<void> exec_sql(sqlite3* db, const char* sql);

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// sqlite3_prepare_v2 of the first statement in `sql`, refusing transaction
// control (BEGIN, COMMIT, ROLLBACK, SAVEPOINT, RELEASE): whoever calls owns the
// transaction boundaries. On such a statement answers SQLITE_AUTH with
// `*transaction_control` set, and nothing has run.
int prepare_without_transactions(sqlite3* db, const char* sql, int bytes, sqlite3_stmt** out, const char** tail,
                                 bool* transaction_control);

}  // namespace velto
