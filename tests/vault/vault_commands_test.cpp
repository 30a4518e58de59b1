// The library commands through a real frame (headless back end): vault_list as the page calls
// it, the shared frame's order (state, arguments, agreement, body on the pool), a body that
// fails while it holds the lock, and the change event reaching a listening page.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <stdexcept>

#include "frame/headless/headless_backend.hpp"
#include "lib/eula/eula.hpp"
#include "support/headless_app.hpp"
#include "vault/commands/command_frame.hpp"
#include "vault/commands/vault_changed.hpp"
#include "vault/commands/vault_commands.hpp"
#include "vault/settings.hpp"
#include "vault_fixture.hpp"

namespace app_lib::testing {
namespace {

using frame::InvokeResponse;
using Json = nlohmann::json;
using namespace vault::command_frame;

// Stands for any library command with an agreement: reads a flag, checks, runs on the pool.
void guarded_command(commands::CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  auto remove = call.flag("remove");
  if (!remove) return call.reply_error(remove.message());
  if (!agreement_accepted(call, **vault)) return;
  run_on_pool(call, [vault = *vault]() -> Result<std::string> { return std::string("ran"); });
}

// A body that breaks down half-way through its work while it has the lock.
void failing_command(commands::CommandCall& call) {
  auto vault = injected_vault(call);
  if (!vault) return call.reply_error(vault.message());
  run_on_pool(call, [vault = *vault]() -> Result<Null> {
    auto lock = vault->lock();
    if (!lock) return lock.error();
    throw std::runtime_error("index out of range");
  });
}

class VaultCommands : public VaultFolder {
 protected:
  void start(bool manage_vault = true) {
    frame::Builder builder;
    builder.invoke_handler([](frame::Invoke& call) {
      static const commands::Dispatcher vault_rows(vault_command_rows());
      static const commands::Dispatcher eula_rows(eula_command_rows());
      return vault_rows.dispatch(call) || eula_rows.dispatch(call);
    });
    frame::SetupHook hook;
    if (manage_vault) {
      vault_ = open();
      hook = [v = vault_](frame::App& app) -> Result<void> {
        app.manage(v);
        return {};
      };
    }
    app_.emplace(std::move(builder), test_context(), hook);
    ASSERT_TRUE(app_->started());
  }
  frame::App& app() { return app_->app(); }
  InvokeResponse call(const std::string& name, const Json& args = Json::object()) {
    return frame::headless::invoke(app(), "main", name, args.dump()).get();
  }
  // Runs a row's function with a call made as the frame makes it, for rows of this test.
  InvokeResponse run_row(void (*run)(commands::CommandCall&), const char* name, const Json& args) {
    auto answer = std::make_shared<std::promise<InvokeResponse>>();
    auto window = app().get_window("main");
    frame::InvokeRequest request;
    request.command = name;
    request.window_label = "main";
    request.webview_label = "main";
    request.origin = frame::Origin::local();
    request.content_type = "application/json";
    const std::string body = args.dump();
    request.body.assign(body.begin(), body.end());
    frame::Responder responder(name, [answer](InvokeResponse r) { answer->set_value(std::move(r)); });
    auto shared = std::make_shared<commands::CommandCall>(frame::Invoke{app(), *window, request, responder}, name);
    app().runtime().spawn([shared, run] { run(*shared); });
    auto future = answer->get_future();
    EXPECT_EQ(future.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return future.get();
  }

  vault::VaultHandle vault_;
  std::optional<HeadlessApp> app_;
};

TEST_F(VaultCommands, TheListAnswersBeforeTheAgreementWithTheWholeLibrary) {
  start();
  const auto reply = call("vault_list");
  ASSERT_EQ(reply.kind, InvokeResponse::Kind::Json) << reply.text;
  EXPECT_EQ(reply.text, R"({"items":[],"collections":[],"links":[],"root":")" + root_.string() +
                            R"(","watch_folder":"","watch_error":""})");
  // Keys the command does not know are ignored.
  EXPECT_EQ(call("vault_list", {{"unexpected", 1}}).text, reply.text);
}

TEST_F(VaultCommands, WithoutAManagedVaultTheFrameSaysSo) {
  start(false);
  const auto reply = call("vault_list");
  EXPECT_EQ(reply.kind, InvokeResponse::Kind::Error);
  EXPECT_EQ(reply.text,
            "state not managed for field `vault` on command `vault_list`. Register the state with manage() before "
            "this command is called.");
}

TEST_F(VaultCommands, ArgumentsComeFirstThenTheAgreementThenTheBody) {
  start();
  // An argument error wins over the agreement.
  const auto missing = run_row(&guarded_command, "vault_collect_items", Json::object());
  EXPECT_EQ(missing.text,
            "invalid args `remove` for command `vault_collect_items`: command vault_collect_items missing required key "
            "remove");
  for (const Json& wrong : {Json(1), Json("true")})
    EXPECT_EQ(run_row(&guarded_command, "vault_collect_items", {{"remove", wrong}}).kind, InvokeResponse::Kind::Error);

  const auto refused = run_row(&guarded_command, "vault_collect_items", {{"remove", false}});
  EXPECT_EQ(refused.kind, InvokeResponse::Kind::Error);
  EXPECT_EQ(refused.text, "Accept the Folvendrix Desktop license agreement to continue.");

  // Another version stored earlier is no acceptance either.
  ASSERT_TRUE(vault::set_setting(*vault_, "eula_version", "2025-01-01"));
  EXPECT_EQ(run_row(&guarded_command, "vault_collect_items", {{"remove", false}}).text,
            "Accept the Folvendrix Desktop license agreement to continue.");

  ASSERT_EQ(call("eula_accept", {{"version", "2026-09-15"}}).kind, InvokeResponse::Kind::Json);
  const auto ran = run_row(&guarded_command, "vault_collect_items", {{"remove", false}});
  EXPECT_EQ(ran.kind, InvokeResponse::Kind::Json);
  EXPECT_EQ(ran.text, "\"ran\"");
}

TEST_F(VaultCommands, ABodyThatFailsHoldingTheLockRefusesEveryLaterCall) {
  start();
  ASSERT_EQ(call("eula_accept", {{"version", "2026-09-15"}}).kind, InvokeResponse::Kind::Json);
  const auto failed = run_row(&failing_command, "vault_delete_items", Json::object());
  EXPECT_EQ(failed.kind, InvokeResponse::Kind::Error);
  EXPECT_EQ(failed.text, "The library task failed unexpectedly: index out of range");

  const std::string poisoned = "poisoned lock: another task failed inside";
  EXPECT_EQ(call("vault_list").text, poisoned);
  EXPECT_EQ(run_row(&guarded_command, "vault_collect_items", {{"remove", true}}).text, poisoned);
  EXPECT_EQ(call("eula_accept", {{"version", "2026-09-15"}}).text, poisoned);
  // The folder itself is still known without the lock.
  EXPECT_EQ(vault_->root(), root_);
}

TEST_F(VaultCommands, CallsRunSideBySideAndEachGetsItsOwnAnswer) {
  start();
  std::vector<std::future<InvokeResponse>> calls;
  for (int i = 0; i < 16; ++i) calls.push_back(frame::headless::invoke(app(), "main", "vault_list"));
  for (auto& c : calls) EXPECT_EQ(c.get().kind, InvokeResponse::Kind::Json);
}

TEST_F(VaultCommands, TheChangeEventCarriesTheSummaryToListeningPages) {
  start();
  ASSERT_EQ(call("plugin:event|listen", {{"event", "vault-changed"}}).kind, InvokeResponse::Kind::Json);
  auto emitter = vault::vault_changed_emitter(app());
  std::thread elsewhere([&] { emitter(vault::ImportSummary{1, 0, 0, {}}); });
  elsewhere.join();
  app_->on_main([] { return 0; });
  // Delivery to the page runs through the main thread; wait for it to be recorded.
  std::vector<std::string> scripts;
  for (int i = 0; i < 200 && scripts.empty(); ++i) {
    app_->on_main([] { return 0; });
    for (const auto& w : app_->recorder().windows())
      if (w.label == "main") scripts = w.scripts;
    if (scripts.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("\"vault-changed\""), std::string::npos);
  // The summary's members in their declared order, as the replies write them.
  EXPECT_NE(scripts[0].find("\"payload\":{\"added\":1,\"duplicates\":0,\"linked\":0,\"errors\":[]}"), std::string::npos)
      << scripts[0];
}

}  // namespace
}  // namespace app_lib::testing
