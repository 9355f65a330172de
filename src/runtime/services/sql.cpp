// src/runtime/services/sql.cpp: the "sql" host service: load, execute, select
// and close on "sqlite:pos.db" in the configuration folder. The migration list
// is applied once per process, at the first successful load; every SQLite call
// runs on a blocking worker with a connection leased from the pool.
#include <filesystem>
#include <future>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>

#include "runtime/executor.hpp"
#include "runtime/paths.hpp"
#include "runtime/services.hpp"
#include "runtime/sql/migrator.hpp"
#include "runtime/sql/pool.hpp"
#include "runtime/sql/statement.hpp"

namespace velto {
namespace {

using nlohmann::json;

// The only database the page may name; it never picks a path itself.
constexpr std::string_view kPosDb = "sqlite:pos.db";
constexpr std::string_view kPosDbFile = "pos.db";

Result<void> check_db(const json& args, bool optional) {
  const auto it = args.find("db");
  if (it == args.end() || it->is_null()) {
    if (optional) return {};
    return fail("Falta el nombre de la base de datos (`db`).");
  }
  if (!it->is_string() || it->get_ref<const std::string&>() != kPosDb)
    return fail("La base de datos " + (it->is_string() ? it->get<std::string>() : it->dump()) +
                " no está disponible: solo se admite sqlite:pos.db.");
  return {};
}

class SqlService final : public HostService {
 public:
  SqlService(ServiceEnv& env, std::span<const Migration> migrations) : env_(env), migrations_(migrations) {}

  ~SqlService() override {
    if (auto pool = take_pool()) pool->close();
  }

  asio::awaitable<Result<json>> call(std::string_view command, const json& args) override {
    if (command == "load") {
      if (auto r = check_db(args, false); !r) co_return std::move(r).error();
      auto work = [this] { return load(); };
      auto r = co_await env_.executor.on_worker(work);
      if (!r) co_return std::move(r).error();
      co_return json(kPosDb);
    }
    if (command == "select" || command == "execute") {
      if (auto r = check_db(args, false); !r) co_return std::move(r).error();
      const auto q = args.find("query");
      if (q == args.end() || !q->is_string()) co_return fail("Falta la consulta (`query`).");
      const auto v = args.find("values");
      json values = v == args.end() ? json::array() : *v;
      auto pool = current_pool();
      if (!pool) co_return fail("La base de datos local no está abierta.");
      const bool rows = command == "select";
      // Named, not a temporary inside co_await: g++ 12 mishandles the latter.
      auto work = [pool = std::move(pool), query = q->get<std::string>(), values = std::move(values),
                   rows]() -> Result<json> {
        auto lease = pool->acquire();
        if (!lease) return std::move(lease).error();
        return rows ? select_rows(lease->handle(), query, values) : execute_statement(lease->handle(), query, values);
      };
      auto answer = co_await env_.executor.on_worker(work);
      co_return answer;
    }
    if (command == "close") {
      if (auto r = check_db(args, true); !r) co_return std::move(r).error();
      auto pool = take_pool();
      if (!pool) co_return json(false);
      auto work = [&pool] {
        pool->close();
        return 0;
      };
      co_await env_.executor.on_worker(work);
      co_return json(true);
    }
    co_return unknown_service_command("sql", command);
  }

 private:
  std::shared_ptr<ConnectionPool> current_pool() {
    std::lock_guard lock(mu_);
    return pool_;
  }

  std::shared_ptr<ConnectionPool> take_pool() {
    std::lock_guard lock(mu_);
    return std::exchange(pool_, nullptr);
  }

  // Loads arriving while one runs wait for its outcome; a failed load is
  // tried again from the start by the next one.
  Result<void> load() {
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

    lock.lock();
    if (outcome.ok()) {
      pool_ = std::move(pool).value();
      migrated_ = true;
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
    const auto file = env_.paths.config_dir / kPosDbFile;
    return std::make_shared<ConnectionPool>([file] { return open_connection(file); }, PoolOptions{});
  }

  ServiceEnv& env_;
  const std::span<const Migration> migrations_;
  std::mutex mu_;
  std::shared_ptr<ConnectionPool> pool_;  // set once loaded; null before and after close
  std::optional<std::shared_future<Result<void>>> loading_;
  bool migrated_ = false;  // the list was applied in this process
};

}  // namespace

ServiceFactory make_sql_service(std::span<const Migration> migrations) {
  return [migrations](ServiceEnv& env) -> std::unique_ptr<HostService> {
    return std::make_unique<SqlService>(env, migrations);
  };
}

}  // namespace velto
