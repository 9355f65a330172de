// tests/host/sql_boundary_test.cpp: what the page may not do to pos.db through
// the sql service, and what keeps one bad statement or a damaged file from
// holding up the till: the guard's refusals, the statement deadline, the SQL
// workers apart from the other services, the check after an unclean stop.
#include <fstream>

#include "runtime/sql/pool.hpp"
#include "sql_test_support.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace velto;
using namespace velto::testing_host;

namespace {

// Runs until its deadline or until the pool closes: nothing else ends it.
constexpr const char* kEndlessRead =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT count(*) AS n FROM n";

// The sql service over kProductsList, with the store beside it, calls blocking.
struct App : AppInTemp {
  explicit App(SqlOptions options = {})
      : AppInTemp([options](const fs::path& root) {
          ApplicationBuilder builder;
          builder.service("store", make_store_service);
          builder.service("sql", make_sql_service(kProductsList, options));
          builder.paths(HostPaths{root / "config", root / "Downloads"});
          return builder.build(test_context());
        }) {}
};

TEST(SqlGuard, RefusesWhatReachesOutsidePosDbOrWeakensItsSafety) {
  App s;
  s.ok("sql|load", kPosDb);
  const fs::path outside = s.tmp.path() / "fuera.db";
  const std::string attach = "No se admite ATTACH ni DETACH: la caja solo trabaja con su base de datos local.";
  const std::string vacuum = "No se admite VACUUM: la base de datos local no se copia ni se reconstruye desde aquí.";
  auto setting = [](const char* name) {
    return "No se admite cambiar PRAGMA " + std::string(name) +
           ": la caja fija la configuración de su base de datos local.";
  };
  struct Case { std::string sql; std::string text; };
  const Case cases[] = {
      {"ATTACH DATABASE '" + outside.string() + "' AS fuera", attach},
      {"DETACH DATABASE main", attach},
      {"VACUUM INTO '" + outside.string() + "'", vacuum},
      {"VACUUM", vacuum},
      {"PRAGMA journal_mode=OFF", setting("journal_mode")},
      {"PRAGMA journal_mode = DELETE", setting("journal_mode")},
      {"PRAGMA synchronous=OFF", setting("synchronous")},
      {"PRAGMA foreign_keys=OFF", setting("foreign_keys")},
      {"PRAGMA trusted_schema=ON", setting("trusted_schema")},
      {"PRAGMA busy_timeout=0", setting("busy_timeout")},
      {"PRAGMA writable_schema=ON", setting("writable_schema")},
      {"PRAGMA main.locking_mode=EXCLUSIVE", setting("locking_mode")},
      {"PRAGMA wal_checkpoint(TRUNCATE)", setting("wal_checkpoint")},
      {"PRAGMA writable_schema", "No se admite PRAGMA writable_schema en la base de datos local."},
      {"PRAGMA shrink_memory", "No se admite PRAGMA shrink_memory en la base de datos local."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(s.refused("sql|execute", query(c.sql)), c.text);
    EXPECT_EQ(s.refused("sql|select", query(c.sql)), c.text);
  }
  EXPECT_FALSE(fs::exists(outside));
  // The connection kept what it was opened with.
  EXPECT_EQ(s.ok("sql|select", query("PRAGMA journal_mode")), (json{{{"journal_mode", "wal"}}}));
  EXPECT_EQ(s.ok("sql|select", query("PRAGMA foreign_keys")), (json{{{"foreign_keys", 1}}}));
  EXPECT_EQ(s.ok("sql|select", query("PRAGMA synchronous")), (json{{{"synchronous", 2}}}));
  EXPECT_EQ(s.ok("sql|select", query("PRAGMA busy_timeout")), (json{{{"timeout", 5000}}}));
  EXPECT_EQ(s.refused("sql|execute", query("INSERT INTO product_barcodes (product_id, barcode) VALUES ('nadie', '1')")),
            "FOREIGN KEY constraint failed");

  // What the page and its tools do run: repeating the connection's own settings,
  // reading them, and looking at the schema.
  for (const char* sql : {"PRAGMA journal_mode=WAL", "PRAGMA busy_timeout=5000", "PRAGMA foreign_keys = ON",
                          "PRAGMA table_info(products)", "SELECT name FROM pragma_table_info('products')",
                          "PRAGMA foreign_key_list(product_barcodes)", "PRAGMA quick_check", "PRAGMA user_version"}) {
    SCOPED_TRACE(sql);
    s.ok("sql|execute", query(sql));
  }
  EXPECT_EQ(s.ok("sql|select", query("SELECT name FROM pragma_table_info('products') ORDER BY cid")),
            (json{{{"name", "id"}}, {{"name", "description"}}}));
}

TEST(SqlGuard, AConnectionHandedOutAgainGetsItsSettingsBack) {
  TempDir tmp;
  const auto file = tmp.path() / "pos.db";
  auto pool = std::make_shared<ConnectionPool>([file] { return open_connection(file); }, PoolOptions{});
  sqlite3* first = nullptr;
  {
    auto lease = pool->acquire();
    ASSERT_TRUE(lease.ok());
    first = lease->handle();
    // As if a way round the guard were found: the settings are changed behind it.
    sqlite3_set_authorizer(first, nullptr, nullptr);
    sqlite3_busy_timeout(first, 0);
    ASSERT_EQ(sqlite3_exec(first, "PRAGMA foreign_keys = OFF", nullptr, nullptr, nullptr), SQLITE_OK);
    EXPECT_EQ(rows(first, "PRAGMA foreign_keys")[0]["foreign_keys"], 0);
  }
  auto again = pool->acquire();
  ASSERT_TRUE(again.ok());
  ASSERT_EQ(again->handle(), first);
  EXPECT_EQ(rows(first, "PRAGMA foreign_keys")[0]["foreign_keys"], 1);
  EXPECT_EQ(rows(first, "PRAGMA busy_timeout")[0]["timeout"], 5000);
  auto attach = select_rows(first, "ATTACH DATABASE '" + (tmp.path() / "x.db").string() + "' AS x", json::array());
  ASSERT_FALSE(attach.ok());
  EXPECT_FALSE(fs::exists(tmp.path() / "x.db"));
}

TEST(SqlDeadline, ASlowStatementStopsAtItsDeadlineAndTheNextOneRuns) {
  App s(SqlOptions{.statement_deadline = std::chrono::milliseconds(200)});
  s.ok("sql|load", kPosDb);
  EXPECT_EQ(s.refused("sql|select", query(kEndlessRead)), "La consulta tardó demasiado y se detuvo.");
  EXPECT_EQ(s.refused("sql|execute", query(std::string("INSERT INTO products (id, description) ") +
                                            "SELECT 'p' || i, 'x' FROM (WITH RECURSIVE n(i) AS "
                                            "(SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n)")),
            "La consulta tardó demasiado y se detuvo.");
  // The stopped insert left nothing behind, and the connection serves on.
  EXPECT_EQ(s.ok("sql|select", query("SELECT count(*) AS n FROM products")), (json{{{"n", 0}}}));
}

TEST(SqlWorkers, TheStoreAnswersWhileSixteenSlowReadsRun) {
  App s;
  s.ok("sql|load", kPosDb);
  std::vector<std::future<Result<json>>> reads;
  for (int i = 0; i < 16; ++i) reads.push_back(s.call_later("sql|select", query(kEndlessRead)));

  s.ok("store|save", {{"path", ".pairing.dat"}});
  EXPECT_TRUE(fs::exists(s.config() / ".pairing.dat"));
  for (auto& r : reads) EXPECT_EQ(r.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

  // Closing stops the running reads; those still waiting for a worker find no pool.
  EXPECT_EQ(s.ok("sql|close", kPosDb), true);
  for (auto& r : reads) {
    ASSERT_EQ(r.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    const auto answer = r.get();
    ASSERT_FALSE(answer.ok());
    EXPECT_TRUE(answer.error().operator_text == kStatementStopped ||
                answer.error().operator_text == "No se pudo obtener una conexión a la base de datos local." ||
                answer.error().operator_text == "La base de datos local no está abierta.")
        << answer.error().operator_text;
  }
}

// The outcome of the check after an unclean stop, as the page hears of it.
std::future<json> integrity_outcome(Application& app) {
  auto done = std::make_shared<std::promise<json>>();
  auto outcome = done->get_future();
  app.events().set_sink([done, sent = std::make_shared<std::once_flag>()](const std::string& event, const json& payload) {
    if (event == "sql://integrity") std::call_once(*sent, [&] { done->set_value(payload); });
  });
  return outcome;
}

TEST(SqlIntegrity, OnlyACleanCloseRemovesTheOpenMarkerAndASoundFileIsCheckedOnce) {
  App s;
  const fs::path marker = s.config() / "pos.db-open";
  s.ok("sql|load", kPosDb);
  EXPECT_TRUE(fs::exists(marker));
  s.ok("sql|close", kPosDb);
  EXPECT_FALSE(fs::exists(marker));

  std::ofstream(marker).put('\n');  // as a killed run leaves it
  s.restart();
  auto outcome = integrity_outcome(*s.app);
  s.ok("sql|load", kPosDb);
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(outcome.get(), (json{{"damaged", false}}));
  s.ok("sql|execute", query("INSERT INTO products (id, description) VALUES ('p1', 'uno')"));
  s.ok("sql|close", kPosDb);
  EXPECT_FALSE(fs::exists(marker));
}

// Three thousand products and a clean close; then the root page of products
// overwritten, as a write torn by a kill with the journal off can leave it.
void damage_products(App& s) {
  s.ok("sql|load", kPosDb);
  s.ok("sql|execute", query("INSERT INTO products (id, description) "
                            "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 3000) "
                            "SELECT printf('p%05d', i), printf('Producto número %d de la prueba', i) FROM n"));
  const auto root = s.ok("sql|select", query("SELECT rootpage FROM sqlite_master WHERE name = 'products'"))[0]["rootpage"];
  const auto page = s.ok("sql|select", query("PRAGMA page_size"))[0]["page_size"];
  s.ok("sql|close", kPosDb);
  ASSERT_FALSE(fs::exists(s.config() / "pos.db-wal"));
  std::fstream f(s.config() / "pos.db", std::ios::in | std::ios::out | std::ios::binary);
  f.seekp(static_cast<std::streamoff>((root.get<int>() - 1) * page.get<int>()));
  const std::string garbage(page.get<std::size_t>(), '\xA5');
  f.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
  ASSERT_TRUE(f.good());
}

TEST(SqlIntegrity, ADamagedFileAfterAnUncleanStopRefusesEveryCallInSpanish) {
  App s;
  damage_products(s);
  std::ofstream(s.config() / "pos.db-open").put('\n');  // as a killed run leaves it

  s.restart();
  auto outcome = integrity_outcome(*s.app);
  s.ok("sql|load", kPosDb);  // the page's first load does not wait for the check
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_EQ(outcome.get(), (json{{"damaged", true}}));
  const std::string damaged =
      "La base de datos local de esta caja está dañada. Cierre el POS y llame a soporte técnico antes de seguir "
      "trabajando.";
  EXPECT_EQ(s.refused("sql|select", query("SELECT 1")), damaged);
  EXPECT_EQ(s.refused("sql|execute", query("INSERT INTO product_barcodes (product_id, barcode) VALUES ('p1', '1')")),
            damaged);
  EXPECT_EQ(s.refused("sql|load", kPosDb), damaged);
  // Even a clean close keeps the marker: the next start checks the file again.
  s.ok("sql|close", kPosDb);
  EXPECT_TRUE(fs::exists(s.config() / "pos.db-open"));
}

TEST(SqlIntegrity, AStatementThatMeetsDamageAnswersInSpanishAndSoDoTheNext) {
  App s;
  damage_products(s);
  s.restart();
  s.ok("sql|load", kPosDb);  // the last stop was clean: nothing is checked
  EXPECT_EQ(s.refused("sql|select", query("SELECT count(*) AS n FROM products NOT INDEXED")), kDatabaseDamaged);
  EXPECT_EQ(s.refused("sql|select", query("SELECT 1")), kDatabaseDamaged);
  s.ok("sql|close", kPosDb);
  EXPECT_TRUE(fs::exists(s.config() / "pos.db-open"));
}

}  // namespace
