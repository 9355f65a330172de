// tests/host/sql_batch_test.cpp: "sql|batch" through the real bridge on a real
// pos.db (one transaction, all or nothing, the guard on every statement), and
// the connections' cache of prepared statements.
#include "sql_test_support.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace velto;
using namespace velto::testing_host;

namespace {

struct Batch : ::testing::Test {
  AppInTemp s{[](const fs::path& root) {
    return make_sql_app(root, kProductsList, SqlOptions{.statement_deadline = std::chrono::milliseconds(300)});
  }};
  void SetUp() override { ASSERT_EQ(s.ok("sql|load", kPosDb), "sqlite:pos.db"); }

  static json batch(std::vector<json> statements) {
    return {{"db", "sqlite:pos.db"}, {"statements", std::move(statements)}};
  }
  static json stmt(std::string sql, json values = json::array()) {
    return {{"query", std::move(sql)}, {"values", std::move(values)}};
  }
  json count(const char* table) {
    return s.ok("sql|select", query(std::string("SELECT count(*) AS n FROM ") + table))[0]["n"];
  }
};

TEST_F(Batch, AnswersEachStatementInOrderAndCommitsThemTogether) {
  const json answers = s.ok("sql|batch", batch({
      stmt("INSERT INTO products (id, description) VALUES (?, ?), (?, ?)", {"a", "A", "b", "B"}),
      stmt("INSERT INTO product_barcodes (id, product_id, barcode) VALUES (7, ?, ?)", {"a", "759"}),
      stmt("INSERT OR IGNORE INTO product_barcodes (id, product_id, barcode) VALUES (8, 'b', '759')"),
      stmt("UPDATE products SET description = ? WHERE id <> ?", {"Z", "nadie"}),
      // The same text again, with other values: bound anew.
      stmt("INSERT INTO products (id, description) VALUES (?, ?), (?, ?)", {"c", "C", "d", "D"}),
  }));
  EXPECT_EQ(answers, (json{{{"rowsAffected", 2}, {"lastInsertId", 2}},
                           {{"rowsAffected", 1}, {"lastInsertId", 7}},
                           {{"rowsAffected", 0}, {"lastInsertId", nullptr}},
                           {{"rowsAffected", 2}, {"lastInsertId", nullptr}},
                           {{"rowsAffected", 2}, {"lastInsertId", 4}}}));
  // Committed: another connection sees every row.
  auto other = open_file(s.config() / "pos.db");
  EXPECT_EQ(rows(other->handle(), "SELECT group_concat(id || description, ',') AS v FROM products")[0]["v"],
            "aZ,bZ,cC,dD");
  EXPECT_EQ(s.ok("sql|batch", batch({})), json::array());
}

// Whatever fails, and wherever in the batch: nothing of it stays, the error
// names the statement, and the connection commits on its own afterwards.
TEST_F(Batch, AFailingStatementLeavesNothingOfTheBatch) {
  s.ok("sql|execute", query("INSERT INTO products (id, description) VALUES ('p1', 'uno')"));
  s.ok("sql|execute", query("INSERT INTO product_barcodes (product_id, barcode) VALUES ('p1', '759')"));
  const std::string slow =
      "INSERT INTO products (id, description) SELECT 'n' || i, 'x' FROM (WITH RECURSIVE n(i) AS "
      "(SELECT 1 UNION ALL SELECT i + 1 FROM n) SELECT i FROM n)";
  struct Case { json failing; std::string text; };
  const Case cases[] = {
      {stmt("INSERT INTO product_barcodes (product_id, barcode) VALUES ('p2', '1'), ('p2', '759')"),
       "Sentencia 3 de 3 del lote: UNIQUE constraint failed: product_barcodes.barcode"},
      {stmt("INSERT INTO product_barcodes (product_id, barcode) VALUES ('huerfano', '2')"),
       "Sentencia 3 de 3 del lote: FOREIGN KEY constraint failed"},
      {stmt("INSERT INTO nada VALUES (1)"), "Sentencia 3 de 3 del lote: no such table: nada"},
      {stmt("INSERT INTO products (id, description) VALUES (?, ?)", {"p3"}),
       "Sentencia 3 de 3 del lote: La consulta espera 2 valores y recibió 1."},
      {stmt("INSERT INTO products (id, description) VALUES (?, ?)", {"p3", json::array()}),
       "Sentencia 3 de 3 del lote: El valor en la posición 2 no puede ser una lista ni un objeto."},
      {stmt(slow), "Sentencia 3 de 3 del lote: La consulta tardó demasiado y se detuvo."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.failing.dump());
    EXPECT_EQ(s.refused("sql|batch", batch({stmt("INSERT INTO products (id, description) VALUES ('p2', 'dos')"),
                                            stmt("UPDATE products SET description = 'cambiado'"), c.failing})),
              c.text);
    EXPECT_EQ(s.ok("sql|select", query("SELECT id, description FROM products")),
              (json{{{"id", "p1"}, {"description", "uno"}}}));
    EXPECT_EQ(count("product_barcodes"), 1);
  }
  // The first statement failing is named too.
  EXPECT_EQ(s.refused("sql|batch", batch({stmt("SELEC 1"), stmt("DELETE FROM products")})),
            "Sentencia 1 de 2 del lote: near \"SELEC\": syntax error");
  EXPECT_EQ(count("products"), 1);
  // No transaction was left open on any connection: another writer gets in.
  s.ok("sql|execute", query("INSERT INTO products (id, description) VALUES ('p4', 'cuatro')"));
  auto other = open_file(s.config() / "pos.db");
  exec(other->handle(), "INSERT INTO products (id, description) VALUES ('p5', 'cinco')");
  EXPECT_EQ(count("products"), 3);
}

// The guard judges each statement of a batch as it judges an execute: a batch
// cannot end, nest or widen its own transaction, nor reach outside pos.db.
TEST_F(Batch, TheGuardAppliesToEveryStatement) {
  const fs::path outside = s.tmp.path() / "fuera.db";
  const std::string no_tx = "No se admiten transacciones explícitas: cada sentencia se confirma por sí sola.";
  struct Case { std::string sql; std::string text; };
  const Case cases[] = {
      {"BEGIN", no_tx},
      {"COMMIT", no_tx},
      {"END", no_tx},
      {"ROLLBACK", no_tx},
      {"SAVEPOINT dentro", no_tx},
      {"RELEASE dentro", no_tx},
      {"ATTACH DATABASE '" + outside.string() + "' AS fuera",
       "No se admite ATTACH ni DETACH: la caja solo trabaja con su base de datos local."},
      // Inside the batch's transaction the engine refuses it before the guard sees its ATTACH.
      {"VACUUM", "cannot VACUUM from within a transaction"},
      {"VACUUM INTO '" + outside.string() + "'", "cannot VACUUM from within a transaction"},
      {"PRAGMA foreign_keys=OFF",
       "No se admite cambiar PRAGMA foreign_keys: la caja fija la configuración de su base de datos local."},
      {"PRAGMA writable_schema=ON",
       "No se admite cambiar PRAGMA writable_schema: la caja fija la configuración de su base de datos local."},
      {"DELETE FROM products; COMMIT", "Solo se admite una sentencia por llamada."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sql);
    const std::string refused = s.refused(
        "sql|batch", batch({stmt("INSERT INTO products (id, description) VALUES ('a', 'A')"), stmt(c.sql),
                            stmt("INSERT INTO products (id, description) VALUES ('b', 'B')")}));
    EXPECT_EQ(refused, "Sentencia 2 de 3 del lote: " + c.text);
    EXPECT_EQ(count("products"), 0);
  }
  EXPECT_FALSE(fs::exists(outside));
  EXPECT_EQ(s.ok("sql|select", query("PRAGMA foreign_keys")), (json{{{"foreign_keys", 1}}}));
}

TEST_F(Batch, RefusesAMalformedBatchBeforeRunningAnything) {
  struct Case { json args; std::string text; };
  const Case cases[] = {
      {{{"db", "sqlite:pos.db"}}, "Falta la lista de sentencias del lote (`statements`)."},
      {{{"db", "sqlite:pos.db"}, {"statements", {{"query", "DELETE FROM products"}}}},
       "Falta la lista de sentencias del lote (`statements`)."},
      {batch({stmt("INSERT INTO products (id, description) VALUES ('a', 'A')"), json{{"values", json::array()}}}),
       "La sentencia 2 del lote no trae su consulta (`query`)."},
      {batch({stmt("INSERT INTO products (id, description) VALUES ('a', 'A')"), json("DELETE FROM products")}),
       "La sentencia 2 del lote no trae su consulta (`query`)."},
      {{{"db", "sqlite:otra.db"}, {"statements", json::array()}},
       "La base de datos pedida no está disponible: solo se admite sqlite:pos.db."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.dump());
    EXPECT_EQ(s.refused("sql|batch", c.args), c.text);
  }
  EXPECT_EQ(count("products"), 0);
}

// A cached statement is the same statement: bound anew each time, and
// prepared again by the engine when the schema under it changed.
TEST_F(Batch, CachedStatementsFollowTheirValuesAndTheSchema) {
  for (int v : {1, 2}) EXPECT_EQ(s.ok("sql|select", query("SELECT ? AS v", {v})), (json{{{"v", v}}}));
  EXPECT_EQ(s.refused("sql|select", query("SELECT ? AS v")), "La consulta espera 1 valores y recibió 0.");
  EXPECT_EQ(s.ok("sql|select", query("SELECT ? AS v", {"tres"})), (json{{{"v", "tres"}}}));

  const std::string read = "SELECT * FROM products";
  s.ok("sql|execute", query("INSERT INTO products (id, description) VALUES ('a', 'A')"));
  EXPECT_EQ(s.ok("sql|select", query(read)), (json{{{"id", "a"}, {"description", "A"}}}));
  s.ok("sql|execute", query("ALTER TABLE products ADD COLUMN stock INTEGER DEFAULT 3"));
  EXPECT_EQ(s.ok("sql|select", query(read)), (json{{{"id", "a"}, {"description", "A"}, {"stock", 3}}}));

  // A statement refused by the guard is never kept to run later.
  for (int turn = 0; turn < 2; ++turn)
    EXPECT_EQ(s.refused("sql|execute", query("PRAGMA synchronous=OFF")),
              "No se admite cambiar PRAGMA synchronous: la caja fija la configuración de su base de datos local.");
}

TEST(SqlStatementCache, KeepsTheMostRecentlyUsedUpToItsCapacity) {
  TempDir tmp;
  auto conn = open_file(tmp.path() / "pos.db");
  StatementCache cache(2);
  auto prepared = [&](const char* sql) {
    sqlite3_stmt* raw = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(conn->handle(), sql, -1, &raw, nullptr), SQLITE_OK);
    return Statement(raw);
  };
  cache.put("SELECT 1", prepared("SELECT 1"));
  cache.put("SELECT 2", prepared("SELECT 2"));
  auto one = cache.take("SELECT 1");  // now the most recent once put back
  ASSERT_TRUE(one);
  cache.put("SELECT 1", std::move(one));
  cache.put("SELECT 3", prepared("SELECT 3"));
  EXPECT_EQ(cache.size(), 2u);
  EXPECT_FALSE(cache.take("SELECT 2"));
  EXPECT_TRUE(cache.take("SELECT 1"));
  EXPECT_TRUE(cache.take("SELECT 3"));
  EXPECT_FALSE(cache.take("SELECT 3"));  // taken out while in use
  // The connection's own cache is emptied before it closes: no statement left behind.
  auto stmt = prepared("SELECT 4");
  conn->statements().put("SELECT 4", std::move(stmt));
  EXPECT_NE(sqlite3_next_stmt(conn->handle(), nullptr), nullptr);
  conn->statements().clear();
  EXPECT_EQ(sqlite3_next_stmt(conn->handle(), nullptr), nullptr);
}

}  // namespace
