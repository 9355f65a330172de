// src/runtime/sql/migrator.hpp: brings a database to the end of a migration
// list, recording each applied version in the ledger `_velto_migrations` with
// the SHA-256 of its SQL. The page's test adapter keeps the same ledger, so one
// file works with both. Blocking: call from a worker.
#pragma once

#include <sqlite3.h>

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "runtime/result.hpp"
#include "runtime/sql/migration.hpp"

namespace velto {

using MigrationChecksum = std::array<std::uint8_t, 32>;

MigrationChecksum migration_checksum(std::string_view sql);

// Stops, changing nothing, when the ledger holds an incomplete version, a
// version whose SQL has changed since, or a version the list lacks. Otherwise
// applies each pending version in ascending order, each in a transaction of
// its own together with its ledger row, and answers how many it applied. A
// failing version leaves the database at the previous one.
Result<int> apply_migrations(sqlite3* db, std::span<const Migration> list);

}  // namespace velto
