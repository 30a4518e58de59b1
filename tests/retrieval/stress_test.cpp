// Polls, hand-outs, reports, controls and count saves from several threads at once on one
// state over a real vault. Built in the normal build; to check that nothing races, build it
// once under ThreadSanitizer:
//   cmake -S . -B build-tsan -G Ninja -DCMAKE_CXX_FLAGS=-fsanitize=thread -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread
//   cmake --build build-tsan -j8 --target retrieval_engine_test
//   build-tsan/tests/retrieval/retrieval_engine_test --gtest_filter='RetrievalStress.*:PlanTest.TwoStarts*'
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine_fixture.hpp"
#include "retrieval/next_action.hpp"
#include "retrieval/report.hpp"
#include "support/temp_folder.hpp"
#include "vault/settings.hpp"

namespace app_lib::retrieval::testing {
namespace {

TEST(RetrievalStress, ConcurrentPollsReportsAndCountSaves) {
  app_lib::testing::TempFolder folder{"folvendrix-retrieval-stress"};
  auto vault = vault::open_vault(folder.path() / "vault");
  ASSERT_TRUE(vault) << vault.message();
  auto retrieval = new_retrieval(*vault);
  std::atomic<std::int64_t> clock_ms{1'000'000};
  const auto now = [&] { return Instant(std::chrono::milliseconds(clock_ms.load())); };

  const auto restart = [&] {
    std::vector<ItemInput> items;
    for (int i = 0; i < 40; ++i) items.push_back(paper("p" + std::to_string(i), "10.1000/" + std::to_string(i)));
    SettingsInput settings = settings_for();
    settings.daily_cap = 500;
    (void)plan_retrieval(*retrieval, std::move(items), settings, now(), false);
  };
  restart();

  std::atomic<bool> stop{false};
  std::atomic<int> reports{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&] {
      while (!stop) {
        (void)retrieval_status(*retrieval, now());
        clock_ms += 3'000;
      }
    });
  threads.emplace_back([&] {
    for (int round = 0; !stop; ++round) {
      auto next = next_retrieval_action(*retrieval, std::nullopt, now());
      if (!next || (*next)["action"] != "open") {
        clock_ms += 21'000;
        auto record = retrieval_status(*retrieval, now());
        if (record && (*record)["status"] == "finished") restart();
        continue;
      }
      const std::string id = (*next)["item"]["id"];
      const std::string domain = "d" + std::to_string(round % 7) + ".org";
      (void)handle_retrieval_report(*retrieval, Report{id, "landed", domain, {}, "", nullptr}, now());
      (void)handle_retrieval_report(*retrieval,
                                    Report{id, round % 3 ? "saved" : "no_pdf", domain, {"v" + id}, "", nullptr}, now());
      ++reports;
    }
  });
  threads.emplace_back([&] {
    while (!stop) {
      (void)retrieval_pause(*retrieval, now());
      (void)retrieval_continue(*retrieval, now());
      (void)vault::get_setting(**vault, kCountsSetting);  // the vault lock alone, as other rooms take it
    }
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  // On a slow build (sanitizers) or a busy machine the reporter may not have had a turn yet;
  // the counts check below needs at least one saved report.
  while (reports == 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  stop = true;
  for (auto& t : threads) t.join();

  auto lock = retrieval->lock();
  ASSERT_TRUE(lock);
  EXPECT_TRUE(check_invariants(**lock));
  const auto stored = vault::get_setting(**vault, kCountsSetting);
  ASSERT_TRUE(stored);
  // Saved while the retrieval lock was held, so the stored text is the run's own counts.
  EXPECT_EQ(read_counts(stored.value()), (*lock)->counts);
}

}  // namespace
}  // namespace app_lib::retrieval::testing
