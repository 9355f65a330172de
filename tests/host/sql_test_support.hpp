// tests/host/sql_test_support.hpp: what the SQL service tests share: an
// application whose sql service carries a test migration list, and plain
// SQLite access to a file for looking behind the service's back.
#pragma once

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <nlohmann/json.hpp>
#include <span>
#include <string>
#include <vector>

#include "runtime/services.hpp"
#include "runtime/sql/connection.hpp"
#include "runtime/sql/statement.hpp"
#include "test_app.hpp"

namespace velto::testing_host {

// The sql service alone, over `root`/config, applying `list` at the first load.
inline std::unique_ptr<Application> make_sql_app(const std::filesystem::path& root, std::span<const Migration> list,
                                                 SqlOptions options = {}) {
  ApplicationBuilder builder;
  builder.service("sql", make_sql_service(list, options));
  builder.paths(HostPaths{root / "config", root / "Downloads"});
  return builder.build(test_context());
}

// An application over a temporary folder, made again on the same folder by
// `restart` (the next run of the till), with blocking calls.
struct AppInTemp {
  using Make = std::function<std::unique_ptr<Application>(const std::filesystem::path& root)>;
  TempDir tmp;
  Make make;
  std::unique_ptr<Application> app;

  explicit AppInTemp(Make m) : make(std::move(m)), app(make(tmp.path())) {}
  void restart() {
    app.reset();
    app = make(tmp.path());
  }
  std::filesystem::path config() const { return tmp.path() / "config"; }
  Result<nlohmann::json> call(std::string_view cmd, nlohmann::json args) {
    return testing_host::call(*app, cmd, std::move(args));
  }
  nlohmann::json ok(std::string_view cmd, nlohmann::json args) {
    auto r = call(cmd, std::move(args));
    EXPECT_TRUE(r.ok()) << cmd << ": " << (r.ok() ? "" : r.error().operator_text);
    return r.ok() ? r.value() : nlohmann::json();
  }
  std::string refused(std::string_view cmd, nlohmann::json args) {
    auto r = call(cmd, std::move(args));
    EXPECT_FALSE(r.ok()) << cmd << " accepted: " << (r.ok() ? r.value().dump() : "");
    return r.ok() ? std::string() : r.error().operator_text;
  }
  // A call whose answer comes later.
  std::future<Result<nlohmann::json>> call_later(std::string_view cmd, nlohmann::json args) {
    auto done = std::make_shared<std::promise<Result<nlohmann::json>>>();
    auto answer = done->get_future();
    app->bridge().call(cmd, std::move(args), [done](Result<nlohmann::json> r) { done->set_value(std::move(r)); });
    return answer;
  }
};

// Products and their barcodes, the smallest schema with a unique column and a foreign key.
inline const Migration kProductsList[] = {
    {1, "productos",
     "PRAGMA foreign_keys = ON;\n"
     "CREATE TABLE products (id TEXT PRIMARY KEY, description TEXT NOT NULL);\n"
     "CREATE TABLE product_barcodes (id INTEGER PRIMARY KEY, product_id TEXT NOT NULL REFERENCES products (id), "
     "barcode TEXT NOT NULL UNIQUE);\n"},
};

inline const nlohmann::json kPosDb = {{"db", "sqlite:pos.db"}};

inline nlohmann::json query(std::string sql, nlohmann::json values = nlohmann::json::array()) {
  return {{"db", "sqlite:pos.db"}, {"query", std::move(sql)}, {"values", std::move(values)}};
}

// A connection of our own, opened as the service opens them.
inline std::unique_ptr<Connection> open_file(const std::filesystem::path& file) {
  auto c = open_connection(file);
  if (!c) throw std::runtime_error("open " + file.string() + ": " + c.error().operator_text);
  return std::move(c).value();
}

inline nlohmann::json rows(sqlite3* db, const std::string& sql, nlohmann::json values = nlohmann::json::array()) {
  auto r = select_rows(db, sql, values);
  if (!r) throw std::runtime_error(sql + ": " + r.error().operator_text);
  return std::move(r).value();
}

inline void exec(sqlite3* db, const std::string& sql) {
  if (auto r = exec_sql(db, sql.c_str()); !r) throw std::runtime_error(sql + ": " + r.error().operator_text);
}

inline std::vector<std::int64_t> ledger_versions(sqlite3* db) {
  std::vector<std::int64_t> out;
  for (const auto& row : rows(db, "SELECT version FROM _velto_migrations ORDER BY version"))
    out.push_back(row["version"].get<std::int64_t>());
  return out;
}

inline bool table_exists(sqlite3* db, const std::string& name) {
  return !rows(db, "SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ?", {name}).empty();
}

}  // namespace velto::testing_host
