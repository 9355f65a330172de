// src/runtime/sql/statement.cpp: preparing one statement, binding the page's
// values, stepping it to the end, and turning columns into JSON.
#include "runtime/sql/statement.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "runtime/sql/connection.hpp"

namespace velto {
namespace {

using nlohmann::json;

// The page never opens a transaction: every statement commits by itself, and a
// "BEGIN" left open would hold a pooled connection's lock for later callers.
constexpr const char* kNoTransactions =
    "No se admiten transacciones explícitas: cada sentencia se confirma por sí sola.";

Result<Statement> prepare_one(sqlite3* db, std::string_view sql) {
  if (sql.size() > static_cast<std::size_t>(std::numeric_limits<int>::max()))
    return fail("La consulta es demasiado larga.", "query of " + std::to_string(sql.size()) + " bytes");
  const char* end = sql.data() + sql.size();
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  bool transaction_control = false;
  if (prepare_without_transactions(db, sql.data(), static_cast<int>(sql.size()), &raw, &tail, &transaction_control) !=
      SQLITE_OK) {
    if (transaction_control) return fail(kNoTransactions, "transaction control refused");
    return engine_error(db, "prepare");
  }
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

// Transaction control is refused when preparing; this is the last guard that
// no connection goes back to the pool inside a transaction.
Result<void> check_autocommit(sqlite3* db) {
  if (sqlite3_get_autocommit(db)) return {};
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  return fail(kNoTransactions, "statement left a transaction open; rolled back");
}

Result<Statement> prepare_and_bind(sqlite3* db, std::string_view sql, const json& values) {
  auto stmt = prepare_one(db, sql);
  if (!stmt) return stmt;
  if (auto r = bind_values(stmt->get(), values); !r) return std::move(r).error();
  return stmt;
}

}  // namespace

Result<json> select_rows(sqlite3* db, std::string_view sql, const json& values) {
  auto stmt = prepare_and_bind(db, sql, values);
  if (!stmt) return std::move(stmt).error();
  sqlite3_stmt* s = stmt->get();
  const int columns = sqlite3_column_count(s);
  // Columns in key order, so each row's object is built by appending at its
  // end. Of two columns with one name the later one wins, as in a plain object.
  std::vector<std::pair<std::string, int>> keys;
  keys.reserve(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(s, i);
    keys.emplace_back(name ? name : "", i);
  }
  std::sort(keys.begin(), keys.end());
  const auto kept = std::unique(keys.rbegin(), keys.rend(), [](const auto& a, const auto& b) { return a.first == b.first; });
  keys.erase(keys.begin(), kept.base());  // unique() on the reversed view keeps the tail
  json rows = json::array();
  int rc;
  while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
    json::object_t row;
    for (const auto& [name, i] : keys) row.emplace_hint(row.end(), name, column_value(s, i));
    rows.push_back(std::move(row));
  }
  if (rc != SQLITE_DONE) return engine_error(db, "step");
  stmt->reset();
  if (auto r = check_autocommit(db); !r) return std::move(r).error();
  return rows;
}

Result<json> execute_statement(sqlite3* db, std::string_view sql, const json& values) {
  auto stmt = prepare_and_bind(db, sql, values);
  if (!stmt) return std::move(stmt).error();
  // sqlite3_changes64 keeps the count of the connection's last INSERT, UPDATE
  // or DELETE; a pooled connection may carry one from an earlier call.
  const auto total_before = sqlite3_total_changes64(db);
  int rc;
  while ((rc = sqlite3_step(stmt->get())) == SQLITE_ROW) {
  }
  if (rc != SQLITE_DONE) return engine_error(db, "step");
  stmt->reset();
  if (auto r = check_autocommit(db); !r) return std::move(r).error();
  const auto changed = sqlite3_total_changes64(db) != total_before ? sqlite3_changes64(db) : 0;
  return json{{"rowsAffected", changed}, {"lastInsertId", sqlite3_last_insert_rowid(db)}};
}

}  // namespace velto
