// bench/sql.cpp: the sql service through the bridge against plain SQLite in the
// same run: a 1,000-row select, and a bulk insert of 100,000 `products` rows in
// multi-row statements of max(1, floor(900 / columns)) rows. Wall-clock time:
// the service works on other threads.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <vector>

#include "lib/run.hpp"
#include "runtime/application.hpp"
#include "runtime/sql/connection.hpp"

namespace {

using nlohmann::json;
namespace fs = std::filesystem;

constexpr int kSelectRows = 1000;
constexpr int kInsertRows = 100000;
constexpr int kMaxParams = 900;

struct Column {
  std::string name, type;
};

// One temporary till: pos.db with the real migrations, through the real host.
struct Fixture {
  fs::path root;
  std::unique_ptr<velto::Application> app;
  std::unique_ptr<velto::Connection> raw;  // plain SQLite on the same file
  std::vector<Column> columns;             // of `products`

  Fixture() {
    std::string tmpl = (fs::temp_directory_path() / "velto-bench-sql-XXXXXX").string();
    if (!::mkdtemp(tmpl.data())) std::abort();
    root = tmpl;
    velto::ApplicationBuilder builder;
    velto::configure_host(builder);
    builder.paths(velto::HostPaths{root / "config", root / "Downloads"});
    auto ctx = velto::build_app_context(velto::embedded_asset_table());
    if (!ctx) std::abort();
    app = builder.build(std::move(ctx).value());
    must(call("sql|load", {{"db", "sqlite:pos.db"}}));
    raw = std::move(velto::open_connection(root / "config" / "pos.db")).value();
    for (const auto& c : must(call("sql|select", query("SELECT name, type FROM pragma_table_info('products')"))))
      columns.push_back({c["name"], c["type"]});
  }
  ~Fixture() {
    app.reset();
    raw.reset();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  static json query(std::string sql, json values = json::array()) {
    return {{"db", "sqlite:pos.db"}, {"query", std::move(sql)}, {"values", std::move(values)}};
  }
  velto::Result<json> call(std::string_view cmd, json args) {
    std::promise<velto::Result<json>> done;
    auto answer = done.get_future();
    app->bridge().call(cmd, std::move(args), [&done](velto::Result<json> r) { done.set_value(std::move(r)); });
    return answer.get();
  }
  static json must(velto::Result<json> r) {
    if (!r) {
      std::fprintf(stderr, "bench: %s\n", r.error().operator_text.c_str());
      std::abort();
    }
    return std::move(r).value();
  }

  int rows_per_statement() const { return std::max(1, kMaxParams / static_cast<int>(columns.size())); }

  // "INSERT INTO products (...) VALUES (?,..),(?,..)" for `rows` rows.
  std::string insert_sql(int rows) const {
    std::string names, tuple = "(";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      names += (i ? ", " : "") + columns[i].name;
      tuple += i ? ",?" : "?";
    }
    tuple += ")";
    std::string sql = "INSERT INTO products (" + names + ") VALUES ";
    for (int r = 0; r < rows; ++r) sql += (r ? "," : "") + tuple;
    return sql;
  }

  // Row `i`'s values in column order: unique id, text, 0/1 flags, prices.
  void append_row(json& values, int i) const {
    for (const auto& c : columns) {
      if (c.name == "id")
        values.push_back(std::string("p").append(std::to_string(i)));
      else if (c.type == "INTEGER")
        values.push_back(i % 2);
      else if (c.type == "REAL")
        values.push_back(i * 0.25);
      else
        values.push_back(c.name + " " + std::to_string(i));
    }
  }

  void clear_products() { velto::exec_sql(raw->handle(), "DELETE FROM products").ok(); }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void fill_products(int rows) {
  auto& f = fixture();
  f.clear_products();
  for (int start = 0; start < rows; start += f.rows_per_statement()) {
    const int n = std::min(f.rows_per_statement(), rows - start);
    json values = json::array();
    for (int i = start; i < start + n; ++i) f.append_row(values, i);
    f.must(f.call("sql|execute", Fixture::query(f.insert_sql(n), std::move(values))));
  }
}

const char* kSelect = "SELECT * FROM products ORDER BY id";

void BM_Select1000_Bridge(benchmark::State& state) {
  auto& f = fixture();
  fill_products(kSelectRows);
  for (auto _ : state) {
    json rows = f.must(f.call("sql|select", Fixture::query(kSelect)));
    if (rows.size() != kSelectRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * kSelectRows);
}

void BM_Select1000_SqliteC(benchmark::State& state) {
  auto& f = fixture();
  fill_products(kSelectRows);
  sqlite3* db = f.raw->handle();
  for (auto _ : state) {
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, kSelect, -1, &s, nullptr);
    velto::Statement stmt(s);
    const int cols = sqlite3_column_count(s);
    std::size_t bytes = 0, rows = 0;
    while (sqlite3_step(s) == SQLITE_ROW) {
      ++rows;
      for (int c = 0; c < cols; ++c) {
        switch (sqlite3_column_type(s, c)) {
          case SQLITE_TEXT: bytes += static_cast<std::size_t>(sqlite3_column_bytes(s, c)); break;
          case SQLITE_INTEGER: bytes += static_cast<std::size_t>(sqlite3_column_int64(s, c)); break;
          case SQLITE_FLOAT: bytes += static_cast<std::size_t>(sqlite3_column_double(s, c)); break;
          default: break;
        }
      }
    }
    if (rows != kSelectRows) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kSelectRows);
}

// The statements and their values, built once outside the timed part.
struct Batches {
  std::vector<std::pair<std::string, json>> statements;
};

const Batches& batches() {
  static const Batches b = [] {
    auto& f = fixture();
    Batches out;
    for (int start = 0; start < kInsertRows; start += f.rows_per_statement()) {
      const int n = std::min(f.rows_per_statement(), kInsertRows - start);
      json values = json::array();
      for (int i = start; i < start + n; ++i) f.append_row(values, i);
      out.statements.emplace_back(f.insert_sql(n), std::move(values));
    }
    return out;
  }();
  return b;
}

void BM_Insert100k_Bridge(benchmark::State& state) {
  auto& f = fixture();
  const auto& b = batches();
  for (auto _ : state) {
    state.PauseTiming();
    f.clear_products();
    state.ResumeTiming();
    for (const auto& [sql, values] : b.statements) f.must(f.call("sql|execute", Fixture::query(sql, values)));
  }
  state.SetItemsProcessed(state.iterations() * kInsertRows);
}

void BM_Insert100k_SqliteC(benchmark::State& state) {
  auto& f = fixture();
  const auto& b = batches();
  sqlite3* db = f.raw->handle();
  for (auto _ : state) {
    state.PauseTiming();
    f.clear_products();
    state.ResumeTiming();
    for (const auto& [sql, values] : b.statements) {
      sqlite3_stmt* s = nullptr;
      sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &s, nullptr);
      velto::Statement stmt(s);
      for (std::size_t i = 0; i < values.size(); ++i) {
        const json& v = values[i];
        const int p = static_cast<int>(i + 1);
        if (v.is_string()) {
          const auto& t = v.get_ref<const std::string&>();
          sqlite3_bind_text(s, p, t.data(), static_cast<int>(t.size()), SQLITE_STATIC);
        } else if (v.is_number_integer()) {
          sqlite3_bind_int64(s, p, v.get<std::int64_t>());
        } else {
          sqlite3_bind_double(s, p, v.get<double>());
        }
      }
      if (sqlite3_step(s) != SQLITE_DONE) state.SkipWithError(sqlite3_errmsg(db));
    }
  }
  state.SetItemsProcessed(state.iterations() * kInsertRows);
}

BENCHMARK(BM_Select1000_Bridge)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Select1000_SqliteC)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Insert100k_Bridge)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Insert100k_SqliteC)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// Console output plus each benchmark's wall time per iteration, for the ratios.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& r : runs)
      if (!r.error_occurred && r.run_type == Run::RT_Iteration)
        seconds[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
  }
  std::map<std::string, double> seconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto report = [&](const char* what, const char* service, const char* plain, int rows) {
    const auto a = reporter.seconds.find(service), b = reporter.seconds.find(plain);
    if (a == reporter.seconds.end() || b == reporter.seconds.end()) return;
    std::printf("%s: service %.0f rows/s, plain SQLite %.0f rows/s, service/plain time %.2fx\n", what,
                rows / a->second, rows / b->second, a->second / b->second);
  };
  report("select 1,000 rows", "BM_Select1000_Bridge/real_time", "BM_Select1000_SqliteC/real_time", kSelectRows);
  report("insert 100,000 products rows", "BM_Insert100k_Bridge/iterations:3/real_time",
         "BM_Insert100k_SqliteC/iterations:3/real_time", kInsertRows);
  std::printf("(%zu columns in products: %d rows per statement)\n", fixture().columns.size(),
              fixture().rows_per_statement());
  benchmark::Shutdown();
}
