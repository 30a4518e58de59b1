// Benchmarks of the embedded front-end table:
// a lookup hashes once, reads one pair and compares one key, without
// allocating; files are decompressed only when served. Table: the web_small
// fixture embedded as folvendrix_bench_web_small().
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "folvendrix_bench_web_small.hpp"
#include "frame/asset_protocol.hpp"
#include "frame/embedded_files.hpp"

namespace {

using app_lib::frame::EmbeddedFile;
using app_lib::frame::EmbeddedFileTable;

const EmbeddedFile& largest(const EmbeddedFileTable& t) {
  const EmbeddedFile* best = &t.file_map.entries.front();
  for (const EmbeddedFile& e : t.file_map.entries) {
    if (e.size > best->size) best = &e;
  }
  return *best;
}

// Lookup of one key that exists (the largest file's).
void BM_LookupHit(benchmark::State& state) {
  const EmbeddedFileTable table = app_lib::generated::folvendrix_bench_web_small();
  const std::string key(largest(table).key);
  for (auto _ : state) { benchmark::DoNotOptimize(table.find(key)); }
}
BENCHMARK(BM_LookupHit);

// Lookups cycling through every key of the table.
void BM_LookupEveryKey(benchmark::State& state) {
  const EmbeddedFileTable table = app_lib::generated::folvendrix_bench_web_small();
  std::vector<std::string> keys;
  for (const EmbeddedFile& e : table.file_map.entries) keys.emplace_back(e.key);
  std::size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(table.find(keys[i]));
    if (++i == keys.size()) i = 0;
  }
}
BENCHMARK(BM_LookupEveryKey);

// Lookup of a key that is not in the table (a route of the application).
void BM_LookupMiss(benchmark::State& state) {
  const EmbeddedFileTable table = app_lib::generated::folvendrix_bench_web_small();
  const std::string key = "/workspace/library/items";
  for (auto _ : state) { benchmark::DoNotOptimize(table.find(key)); }
}
BENCHMARK(BM_LookupMiss);

// Decompression of the largest file of the table.
void BM_DecompressLargest(benchmark::State& state) {
  const EmbeddedFileTable table = app_lib::generated::folvendrix_bench_web_small();
  const EmbeddedFile& file = largest(table);
  for (auto _ : state) {
    auto r = app_lib::frame::decompress(file);
    if (!r.ok()) state.SkipWithError(r.message().c_str());
    benchmark::DoNotOptimize(r->data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file.size));
  state.SetLabel(std::string(file.key));
}
BENCHMARK(BM_DecompressLargest)->Unit(benchmark::kMicrosecond);

// One whole request for the application page: fallback, decompression, policy.
void BM_ServeIndexRoute(benchmark::State& state) {
  const EmbeddedFileTable table = app_lib::generated::folvendrix_bench_web_small();
  for (auto _ : state) {
    auto r = app_lib::frame::serve_asset(table, "/workspace/", "default-src 'self'; script-src 'self';");
    benchmark::DoNotOptimize(r->body.data());
  }
}
BENCHMARK(BM_ServeIndexRoute)->Unit(benchmark::kMicrosecond);

}  // namespace
