// Settings on a real vault, and the lock a failed holder leaves refused.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "vault/settings.hpp"
#include "vault_fixture.hpp"

namespace app_lib::testing {
namespace {

using vault::get_setting;
using vault::set_setting;

using Settings = VaultFolder;

// A key that was never stored reads as an empty string and not as an error. Writing "a" and then
// "b" under one key leaves a single row holding "b", while a key differing only in case gets a row
// of its own.
TEST_F(Settings, ValuesReplaceEachOtherAndKeysKeepTheirCase) {
  auto vault = open();
  ASSERT_TRUE(vault);
  EXPECT_EQ(ok(get_setting(*vault, "watch_folder")), "");
  ASSERT_TRUE(set_setting(*vault, "watch_folder", "a"));
  ASSERT_TRUE(set_setting(*vault, "watch_folder", "b"));
  ASSERT_TRUE(set_setting(*vault, "Watch_Folder", "other"));
  EXPECT_EQ(ok(get_setting(*vault, "watch_folder")), "b");
  EXPECT_EQ(ok(get_setting(*vault, "Watch_Folder")), "other");
  // Capital W sorts before small w in SQLite's byte order, so the mixed-case key comes first.
  EXPECT_EQ(on_vault(*vault, "SELECT key,value FROM settings ORDER BY key"),
            (Rows{{"Watch_Folder", "other"}, {"watch_folder", "b"}}));
  // An empty value is accepted, and reading it back looks the same as a key never stored.
  ASSERT_TRUE(set_setting(*vault, "watch_folder", ""));
  EXPECT_EQ(ok(get_setting(*vault, "watch_folder")), "");
}

TEST_F(Settings, AWriteFromOneThreadIsSeenByAnother) {
  auto vault = open();
  ASSERT_TRUE(vault);
  // A failed ASSERT in here leaves only the lambda. The join below orders the write before the
  // read.
  std::thread writer([&] { ASSERT_TRUE(set_setting(*vault, "connector_target", "L1")); });
  writer.join();
  EXPECT_EQ(ok(get_setting(*vault, "connector_target")), "L1");
}

TEST_F(Settings, AValueThatIsNotTextFailsTheRead) {
  auto vault = open();
  ASSERT_TRUE(vault);
  // X'07' is a blob literal, and SQLite keeps a blob as a blob even in a text column.
  RawDatabase(database()).exec("INSERT INTO settings VALUES('retrieval_counts', X'07')");
  EXPECT_EQ(get_setting(*vault, "retrieval_counts").message(), "Invalid column type Blob at index: 0, name: value");
}

TEST_F(Settings, AnotherProgramHoldingTheWriteLockMakesTheWriteWaitThenFail) {
  auto vault = open();
  ASSERT_TRUE(vault);
  RawDatabase other(database());
  // IMMEDIATE takes the write lock at once, before any row is written.
  other.exec("BEGIN IMMEDIATE");
  // The 15-second wait is the shipped setting; shorten it on this connection for the test.
  {
    // The guard must be gone before set_setting, which goes through the same lock.
    auto lock = vault->lock();
    ASSERT_TRUE((*lock)->set_busy_timeout(50));
  }
  auto refused = set_setting(*vault, "watch_error", "x");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "database is locked");
  other.exec("ROLLBACK");
  // Reading nothing back shows that the refused write was not applied after the lock came free.
  EXPECT_EQ(ok(get_setting(*vault, "watch_error")), "");
}

TEST_F(Settings, AHolderThatFailsPoisonsTheLockForEveryLaterOperation) {
  auto vault = open();
  ASSERT_TRUE(vault);
  ASSERT_TRUE(set_setting(*vault, "watch_folder", "before"));
  std::thread failing([&] {
    try {
      auto lock = vault->lock();
      ASSERT_TRUE(lock);
      ASSERT_TRUE((*lock)->execute("INSERT INTO settings VALUES('half','done')"));
      // The exception unwinds past the guard while the lock is held, which is what poisons it. The
      // catch sits outside the guard's scope, and it is needed because an exception leaving a
      // std::thread ends the process.
      throw std::runtime_error("broken invariant");
    } catch (const std::runtime_error&) {}
  });
  failing.join();
  EXPECT_TRUE(vault->poisoned());
  EXPECT_EQ(get_setting(*vault, "watch_folder").message(), "poisoned lock: another task failed inside");
  EXPECT_EQ(set_setting(*vault, "watch_folder", "after").message(), "poisoned lock: another task failed inside");
  // What the failed holder wrote stays as SQLite left it; the refused write never ran.
  RawDatabase db(database());
  // The INSERT ran outside a transaction, so it was committed before the throw.
  EXPECT_EQ(db.rows("SELECT key,value FROM settings ORDER BY key"),
            (Rows{{"half", "done"}, {"watch_folder", "before"}}));
  // The folder stays readable without the lock.
  EXPECT_EQ(vault->root(), root_);
}

}  // namespace
}  // namespace app_lib::testing
