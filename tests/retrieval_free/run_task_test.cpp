// The run task over lookups the test controls: the four slots, a stop while lookups run, a
// lookup that throws, and a client that cannot be built. No network is involved.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

#include "retrieval/engine_fixture.hpp"
#include "retrieval/next_action.hpp"
#include "retrieval_free/run_task.hpp"

namespace app_lib::retrieval_free {
namespace {

using retrieval::FreeLookupEntry;
using retrieval::testing::papers;
using Json = nlohmann::json;

// What the lookups did, and a gate that holds them until the test opens it.
struct Board {
  // Guards the fields below. Lookup threads and the test thread both touch them while a run is
  // going on; once the run has returned, the tests read them without the lock.
  std::mutex mutex;
  std::condition_variable changed;
  std::vector<std::string> started;
  int running = 0;
  // Highest value that running has reached, kept because running itself is back at zero when the
  // test looks.
  int most_running = 0;
  int ended = 0;
  // For each entry of started, how many lookups had ended when that one began; the two vectors
  // grow together under one lock.
  std::vector<int> ended_before_start;
  bool open = false;

  void enter(const std::string& id) {
    std::unique_lock lock(mutex);
    started.push_back(id);
    ended_before_start.push_back(ended);
    most_running = std::max(most_running, ++running);
    changed.notify_all();
  }
  void leave() {
    std::lock_guard lock(mutex);
    --running;
    ++ended;
    changed.notify_all();
  }
  void wait_open() {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return open; });
  }
  void set_open() {
    std::lock_guard lock(mutex);
    open = true;
    changed.notify_all();
  }
  // Gives up after 20 seconds and returns false, so a run that starts too few lookups fails the
  // test instead of hanging it.
  bool wait_started(std::size_t n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(20), [&] { return started.size() >= n; });
  }
};

class RunTask : public retrieval::testing::Engine {
 protected:
  // Plans n papers with the free-copy phase on, keeps their pending lookups in entries and returns
  // the run id, which the lookups need to report their end.
  std::uint64_t plan_free(int n) {
    auto planned =
        retrieval::plan_retrieval(*retrieval, papers(n), retrieval::testing::settings_for(), clock.now, true);
    EXPECT_TRUE(planned);
    auto work = retrieval::free_lookup_work(*retrieval);
    EXPECT_TRUE(work);
    entries = work->entries;
    return work->run_id;
  }
  // Builds a real client, but the lookups in these tests ignore the handle they are given, so it
  // sends nothing.
  ClientBuilder any_client = [] { return build_free_client("tests@folvendrix.example"); };
  std::vector<FreeLookupEntry> entries;
};

TEST_F(RunTask, AFifthLookupWaitsForOneOfTheFirstFourToEnd) {
  const std::uint64_t run = plan_free(5);
  Board board;
  // The first four stay until all four run at once; then each ends.
  std::thread task([&] {
    run_free_lookups(*retrieval, run, entries, any_client, [&](const FreeLookupEntry& e, const FreeClientHandle&) {
      board.enter(e.id);
      // Holding the first four until four have started makes them overlap for certain, so the peak
      // of 4 does not depend on timing. The fifth must not wait for anything but a free slot.
      if (e.id != "p5") {
        std::unique_lock lock(board.mutex);
        board.changed.wait(lock, [&] { return board.started.size() >= 4; });
      }
      // Leaving comes before the callback returns and frees its slot. The fifth lookup therefore
      // finds ended at 1 or more when it enters; counting later could show it a zero.
      board.leave();
      retrieval::finish_free_lookup(*retrieval, run, e.id, std::nullopt);
    });
  });
  task.join();
  EXPECT_EQ(board.started.size(), 5u);
  EXPECT_EQ(board.most_running, 4);
  EXPECT_GE(board.ended_before_start.back(), 1) << "the fifth started before any slot was free";
  EXPECT_EQ(status()["free_pending"], 0);
}

TEST_F(RunTask, AfterAStopNoNewLookupStarts) {
  const std::uint64_t run = plan_free(6);
  Board board;
  std::thread task([&] {
    run_free_lookups(*retrieval, run, entries, any_client, [&](const FreeLookupEntry& e, const FreeClientHandle&) {
      board.enter(e.id);
      board.wait_open();
      board.leave();
      retrieval::finish_free_lookup(*retrieval, run, e.id, std::string("found-") + e.id);
    });
  });
  // The order makes the case: four lookups fill the slots, the run is stopped, and then the gate
  // opens. Slots thus come free only after the stop, when p5 and p6 are still waiting and must not
  // start.
  ASSERT_TRUE(board.wait_started(4));
  ASSERT_TRUE(retrieval::stop_retrieval(*retrieval, clock.now));
  board.set_open();
  task.join();
  // The threads start in no fixed order, so the ids are compared as a set; the size check after it
  // catches a lookup that was started twice.
  EXPECT_EQ(std::set<std::string>(board.started.begin(), board.started.end()),
            (std::set<std::string>{"p1", "p2", "p3", "p4"}));
  EXPECT_EQ(board.started.size(), 4u);
  const Json record = status();
  EXPECT_EQ(record["status"], "stopped");
  // Each held lookup reported a found id after the stop, and such a late result may not mark its
  // item as saved.
  for (const auto& item : record["items"]) EXPECT_NE(item["state"], "saved") << "a stopped run keeps its items";
}

// p2 throws before it can report its end. The exception must not leave run_free_lookups or hold
// back the other papers, and p2 must be released all the same, or free_pending would stay at 1.
TEST_F(RunTask, ALookupThatThrowsIsReleasedByTheCleanUpPass) {
  const std::uint64_t run = plan_free(3);
  run_free_lookups(*retrieval, run, entries, any_client, [&](const FreeLookupEntry& e, const FreeClientHandle&) {
    if (e.id == "p2") throw std::runtime_error("lookup failed inside");
    retrieval::finish_free_lookup(*retrieval, run, e.id, std::nullopt);
  });
  EXPECT_EQ(status()["free_pending"], 0);
  EXPECT_FALSE(item("p2")["free_checking"]);
  EXPECT_EQ(item("p2")["state"], "queued");
}

TEST_F(RunTask, NoClientSendsEveryPaperToTheBrowserWithoutALookup) {
  const std::uint64_t run = plan_free(3);
  bool called = false;
  run_free_lookups(
      *retrieval, run, entries, [] { return Result<FreeClientHandle>(make_error("no client")); },
      [&](const FreeLookupEntry&, const FreeClientHandle&) { called = true; });
  EXPECT_FALSE(called);
  EXPECT_EQ(status()["free_pending"], 0);
  // With the pending count at zero the next action is to open a paper, so the run goes on in the
  // browser instead of waiting for lookups that will not come.
  auto next = retrieval::next_retrieval_action(*retrieval, std::nullopt, clock.now);
  ASSERT_TRUE(next);
  EXPECT_EQ((*next)["action"], "open");
}

}  // namespace
}  // namespace app_lib::retrieval_free
