// The Retrieval state on its own: the fresh status record, the controls in every state, the
// lock left broken by a failed holder, and the clock arithmetic that must never wrap.
#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>

#include "engine_fixture.hpp"
#include "retrieval/instants.hpp"

namespace app_lib::retrieval::testing {
namespace {

constexpr const char* kFreshRecord =
    R"({"blocked_domains":[],"browser_seen":false,"counts":{},"daily_cap":100,"delay_seconds":20,"done":0,)"
    R"("free_found":0,"free_pending":0,"free_total":0,"items":[],"message":"","pace_seconds":null,)"
    R"("pause_reason":null,"paused_domains":[],"status":"idle","total":0})";

using StateTest = Engine;

TEST_F(StateTest, FreshStatusRecordByteForByte) {
  EXPECT_EQ(status().dump(), kFreshRecord);
  // Stop is never refused: idle stays idle, and the record is unchanged.
  auto stopped = stop_retrieval(*retrieval, clock.now);
  ASSERT_TRUE(stopped);
  EXPECT_EQ(stopped->dump(), kFreshRecord);
}

TEST_F(StateTest, ControlsOutsideTheirStateAreRefused) {
  auto pause = retrieval_pause(*retrieval, clock.now);
  ASSERT_FALSE(pause);
  EXPECT_EQ(pause.message(), "Nothing is running.");
  auto resume = retrieval_continue(*retrieval, clock.now);
  ASSERT_FALSE(resume);
  EXPECT_EQ(resume.message(), "Nothing is paused.");
  EXPECT_EQ(status().dump(), kFreshRecord);
}

TEST_F(StateTest, AFailedHolderLeavesEveryOperationRefused) {
  try {
    auto lock = retrieval->lock();
    ASSERT_TRUE(lock);
    (*lock)->message = "half-way";
    throw std::runtime_error("broken invariant");
  } catch (const std::runtime_error&) {}
  for (auto result : {retrieval_status(*retrieval, clock.now), stop_retrieval(*retrieval, clock.now),
                      retrieval_pause(*retrieval, clock.now), retrieval_continue(*retrieval, clock.now)}) {
    ASSERT_FALSE(result);
    EXPECT_EQ(result.message(), "Retrieval is unavailable.");
  }
  EXPECT_FALSE(is_run_active(*retrieval, 0));
  auto work = free_lookup_work(*retrieval);
  ASSERT_FALSE(work);
  EXPECT_EQ(work.message(), "Retrieval is unavailable.");
  note_free_progress(*retrieval, 0, "x", "gold", "tried");  // nothing happens, nothing throws
  finish_free_lookup(*retrieval, 0, "x", std::string("v1"));
}

TEST(Instants, LargeDelaysSaturateInsteadOfWrapping) {
  const Instant now = Instant(std::chrono::hours(1));
  constexpr std::uint64_t kHuge = std::numeric_limits<std::uint64_t>::max();
  EXPECT_EQ(later_by(now, kHuge), Instant::max());
  EXPECT_EQ(later_by(Instant::max(), 1), Instant::max());
  EXPECT_EQ(later_by(now, 900), now + std::chrono::seconds(900));

  // The delay is measured from its anchor without forming an instant, so it stays exact.
  EXPECT_EQ(time_until_after(now, now, kHuge), (Span{kHuge, 0}));
  EXPECT_EQ(time_until_after(now + std::chrono::milliseconds(400), now, kHuge), (Span{kHuge - 1, 600'000'000}));
  EXPECT_EQ((Span{kHuge, 0}).whole_ms(), kHuge);
  EXPECT_EQ((Span{20, 999'999'999}).whole_ms(), 20'999u);

  // Distances never go below zero.
  EXPECT_TRUE(time_until(now, now - std::chrono::seconds(5)).zero());
  EXPECT_TRUE(time_until_after(now + std::chrono::seconds(30), now, 20).zero());
  // The whole range of the clock, 2^64 - 1 ns, still fits.
  EXPECT_EQ(time_until(Instant::min(), Instant::max()).seconds, 18'446'744'073u);
}

}  // namespace
}  // namespace app_lib::retrieval::testing
