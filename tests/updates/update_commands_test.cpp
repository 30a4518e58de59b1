// The update commands as the page calls them, through the frame, against the feed stand-in:
// what each replies, that none touches PendingUpdate, and that a development build asks no
// feed at all.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "frame/headless/headless_backend.hpp"
#include "minisign_tool.hpp"
#include "support/headless_app.hpp"
#include "support/package_files.hpp"
#include "support/temp_folder.hpp"
#include "update_standin.hpp"
#include "updates/pending_update.hpp"
#include "updates/startup_check.hpp"
#include "updates/update_commands.hpp"

namespace app_lib::updates {
namespace {

using frame::InvokeResponse;
using Json = nlohmann::json;

frame::Builder builder_with(UpdateSettings settings) {
  frame::Builder builder;
  builder.manage(PendingUpdate{});
  builder.manage(std::move(settings));
  builder.invoke_handler([](frame::Invoke& call) {
    static const commands::Dispatcher dispatcher(update_command_rows());
    return dispatcher.dispatch(call);
  });
  return builder;
}

class Commands : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(standin_.started()) << "the update stand-in did not start"; }
  void start(UpdateSettings settings) {
    // Replaces any app already held, so settings have to be complete before this call; later
    // changes to the caller's copy do not reach the app.
    running_.emplace(builder_with(std::move(settings)));
    ASSERT_TRUE(running_->started());
  }
  void start() { start(standin_.settings(key_.public_key())); }
  InvokeResponse call(const std::string& command, const Json& args = Json::object()) {
    return frame::headless::invoke(running_->app(), "main", command, args.dump()).get();
  }
  // The reply as one text: the JSON, or "error: " and the message.
  std::string reply(const std::string& command, const Json& args = Json::object()) {
    const InvokeResponse r = call(command, args);
    return r.kind == InvokeResponse::Kind::Error ? "error: " + r.text : r.json_text();
  }
  // Offers version on the first feed with a package signed by key.
  void offer(const std::string& version, const std::string& package, const testing::MinisignKeyPair& key,
             Json extra = Json::object()) {
    const std::string url = standin_.put_package("p-" + version, package);
    Json feed = {{"version", version}, {"url", url}, {"signature", key.sign(package)}};
    // Keys in extra are added to the feed or replace those above, which is how a test supplies
    // notes.
    feed.update(extra);
    standin_.answer("release", {{"status", 200}, {"feed", feed}});
  }
  // Gives false when no lock is obtained, so an unreadable state is not mistaken for an empty one.
  bool pending_empty() {
    auto lock = running_->app().state<PendingUpdate>()->lock();
    return lock && !(*lock)->update;
  }

  testing::TempFolder temp_{"update-commands-test"};
  testing::MinisignKeyPair key_{temp_.path(), "release"};
  testing::UpdateStandIn standin_;
  // Optional because each test chooses its settings before the app exists. Declared after
  // standin_, it is destroyed first, while the feed is still up.
  std::optional<testing::HeadlessApp> running_;
  const std::string package_ = "#!/bin/sh\nexit 3\n";
};

TEST_F(Commands, ADevelopmentBuildRefusesEveryFlowAndAsksNoFeed) {
  // Blanks, a line break and a tab alone must not count as a key.
  for (const char* key : {"", "  \n\t "}) {
    running_.reset();
    start(standin_.settings(key));
    // A far newer version is on offer, so a refusal cannot be put down to there being nothing to
    // install.
    standin_.answer("release", {{"status", 200},
                                {"feed", {{"version", "9.0.0"}, {"url", "https://e.test/p"}, {"signature", "s"}}}});
    const std::string refused = std::string("error: ") + kDevelopmentBuildMessage;
    EXPECT_EQ(reply("desktop_check_update"), refused);
    EXPECT_EQ(reply("desktop_install_update", {{"version", "9.0.0"}}), refused);
    EXPECT_EQ(reply("desktop_recover_update"), refused);
    update_check_future(running_->app());
    EXPECT_TRUE(pending_empty());
    // The message alone would not show that the refusal came before the network; the empty request
    // list does.
    EXPECT_TRUE(standin_.requests().empty()) << standin_.requests();
  }
}

TEST_F(Commands, CheckRepliesTheOfferedVersionWithItsNotesOrNull) {
  start();
  struct Case {
    const char* what;
    Json release;
    Json web;
    std::string reply;
  };
  // Both leading v's are dropped: "vv1.6.0" is replied as "1.6.0".
  const Json no_notes = {{"version", "vv1.6.0"}, {"url", "https://e.test/p"}, {"signature", "s"}};
  const Json notes = {
      {"version", "1.6.0"}, {"notes", "Line one\nLine two"}, {"url", "https://e.test/p"}, {"signature", "s"}};
  // The pairs fix how the two feeds combine. A 404 from the first lets the second answer, so its
  // notes come through, but a 204 from the first settles the matter as null even though the second
  // offers 1.6.0. An error is replied when both give 500.
  for (const Case& c : {
           Case{"no notes",
                {{"status", 200}, {"feed", no_notes}},
                {{"status", 404}},
                R"({"version":"1.6.0","notes":""})"},
           Case{"notes kept",
                {{"status", 404}},
                {{"status", 200}, {"feed", notes}},
                R"({"version":"1.6.0","notes":"Line one\nLine two"})"},
           Case{"the running version",
                {{"status", 200}, {"feed", {{"version", "1.4.3"}, {"url", "https://e.test/p"}, {"signature", "s"}}}},
                {{"status", 404}},
                "null"},
           Case{"204", {{"status", 204}}, {{"status", 200}, {"feed", notes}}, "null"},
           Case{"both 500", {{"status", 500}}, {{"status", 500}}, std::string("error: ") + kCheckFailedMessage},
       }) {
    standin_.answer("release", c.release);
    standin_.answer("web", c.web);
    EXPECT_EQ(reply("desktop_check_update"), c.reply) << c.what;
  }
  // Empties the request list as well, so the count below covers just the two calls that follow.
  standin_.reset();
  standin_.answer("release", {{"status", 200}, {"feed", no_notes}});
  reply("desktop_check_update");
  reply("desktop_check_update");
  // The first feed answers with an offer and the second is not asked, so two checks make two
  // requests; one would mean a remembered result.
  EXPECT_EQ(standin_.requests().size(), 2u) << "each call checks again";
  EXPECT_TRUE(pending_empty());
}

TEST_F(Commands, InstallInsistsOnTheVersionThePageWasShown) {
  start();
  testing::MinisignKeyPair other(temp_.path(), "other");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    Json args;
    std::string reply;
  };
  const std::string failed = std::string("error: ") + kInstallFailedMessage;
  // The version is compared as text with the one offered now: "v1.6.0" is refused against an offer
  // of 1.6.0, and so is 1.6.0 once 1.7.0 is out. When nothing newer is offered any more, the reply
  // says so instead of calling it a different update. Faults in the package itself share one
  // message.
  for (const Case& c : {
           Case{"leading v",
                [&] { offer("1.6.0", package_, key_); },
                {{"version", "v1.6.0"}},
                std::string("error: ") + kDifferentUpdateMessage},
           Case{"a newer one since",
                [&] { offer("1.7.0", package_, key_); },
                {{"version", "1.6.0"}},
                std::string("error: ") + kDifferentUpdateMessage},
           Case{"withdrawn",
                [&] { standin_.withdraw(); },
                {{"version", "1.6.0"}},
                std::string("error: ") + kNoLongerAvailableMessage},
           Case{"now the running version",
                [&] { offer("1.4.3", package_, key_); },
                {{"version", "1.6.0"}},
                std::string("error: ") + kNoLongerAvailableMessage},
           Case{"no feed answers",
                [&] {
                  standin_.answer("release", {{"status", 500}});
                },
                {{"version", "1.6.0"}},
                std::string("error: ") + kRecheckFailedMessage},
           Case{"another key", [&] { offer("1.6.0", package_, other); }, {{"version", "1.6.0"}}, failed},
           Case{"package gone",
                [&] {
                  // Version and signature are in order here; only the address leads to no package,
                  // so the download is what fails.
                  standin_.answer("release", {{"status", 200},
                                              {"feed",
                                               {{"version", "1.6.0"},
                                                {"url", standin_.origin() + "/packages/none"},
                                                {"signature", key_.sign(package_)}}}});
                },
                {{"version", "1.6.0"}},
                failed},
           Case{"no installer kind", [&] { offer("1.6.0", "PK\x03\x04", key_); }, {{"version", "1.6.0"}}, failed},
       }) {
    standin_.reset();
    c.arrange();
    EXPECT_EQ(reply("desktop_install_update", c.args), c.reply) << c.what;
  }
  // The frame refuses a call without the version before anything is asked.
  standin_.reset();
  // The arguments are an empty object. The error has to name the missing argument, and the request
  // list stays empty.
  const InvokeResponse missing = call("desktop_install_update");
  EXPECT_EQ(missing.kind, InvokeResponse::Kind::Error);
  EXPECT_NE(missing.text.find("version"), std::string::npos) << missing.text;
  EXPECT_TRUE(standin_.requests().empty());
  EXPECT_TRUE(pending_empty());
}

TEST_F(Commands, RecoveryOffersAnyOtherReleaseAndSaysWhyItCouldNot) {
  UpdateSettings settings = standin_.settings(key_.public_key());
  // Set before start(), which hands the settings over. It bounds the wait for the silent feed to
  // 400 ms.
  settings.recovery_check_limit = std::chrono::milliseconds(400);
  start(settings);
  testing::MinisignKeyPair other(temp_.path(), "other");
  struct Case {
    const char* what;
    std::function<void()> arrange;
    std::string reply;
  };
  // Recovery does not ask for a newer version, only for a different one. The last two cases prove
  // it: 1.2.0 and 1.4.3-rc.1 both rank below the running 1.4.3, yet they get as far as failing to
  // install, where the running version itself gives false.
  for (const Case& c : {
           Case{"the running version", [&] { offer("1.4.3", package_, key_); }, "false"},
           Case{"no feed", [&] { standin_.withdraw(); }, "false"},
           Case{"both 500",
                [&] {
                  // Both feeds are set to fail, since one good answer would be enough to reach a
                  // release.
                  standin_.answer("release", {{"status", 500}});
                  standin_.answer("web", {{"status", 500}});
                },
                std::string("error: ") + kRecoverUnreachableMessage},
           Case{"silent",
                [&] {
                  standin_.answer("release", {{"silent", true}});
                },
                std::string("error: ") + kRecoverTimedOutMessage},
           Case{"an older one, signed by another key", [&] { offer("1.2.0", package_, other); },
                std::string("error: ") + kRecoverInstallFailedMessage},
           Case{"a pre-release of the running one, of no installer kind", [&] { offer("1.4.3-rc.1", "PK", key_); },
                std::string("error: ") + kRecoverInstallFailedMessage},
       }) {
    standin_.reset();
    c.arrange();
    EXPECT_EQ(reply("desktop_recover_update"), c.reply) << c.what;
  }
}

TEST_F(Commands, TheStartUpCheckKeepsOnlyAVerifiedNewerPackage) {
  start();
  testing::MinisignKeyPair other(temp_.path(), "other");
  // Three ways to end with nothing kept: no newer version, a signature by another key, and a feed
  // that fails. Each is checked on the same app, so something kept by one round would show in the
  // next.
  for (auto arrange :
       std::vector<std::function<void()>>{[&] { offer("1.4.3", package_, key_); },   // not newer
                                          [&] { offer("1.6.0", package_, other); },  // signed by another key
                                          [&] {
                                            standin_.answer("release", {{"status", 500}});
                                          }}) {
    standin_.reset();
    arrange();
    update_check_future(running_->app());
    EXPECT_TRUE(pending_empty());
  }
  standin_.reset();
  offer("1.6.0", package_, key_, {{"notes", "n"}});
  // The state is read straight after this call, so the check, download included, has to be
  // finished when it returns.
  update_check_future(running_->app());
  // Held to the end of the test, so the fields below are read from one unchanged update.
  auto lock = running_->app().state<PendingUpdate>()->lock();
  ASSERT_TRUE(lock && (*lock)->update);
  EXPECT_EQ((*lock)->update->update.version, "1.6.0");
  EXPECT_EQ((*lock)->update->update.notes, "n");
  // Compares the kept package byte for byte with what was offered, not just its version.
  EXPECT_EQ(testing::contents_of((*lock)->update->package), package_);
}

}  // namespace
}  // namespace app_lib::updates
