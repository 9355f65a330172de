// src/runtime/sql/statement.cpp: preparing one statement, binding the page's
// values, stepping it to the end, and turning columns into JSON.
#include "runtime/sql/statement.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <span>
#include <string>
#include <vector>

#include "runtime/sql/connection.hpp"
#include "runtime/sql/guard.hpp"

namespace velto {
namespace {

using nlohmann::json;

// How many engine steps between two looks at the clock and the stop flag: a
// look costs tens of nanoseconds, ten thousand steps some tens of microseconds.
constexpr int kStepsBetweenChecks = 10000;

// One statement's run: the guard's notes and the limits in force while it is
// prepared and stepped, and which of them ended it.
class Run {
 public:
  Run(sqlite3* db, const StatementLimits& limits) : db_(db), limits_(limits), scope_(db, note_) {
    if (limits_.stop || limits_.deadline != std::chrono::steady_clock::time_point::max())
      sqlite3_progress_handler(db_, kStepsBetweenChecks, &Run::check, this);
  }
  ~Run() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
  Run(const Run&) = delete;
  Run& operator=(const Run&) = delete;

  // Why preparing or stepping failed: the guard, a limit, or the engine.
  HostError error(bool stepping, std::string_view sql) const {
    if (note_.refusal != GuardNote::Refusal::none) return fail(refusal_text(note_, stepping), refusal_diagnostic(note_));
    if (passed_deadline_)
      return fail(kStatementTooSlow, "statement ran past its " + std::to_string(limits_.allowed.count()) +
                                         " ms deadline: " + excerpt(sql));
    if (stopped_) return fail(kStatementStopped, "statement stopped: the pool is closing: " + excerpt(sql));
    return engine_error(db_, stepping ? "step" : "prepare");
  }

 private:
  static int check(void* self) {
    auto* run = static_cast<Run*>(self);
    if (run->limits_.stop && run->limits_.stop->load(std::memory_order_relaxed)) {
      run->stopped_ = true;
      return 1;
    }
    if (std::chrono::steady_clock::now() >= run->limits_.deadline) {
      run->passed_deadline_ = true;
      return 1;
    }
    return 0;
  }

  // The statement's start, for the log: the page binds its values, so the text
  // carries no customer data.
  static std::string excerpt(std::string_view sql) {
    constexpr std::size_t kShown = 120;
    return std::string(sql.substr(0, kShown)) + (sql.size() > kShown ? "..." : "");
  }

  sqlite3* db_;
  const StatementLimits& limits_;
  GuardNote note_;
  GuardScope scope_;
  bool passed_deadline_ = false;
  bool stopped_ = false;
};

Result<Statement> prepare_one(sqlite3* db, const Run& run, std::string_view sql) {
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return fail("La consulta es demasiado larga.", "query of " + std::to_string(sql.size()) + " bytes");
  const char* end = sql.data() + sql.size();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail) != SQLITE_OK)
    return run.error(false, sql);
  Statement stmt(raw);
  if (!raw) return fail("La consulta está vacía.");
  // Only white space, comments and ";" may follow: the engine prepares those to
  // nothing. A second statement would otherwise be ignored without a word.
  while (tail && tail < end) {
    sqlite3_stmt* extra = nullptr;
    const char* next = nullptr;
    const int rc = sqlite3_prepare_v2(db, tail, static_cast<int>(end - tail), &extra, &next);
    Statement guard(extra);
    if (rc != SQLITE_OK || extra) return fail("Solo se admite una sentencia por llamada.", "text after the first statement");
    if (!next || next <= tail) break;
    tail = next;
  }
  return stmt;
}

std::string position(std::size_t i) { return std::to_string(i + 1); }

Result<void> bind_values(sqlite3_stmt* stmt, const json& values) {
  if (!values.is_null() && !values.is_array()) return fail("Los valores de la consulta deben ser una lista.");
  const std::size_t given = values.is_array() ? values.size() : 0;
  const int expected = sqlite3_bind_parameter_count(stmt);
  for (int p = 1; p <= expected; ++p)
    if (const char* name = sqlite3_bind_parameter_name(stmt, p))
      return fail(std::string("Solo se admiten valores posicionales «?»; la consulta usa ") + name + ".");
  if (given != static_cast<std::size_t>(expected))
    return fail("La consulta espera " + std::to_string(expected) + " valores y recibió " + std::to_string(given) + ".");
  for (std::size_t i = 0; i < given; ++i) {
    const json& v = values[i];
    const int p = static_cast<int>(i + 1);
    int rc = SQLITE_OK;
    switch (v.type()) {
      case json::value_t::null:
        rc = sqlite3_bind_null(stmt, p);
        break;
      case json::value_t::string: {
        const auto& s = v.get_ref<const std::string&>();
        rc = sqlite3_bind_text64(stmt, p, s.data(), s.size(), SQLITE_STATIC, SQLITE_UTF8);
        break;
      }
      case json::value_t::boolean:
        rc = sqlite3_bind_int64(stmt, p, v.get<bool>() ? 1 : 0);
        break;
      case json::value_t::number_integer:
        rc = sqlite3_bind_int64(stmt, p, v.get<std::int64_t>());
        break;
      case json::value_t::number_unsigned: {
        const auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
          return fail("El valor en la posición " + position(i) + " es un entero demasiado grande.");
        rc = sqlite3_bind_int64(stmt, p, static_cast<std::int64_t>(u));
        break;
      }
      case json::value_t::number_float:
        rc = sqlite3_bind_double(stmt, p, v.get<double>());
        break;
      default:
        return fail("El valor en la posición " + position(i) + " no puede ser una lista ni un objeto.");
    }
    if (rc != SQLITE_OK) return engine_error(sqlite3_db_handle(stmt), "bind " + position(i));
  }
  return {};
}

// TEXT may hold bytes that are not UTF-8 (a cast from a BLOB, an old file);
// JSON cannot carry them, so each bad byte becomes U+FFFD.
std::string utf8_text(const unsigned char* s, std::size_t n) {
  std::string out;
  out.reserve(n);
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = s[i];
    std::size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    bool ok = len != 0 && i + len <= n;
    for (std::size_t k = 1; ok && k < len; ++k) ok = (s[i + k] & 0xC0) == 0x80;
    if (ok && len > 1) {
      std::uint32_t cp = c & (0xFF >> (len + 1));
      for (std::size_t k = 1; k < len; ++k) cp = (cp << 6) | (s[i + k] & 0x3F);
      const std::uint32_t min[] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= min[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      out.append(reinterpret_cast<const char*>(s + i), len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

json column_value(sqlite3_stmt* stmt, int i) {
  switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
      return sqlite3_column_int64(stmt, i);
    case SQLITE_FLOAT:
      return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT:
      return utf8_text(sqlite3_column_text(stmt, i), static_cast<std::size_t>(sqlite3_column_bytes(stmt, i)));
    case SQLITE_BLOB: {
      const auto* b = static_cast<const std::uint8_t*>(sqlite3_column_blob(stmt, i));
      const auto n = static_cast<std::size_t>(sqlite3_column_bytes(stmt, i));
      return b ? json(std::vector<std::uint8_t>(b, b + n)) : json::array();
    }
    default:
      return nullptr;
  }
}

std::vector<std::pair<std::string, int>> column_keys(sqlite3_stmt* s) {
  const int columns = sqlite3_column_count(s);
  std::vector<std::pair<std::string, int>> keys;
  keys.reserve(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(s, i);
    keys.emplace_back(name ? name : "", i);
  }
  std::sort(keys.begin(), keys.end());
  const auto kept = std::unique(keys.rbegin(), keys.rend(), [](const auto& a, const auto& b) { return a.first == b.first; });
  keys.erase(keys.begin(), kept.base());  // unique() on the reversed view keeps the tail
  return keys;
}

// Transaction control is refused when preparing; this is the last guard that
// no connection goes back to the pool inside a transaction, and that no
// statement of a batch ends the batch's own.
Result<void> check_transaction(sqlite3* db, bool in_batch) {
  const bool open = !sqlite3_get_autocommit(db);
  if (open == in_batch) return {};
  if (open) static_cast<void>(exec_sql(db, "ROLLBACK"));
  return fail(kNoTransactions, in_batch ? "statement ended the batch's transaction" : "statement left a transaction open; rolled back");
}

// The statement for `sql` with `values` bound: the connection's cached one when
// there is a cache and it holds one, else prepared (and checked) now.
Result<Statement> prepare_and_bind(sqlite3* db, StatementCache* cache, const Run& run, std::string_view sql,
                                   const json& values) {
  Statement cached = cache ? cache->take(sql) : nullptr;
  auto stmt = cached ? Result<Statement>(std::move(cached)) : prepare_one(db, run, sql);
  if (!stmt) return stmt;
  if (auto r = bind_values(stmt->get(), values); !r) return std::move(r).error();
  return stmt;
}

// After a run that ended well: back into the cache, reset and with no values
// left pointing into the caller's strings; without a cache, finalised.
void keep(StatementCache* cache, std::string_view sql, Statement stmt) {
  if (!cache) return;
  sqlite3_reset(stmt.get());
  sqlite3_clear_bindings(stmt.get());
  cache->put(sql, std::move(stmt));
}

Result<json> select_in(sqlite3* db, StatementCache* cache, std::string_view sql, const json& values,
                       const StatementLimits& limits) {
  const Run run(db, limits);
  auto stmt = prepare_and_bind(db, cache, run, sql, values);
  if (!stmt) return std::move(stmt).error();
  sqlite3_stmt* s = stmt->get();
  json rows = json::array();
  // Columns in key order, so each row's object is built by appending at its
  // end. Of two columns with one name the later one wins, as in a plain object.
  // Read once the first row is there: a cached statement is prepared again
  // inside its first step when the schema changed, and its columns with it.
  std::vector<std::pair<std::string, int>> keys;
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    if (rows.empty()) keys = column_keys(s);
    json::object_t row;
    for (const auto& [name, i] : keys) row.emplace_hint(row.end(), name, column_value(s, i));
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return run.error(true, sql);
  keep(cache, sql, std::move(stmt).value());
  if (auto r = check_transaction(db, false); !r) return std::move(r).error();
  return rows;
}

Result<json> execute_in(sqlite3* db, StatementCache* cache, std::string_view sql, const json& values,
                        const StatementLimits& limits, bool in_batch) {
  const Run run(db, limits);
  auto stmt = prepare_and_bind(db, cache, run, sql, values);
  if (!stmt) return std::move(stmt).error();
  // sqlite3_changes64 keeps the count of the connection's last INSERT, UPDATE
  // or DELETE, and the last insert rowid its last insert: a pooled connection
  // may carry either from an earlier call. The rowid is cleared to a value no
  // insert of the till makes; a trigger's inserts restore it when they end.
  const auto total_before = sqlite3_total_changes64(db);
  constexpr sqlite3_int64 kNoInsert = std::numeric_limits<sqlite3_int64>::min();
  sqlite3_set_last_insert_rowid(db, kNoInsert);
  int rc;
  while ((rc = sqlite3_step(stmt->get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return run.error(true, sql);
  keep(cache, sql, std::move(stmt).value());
  if (auto r = check_transaction(db, in_batch); !r) return std::move(r).error();
  const auto changed = sqlite3_total_changes64(db) != total_before ? sqlite3_changes64(db) : 0;
  const auto rowid = sqlite3_last_insert_rowid(db);
  return json{{"rowsAffected", changed}, {"lastInsertId", changed > 0 && rowid != kNoInsert ? json(rowid) : json()}};
}

// A failing statement's text names its place in the batch; the damage text
// stays exact, since every caller recognises it by that text.
HostError batch_error(HostError e, std::size_t index, std::size_t count) {
  e.diagnostic = "batch statement index " + std::to_string(index) + ": " + e.diagnostic;
  if (e.operator_text != kDatabaseDamaged)
    e.operator_text = "Sentencia " + position(index) + " de " + std::to_string(count) + " del lote: " + e.operator_text;
  return e;
}

}  // namespace

Result<json> select_rows(sqlite3* db, std::string_view sql, const json& values, const StatementLimits& limits) {
  return select_in(db, nullptr, sql, values, limits);
}

Result<json> execute_statement(sqlite3* db, std::string_view sql, const json& values,
                               const StatementLimits& limits) {
  return execute_in(db, nullptr, sql, values, limits, false);
}

Result<json> select_rows(Connection& conn, std::string_view sql, const json& values, const StatementLimits& limits) {
  return select_in(conn.handle(), &conn.statements(), sql, values, limits);
}

Result<json> execute_statement(Connection& conn, std::string_view sql, const json& values,
                               const StatementLimits& limits) {
  return execute_in(conn.handle(), &conn.statements(), sql, values, limits, false);
}

Result<json> execute_batch(Connection& conn, std::span<const BatchStatement> statements,
                           const StatementLimits& each) {
  sqlite3* db = conn.handle();
  if (!sqlite3_get_autocommit(db)) return fail(kNoTransactions, "connection handed out inside a transaction");
  if (auto r = exec_sql(db, "BEGIN IMMEDIATE"); !r) return std::move(r).error();
  json answers = json::array();
  for (std::size_t i = 0; i < statements.size(); ++i) {
    StatementLimits limits = each;
    if (each.allowed.count() > 0) limits.deadline = std::chrono::steady_clock::now() + each.allowed;
    auto answer = execute_in(db, &conn.statements(), statements[i].query, statements[i].values, limits, true);
    if (!answer) {
      if (!sqlite3_get_autocommit(db)) static_cast<void>(exec_sql(db, "ROLLBACK"));
      return batch_error(std::move(answer).error(), i, statements.size());
    }
    answers.push_back(std::move(answer).value());
  }
  if (auto r = exec_sql(db, "COMMIT"); !r) {
    if (!sqlite3_get_autocommit(db)) static_cast<void>(exec_sql(db, "ROLLBACK"));
    HostError e = std::move(r).error();
    if (e.operator_text != kDatabaseDamaged) e.operator_text = "El lote no se pudo confirmar: " + e.operator_text;
    return e;
  }
  return answers;
}

}  // namespace velto
