// Verifying and loading a bundle of 1,500 scripts (about 40 MB), as the connector start does
// before it listens (not a test).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "support/temp_folder.hpp"
#include "translator_silo/bundle_fixture.hpp"
#include "translator_silo/translator_bundle.hpp"

namespace {
namespace fs = std::filesystem;
namespace testing = app_lib::testing;
namespace translator_silo = app_lib::translator_silo;

struct Bundle {
  testing::SigningKey key;
  testing::TempFolder dir{"fvtrbench"};
  Bundle() {
    std::vector<testing::Script> scripts;
    for (int i = 0; i < 1'500; ++i) {
      char id[40];
      std::snprintf(id, sizeof id, "%08x-0000-4000-8000-%012x", 0x1000 + i, i);
      std::string text = testing::translator_script(id);
      // Code of about 26 KB per script, each line different so nothing compresses away.
      for (int line = 0; text.size() < 26'600; ++line) text += "  var x" + std::to_string(line) + " = '" + id + "';\n";
      scripts.push_back({id, std::move(text)});
    }
    testing::write_bundle(dir.path(), 1, scripts, key);
  }
};

void BM_VerifyAndLoad1500(benchmark::State& state) {
  static Bundle bundle;
  for (auto _ : state) {
    auto index = translator_silo::verify_translator_dir(bundle.dir.path(), bundle.key.public_key());
    if (!index || index->code.size() != 1'500) state.SkipWithError("the bundle did not verify");
    benchmark::DoNotOptimize(index);
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * 1'500 * 26'600);
}
BENCHMARK(BM_VerifyAndLoad1500)->Unit(benchmark::kMillisecond);

void BM_LoadUnverified1500(benchmark::State& state) {
  static Bundle bundle;
  for (auto _ : state) benchmark::DoNotOptimize(translator_silo::load_translator_dir(bundle.dir.path()));
}
BENCHMARK(BM_LoadUnverified1500)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
