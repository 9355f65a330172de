// src/runtime/sql/guard.hpp: what a statement may do on a connection of the
// SQL service. An authorizer installed when the connection opens, and never
// removed, refuses whatever reaches outside pos.db or weakens its safety.
// Limits on time (deadline, stop) live in statement.hpp, not here.
#pragma once

#include <sqlite3.h>

#include <string>

namespace velto {

// The page never opens a transaction: every statement commits by itself, and a
// "BEGIN" left open would hold a pooled connection's lock for later callers.
inline constexpr const char* kNoTransactions =
    "No se admiten transacciones explícitas: cada sentencia se confirma por sí sola.";

// Why the guard refused a statement; filled while a GuardScope is in force.
struct GuardNote {
  enum class Refusal { none, transaction, attach, pragma };
  Refusal refusal = Refusal::none;
  std::string pragma;  // "journal_mode=OFF", for the texts and the log
  // The host's own fixed statements (the connection's pragmas, a migration's
  // BEGIN and COMMIT) may control transactions and set pragmas; ATTACH stays refused.
  bool host = false;
};

// The rules, in force on every statement of the connection from here on:
// 1. ATTACH and DETACH are refused, and so is VACUUM, which attaches its copy
//    while it runs; the attached-database limit is 0 as well.
// 2. BEGIN, COMMIT, ROLLBACK, SAVEPOINT and RELEASE are refused unless `host`.
// 3. Unless `host`, a PRAGMA that inspects the schema, or reads one of a short list of
//    settings, runs; a setting may be written only with the value the
//    connection already keeps (the page repeats journal_mode=WAL and
//    busy_timeout=5000); every other PRAGMA is refused.
// The defensive configuration is switched on too (no writable schema, no
// writes to the raw pages).
void install_guard(sqlite3* db);

// Points the guard's notes at `note` while the scope lives, then back at the
// enclosing scope's (none outside every scope). Per thread: use on the thread
// that prepares and steps the statement it explains, around both.
class GuardScope {
 public:
  GuardScope(sqlite3* db, GuardNote& note);
  ~GuardScope();
  GuardScope(const GuardScope&) = delete;
  GuardScope& operator=(const GuardScope&) = delete;

 private:
  GuardNote* outer_;
};

// The operator's text for a refusal noted while preparing, or while stepping
// (an ATTACH refused then came from a VACUUM).
std::string refusal_text(const GuardNote& note, bool while_stepping);
std::string refusal_diagnostic(const GuardNote& note);

}  // namespace velto
