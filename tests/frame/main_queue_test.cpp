/*
 * Checks that posted work runs on the main thread in each poster's order, and that posting is
 * refused once the loop has ended or the queue is closed. Two tests post through a headless app,
 * while the third drives a bare queue by hand, with posts and drains on one thread. The posted
 * lambdas capture locals by reference, so they have to run before those locals go out of scope.
 */
#include <gtest/gtest.h>

#include <mutex>
#include <thread>
#include <vector>

#include "frame/main_queue.hpp"
#include "support/headless_app.hpp"

namespace app_lib::frame {
namespace {

TEST(MainQueue, PostsFromOtherThreadsRunOnTheMainThreadInOrder) {
  testing::HeadlessApp running{Builder()};
  ASSERT_TRUE(running.started());
  App app = running.app();
  const std::thread::id main_id = running.on_main([] { return std::this_thread::get_id(); });

  constexpr int kThreads = 4, kPerThread = 500;
  std::mutex mutex;
  std::vector<std::pair<int, int>> seen;  // (thread, sequence)
  bool off_main = false;
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) {
        ASSERT_TRUE(app.run_on_main_thread([&, t, i] {
          std::lock_guard<std::mutex> lock(mutex);
          if (std::this_thread::get_id() != main_id) off_main = true;
          seen.emplace_back(t, i);
        }));
      }
    });
  }
  // Joining first puts all 2000 posts ahead of the on_main call below, which could not wait for
  // posts made after it.
  for (auto& p : posters) p.join();
  running.on_main([] { return 0; });  // everything posted before this has run

  EXPECT_FALSE(off_main);
  ASSERT_EQ(seen.size(), std::size_t(kThreads * kPerThread));
  std::vector<int> next(kThreads, 0);
  // Only the order within one thread counts, as threads may interleave: (0,0), (1,0), (0,1)
  // passes, but (0,1) arriving first fails because next[0] is still 0.
  for (auto [t, i] : seen) EXPECT_EQ(i, next[t]++) << "thread " << t;
}

TEST(MainQueue, PostAfterTheLoopEndedFailsAndNeverRuns) {
  testing::HeadlessApp running{Builder()};
  ASSERT_TRUE(running.started());
  App app = running.app();
  ASSERT_TRUE(running.stop());
  bool ran = false;
  EXPECT_FALSE(app.run_on_main_thread([&] { ran = true; }));
  EXPECT_FALSE(ran);
}

TEST(MainQueue, WorkPostedWhileDrainingRunsAfterwardInOrder) {
  int wakes = 0;
  MainQueue queue([&] { ++wakes; });
  std::vector<int> order;
  ASSERT_TRUE(queue.post([&] {
    order.push_back(1);
    // Posted while the first drain is running, so it lands behind the 2 that was queued before
    // that drain began.
    queue.post([&] { order.push_back(3); });
  }));
  ASSERT_TRUE(queue.post([&] { order.push_back(2); }));
  EXPECT_EQ(wakes, 1) << "one wake covers everything queued before the drain";
  queue.drain();
  queue.drain();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
  queue.close();
  EXPECT_FALSE(queue.post([] {}));
}

}  // namespace
}  // namespace app_lib::frame
