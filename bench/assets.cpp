// bench/assets.cpp: cost of serving the packed page's largest script: the
// perfect-hash lookup and the per-request Brotli decompression, against an
// std::unordered_map lookup and a plain copy of the same bytes in the same run.
#include <benchmark/benchmark.h>
#include <brotli/decode.h>

#include <cstdio>
#include <map>
#include <string>
#include <unordered_map>

#include "context/asset_table.hpp"
#include "runtime/asset_server.hpp"

namespace {

using velto::AssetEntry;
using velto::AssetTable;

const AssetTable& table() { return velto::embedded_asset_table(); }

// The largest ".js" entry, or the largest entry of any kind if there is none.
const AssetEntry& subject() {
  static const AssetEntry* chosen = [] {
    const AssetEntry* best = nullptr;
    bool best_js = false;
    for (std::size_t i = 0; i < table().size(); ++i) {
      const AssetEntry& e = table().at(i);
      const bool js = e.key.ends_with(".js");
      if (!best || (js && !best_js) || (js == best_js && e.size > best->size)) {
        best = &e;
        best_js = js;
      }
    }
    return best;
  }();
  return *chosen;
}

std::string decompress(const AssetEntry& e) {
  std::string body(e.size, '\0');
  std::size_t got = body.size();
  if (BrotliDecoderDecompress(e.brotli.size(), e.brotli.data(), &got,
                              reinterpret_cast<std::uint8_t*>(body.data())) != BROTLI_DECODER_RESULT_SUCCESS ||
      got != e.size)
    std::fprintf(stderr, "decompression failed for %.*s\n", int(e.key.size()), e.key.data());
  return body;
}

// The baseline: every page file uncompressed in an ordinary hash map.
const std::unordered_map<std::string, std::string>& plain_map() {
  static const auto map = [] {
    std::unordered_map<std::string, std::string> m;
    for (std::size_t i = 0; i < table().size(); ++i) m.emplace(table().at(i).key, decompress(table().at(i)));
    return m;
  }();
  return map;
}

void PhfLookup(benchmark::State& state) {
  std::string_view key = subject().key;
  for (auto _ : state) {
    benchmark::DoNotOptimize(key);
    benchmark::DoNotOptimize(table().find(key));
  }
}

void UnorderedMapLookup(benchmark::State& state) {
  std::string key(subject().key);
  const auto& map = plain_map();
  for (auto _ : state) {
    benchmark::DoNotOptimize(key);
    benchmark::DoNotOptimize(map.find(key));
  }
}

void BrotliDecompress(benchmark::State& state) {
  const AssetEntry& e = subject();
  for (auto _ : state) {
    std::string body = decompress(e);
    benchmark::DoNotOptimize(body.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(e.size));
}

void CopyUncompressed(benchmark::State& state) {
  const std::string& source = plain_map().at(std::string(subject().key));
  for (auto _ : state) {
    std::string copy = source;
    benchmark::DoNotOptimize(copy.data());
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(source.size()));
}

// The whole request as the window answers it: path, lookup, decompression, MIME.
void ServeAsset(benchmark::State& state) {
  const std::string path(subject().key);
  for (auto _ : state) {
    auto served = velto::serve_asset(table(), path);
    benchmark::DoNotOptimize(served);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(subject().size));
}

BENCHMARK(PhfLookup);
BENCHMARK(UnorderedMapLookup);
BENCHMARK(BrotliDecompress)->Unit(benchmark::kMicrosecond);
BENCHMARK(CopyUncompressed)->Unit(benchmark::kMicrosecond);
BENCHMARK(ServeAsset)->Unit(benchmark::kMicrosecond);

// Console output plus the CPU time of each benchmark, for the ratios: CPU time,
// because on a busy machine the wall clock mostly measures the other processes.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // With --benchmark_repetitions the median stands for the benchmark.
    for (const auto& r : runs)
      if (!r.error_occurred && (r.run_type == Run::RT_Iteration || r.aggregate_name == "median"))
        ns_[r.run_name.str()] = r.GetAdjustedCPUTime() * nanoseconds_per(r.time_unit);
  }
  double ns(const std::string& name) const {
    const auto it = ns_.find(name);
    return it == ns_.end() ? 0 : it->second;
  }

 private:
  static double nanoseconds_per(benchmark::TimeUnit unit) {
    switch (unit) {
      case benchmark::kSecond: return 1e9;
      case benchmark::kMillisecond: return 1e6;
      case benchmark::kMicrosecond: return 1e3;
      default: return 1;
    }
  }
  std::map<std::string, double> ns_;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (table().size() == 0) {
    std::fprintf(stderr, "the packed table is empty\n");
    return 1;
  }
  const AssetEntry& e = subject();
  std::printf("packed table: %zu entries; subject %.*s: %zu bytes, %zu stored (%.1f%%)\n", table().size(),
              int(e.key.size()), e.key.data(), e.size, e.brotli.size(),
              e.size ? 100.0 * double(e.brotli.size()) / double(e.size) : 0.0);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const auto ratio = [&](const char* a, const char* b) {
    const double x = reporter.ns(a), y = reporter.ns(b);
    if (x > 0 && y > 0) std::printf("  %-18s / %-18s = %8.2f\n", a, b, x / y);
  };
  std::printf("ratios (CPU time per iteration):\n");
  ratio("PhfLookup", "UnorderedMapLookup");
  ratio("BrotliDecompress", "CopyUncompressed");
  ratio("ServeAsset", "CopyUncompressed");
  benchmark::Shutdown();
  return 0;
}
