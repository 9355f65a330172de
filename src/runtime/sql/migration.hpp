// src/runtime/sql/migration.hpp: one schema version of a local database, as
// compiled into the host. Every migration goes "up"; there is no down step.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace velto {

struct Migration {
  std::int64_t version;          // > 0; a list holds each version once, ascending
  std::string_view description;  // snake_case, from the file name
  std::string_view sql;          // the file's exact bytes: the ledger checksum is taken over them
};

// The list of "sqlite:pos.db", generated at build time from migrations/*.sql
// by tools/embed_migrations (library velto_migrations).
std::span<const Migration> pos_db_migrations();

}  // namespace velto
