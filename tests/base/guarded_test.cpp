/*
 * Checks what makes a Guarded refuse its value: an exception that unwinds a holder, or an explicit
 * poison(), turns later lock() calls into an error, while an exception handled within the holder's
 * scope leaves it usable.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "base/guarded.hpp"

namespace app_lib {
namespace {

TEST(Guarded, HolderThatThrowsLeavesTheValueRefused) {
  Guarded<int> g(1);
  try {
    auto lock = g.lock();
    ASSERT_TRUE(lock);
    **lock = 2;
    throw std::runtime_error("half-way");
  } catch (const std::runtime_error&) {}
  auto again = g.lock();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.message(), "poisoned lock: another task failed inside");
  // The refusal released the mutex: another thread is refused too, not blocked.
  std::thread([&] { EXPECT_FALSE(g.lock()); }).join();
}

TEST(Guarded, NormalUseAndExplicitPoison) {
  Guarded<std::string> g("a");
  {
    auto lock = g.lock();
    ASSERT_TRUE(lock);
    EXPECT_TRUE(g.held());
    (*lock)->append("b");
  }
  EXPECT_FALSE(g.held());
  {
    auto lock = g.lock();
    ASSERT_TRUE(lock);
    EXPECT_EQ(**lock, "ab");
    lock->poison();
  }
  EXPECT_TRUE(g.poisoned());
  EXPECT_FALSE(g.lock());
}

TEST(Guarded, ExceptionCaughtInsideTheHolderDoesNotPoison) {
  Guarded<int> g(0);
  {
    auto lock = g.lock();
    // The lock is declared outside this try, so the unwinding ends before reaching it and its
    // destructor runs on a normal exit.
    try {
      throw std::runtime_error("handled");
    } catch (...) {}
  }
  EXPECT_TRUE(g.lock());
}

}  // namespace
}  // namespace app_lib
