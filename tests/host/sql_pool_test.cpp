// tests/host/sql_pool_test.cpp: the SQL service's connection pool on a real
// file: every connection's settings, the wait for a free one, and retiring
// idle and old connections (on a clock the test moves).
#include <atomic>
#include <thread>

#include "runtime/sql/pool.hpp"
#include "sql_test_support.hpp"

using nlohmann::json;
using namespace velto;
using namespace velto::testing_host;
using namespace std::chrono_literals;

namespace {

struct PoolTest : ::testing::Test {
  TempDir tmp;
  std::filesystem::path file = tmp.path() / "pos.db";
  std::atomic<PoolOptions::Clock::duration> shift{};  // how far the test moved the clock

  std::shared_ptr<ConnectionPool> make_pool(PoolOptions o = {}) {
    o.now = [this] { return PoolOptions::Clock::now() + shift.load(); };
    return std::make_shared<ConnectionPool>([f = file] { return open_connection(f); }, o);
  }
};

TEST_F(PoolTest, EveryConnectionEnforcesForeignKeysWaitsOnLocksAndUsesWal) {
  {
    auto setup = open_file(file);
    exec(setup->handle(),
         "CREATE TABLE products (id TEXT PRIMARY KEY);"
         "CREATE TABLE product_barcodes (id TEXT PRIMARY KEY, product_id TEXT NOT NULL REFERENCES products (id));");
  }
  auto pool = make_pool();
  // All ten at once: each lease is a different connection.
  std::vector<ConnectionPool::Lease> leases;
  for (int i = 0; i < 10; ++i) {
    auto lease = pool->acquire();
    ASSERT_TRUE(lease.ok()) << lease.error().operator_text;
    leases.push_back(std::move(lease).value());
  }
  EXPECT_EQ(pool->open_count(), 10u);
  for (std::size_t i = 0; i < leases.size(); ++i) {
    SCOPED_TRACE(i);
    sqlite3* db = leases[i].handle();
    EXPECT_EQ(rows(db, "PRAGMA foreign_keys")[0]["foreign_keys"], 1);
    EXPECT_EQ(rows(db, "PRAGMA busy_timeout")[0]["timeout"], 5000);
    EXPECT_EQ(rows(db, "PRAGMA journal_mode")[0]["journal_mode"], "wal");
  }
  // The first connection stays busy in a read while the last one inserts an orphan.
  sqlite3_stmt* reading = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(leases[0].handle(), "SELECT id FROM products", -1, &reading, nullptr), SQLITE_OK);
  Statement hold(reading);
  sqlite3_step(reading);
  auto orphan = execute_statement(leases[9].handle(), "INSERT INTO product_barcodes VALUES ('b1', 'nadie')", json::array());
  ASSERT_FALSE(orphan.ok());
  EXPECT_EQ(orphan.error().operator_text, "FOREIGN KEY constraint failed");
}

TEST_F(PoolTest, WaitsForAConnectionThenGivesUpInSpanish) {
  auto pool = make_pool({.max_connections = 1, .acquire_timeout = 30s});
  auto held = pool->acquire();
  ASSERT_TRUE(held.ok());
  // A waiter is served by the connection given back, not by a new one.
  std::optional<ConnectionPool::Lease> released(std::move(held).value());
  sqlite3* first = released->handle();
  std::promise<sqlite3*> got;
  std::thread waiter([&] {
    auto l = pool->acquire();
    got.set_value(l.ok() ? l->handle() : nullptr);
  });
  released.reset();
  EXPECT_EQ(got.get_future().get(), first);
  waiter.join();

  auto quick = make_pool({.max_connections = 1, .acquire_timeout = 1ms});
  auto busy = quick->acquire();
  ASSERT_TRUE(busy.ok());
  auto none = quick->acquire();
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().operator_text, "No se pudo obtener una conexión a la base de datos local.");
}

TEST_F(PoolTest, IdleConnectionsCloseAfterTenMinutesAndOldOnesAreReplaced) {
  auto pool = make_pool();
  {
    auto lease = pool->acquire();
    ASSERT_TRUE(lease.ok());
    exec(lease->handle(), "CREATE TEMP TABLE marca (x)");  // lives as long as this connection
  }
  shift = 9min;
  pool->reap();
  EXPECT_EQ(pool->idle_count(), 1u);
  {
    auto lease = pool->acquire();  // same connection, idle for 9 minutes only
    ASSERT_TRUE(lease.ok());
    EXPECT_EQ(rows(lease->handle(), "SELECT count(*) AS n FROM temp.sqlite_master WHERE name = 'marca'")[0]["n"], 1);
  }
  shift = 31min;  // past its lifetime: the next caller gets a new connection
  {
    auto lease = pool->acquire();
    ASSERT_TRUE(lease.ok());
    EXPECT_EQ(rows(lease->handle(), "SELECT count(*) AS n FROM temp.sqlite_master WHERE name = 'marca'")[0]["n"], 0);
    EXPECT_EQ(pool->open_count(), 1u);
  }
  shift = 31min + 10min;
  pool->reap();
  EXPECT_EQ(pool->idle_count(), 0u);
  EXPECT_EQ(pool->open_count(), 0u);
}

TEST_F(PoolTest, CloseRetiresLentConnectionsAsTheyComeBack) {
  auto pool = make_pool();
  auto lent = pool->acquire();
  ASSERT_TRUE(lent.ok());
  { auto idle = pool->acquire(); }
  EXPECT_EQ(pool->open_count(), 2u);
  pool->close();
  EXPECT_EQ(pool->open_count(), 1u);
  EXPECT_FALSE(pool->acquire().ok());
  { auto gone = std::move(lent).value(); }
  EXPECT_EQ(pool->open_count(), 0u);
}

}  // namespace
