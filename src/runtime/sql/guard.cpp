// src/runtime/sql/guard.cpp: the authorizer and its PRAGMA lists.
#include "runtime/sql/guard.hpp"

#include <algorithm>
#include <cctype>
#include <string_view>
#include <utility>

#include "runtime/sql/connection.hpp"

namespace velto {
namespace {

// Decides, as SQLite compiles SQL, which actions a connection permits, and keeps the reason for a
// refusal. install_guard registers authorize, which SQLite then calls back; a caller wraps prepare
// and step in a GuardScope, and authorize reaches that scope's note through t_note. Afterwards
// refusal_text and refusal_diagnostic put the note into words. Outside every scope the rules still
// hold, without host rights and with nothing noted.
bool same_word(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
         });
}

template <class List>
bool listed(std::string_view name, const List& list) {
  return std::any_of(std::begin(list), std::end(list), [&](std::string_view s) { return same_word(s, name); });
}

// Their argument names what to look at (a table, an index, a row count).
constexpr std::string_view kInspecting[] = {
    "foreign_key_check", "foreign_key_list", "index_info",  "index_list",  "index_xinfo",
    "integrity_check",   "quick_check",      "table_info",  "table_list",  "table_xinfo"};

// Settings the page may read; writing one is judged by `restates`.
constexpr std::string_view kReadable[] = {
    "busy_timeout", "data_version",   "encoding",       "foreign_keys",   "freelist_count", "journal_mode",
    "page_count",   "page_size",      "schema_version", "synchronous",    "trusted_schema", "user_version"};

// True when `value` is what open_connection already set: writing it changes nothing.
bool restates(std::string_view name, std::string_view value) {
  if (same_word(name, "journal_mode")) return same_word(value, "wal");
  constexpr std::string_view kOn[] = {"on", "1", "true", "yes"};
  if (same_word(name, "foreign_keys")) return listed(value, kOn);
  // Compared as exact text, unlike the words above: "5000" passes, "05000" does not.
  if (same_word(name, "busy_timeout")) return value == std::to_string(kBusyTimeoutMs);
  return false;
}

bool pragma_allowed(const char* name, const char* value) {
  if (!name) return false;
  if (listed(name, kInspecting)) return true;
  if (!listed(name, kReadable)) return false;
  return !value || restates(name, value);
}

// The notes of the statement this thread is preparing or stepping. Kept here
// rather than as the authorizer's argument: setting the authorizer expires
// every prepared statement of the connection, and the cached ones with them.
thread_local GuardNote* t_note = nullptr;

int authorize(void*, int action, const char* a, const char* b, const char*, const char*) {
  GuardNote* note = t_note;
  auto refuse = [&](GuardNote::Refusal why) {
    // The first refusal is kept, so a later callback for the same statement cannot replace the
    // reason.
    if (note && note->refusal == GuardNote::Refusal::none) {
      note->refusal = why;
      if (why == GuardNote::Refusal::pragma) note->pragma = std::string(a ? a : "") + (b ? std::string("=") + b : "");
    }
    return SQLITE_DENY;
  };
  switch (action) {
    case SQLITE_ATTACH:
    case SQLITE_DETACH:
      return refuse(GuardNote::Refusal::attach);
    case SQLITE_TRANSACTION:
    case SQLITE_SAVEPOINT:
      return note && note->host ? SQLITE_OK : refuse(GuardNote::Refusal::transaction);
    case SQLITE_PRAGMA:
      return (note && note->host) || pragma_allowed(a, b) ? SQLITE_OK : refuse(GuardNote::Refusal::pragma);
    // Ordinary reads, writes and schema changes arrive here and pass.
    default:
      return SQLITE_OK;
  }
}

}  // namespace

void install_guard(sqlite3* db) {
  sqlite3_limit(db, SQLITE_LIMIT_ATTACHED, 0);
  sqlite3_db_config(db, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_set_authorizer(db, authorize, nullptr);
}

// Only the note's address is kept, so the note must outlive the scope. Scopes nest and must end in
// reverse order on the same thread, since each destructor puts back the pointer saved here.
GuardScope::GuardScope(sqlite3*, GuardNote& note) : outer_(std::exchange(t_note, &note)) {}

GuardScope::~GuardScope() { t_note = outer_; }

std::string refusal_text(const GuardNote& note, bool while_stepping) {
  switch (note.refusal) {
    case GuardNote::Refusal::transaction:
      return kNoTransactions;
    case GuardNote::Refusal::attach:
      if (while_stepping) return "No se admite VACUUM: la base de datos local no se copia ni se reconstruye desde aquí.";
      return "No se admite ATTACH ni DETACH: la caja solo trabaja con su base de datos local.";
    case GuardNote::Refusal::pragma: {
      // For "journal_mode=OFF" the name is the first 12 of 16 characters, and the differing
      // lengths mark an attempted write. Without "=", find returns npos, substr keeps the whole
      // text and the lengths match.
      const auto name = note.pragma.substr(0, note.pragma.find('='));
      if (name.size() != note.pragma.size())
        return "No se admite cambiar PRAGMA " + name + ": la caja fija la configuración de su base de datos local.";
      return "No se admite PRAGMA " + name + " en la base de datos local.";
    }
    case GuardNote::Refusal::none:
      break;
  }
  return "La base de datos local no admite esta sentencia.";
}

std::string refusal_diagnostic(const GuardNote& note) {
  switch (note.refusal) {
    case GuardNote::Refusal::transaction:
      return "authorizer refused transaction control";
    case GuardNote::Refusal::attach:
      return "authorizer refused ATTACH/DETACH (or the attach of a VACUUM)";
    case GuardNote::Refusal::pragma:
      return "authorizer refused PRAGMA " + note.pragma;
    case GuardNote::Refusal::none:
      break;
  }
  return "authorizer refused the statement";
}

}  // namespace velto
