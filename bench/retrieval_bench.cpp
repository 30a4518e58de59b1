// The retrieval run's two hot paths: planning the largest run the page may start (500
// papers, each with a DOI behind a library link), and building and writing the status record
// of a 500-item run, which the Get papers page polls every 1.5 s. Not a test.
//
// Usage: folvendrix_retrieval_bench [google benchmark flags]
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "retrieval/next_action.hpp"
#include "retrieval/plan.hpp"
#include "retrieval/report.hpp"
#include "retrieval/retrieval.hpp"

using namespace app_lib::retrieval;

namespace {

class NullStore final : public CountsStore {
 public:
  std::string load_counts() override { return {}; }
  void save_counts(std::string_view) override {}
};

std::vector<ItemInput> five_hundred_papers() {
  std::vector<ItemInput> items;
  for (int i = 0; i < 500; ++i)
    items.push_back({"ref-" + std::to_string(i),
                     "A title of typical length about sleep and memory, no. " + std::to_string(i),
                     "https://doi.org/10.1016/j.example." + std::to_string(100000 + i), std::to_string(30000000 + i),
                     i % 3 ? "" : "PMC" + std::to_string(7000000 + i)});
  return items;
}

SettingsInput settings() {
  SettingsInput s;
  s.day = "2025-03-01";
  s.library_link = "https://ezproxy.example.edu/login?url=";
  return s;
}

void BM_Plan500(benchmark::State& state) {
  const auto items = five_hundred_papers();
  const Instant now = Instant(std::chrono::hours(1));
  for (auto _ : state) {
    auto retrieval = new_retrieval(std::make_shared<NullStore>());
    auto planned = plan_retrieval(*retrieval, items, settings(), now, false);
    benchmark::DoNotOptimize(planned);
  }
}
BENCHMARK(BM_Plan500)->Unit(benchmark::kMicrosecond);

// A run half done: some papers saved, some publishers resting, diagnostics on each.
void BM_StatusRecord500(benchmark::State& state) {
  auto retrieval = new_retrieval(std::make_shared<NullStore>());
  Instant now = Instant(std::chrono::hours(1));
  (void)plan_retrieval(*retrieval, five_hundred_papers(), settings(), now, false);
  for (int i = 0; i < 100; ++i) {
    auto next = next_retrieval_action(*retrieval, std::nullopt, now);
    const std::string id = (*next)["item"]["id"];
    const nlohmann::json diag = {
        {"final_url", "https://example.org/article/" + id}, {"title", "Article " + id}, {"is_pdf", true}};
    (void)handle_retrieval_report(*retrieval,
                                  Report{id, "landed", "example" + std::to_string(i % 9) + ".org", {}, "", diag}, now);
    (void)handle_retrieval_report(
        *retrieval, Report{id, i % 10 ? "saved" : "challenge", "", {"vault-" + id}, "check_title", diag}, now);
    now += std::chrono::hours(2);
  }
  for (auto _ : state) {
    auto record = retrieval_status(*retrieval, now);
    std::string text = record->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_StatusRecord500)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
