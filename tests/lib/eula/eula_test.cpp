// Accepting the end-user agreement through the command as the page calls it, on a real
// vault, and the check every library operation makes.
#include <gtest/gtest.h>

#include <chrono>

#include "frame/headless/headless_backend.hpp"
#include "lib/eula/eula.hpp"
#include "support/headless_app.hpp"
#include "vault/settings.hpp"
#include "vault/vault_fixture.hpp"

namespace app_lib::testing {
namespace {

using frame::InvokeResponse;
using Json = nlohmann::json;

// Each test gets a vault from VaultFolder and a headless app that manages the same handle, so a
// test can change settings directly and see the effect through the command, or the other way
// round.
class Eula : public VaultFolder {
 protected:
  void SetUp() override {
    VaultFolder::SetUp();
    vault_ = open();
    ASSERT_TRUE(vault_);
    frame::Builder builder;
    // The dispatcher is built on the first call and shared by the later tests. That works because
    // it holds just the command rows; the vault comes from each app's managed state.
    builder.invoke_handler([](frame::Invoke& call) {
      static const commands::Dispatcher dispatcher(eula_command_rows());
      return dispatcher.dispatch(call);
    });
    // The handle is captured by value and managed during set-up, before a test can invoke the
    // command.
    app_.emplace(std::move(builder), test_context(), [v = vault_](frame::App& app) -> Result<void> {
      app.manage(v);
      return {};
    });
    ASSERT_TRUE(app_->started());
  }
  InvokeResponse accept(const Json& args) {
    return frame::headless::invoke(app_->app(), "main", "eula_accept", args.dump()).get();
  }
  // Reads the table with plain SQL, so the tests see what was stored and not what the vault
  // functions make of it. Sorting by key puts eula_accepted_at in row 0 and eula_version in row 1.
  Rows stored() { return RawDatabase(database()).rows("SELECT key,value FROM settings ORDER BY key"); }
  static long long now() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
  }

  vault::VaultHandle vault_;
  std::optional<HeadlessApp> app_;
};

TEST_F(Eula, AcceptingTheCurrentVersionRecordsItAndWhen) {
  EXPECT_EQ(vault::require_agreement(*vault_).message(),
            "Accept the Folvendrix Desktop license agreement to continue.");
  // The stored time is in whole seconds, so it must lie between a reading taken before the call
  // and one taken after it, both ends included.
  const long long before = now();
  const auto reply = accept({{"version", "2026-09-15"}});
  ASSERT_EQ(reply.kind, InvokeResponse::Kind::Json) << reply.text;
  EXPECT_EQ(reply.text, R"({"eula_version":"2026-09-15","eula_accepted":true})");
  const Rows rows = stored();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "eula_accepted_at");
  ASSERT_FALSE(rows[0][1].empty());
  // std::stoll would accept a leading sign or trailing text, so the digits are checked first.
  EXPECT_EQ(rows[0][1].find_first_not_of("0123456789"), std::string::npos) << rows[0][1];
  EXPECT_GE(std::stoll(rows[0][1]), before);
  EXPECT_LE(std::stoll(rows[0][1]), now());
  EXPECT_EQ(rows[1], (std::vector<std::string>{"eula_version", "2026-09-15"}));
  EXPECT_TRUE(vault::require_agreement(*vault_));
}

TEST_F(Eula, AnyOtherVersionStoresNothing) {
  // The version is compared as exact text: an earlier date, added spaces, a month without its zero
  // and an empty string are all refused.
  for (const char* version : {"2026-09-14", " 2026-09-15", "2026-09-15 ", "2026-9-15", ""}) {
    const auto reply = accept({{"version", version}});
    EXPECT_EQ(reply.kind, InvokeResponse::Kind::Error) << version;
    EXPECT_EQ(reply.text, "This license agreement is out of date. Restart Folvendrix and review the current version.");
  }
  EXPECT_TRUE(stored().empty());
  // A number fails while the arguments are read, before the version is compared, hence the
  // different message.
  const auto not_text = accept({{"version", 20260915}});
  EXPECT_EQ(not_text.text,
            "invalid args `version` for command `eula_accept`: invalid type: integer `20260915`, expected a string");
  EXPECT_TRUE(stored().empty());
}

TEST_F(Eula, AcceptingTwiceKeepsOneRowPerKey) {
  // An old time is planted first, so the test can tell a replaced value from one that was left
  // alone.
  ASSERT_TRUE(vault::set_setting(*vault_, "eula_accepted_at", "5"));
  ASSERT_EQ(accept({{"version", "2026-09-15"}}).kind, InvokeResponse::Kind::Json);
  ASSERT_EQ(accept({{"version", "2026-09-15"}}).kind, InvokeResponse::Kind::Json);
  const Rows rows = stored();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_NE(rows[0][1], "5");  // the time was replaced
}

TEST_F(Eula, AFailedSecondWriteKeepsTheFirstAndSaysWhy) {
  // The trigger aborts just the insert of the time. The version is written before it and stays, so
  // the two writes are not undone together, and the database's own message reaches the page.
  RawDatabase(database())
      .exec(
          "CREATE TRIGGER no_time BEFORE INSERT ON settings WHEN NEW.key='eula_accepted_at' "
          "BEGIN SELECT RAISE(ABORT,'database or disk is full'); END;");
  const auto reply = accept({{"version", "2026-09-15"}});
  EXPECT_EQ(reply.kind, InvokeResponse::Kind::Error);
  EXPECT_EQ(reply.text, "database or disk is full");
  EXPECT_EQ(stored(), (Rows{{"eula_version", "2026-09-15"}}));
}

// The check is for equality, not order: a later date in the vault is refused just like a missing
// one, and storing the current version satisfies it at once.
TEST_F(Eula, ANewerStoredVersionIsNotTheCurrentOne) {
  ASSERT_TRUE(vault::set_setting(*vault_, "eula_version", "2027-01-01"));
  EXPECT_EQ(vault::require_agreement(*vault_).message(),
            "Accept the Folvendrix Desktop license agreement to continue.");
  ASSERT_TRUE(vault::set_setting(*vault_, "eula_version", "2026-09-15"));
  EXPECT_TRUE(vault::require_agreement(*vault_));
}

}  // namespace
}  // namespace app_lib::testing
