// src/runtime/sql/migrator.cpp: the ledger checks and one transaction per
// pending version.
#include "runtime/sql/migrator.hpp"

#include <sodium.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <map>
#include <string>

#include "runtime/sql/connection.hpp"
#include "runtime/sql/guard.hpp"

namespace velto {
namespace {

// Brings a database up to the program's list of migrations, and stops when the recorded history
// disagrees with that list. apply_migrations checks the list's order, creates and reads the
// ledger, and compares every recorded version with the list by SHA-256 before the first script
// runs. apply_one then runs a pending script and writes its ledger row in one transaction, so both
// are kept or neither is.
constexpr const char* kCreateLedger =
    "CREATE TABLE IF NOT EXISTS _velto_migrations ("
    "version INTEGER PRIMARY KEY, description TEXT NOT NULL, installed_on TEXT NOT NULL, "
    "success INTEGER NOT NULL, checksum BLOB NOT NULL, execution_time INTEGER NOT NULL)";

struct LedgerRow {
  bool success = false;
  std::string checksum;  // raw bytes
};

Result<std::map<std::int64_t, LedgerRow>> read_ledger(sqlite3* db) {
  const char* sql = "SELECT version, success, checksum FROM _velto_migrations ORDER BY version";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return engine_error(db, sql);
  Statement stmt(raw);
  std::map<std::int64_t, LedgerRow> rows;
  int rc;
  while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
    LedgerRow row;
    row.success = sqlite3_column_int64(raw, 1) == 1;
    // SQLite returns a null pointer for an empty blob, so "" with length 0 stands in; such a row
    // later fails the checksum's size comparison.
    const auto* bytes = static_cast<const char*>(sqlite3_column_blob(raw, 2));
    row.checksum.assign(bytes ? bytes : "", static_cast<std::size_t>(sqlite3_column_bytes(raw, 2)));
    rows.emplace(sqlite3_column_int64(raw, 0), std::move(row));
  }
  // A loop ended by an error must not pass off a partly read ledger as complete.
  if (rc != SQLITE_DONE) return engine_error(db, sql);
  return rows;
}

Result<bool> already_recorded(sqlite3* db, std::int64_t version) {
  const char* sql = "SELECT 1 FROM _velto_migrations WHERE version = ?";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &raw, nullptr) != SQLITE_OK) return engine_error(db, sql);
  Statement stmt(raw);
  sqlite3_bind_int64(raw, 1, version);
  const int rc = sqlite3_step(raw);
  if (rc != SQLITE_ROW && rc != SQLITE_DONE) return engine_error(db, sql);
  return rc == SQLITE_ROW;
}

// Runs every statement of `sql`, which need not end in a NUL, under the same
// guard as the page's statements: a migration opens no transaction of its own
// and reaches nothing outside the file.
Result<void> run_script(sqlite3* db, std::string_view sql) {
  const char* p = sql.data();
  const char* end = sql.data() + sql.size();
  // Each pass compiles and runs one statement, then moves p to where the parser stopped. For
  // "CREATE TABLE a(x); INSERT INTO a VALUES(1);" the INSERT is compiled only after the table
  // exists; preparing both up front would fail.
  while (p < end) {
    sqlite3_stmt* raw = nullptr;
    const char* tail = nullptr;
    // A fresh note per statement, in force for both prepare and step, so a refusal belongs to the
    // statement that caused it.
    GuardNote note;
    const GuardScope scope(db, note);
    auto refused = [&](bool stepping) -> Result<void> {
      if (note.refusal == GuardNote::Refusal::transaction)
        return fail("la migración no puede abrir ni cerrar transacciones.", "transaction control in script");
      if (note.refusal != GuardNote::Refusal::none) return fail(refusal_text(note, stepping), refusal_diagnostic(note));
      return engine_error(db, "migration statement");
    };
    if (sqlite3_prepare_v2(db, p, static_cast<int>(end - p), &raw, &tail) != SQLITE_OK) return refused(false);
    Statement stmt(raw);
    // Null when the remaining text held only blanks or comments: nothing to step, and not an
    // error.
    if (raw) {
      int rc;
      while ((rc = sqlite3_step(raw)) == SQLITE_ROW) {
      }
      if (rc != SQLITE_DONE) return refused(true);
    }
    if (!tail || tail <= p) break;  // an embedded NUL ends the text for the engine too
    p = tail;
  }
  return {};
}

Result<void> apply_one(sqlite3* db, const Migration& m) {
  const std::string v = std::to_string(m.version);
  // Autocommit is on when BEGIN failed or SQLite has already rolled back, and a ROLLBACK would
  // then fail itself. The error is captured before the rollback, whose own result is dropped, so
  // the first cause is what gets reported.
  auto failed = [&](HostError e) -> Result<void> {
    if (!sqlite3_get_autocommit(db)) static_cast<void>(exec_sql(db, "ROLLBACK"));
    e.operator_text = "No se pudo aplicar la migración " + v + " (" + std::string(m.description) + "): " + e.operator_text;
    e.diagnostic = "migration " + v + ": " + e.diagnostic;
    return e;
  };
  // IMMEDIATE takes the write lock at once, so the answer of already_recorded stays true until
  // this transaction ends.
  if (auto r = exec_sql(db, "BEGIN IMMEDIATE"); !r) return failed(std::move(r).error());
  // Another connection (the page's test adapter, a second host) may have
  // applied it between our read of the ledger and our write lock.
  auto recorded = already_recorded(db, m.version);
  if (!recorded) return failed(std::move(recorded).error());
  if (*recorded) return exec_sql(db, "COMMIT");
  const auto started = std::chrono::steady_clock::now();
  // A script that ended the transaction itself would commit half a version;
  // run_script refuses transaction control before it runs.
  if (auto r = run_script(db, m.sql); !r) return failed(std::move(r).error());
  const auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();

  const char* insert =
      "INSERT INTO _velto_migrations (version, description, installed_on, success, checksum, execution_time) "
      "VALUES (?, ?, datetime('now'), 1, ?, ?)";
  sqlite3_stmt* raw = nullptr;
  if (sqlite3_prepare_v2(db, insert, -1, &raw, nullptr) != SQLITE_OK) return failed(engine_error(db, insert));
  Statement stmt(raw);
  const auto sum = migration_checksum(m.sql);
  sqlite3_bind_int64(raw, 1, m.version);
  // SQLITE_STATIC makes no copy: the description and sum must stay alive and unchanged until the
  // step is done.
  sqlite3_bind_text(raw, 2, m.description.data(), static_cast<int>(m.description.size()), SQLITE_STATIC);
  sqlite3_bind_blob(raw, 3, sum.data(), static_cast<int>(sum.size()), SQLITE_STATIC);
  sqlite3_bind_int64(raw, 4, static_cast<sqlite3_int64>(nanos));  // execution_time: nanoseconds
  if (sqlite3_step(raw) != SQLITE_DONE) return failed(engine_error(db, insert));
  stmt.reset();
  // COMMIT can still fail, for example on a deferred foreign key, and leave the transaction open;
  // failed then rolls it back.
  if (auto r = exec_sql(db, "COMMIT"); !r) return failed(std::move(r).error());
  return {};
}

}  // namespace

// Any changed byte gives another checksum, even in a comment or a line ending, so an applied
// script must stay as it is.
MigrationChecksum migration_checksum(std::string_view sql) {
  MigrationChecksum out{};
  crypto_hash_sha256(out.data(), reinterpret_cast<const unsigned char*>(sql.data()), sql.size());
  return out;
}

Result<int> apply_migrations(sqlite3* db, std::span<const Migration> list) {
  // Strictly ascending also rules out duplicates: 1, 3, 3 fails at the last pair. The binary
  // search below relies on this order.
  for (std::size_t i = 1; i < list.size(); ++i)
    if (list[i - 1].version >= list[i].version)
      return fail("La lista de migraciones de este programa está desordenada.",
                  "version " + std::to_string(list[i].version) + " follows " + std::to_string(list[i - 1].version));

  if (auto r = exec_sql(db, kCreateLedger); !r) return std::move(r).error();
  auto ledger = read_ledger(db);
  if (!ledger) return std::move(ledger).error();

  for (const auto& [version, row] : *ledger)
    if (!row.success)
      return fail("La base de datos local necesita reparación: la migración " + std::to_string(version) +
                  " quedó incompleta.");

  // lower_bound gives the first version not below the one sought: looking for 5 in 1, 4, 7 lands
  // on 7, and the equality test turns that into null.
  auto find = [&](std::int64_t version) -> const Migration* {
    const auto it = std::lower_bound(list.begin(), list.end(), version,
                                     [](const Migration& m, std::int64_t v) { return m.version < v; });
    return it != list.end() && it->version == version ? &*it : nullptr;
  };
  for (const auto& [version, row] : *ledger) {
    const Migration* m = find(version);
    if (!m)
      return fail("La migración " + std::to_string(version) +
                  " ya se aplicó pero no está en esta versión del programa.");
    const auto sum = migration_checksum(m->sql);
    // Sizes are compared first so that memcmp never reads past a shorter stored checksum.
    if (row.checksum.size() != sum.size() || std::memcmp(row.checksum.data(), sum.data(), sum.size()) != 0)
      return fail("La migración " + std::to_string(version) + " ya se aplicó y luego fue modificada.");
  }

  int applied = 0;
  for (const auto& m : list) {
    // Pending means absent from the ledger, not above its highest version: with 1 and 3 recorded
    // and 1, 2, 3 listed, 2 is applied now.
    if (ledger->contains(m.version)) continue;
    // Stops at the first failure. Versions committed before it stay, and the next run resumes with
    // the one that failed.
    if (auto r = apply_one(db, m); !r) return std::move(r).error();
    ++applied;
  }
  return applied;
}

}  // namespace velto
