// src/runtime/sql/connection.hpp: one SQLite connection as the SQL service
// opens it (foreign keys enforced, 5 s lock wait, WAL, the guard of guard.hpp),
// and the engine's error turned into a HostError. Blocking: use from a worker,
// one thread at a time.
#pragma once

#include <sqlite3.h>

#include <cstddef>
#include <filesystem>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "runtime/result.hpp"

namespace velto {

inline constexpr int kBusyTimeoutMs = 5000;

// What every call answers once the file is known to be damaged: going on would
// build the till's records on pages that may be lost.
inline constexpr const char* kDatabaseDamaged =
    "La base de datos local de esta caja está dañada. Cierre el POS y llame a soporte técnico "
    "antes de seguir trabajando.";

struct StatementDeleter {
  void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

// The page's prepared statements of one connection, by SQL text, the least
// recently used dropped past `capacity`. A statement is taken out while it runs
// and put back only after it ended well, reset and with its values cleared (they
// point into the caller's strings); one that failed is finalised instead.
class StatementCache {
 public:
  static constexpr std::size_t kCapacity = 64;
  explicit StatementCache(std::size_t capacity = kCapacity) : capacity_(capacity) {}

  // The cached statement for `sql`, removed from the cache; null when none.
  Statement take(std::string_view sql);
  void put(std::string_view sql, Statement stmt);
  void clear();
  std::size_t size() const { return by_sql_.size(); }

 private:
  using Entries = std::list<std::pair<std::string, Statement>>;  // front: most recently used
  std::size_t capacity_;
  Entries entries_;
  std::unordered_map<std::string_view, Entries::iterator> by_sql_;  // keys view entries_' strings
};

class Connection {
 public:
  explicit Connection(sqlite3* db) : db_(db) {}
  // Cached statements are finalised first: a connection with statements left
  // would only become a zombie, closed later.
  ~Connection() {
    statements_.clear();
    sqlite3_close_v2(db_);
  }
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  sqlite3* handle() const { return db_; }
  StatementCache& statements() { return statements_; }

 private:
  sqlite3* db_;
  StatementCache statements_;
};

// Opens (creating when missing) `file` and sets the per-connection pragmas.
// PRAGMA foreign_keys is a no-op inside a transaction, so it is set here, on
// every connection, before any statement runs; the value is read back. Then
// installs the guard, which stays for the connection's life.
Result<std::unique_ptr<Connection>> open_connection(const std::filesystem::path& file);

// Sets the per-connection settings again, for a connection handed out anew.
// The guard refuses changing them; this holds even if a way round it is found.
// Foreign keys are written only when found off: writing the pragma expires
// every prepared statement of the connection.
Result<void> restore_settings(sqlite3* db);

// The engine's message as the operator text; the result code and `context`
// (never bound values) as the diagnostic. A damaged file answers kDatabaseDamaged.
HostError engine_error(sqlite3* db, std::string_view context);

// Runs the host's own `sql` (no values, any number of statements, rows
// discarded); it may open and end transactions, and is guarded otherwise.
Result<void> exec_sql(sqlite3* db, const char* sql);

}  // namespace velto
