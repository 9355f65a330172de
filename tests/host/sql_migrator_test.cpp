// tests/host/sql_migrator_test.cpp: applying a migration list to a real
// SQLite file: the ledger, its three stops, one transaction per version, and
// the list embedded from migrations/ byte for byte.
#include <fstream>
#include <regex>

#include "runtime/sql/migrator.hpp"
#include "sql_test_support.hpp"

namespace fs = std::filesystem;
using nlohmann::json;
using namespace velto;
using namespace velto::testing_host;

namespace {

// The versions skip 3, so the tests also show that a gap in the numbering is accepted. Version 2
// starts with an SQL comment, holds two statements and inserts a row into the table from version
// 1, so it depends on running second.
const Migration kBase[] = {
    {1, "crear_padres", "CREATE TABLE padres (id INTEGER PRIMARY KEY, nombre TEXT NOT NULL);"},
    {2, "crear_hijos",
     "-- hijos de cada padre\n"
     "CREATE TABLE hijos (id INTEGER PRIMARY KEY, padre_id INTEGER NOT NULL REFERENCES padres (id));\n"
     "INSERT INTO padres (id, nombre) VALUES (1, 'uno');"},
    {4, "sin_tres", "ALTER TABLE padres ADD COLUMN nota TEXT;"},
};

// GoogleTest builds a new fixture for each test, so each starts on a fresh file. conn must stay
// declared after tmp: members are destroyed in reverse order, which closes the database before its
// directory goes.
struct MigratorTest : ::testing::Test {
  TempDir tmp;
  std::unique_ptr<Connection> conn = open_file(tmp.path() / "pos.db");
  sqlite3* db() { return conn->handle(); }
};

TEST_F(MigratorTest, FreshFileGetsTheWholeListOnceWithLedgerRows) {
  auto first = apply_migrations(db(), kBase);
  ASSERT_TRUE(first.ok()) << first.error().operator_text;
  // The result is the number of versions applied in this call, not the highest version: 1, 2 and 4
  // give 3.
  EXPECT_EQ(*first, 3);
  EXPECT_EQ(ledger_versions(db()), (std::vector<std::int64_t>{1, 2, 4}));
  for (const auto& m : kBase) {
    SCOPED_TRACE(m.version);
    const auto row = rows(db(), "SELECT description, success, checksum, installed_on, execution_time "
                                "FROM _velto_migrations WHERE version = ?", {m.version})[0];
    EXPECT_EQ(row["description"], std::string(m.description));
    EXPECT_EQ(row["success"], 1);
    // The checksum column comes back as a JSON array of byte values, so the digest is put into the
    // same form before comparing.
    const auto sum = migration_checksum(m.sql);
    EXPECT_EQ(row["checksum"], json(std::vector<std::uint8_t>(sum.begin(), sum.end())));
    EXPECT_TRUE(row["installed_on"].is_string());
    EXPECT_GE(row["execution_time"].get<std::int64_t>(), 0);
  }
  // Every version is already in the ledger, so the second call applies nothing, and the single row
  // in padres shows that version 2's INSERT ran once.
  auto again = apply_migrations(db(), kBase);
  ASSERT_TRUE(again.ok()) << again.error().operator_text;
  EXPECT_EQ(*again, 0);
  EXPECT_EQ(rows(db(), "SELECT count(*) AS n FROM padres")[0]["n"], 1);
}

TEST_F(MigratorTest, KnownDigestOfTheSqlBytes) {
  // SHA-256 of "abc": the page's test adapter computes the same bytes.
  const auto sum = migration_checksum("abc");
  const std::uint8_t expected[] = {0xba, 0x78, 0x16, 0xbf, 0x8f, 0x01, 0xcf, 0xea, 0x41, 0x41, 0x40,
                                   0xde, 0x5d, 0xae, 0x22, 0x23, 0xb0, 0x03, 0x61, 0xa3, 0x96, 0x17,
                                   0x7a, 0x9c, 0xb4, 0x10, 0xff, 0x61, 0xf2, 0x00, 0x15, 0xad};
  // The length compared is that of sum, so expected must hold at least as many bytes.
  EXPECT_TRUE(std::equal(sum.begin(), sum.end(), std::begin(expected)));
}

TEST_F(MigratorTest, StopsBeforeApplyingAnythingPending) {
  // Each case starts from versions 1 and 2 applied; the list it is given also
  // holds a pending version 9 that must stay unapplied after the stop.
  const std::string changed_sql = std::string(kBase[1].sql) + " ";  // one byte more
  struct Case {
    const char* name;
    std::vector<Migration> list;
    const char* damage;  // SQL run on the ledger first, or ""
    const char* text;
  };
  const Migration pending{9, "pendiente", "CREATE TABLE nueve (x);"};
  // The modified case adds only a trailing space, which leaves the meaning of the SQL alone but
  // changes its checksum. The incomplete case passes matching SQL, so only the success flag can
  // stop it.
  const Case cases[] = {
      {"modified", {kBase[0], {2, "crear_hijos", changed_sql}, pending}, "",
       "La migración 2 ya se aplicó y luego fue modificada."},
      {"missing from list", {kBase[0], pending}, "",
       "La migración 2 ya se aplicó pero no está en esta versión del programa."},
      {"incomplete", {kBase[0], kBase[1], pending}, "UPDATE _velto_migrations SET success = 0 WHERE version = 2",
       "La base de datos local necesita reparación: la migración 2 quedó incompleta."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets its own file, because the ledger damage done in one would carry over to the
    // next.
    TempDir dir;
    auto own = open_file(dir.path() / "pos.db");
    // Version 4 stays unapplied here; with it in the ledger, these lists would lack an applied
    // version for a second reason.
    ASSERT_TRUE(apply_migrations(own->handle(), std::span(kBase, 2)).ok());
    // An empty damage string becomes a lone semicolon, which SQLite accepts and does nothing with.
    exec(own->handle(), std::string(c.damage) + ";");
    auto r = apply_migrations(own->handle(), c.list);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().operator_text, c.text);
    EXPECT_FALSE(table_exists(own->handle(), "nueve"));
    EXPECT_EQ(ledger_versions(own->handle()), (std::vector<std::int64_t>{1, 2}));
  }
}

TEST_F(MigratorTest, FailingVersionLeavesNoPartialChangeAndNoLedgerRow) {
  // Version 2 fails at its third statement, after a CREATE and an INSERT have succeeded, so there
  // is real work to roll back. Version 1 has its own transaction and stays.
  const Migration broken[] = {
      kBase[0],
      {2, "a_medias",
       "CREATE TABLE nueva (x);\n"
       "INSERT INTO padres (id, nombre) VALUES (7, 'siete');\n"
       "INSERT INTO no_existe VALUES (1);\n"},
      {3, "despues", "CREATE TABLE despues (x);"},
  };
  auto r = apply_migrations(db(), broken);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().operator_text.find("No se pudo aplicar la migración 2 (a_medias): "), std::string::npos) << r.error().operator_text;
  EXPECT_NE(r.error().operator_text.find("no such table: no_existe"), std::string::npos) << r.error().operator_text;
  EXPECT_EQ(ledger_versions(db()), (std::vector<std::int64_t>{1}));
  EXPECT_FALSE(table_exists(db(), "nueva"));
  EXPECT_FALSE(table_exists(db(), "despues"));
  // padres exists from version 1, but the row with id 7 went with version 2's rollback.
  EXPECT_EQ(rows(db(), "SELECT count(*) AS n FROM padres")[0]["n"], 0);
  // Autocommit on means no transaction was left open, so the next call can begin its own.
  EXPECT_TRUE(sqlite3_get_autocommit(db()));

  // The fixed build goes on from version 1.
  auto fixed = apply_migrations(db(), kBase);
  ASSERT_TRUE(fixed.ok()) << fixed.error().operator_text;
  // Version 1 matches its ledger row and is skipped; 2 and 4 are applied.
  EXPECT_EQ(*fixed, 2);
}

TEST_F(MigratorTest, ScriptThatWouldEndItsTransactionIsRefusedBeforeItRuns) {
  // A COMMIT inside the script would make version 1 half-applied with no ledger row.
  const Migration sneaky[] = {{1, "comitea", "CREATE TABLE a (x); COMMIT; CREATE TABLE b (x);"}};
  auto r = apply_migrations(db(), sneaky);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().operator_text,
            "No se pudo aplicar la migración 1 (comitea): la migración no puede abrir ni cerrar transacciones.");
  EXPECT_TRUE(ledger_versions(db()).empty());
  // Table a is created before the COMMIT and b after it, so the two checks cover both sides of it.
  EXPECT_FALSE(table_exists(db(), "a"));
  EXPECT_FALSE(table_exists(db(), "b"));
}

// The generated list carries every file of migrations/, in version order, with
// exactly the file's bytes (the ledger checksums them).
TEST(EmbeddedMigrations, MatchTheFilesByteForByte) {
  const fs::path dir = fs::path(VELTO_SOURCE_DIR) / "migrations";
  // Directory iteration has no set order; the map sorts the files by version for the pairwise walk
  // below.
  std::map<std::int64_t, std::pair<std::string, std::string>> files;
  // For example, 0002_crear_hijos.sql gives version 2 and description crear_hijos.
  const std::regex name(R"((\d{4})_([a-z0-9]+(?:_[a-z0-9]+)*)\.sql)");
  if (fs::exists(dir))
    for (const auto& e : fs::directory_iterator(dir)) {
      std::smatch m;
      // The match results point into this string, so it must be a named variable that outlives
      // them.
      const std::string file = e.path().filename().string();
      if (e.path().extension() != ".sql") continue;
      ASSERT_TRUE(std::regex_match(file, m, name)) << file;
      // Binary mode prevents newline translation, which would change the bytes on Windows.
      std::ifstream in(e.path(), std::ios::binary);
      files[std::stoll(m[1])] = {m[2], std::string(std::istreambuf_iterator<char>(in), {})};
    }
  const auto list = pos_db_migrations();
  // This has to stop the test on a mismatch: the loop advances it once per list entry and would
  // run past the end of a shorter map.
  ASSERT_EQ(list.size(), files.size());
  auto it = files.begin();
  for (const auto& m : list) {
    SCOPED_TRACE(m.version);
    EXPECT_EQ(m.version, it->first);
    EXPECT_EQ(m.description, it->second.first);
    EXPECT_TRUE(m.sql == it->second.second) << "the embedded SQL differs from the file";
    ++it;
  }
}

}  // namespace
