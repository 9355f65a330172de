// src/runtime/services/sql.cpp: the "sql" host service: load, execute, select,
// batch and close on "sqlite:pos.db" in the configuration folder. The migration list
// is applied once per process, at the first successful load; every SQLite call
// runs on an SQL worker with a connection leased from the pool. After a stop
// that did not close the file, its integrity is checked on a thread of its own.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "runtime/call_args.hpp"
#include "runtime/events.hpp"
#include "runtime/executor.hpp"
#include "runtime/log.hpp"
#include "runtime/paths.hpp"
#include "runtime/services.hpp"
#include "runtime/sql/migrator.hpp"
#include "runtime/sql/pool.hpp"
#include "runtime/sql/statement.hpp"

namespace velto {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// The only database the page may name; it never picks a path itself.
constexpr std::string_view kPosDb = "sqlite:pos.db";
// Present while the service has pos.db open: found at a load, the last run
// ended without closing it (killed, power lost), and the file is checked.
constexpr std::string_view kOpenMarkerFile = "pos.db-open";
// Sent to the page when that check ends: {"damaged": bool}.
constexpr const char* kIntegrityEvent = "sql://integrity";

Result<void> check_db(const CallArgs& a, bool optional) {
  const json* db = a.find("db");
  if (!db) {
    if (optional) return {};
    return fail("Falta el nombre de la base de datos (`db`).");
  }
  if (!db->is_string() || db->get_ref<const std::string&>() != kPosDb)
    return fail("La base de datos pedida no está disponible: solo se admite sqlite:pos.db.",
                "db was " + db->dump().substr(0, 120));
  return {};
}

// Written and flushed to disk before the first statement, so that a power cut
// at any later moment leaves it behind.
void write_marker(const std::filesystem::path& file) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0 || ::fsync(fd) != 0) log_warn("sql", "open marker " + file.string() + ": " + std::strerror(errno));
  if (fd >= 0) ::close(fd);
  const int dir = ::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
}

class SqlService final : public HostService {
 public:
  SqlService(ServiceEnv& env, std::span<const Migration> migrations, SqlOptions options)
      : env_(env), migrations_(migrations), options_(options) {}

  ~SqlService() override {
    if (auto pool = take_pool()) shut(*pool);
  }

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    using Handler = Result<json> (SqlService::*)(const CallArgs&, Clock::time_point);
    // `close` stops running statements, so it must not queue behind them on the SQL workers.
    struct Command {
      Handler run;
      bool on_sql_workers;
    };
    static const std::map<std::string_view, Command> commands = {
        {"load", {&SqlService::load, true}},
        {"select", {&SqlService::select, true}},
        {"execute", {&SqlService::execute, true}},
        {"batch", {&SqlService::batch, true}},
        {"close", {&SqlService::close, false}},
    };
    const auto it = commands.find(command);
    if (it == commands.end()) co_return unknown_service_command("sql", command);
    const CallArgs a(args, "sql", command);
    const Command c = it->second;
    // A caller's wait for a connection counts from here, the wait for a worker included.
    const auto asked_at = Clock::now();
    auto work = [this, h = c.run, &a, asked_at] { return (this->*h)(a, asked_at); };
    if (c.on_sql_workers) co_return co_await env_.executor.on_sql_worker(work);
    co_return co_await env_.executor.on_worker(work);
  }

 private:
  Result<json> load(const CallArgs& a, Clock::time_point) {
    if (auto r = check_db(a, false); !r) return std::move(r).error();
    if (damaged_) return damaged();
    if (auto r = open_once(); !r) return std::move(r).error();
    return json(kPosDb);
  }

  Result<json> select(const CallArgs& a, Clock::time_point asked_at) { return run(a, asked_at, true); }
  Result<json> execute(const CallArgs& a, Clock::time_point asked_at) { return run(a, asked_at, false); }

  Result<json> run(const CallArgs& a, Clock::time_point asked_at, bool rows) {
    if (auto r = check_db(a, false); !r) return std::move(r).error();
    auto query = a.text("query");
    if (!query) return std::move(query).error();
    const json* given = a.find("values");
    const json values = given ? *given : json::array();
    return on_lease(asked_at, [&](Connection& conn, const StatementLimits& each) {
      const StatementLimits limits{Clock::now() + each.allowed, each.allowed, each.stop};
      return rows ? select_rows(conn, *query, values, limits) : execute_statement(conn, *query, values, limits);
    });
  }

  // {db, statements: [{query, values}]}: all on one connection, in one transaction.
  Result<json> batch(const CallArgs& a, Clock::time_point asked_at) {
    if (auto r = check_db(a, false); !r) return std::move(r).error();
    auto statements = batch_statements(a.find("statements"));
    if (!statements) return std::move(statements).error();
    if (statements->empty()) return json::array();
    return on_lease(asked_at, [&](Connection& conn, const StatementLimits& each) {
      return execute_batch(conn, *statements, each);
    });
  }

  static Result<std::vector<BatchStatement>> batch_statements(const json* given) {
    if (!given || !given->is_array()) return fail("Falta la lista de sentencias del lote (`statements`).");
    std::vector<BatchStatement> out;
    out.reserve(given->size());
    for (std::size_t i = 0; i < given->size(); ++i) {
      const json& s = (*given)[i];
      const json* query = s.is_object() && s.contains("query") ? &s["query"] : nullptr;
      if (!query || !query->is_string())
        return fail("La sentencia " + std::to_string(i + 1) + " del lote no trae su consulta (`query`).");
      const auto values = s.find("values");
      out.push_back({query->get<std::string>(), values == s.end() ? json::array() : *values});
    }
    return out;
  }

  // Runs `work` on a leased connection with the service's limits for each
  // statement; damage it meets makes every later call refused.
  template <class Work>
  Result<json> on_lease(Clock::time_point asked_at, Work&& work) {
    if (damaged_) return damaged();
    auto pool = current_pool();
    if (!pool) return fail("La base de datos local no está abierta.");
    auto lease = pool->acquire(asked_at);
    if (!lease) return std::move(lease).error();
    const StatementLimits each{Clock::time_point::max(), options_.statement_deadline, &pool->closing()};
    auto answer = work(lease->connection(), each);
    if (!answer && answer.error().operator_text == kDatabaseDamaged) damaged_ = true;
    return answer;
  }

  Result<json> close(const CallArgs& a, Clock::time_point) {
    if (auto r = check_db(a, true); !r) return std::move(r).error();
    auto pool = take_pool();
    if (!pool) return json(false);
    shut(*pool);
    return json(true);
  }

  HostError damaged() const { return fail(kDatabaseDamaged, "pos.db is damaged; every call is refused"); }

  std::shared_ptr<ConnectionPool> current_pool() {
    std::lock_guard lock(mu_);
    return pool_;
  }

  std::shared_ptr<ConnectionPool> take_pool() {
    std::lock_guard lock(mu_);
    return std::exchange(pool_, nullptr);
  }

  std::filesystem::path file(std::string_view name) const { return env_.paths.config_dir / name; }

  // Loads arriving while one runs wait for its outcome; a failed load is
  // tried again from the start by the next one.
  Result<void> open_once() {
    std::unique_lock lock(mu_);
    if (pool_) return {};
    if (loading_) {
      auto outcome = *loading_;
      lock.unlock();
      return outcome.get();
    }
    std::promise<Result<void>> promise;
    loading_ = promise.get_future().share();
    const bool migrated = migrated_;
    lock.unlock();

    auto pool = open_pool();
    Result<void> outcome;
    if (!pool) {
      outcome = std::move(pool).error();
    } else if (!migrated) {
      auto lease = (*pool)->acquire();
      if (!lease) {
        outcome = std::move(lease).error();
      } else if (auto applied = apply_migrations(lease->handle(), migrations_); !applied) {
        outcome = std::move(applied).error();
      }
    }
    if (!outcome && outcome.error().operator_text == kDatabaseDamaged) damaged_ = true;

    lock.lock();
    if (outcome.ok()) {
      pool_ = std::move(pool).value();
      migrated_ = true;
      if (check_owed_) start_check(pool_);
    }
    loading_.reset();
    lock.unlock();
    promise.set_value(outcome);
    return outcome;
  }

  Result<std::shared_ptr<ConnectionPool>> open_pool() {
    std::error_code ec;
    std::filesystem::create_directories(env_.paths.config_dir, ec);
    if (ec)
      return fail("No se pudo crear la carpeta de configuración.",
                  env_.paths.config_dir.string() + ": " + ec.message());
    const auto marker = file(kOpenMarkerFile);
    if (std::filesystem::exists(std::filesystem::symlink_status(marker, ec))) {
      log_warn("sql", "pos.db was not closed cleanly by the last run; its integrity will be checked");
      check_owed_ = true;
    } else {
      write_marker(marker);
    }
    const auto db = file(kPosDbFileName);
    return std::make_shared<ConnectionPool>([db] { return open_connection(db); }, PoolOptions{});
  }

  // Off the start-up path: the page works while the check runs, and every call
  // after it found damage is refused. Called with mu_ held.
  void start_check(std::shared_ptr<ConnectionPool> pool) {
    if (checker_.joinable()) checker_.join();  // a finished one, of a pool closed before
    checker_ = std::thread([this, pool = std::move(pool)] { check_integrity(*pool); });
  }

  void check_integrity(const ConnectionPool& pool) {
    auto conn = open_connection(file(kPosDbFileName));
    if (!conn) {
      log_warn("sql", "integrity check not run: " + conn.error().diagnostic);
      return;
    }
    // No deadline: on a large file the check may take a while; closing stops it.
    const StatementLimits limits{.stop = &pool.closing()};
    auto found = select_rows((*conn)->handle(), "PRAGMA integrity_check", json::array(), limits);
    if (!found && found.error().operator_text != kDatabaseDamaged) {
      log_warn("sql", "integrity check not finished: " + found.error().diagnostic);
      return;  // still owed: the marker stays for the next start
    }
    const bool healthy = found && found->size() == 1 && (*found)[0].value("integrity_check", "") == "ok";
    if (healthy) {
      log_info("sql", "integrity check of pos.db after an unclean stop: ok");
      check_owed_ = false;
    } else {
      damaged_ = true;
      log_error("sql", "integrity check of pos.db failed: " +
                           (found ? found->dump().substr(0, 2000) : found.error().diagnostic));
    }
    env_.events.emit(kIntegrityEvent, {{"damaged", !healthy}});
  }

  // Closes the pool and ends the check; the marker goes only when the file is
  // known to be sound, so that a damaged or unchecked one is checked again.
  void shut(ConnectionPool& pool) {
    pool.close();
    std::lock_guard lock(mu_);
    if (checker_.joinable()) checker_.join();
    if (damaged_ || check_owed_) return;
    std::error_code ec;
    std::filesystem::remove(file(kOpenMarkerFile), ec);
    if (ec) log_warn("sql", "remove open marker: " + ec.message());
  }

  ServiceEnv& env_;
  const std::span<const Migration> migrations_;
  const SqlOptions options_;
  std::mutex mu_;
  std::shared_ptr<ConnectionPool> pool_;  // set once loaded; null before and after close
  std::optional<std::shared_future<Result<void>>> loading_;
  bool migrated_ = false;  // the list was applied in this process
  std::thread checker_;    // the integrity check, joined under mu_
  std::atomic<bool> check_owed_{false};  // the last stop was unclean and no check has passed since
  std::atomic<bool> damaged_{false};     // then every call is refused
};

}  // namespace

ServiceFactory make_sql_service(std::span<const Migration> migrations, SqlOptions options) {
  // Before the engine starts: without its memory statistics, every allocation of every
  // statement skips a process-wide mutex (a catalogue pull allocates millions of times).
  // Nothing here reads them. Refused once the engine has started; then it stays as it is.
  static const int memstatus = sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
  if (memstatus != SQLITE_OK) log_info("sql", "engine already started; its memory statistics stay on");
  return [migrations, options](ServiceEnv& env) -> std::unique_ptr<HostService> {
    return std::make_unique<SqlService>(env, migrations, options);
  };
}

}  // namespace velto
