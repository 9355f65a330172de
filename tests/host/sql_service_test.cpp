// tests/host/sql_service_test.cpp: the sql service through the real bridge on
// a real pos.db in a temporary configuration folder: load and its migrations,
// binding, result types, one statement per call, errors, close.
#include <thread>

#include "sql_test_support.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace velto;
using namespace velto::testing_host;

namespace {

// Version 2 seeds the counter at 41, so the first increments in ReturningRunsThroughSelect answer
// 42 and 43. products has a TEXT key and keeps a separate hidden rowid, while the INTEGER PRIMARY
// KEY of product_barcodes is the rowid itself. That is why inserting product 'p-1' reports
// lastInsertId 1 and inserting barcode row 7 reports 7. Changing this text changes the numbers
// many tests below expect.
const Migration kList[] = {
    {1, "initial_schema",
     "PRAGMA foreign_keys = ON;\n"
     "CREATE TABLE products (id TEXT PRIMARY KEY, description TEXT NOT NULL, stock INTEGER, price REAL, "
     "photo BLOB, active INTEGER);\n"
     "CREATE TABLE product_barcodes (id INTEGER PRIMARY KEY, product_id TEXT NOT NULL REFERENCES products (id), "
     "barcode TEXT NOT NULL UNIQUE);\n"},
    {2, "counter", "CREATE TABLE counter (id INTEGER PRIMARY KEY, last_number INTEGER NOT NULL);\n"
                   "INSERT INTO counter VALUES (1, 41);\n"},
};

// An application with the sql service over kList (or `list`), calls blocking.
struct SqlApp : AppInTemp {
  // The lambda captures the span by value, which copies a pointer and a length but not the
  // migrations. The array behind `list` must therefore stay alive as long as this object, because
  // restart calls the lambda again. kList is static; a local list has to be declared before its
  // SqlApp.
  explicit SqlApp(std::span<const Migration> list = kList)
      : AppInTemp([list](const fs::path& root) { return make_sql_app(root, list); }) {}
  fs::path db_file() const { return config() / "pos.db"; }
};

TEST(SqlService, FirstLoadCreatesFolderAndFileAndAppliesTheList) {
  SqlApp s;
  // Building the application must leave the disk untouched; the folder appears only with the load
  // below.
  ASSERT_FALSE(fs::exists(s.app->paths().config_dir));
  EXPECT_EQ(s.ok("sql|load", kPosDb), "sqlite:pos.db");
  EXPECT_TRUE(fs::is_regular_file(s.db_file()));
  EXPECT_EQ(s.ok("sql|select", query("SELECT version FROM _velto_migrations ORDER BY version")),
            (json{{{"version", 1}}, {{"version", 2}}}));
  // This row is the marker that the later loads open the same file and keep its contents.
  s.ok("sql|execute", query("INSERT INTO products (id, description) VALUES ('p1', 'uno')"));

  // Loading again, in this process or the next, applies nothing more.
  EXPECT_EQ(s.ok("sql|load", kPosDb), "sqlite:pos.db");
  // `next` first builds an application over a temporary folder of its own, then swaps it for one
  // over the folder of `s`. The application in `s` is still alive at that point, so two of them
  // share one pos.db.
  SqlApp next;
  next.app = make_sql_app(s.tmp.path(), kList);
  next.ok("sql|load", kPosDb);
  // Two ledger rows mean nothing was applied again. Only n is compared, since the installation
  // time varies from run to run.
  EXPECT_EQ(next.ok("sql|select", query("SELECT count(*) AS n, max(installed_on) AS t FROM _velto_migrations"))[0]["n"], 2);
  EXPECT_EQ(next.ok("sql|select", query("SELECT last_number FROM counter")), (json{{{"last_number", 41}}}));
  EXPECT_EQ(next.ok("sql|select", query("SELECT id FROM products")), (json{{{"id", "p1"}}}));
}

TEST(SqlService, ConcurrentLoadsShareOneOutcomeAndAFailedLoadIsRetried) {
  SqlApp s;
  // A table in the way makes version 1 fail until it is removed.
  fs::create_directories(s.app->paths().config_dir);
  // The folder is made by hand because no load has run yet. The connection is a temporary that is
  // gone at the end of this statement, so the test holds no handle on the file while the loads
  // compete for it.
  exec(open_file(s.db_file())->handle(), "CREATE TABLE products (x)");

  std::vector<std::future<Result<json>>> loads;
  // std::launch::async gives each call its own thread. With a deferred launch the calls would run
  // one by one inside get() and never overlap.
  for (int i = 0; i < 6; ++i)
    loads.push_back(std::async(std::launch::async, [&] { return s.call("sql|load", kPosDb); }));
  // All six callers must receive the full migration error, not just the one that did the work. If
  // an ASSERT leaves early, the remaining futures still wait for their threads when destroyed, and
  // `loads` is destroyed before the `s` those threads use.
  for (auto& f : loads) {
    auto r = f.get();
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().operator_text,
              "No se pudo aplicar la migración 1 (initial_schema): table products already exists");
  }
  // A failed load leaves the database closed, even though the file itself exists.
  EXPECT_NE(s.refused("sql|select", query("SELECT 1")).find("no está abierta"), std::string::npos);

  // Removing the obstacle is enough: the same application, without a restart, must try again
  // instead of repeating the remembered failure.
  exec(open_file(s.db_file())->handle(), "DROP TABLE products");
  loads.clear();
  for (int i = 0; i < 6; ++i)
    loads.push_back(std::async(std::launch::async, [&] { return s.call("sql|load", kPosDb); }));
  for (auto& f : loads) EXPECT_TRUE(f.get().ok());
  // Each version appears once although six loads ran together. Reading through a separate
  // connection shows what is really in the file.
  EXPECT_EQ(ledger_versions(open_file(s.db_file())->handle()), (std::vector<std::int64_t>{1, 2}));
}

TEST(SqlService, AChangedMigrationStopsTheLoadOfTheNextBuild) {
  SqlApp s;
  s.ok("sql|load", kPosDb);
  // A trailing newline leaves the meaning of the SQL as it was but alters its text, so even an
  // edit without effect has to be noticed.
  const std::string edited = std::string(kList[1].sql) + "\n";
  const Migration changed[] = {kList[0], {2, "counter", edited}};
  // `edited` and `changed` are declared before `next` and so outlive it. Version 1 is identical in
  // both lists, which is why the refusal below names version 2.
  SqlApp next(changed);
  next.app = make_sql_app(s.tmp.path(), changed);
  EXPECT_EQ(next.refused("sql|load", kPosDb), "La migración 2 ya se aplicó y luego fue modificada.");
  EXPECT_EQ(next.refused("sql|select", query("SELECT 1")), "La base de datos local no está abierta.");
}

TEST(SqlService, OnlyPosDbByItsExactNameAndOnlyAfterLoad) {
  SqlApp s;
  EXPECT_EQ(s.refused("sql|select", query("SELECT 1")), "La base de datos local no está abierta.");
  // The variants cover another file, a parent folder, an absolute path with and without the
  // prefix, a different case and a value that is not text. All get the same refusal, and the
  // number 7 gets no separate type error.
  for (const json& db : {json("sqlite:other.db"), json("sqlite:../pos.db"), json("sqlite:/tmp/pos.db"),
                         json("/tmp/pos.db"), json("sqlite:POS.db"), json(7)}) {
    SCOPED_TRACE(db.dump());
    for (const char* cmd : {"sql|load", "sql|select", "sql|execute", "sql|close"}) {
      // One argument object serves the four commands; load and close are given the query fields
      // too, and the name is still what gets refused.
      const auto text = s.refused(cmd, {{"db", db}, {"query", "SELECT 1"}, {"values", json::array()}});
      EXPECT_NE(text.find("solo se admite sqlite:pos.db"), std::string::npos) << text;
    }
  }
  EXPECT_EQ(s.refused("sql|load", json::object()), "Falta el nombre de la base de datos (`db`).");
  // Refused names must leave no trace: neither the configuration folder nor a file beside it is
  // created.
  EXPECT_FALSE(fs::exists(s.app->paths().config_dir));
  EXPECT_FALSE(fs::exists(s.tmp.path() / "other.db"));
}

// Each test gets a fresh fixture, hence its own folder and database. The ASSERT in SetUp is fatal,
// so a failed load skips the test body instead of causing a string of misleading failures.
struct LoadedApp : ::testing::Test {
  SqlApp s;
  void SetUp() override { ASSERT_EQ(s.ok("sql|load", kPosDb), "sqlite:pos.db"); }
};

TEST_F(LoadedApp, BindsPositionalValuesAndAnswersEachColumnType) {
  // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold; passing through one
  // would turn it into 9007199254740992. The blob begins with a zero byte, so code treating it as
  // a C string would lose it all. The bound `true` is stored as the integer 1.
  const json inserted = s.ok("sql|execute",
                             query("INSERT INTO products (id, description, stock, price, photo, active) "
                                   "VALUES (?, ?, ?, ?, x'00ff10', ?)",
                                   {"p-1", "Acetaminofén 500 mg", 9007199254740993LL, 1.25, true}));
  EXPECT_EQ(inserted, (json{{"rowsAffected", 1}, {"lastInsertId", 1}}));
  s.ok("sql|execute", query("INSERT INTO products (id, description, stock, price, active) VALUES (?, ?, ?, ?, ?)",
                            {"p-2", "Sin stock", nullptr, nullptr, false}));
  const json got = s.ok("sql|select", query("SELECT id, description AS nombre, stock, price, photo, active "
                                            "FROM products ORDER BY id"));
  EXPECT_EQ(got, (json{{{"id", "p-1"}, {"nombre", "Acetaminofén 500 mg"}, {"stock", 9007199254740993LL},
                        {"price", 1.25}, {"photo", {0, 255, 16}}, {"active", 1}},
                       {{"id", "p-2"}, {"nombre", "Sin stock"}, {"stock", nullptr}, {"price", nullptr},
                        {"photo", nullptr}, {"active", 0}}}));
  // These type checks are needed because the JSON library compares an integer with a float by
  // converting the integer to double. A stock that came back as 9007199254740992.0 would pass the
  // equality above.
  EXPECT_TRUE(got[0]["stock"].is_number_integer());
  EXPECT_TRUE(got[0]["price"].is_number_float());
  // Keys are the column names or aliases; of two with one name the later wins.
  EXPECT_EQ(s.ok("sql|select", query("SELECT 1 AS b, 2 AS a, 3 AS b, 4 AS c")),
            (json{{{"a", 2}, {"b", 3}, {"c", 4}}}));
  // An absent "values" binds nothing.
  EXPECT_EQ(s.ok("sql|select", {{"db", "sqlite:pos.db"}, {"query", "SELECT 2.5 AS r, 'x' || 1 AS t"}}),
            (json{{{"r", 2.5}, {"t", "x1"}}}));
}

TEST_F(LoadedApp, RefusesValuesItCannotBindNamingThePosition) {
  struct Case { const char* sql; json values; const char* text; };
  // Positions in the messages count from 1. 18446744073709551615 is 2^64 - 1, beyond the signed
  // 64-bit integers SQLite stores. `:id` and `?1` are refused although one value is supplied for
  // one parameter, and a wrong count is refused in both directions. In the last case the values
  // form an object, not a list.
  const Case cases[] = {
      {"SELECT ?, ?", {1, json::array({1})}, "El valor en la posición 2 no puede ser una lista ni un objeto."},
      {"SELECT ?", {json{{"a", 1}}}, "El valor en la posición 1 no puede ser una lista ni un objeto."},
      {"SELECT ?", {18446744073709551615ULL}, "El valor en la posición 1 es un entero demasiado grande."},
      {"SELECT :id", {1}, "Solo se admiten valores posicionales «?»; la consulta usa :id."},
      {"SELECT ?1", {1}, "Solo se admiten valores posicionales «?»; la consulta usa ?1."},
      {"SELECT ?, ?", {1}, "La consulta espera 2 valores y recibió 1."},
      {"SELECT 1", {1}, "La consulta espera 0 valores y recibió 1."},
      {"SELECT ?", json{{"a", 1}}, "Los valores de la consulta deben ser una lista."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(s.refused("sql|select", query(c.sql, c.values)), c.text);
  }
}

TEST_F(LoadedApp, ExecuteAnswersChangesOfItsOwnStatementOnly) {
  // For a multi-row insert the answer carries the rowid of the last row, here 3.
  EXPECT_EQ(s.ok("sql|execute", query("INSERT INTO products (id, description) VALUES ('a', 'A'), ('b', 'B'), ('c', 'C')")),
            (json{{"rowsAffected", 3}, {"lastInsertId", 3}}));
  // The condition matches 'b' and 'c', hence 2; the next update matches nothing and must answer 0,
  // not the earlier 2.
  EXPECT_EQ(s.ok("sql|execute", query("UPDATE products SET stock = 5 WHERE id <> ?", {"a"}))["rowsAffected"], 2);
  EXPECT_EQ(s.ok("sql|execute", query("UPDATE products SET stock = 5 WHERE id = 'nadie'"))["rowsAffected"], 0);
  // DDL changes no rows, whatever the connection's previous statement did.
  EXPECT_EQ(s.ok("sql|execute", query("CREATE INDEX idx_stock ON products (stock)"))["rowsAffected"], 0);
  // The page's pragmas answer a row; execute drops it.
  EXPECT_EQ(s.ok("sql|execute", query("PRAGMA busy_timeout=5000"))["rowsAffected"], 0);
}

// A pooled connection remembers the rowid of its last insert, whatever table and
// whichever call it was: a statement that inserted nothing must not hand it on.
TEST_F(LoadedApp, LastInsertIdIsTheStatementsOwnInsertOrNull) {
  // This leaves rowid 1 behind on the connection, a stale value that could leak into the cases
  // that insert nothing.
  s.ok("sql|execute", query("INSERT INTO products (id, description) VALUES ('a', 'A')"));
  struct Case { const char* sql; json answer; };
  // Order matters, since the cases share one database. Row 7 takes barcode 759, so row 8 is
  // ignored. Row 9 takes 760 without a conflict and reports its id. The upsert then hits 760 and
  // updates row 9: one row affected, but nothing inserted, so the id is null. The DELETE needs
  // that row 9 to exist.
  const Case cases[] = {
      {"INSERT INTO product_barcodes (id, product_id, barcode) VALUES (7, 'a', '759')",
       {{"rowsAffected", 1}, {"lastInsertId", 7}}},
      {"INSERT OR IGNORE INTO product_barcodes (id, product_id, barcode) VALUES (8, 'a', '759')",
       {{"rowsAffected", 0}, {"lastInsertId", nullptr}}},
      {"INSERT OR IGNORE INTO products (id, description) VALUES ('a', 'otra')",
       {{"rowsAffected", 0}, {"lastInsertId", nullptr}}},
      {"UPDATE products SET description = 'B' WHERE id = 'a'", {{"rowsAffected", 1}, {"lastInsertId", nullptr}}},
      {"INSERT INTO product_barcodes (id, product_id, barcode) VALUES (9, 'a', '760') ON CONFLICT (barcode) DO NOTHING",
       {{"rowsAffected", 1}, {"lastInsertId", 9}}},
      {"INSERT INTO product_barcodes (product_id, barcode) VALUES ('a', '760') "
       "ON CONFLICT (barcode) DO UPDATE SET product_id = excluded.product_id",
       {{"rowsAffected", 1}, {"lastInsertId", nullptr}}},
      {"DELETE FROM product_barcodes WHERE id = 9", {{"rowsAffected", 1}, {"lastInsertId", nullptr}}},
      {"CREATE TABLE otra (x)", {{"rowsAffected", 0}, {"lastInsertId", nullptr}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(s.ok("sql|execute", query(c.sql)), c.answer);
  }
}

TEST_F(LoadedApp, ReturningRunsThroughSelect) {
  // The seed is 41, so the first pass answers 42. The second can only answer 43 if the first
  // update was committed, which shows that select also runs statements that write.
  for (int expected : {42, 43}) {
    EXPECT_EQ(s.ok("sql|select", query("UPDATE counter SET last_number = last_number + 1 WHERE id = ? "
                                       "RETURNING last_number", {1})),
              (json{{{"last_number", expected}}}));
  }
}

TEST_F(LoadedApp, ErrorsAnswerTheEnginesMessageAndNothingRunsHalf) {
  // One product and one barcode are the whole contents; after each refused case the loop checks
  // that exactly these remain.
  s.ok("sql|execute", query("INSERT INTO products (id, description) VALUES ('p1', 'uno')"));
  s.ok("sql|execute", query("INSERT INTO product_barcodes (product_id, barcode) VALUES ('p1', '759')"));
  struct Case { const char* sql; const char* text; };
  // The cases fail at different moments. Some never parse, some fail on a later row after earlier
  // ones were accepted, and the two-statement text must be refused before its valid first INSERT
  // runs.
  const Case cases[] = {
      {"SELEC * FROM products", "near \"SELEC\": syntax error"},
      {"SELECT * FROM nada", "no such table: nada"},
      // The third row collides: the first two must not stay.
      {"INSERT INTO product_barcodes (product_id, barcode) VALUES ('p1', '1'), ('p1', '2'), ('p1', '759')",
       "UNIQUE constraint failed: product_barcodes.barcode"},
      {"INSERT INTO product_barcodes (product_id, barcode) VALUES ('p1', '3'), ('huerfano', '4')",
       "FOREIGN KEY constraint failed"},
      {"INSERT INTO product_barcodes (product_id, barcode) VALUES ('p1', '5'); DELETE FROM products",
       "Solo se admite una sentencia por llamada."},
      {"BEGIN", "No se admiten transacciones explícitas: cada sentencia se confirma por sí sola."},
      {"SAVEPOINT uno", "No se admiten transacciones explícitas: cada sentencia se confirma por sí sola."},
      {"COMMIT", "No se admiten transacciones explícitas: cada sentencia se confirma por sí sola."},
      {"  -- nada\n ;", "La consulta está vacía."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    EXPECT_EQ(s.refused("sql|execute", query(c.sql)), c.text);
    // Barcode 759 alone shows that no row of a failed INSERT stayed behind, and the product count
    // shows that the DELETE after the semicolon never ran.
    EXPECT_EQ(s.ok("sql|select", query("SELECT barcode FROM product_barcodes")), (json{{{"barcode", "759"}}}));
    EXPECT_EQ(s.ok("sql|select", query("SELECT count(*) AS n FROM products"))[0]["n"], 1);
  }
  // After the refused BEGIN every connection still commits on its own.
  s.ok("sql|execute", query("INSERT INTO products (id, description) VALUES ('p2', 'dos'); -- fin\n  "));
  // A separate connection sees committed data only. Had the refused BEGIN left a transaction open,
  // 'p2' would be invisible here and the count would be 1.
  auto other = open_file(s.db_file());
  EXPECT_EQ(rows(other->handle(), "SELECT count(*) AS n FROM products")[0]["n"], 2);
}

TEST_F(LoadedApp, AThousandRowSelect) {
  // The recursive query yields i from 1 to 1000. Padding to four digits makes text order equal
  // numeric order, so p0999 sorts before p1000 and index 999 holds the last product.
  s.ok("sql|execute",
       query("INSERT INTO products (id, description, stock, price) "
             "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000) "
             "SELECT printf('p%04d', i), 'Producto ' || i, i, i / 4.0 FROM n"));
  const json got = s.ok("sql|select", query("SELECT id, description, stock, price FROM products ORDER BY id"));
  // This must be an ASSERT: reading index 999 of a shorter constant array is undefined behaviour.
  ASSERT_EQ(got.size(), 1000u);
  EXPECT_EQ(got[0], (json{{"id", "p0001"}, {"description", "Producto 1"}, {"stock", 1}, {"price", 0.25}}));
  EXPECT_EQ(got[999], (json{{"id", "p1000"}, {"description", "Producto 1000"}, {"stock", 1000}, {"price", 250.0}}));
}

TEST_F(LoadedApp, CloseThenALaterLoadReopens) {
  s.ok("sql|execute", query("INSERT INTO products (id, description) VALUES ('p1', 'uno')"));
  EXPECT_EQ(s.ok("sql|close", kPosDb), true);
  // Closing again answers false instead of failing, and close accepts a missing `db`, which load
  // refuses.
  EXPECT_EQ(s.ok("sql|close", json::object()), false);
  EXPECT_EQ(s.refused("sql|select", query("SELECT 1")), "La base de datos local no está abierta.");
  // The reopening load must skip the migrations already applied, because the CREATE TABLE
  // statements would fail on existing tables.
  s.ok("sql|load", kPosDb);
  EXPECT_EQ(s.ok("sql|select", query("SELECT id FROM products")), (json{{{"id", "p1"}}}));
}

// The real list from migrations/, through configure_host as the window runs it.
TEST(SqlServiceRealList, FreshTillGetsEveryVersionAndEnforcesForeignKeys) {
  TestApp t;
  EXPECT_EQ(t.ok("sql|load", kPosDb), "sqlite:pos.db");
  std::vector<std::int64_t> expected;
  for (const auto& m : pos_db_migrations()) expected.push_back(m.version);
  auto file = open_file(t.config_dir() / "pos.db");
  EXPECT_EQ(ledger_versions(file->handle()), expected);
  // This applies only while the list has 76 entries. Versions 1 to 76 without 52 and 53 make 74,
  // and 82 and 83 bring the total back to 76. With another length only the comparison between
  // ledger and list remains.
  if (pos_db_migrations().size() == 76) {
    std::vector<std::int64_t> shipped;
    for (std::int64_t v = 1; v <= 76; ++v)
      if (v != 52 && v != 53) shipped.push_back(v);
    shipped.push_back(82);
    shipped.push_back(83);
    EXPECT_EQ(expected, shipped);
  }
  // SQLite leaves foreign keys off unless a connection turns them on, so this refusal shows that
  // the service's own connection enforces them.
  if (table_exists(file->handle(), "product_barcodes")) {
    const auto text = t.refused("sql|execute", query("INSERT INTO product_barcodes (id, product_id, barcode) "
                                                     "VALUES ('b1', 'no-existe', '759')"));
    EXPECT_EQ(text, "FOREIGN KEY constraint failed");
  }
}

}  // namespace
