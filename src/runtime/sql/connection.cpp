// src/runtime/sql/connection.cpp: opening a connection with its pragmas and
// its guard.
#include "runtime/sql/connection.hpp"

#include <string>

#include "runtime/sql/guard.hpp"

namespace velto {

HostError engine_error(sqlite3* db, std::string_view context) {
  const int code = db ? sqlite3_extended_errcode(db) : SQLITE_ERROR;
  std::string message = db ? sqlite3_errmsg(db) : "out of memory";
  std::string diagnostic = std::string(context) + ": sqlite result " + std::to_string(code) + " (" +
                           sqlite3_errstr(code) + ")";
  const int primary = code & 0xff;
  if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB)
    return fail(kDatabaseDamaged, std::move(diagnostic) + ": " + message);
  return fail(std::move(message), std::move(diagnostic));
}

Result<void> exec_sql(sqlite3* db, const char* sql) {
  GuardNote host;
  host.host = true;
  const GuardScope scope(db, host);
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) return engine_error(db, sql);
  return {};
}

namespace {

Result<long long> pragma_value(sqlite3* db, const char* sql) {
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return engine_error(db, sql);
  Statement stmt(raw);
  if (sqlite3_step(raw) != SQLITE_ROW) return engine_error(db, sql);
  return static_cast<long long>(sqlite3_column_int64(raw, 0));
}

}  // namespace

Result<void> restore_settings(sqlite3* db) {
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  auto fk = pragma_value(db, "PRAGMA foreign_keys");
  if (!fk) return std::move(fk).error();
  if (*fk != 1)
    if (auto r = exec_sql(db, "PRAGMA foreign_keys = ON"); !r) return r;
  install_guard(db);
  return {};
}

Result<std::unique_ptr<Connection>> open_connection(const std::filesystem::path& file) {
  sqlite3* raw = nullptr;
  // NOMUTEX: the pool lends a connection to one worker at a time.
  const int flags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE;
  const int rc = sqlite3_open_v2(file.c_str(), &raw, flags, nullptr);
  auto conn = std::make_unique<Connection>(raw);  // closes `raw` even when opening failed
  if (rc != SQLITE_OK) {
    HostError e = engine_error(raw, "open " + file.string());
    e.operator_text = "No se pudo abrir la base de datos local: " + e.operator_text;
    return e;
  }
  install_guard(raw);
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  if (auto r = exec_sql(raw, "PRAGMA foreign_keys = ON"); !r) return std::move(r).error();
  auto fk = pragma_value(raw, "PRAGMA foreign_keys");
  if (!fk) return std::move(fk).error();
  if (*fk != 1)
    return fail("No se pudo abrir la base de datos local: el motor no aplica claves foráneas.",
                "PRAGMA foreign_keys reads " + std::to_string(*fk));
  // Persistent property of the file; repeating it on every connection is cheap.
  if (auto r = exec_sql(raw, "PRAGMA journal_mode = WAL"); !r) return std::move(r).error();
  // Read the file through a shared memory map rather than each connection's 2 MiB page
  // cache: a search over a chain catalogue touches pages all over a 100+ MiB file, and a
  // pread per missed page made a keystroke cost tens of milliseconds.
  if (auto r = exec_sql(raw, "PRAGMA mmap_size = 268435456"); !r) return std::move(r).error();
  return conn;
}

Statement StatementCache::take(std::string_view sql) {
  const auto it = by_sql_.find(sql);
  if (it == by_sql_.end()) return nullptr;
  Statement stmt = std::move(it->second->second);
  entries_.erase(it->second);
  by_sql_.erase(it);
  return stmt;
}

void StatementCache::put(std::string_view sql, Statement stmt) {
  if (capacity_ == 0 || !stmt) return;
  if (auto old = take(sql)) old.reset();  // the newer one stays
  entries_.emplace_front(std::string(sql), std::move(stmt));
  by_sql_.emplace(entries_.front().first, entries_.begin());
  while (entries_.size() > capacity_) {
    by_sql_.erase(entries_.back().first);
    entries_.pop_back();
  }
}

void StatementCache::clear() {
  by_sql_.clear();
  entries_.clear();
}

}  // namespace velto
