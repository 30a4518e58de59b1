// The five retrieval commands through the headless frame, as the Get papers page calls them.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "engine_fixture.hpp"
#include "retrieval/commands/free_lookup_starter.hpp"
#include "retrieval/commands/retrieval_commands.hpp"
#include "vault/library_app.hpp"

namespace app_lib::testing {
namespace {

using retrieval::testing::MemoryCountsStore;

// Each test drives a headless app whose retrieval state is the `handle` member, so it can reach
// one run two ways: by command, as the page does, or directly through `handle`. A start request
// passes through argument reading, the agreement check, the checks on papers and day, and then the
// start itself, and the tests pin the reply at each stage. The derived fixtures change just what
// `prepare` hands to the builder: no state at all, or the state plus a free lookup starter.
class RetrievalCommands : public LibraryApp {
 protected:
  std::span<const commands::CommandRow> command_rows() const override { return retrieval_command_rows(); }
  // The fixture keeps its own copy of the handle it manages here. A test that locks or reads
  // `handle` therefore acts on the state that the commands use.
  void prepare(frame::Builder& builder) override { builder.manage(handle); }

  Json start_args(Json items, Json settings) {
    return {{"items", std::move(items)}, {"settings", std::move(settings)}};
  }
  // One paper has a DOI and the other just a PMID, so a single run covers both kinds of
  // identifier.
  Json two_papers() { return Json::array({{{"id", "a"}, {"doi", "10.1000/a"}}, {{"id", "b"}, {"pmid", "42"}}}); }
  Json today() { return {{"day", "2025-03-01"}}; }
  // Sends the body as raw text. A Json object holds one value per key, so a payload with a
  // repeated key could not be sent through `call`.
  InvokeResponse call_text(const std::string& name, const std::string& body) {
    return frame::headless::invoke(app_->app(), "main", name, body).get();
  }

  // GoogleTest builds a new fixture object for each test, so no run and no daily count carries
  // over from one test to the next.
  retrieval::RetrievalHandle handle = retrieval::new_retrieval(std::make_shared<MemoryCountsStore>());
};

// The calls form one sequence in which each relies on the state the previous one left, so their
// order matters.
TEST_F(RetrievalCommands, StartPauseContinueStop) {
  accept_agreement();
  const Json started = ok_call("retrieval_start", start_args(two_papers(), {{"day", "2025-03-01"}, {"dailyCap", 7}}));
  EXPECT_EQ(started["status"], "running");
  EXPECT_EQ(started["total"], 2);
  EXPECT_EQ(started["daily_cap"], 100);  // the camelCase key names no field
  EXPECT_EQ(started["free_total"], 0);   // every paper goes to the browser
  // Paper b has no DOI, so its address is built from PMID 42.
  EXPECT_EQ(started["items"][1]["url"], "https://pubmed.ncbi.nlm.nih.gov/42/");

  // The refused second start must leave the first run as it was; the pause below still finds it
  // running.
  EXPECT_EQ(error_of("retrieval_start", start_args(two_papers(), today())),
            "Getting papers is already running. Stop it first.");
  // Pause needs a running run and continue needs a paused one. Repeating either call is refused
  // with its own message instead of being accepted as a no-op.
  EXPECT_EQ(ok_call("retrieval_pause", Json::object())["status"], "paused");
  EXPECT_EQ(error_of("retrieval_pause", Json::object()), "Nothing is running.");
  EXPECT_EQ(ok_call("retrieval_continue", Json::object())["status"], "running");
  EXPECT_EQ(error_of("retrieval_continue", Json::object()), "Nothing is paused.");
  // Still two papers: neither the refused calls nor the pause and continue changed the run.
  EXPECT_EQ(ok_call("retrieval_status", Json::object())["total"], 2);
  const Json stopped = ok_call("retrieval_stop", Json::object());
  EXPECT_EQ(stopped["status"], "stopped");
  EXPECT_EQ(stopped["message"], "Stopped.");
}

TEST_F(RetrievalCommands, StartIsRefusedBeforeItsBodyRuns) {
  // Raw payloads paired with the exact reply. 4294967296 is one more than the largest u32,
  // 4294967295, so it is refused as out of range and not cut down to the daily cap. The pmid case
  // also lacks a day, yet the reply names the wrong type, because arguments are read before the
  // day is checked.
  const struct {
    const char* body;
    const char* message;
  } cases[] = {
      {R"({"items":[{"id":"a","doi":"10.1/x"}]})",
       "invalid args `settings` for command `retrieval_start`: command retrieval_start missing required key settings"},
      {R"({"settings":{"day":"2025-03-01"}})",
       "invalid args `items` for command `retrieval_start`: command retrieval_start missing required key items"},
      {R"({"items":[{"id":"a","pmid":123}],"settings":{}})",
       "invalid args `items` for command `retrieval_start`: invalid type: integer `123`, expected a string"},
      {R"({"items":[{"id":"a","id":"b"}],"settings":{"day":"2025-03-01"}})",
       "invalid args `items` for command `retrieval_start`: duplicate field `id`"},
      {R"({"items":[{"id":"a"}],"settings":{"day":"2025-03-01","day":"2025-03-02"}})",
       "invalid args `settings` for command `retrieval_start`: duplicate field `day`"},
      {R"({"items":[{"id":"a"}],"settings":{"daily_cap":4294967296}})",
       "invalid args `settings` for command `retrieval_start`: invalid value: integer `4294967296`, expected u32"},
      {R"({"items":[{"id":"a"}],"settings":{"delay_seconds":"20"}})",
       "invalid args `settings` for command `retrieval_start`: invalid type: string \"20\", expected u64"},
  };
  // With the agreement accepted, a refusal below can come only from the arguments.
  accept_agreement();
  for (const auto& c : cases) {
    const InvokeResponse reply = call_text("retrieval_start", c.body);
    EXPECT_EQ(reply.kind, InvokeResponse::Kind::Error) << c.body;
    EXPECT_EQ(reply.text, c.message) << c.body;
  }
  // Still idle, so none of the refused payloads started a run.
  EXPECT_EQ(ok_call("retrieval_status", Json::object())["status"], "idle");
}

TEST_F(RetrievalCommands, StartWaitsForTheAgreement) {
  EXPECT_EQ(error_of("retrieval_start", start_args(two_papers(), today())),
            "Accept the Folvendrix Desktop license agreement to continue.");
  // Status answers without the agreement, and it shows that the refused start left nothing behind.
  EXPECT_EQ(ok_call("retrieval_status", Json::object())["status"], "idle");
  accept_agreement();
  // Both payloads are well formed, so these replies come from the checks after argument reading:
  // first an empty list of papers, then settings that carry no day.
  EXPECT_EQ(error_of("retrieval_start", start_args(Json::array(), today())), "Choose at least one paper.");
  EXPECT_EQ(error_of("retrieval_start", start_args(two_papers(), Json::object())), "Could not read today's date.");
}

TEST_F(RetrievalCommands, TwoStartsRacingMakeOneRun) {
  accept_agreement();
  std::string replies[2];
  std::thread racers[2];
  // `i` is captured by value because the loop goes on changing it while the threads run. Each
  // thread writes its own element of `replies`, so the array needs no lock.
  for (int i = 0; i < 2; ++i)
    racers[i] = std::thread([&, i] {
      const InvokeResponse reply = call("retrieval_start", start_args(two_papers(), today()));
      replies[i] = reply.kind == InvokeResponse::Kind::Error ? reply.text : "started";
    });
  // Both threads must finish before `replies` is read.
  for (auto& t : racers) t.join();
  // Each comparison adds 0 or 1. A sum of 2 would mean that both starts won, and 0 that neither
  // did.
  EXPECT_EQ((replies[0] == "started") + (replies[1] == "started"), 1) << replies[0] << " / " << replies[1];
  // The loser must be told that a run exists, not get some other error.
  for (const auto& r : replies)
    if (r != "started") { EXPECT_EQ(r, "Getting papers is already running. Stop it first."); }
}

TEST_F(RetrievalCommands, AFailedHolderLeavesEveryCommandUnavailable) {
  accept_agreement();
  // The lock is declared inside the try block, so the exception destroys it during unwinding,
  // before the handler is entered. That exit, unlike a normal release, marks the state as failed
  // for later callers.
  try {
    auto lock = handle->lock();
    throw std::runtime_error("failed inside");
  } catch (const std::runtime_error&) {}
  for (const char* name : {"retrieval_status", "retrieval_stop", "retrieval_pause", "retrieval_continue"})
    EXPECT_EQ(error_of(name, Json::object()), "Retrieval is unavailable.") << name;
  // Start is called apart from the others because it needs valid arguments; with an empty object,
  // the missing keys would be reported instead.
  EXPECT_EQ(error_of("retrieval_start", start_args(two_papers(), today())), "Retrieval is unavailable.");
}

// The connector did not start, so the frame never got the state.
class RetrievalCommandsWithoutState : public RetrievalCommands {
 protected:
  // Does not call the base version, so `handle` exists but the frame is not given it.
  void prepare(frame::Builder&) override {}
};

// The agreement is not accepted here, so the reply also shows that the missing state is reported
// ahead of the agreement.
TEST_F(RetrievalCommandsWithoutState, EveryCommandGetsTheFramesOwnReply) {
  for (const char* name :
       {"retrieval_start", "retrieval_stop", "retrieval_pause", "retrieval_continue", "retrieval_status"})
    EXPECT_EQ(error_of(name, start_args(two_papers(), today())), commands::state_not_managed_message("retrieval", name))
        << name;
}

// With a starter managed, a run begins with its free-copy phase: the plan marks the papers,
// and the starter gets exactly the pending lookups of the new run.
class RetrievalCommandsWithFreeCopies : public RetrievalCommands {
 protected:
  // The base call keeps the retrieval state managed; the starter is added to it, not put in its
  // place.
  void prepare(frame::Builder& builder) override {
    RetrievalCommands::prepare(builder);
    auto starter = std::make_shared<retrieval::FreeLookupStarter>();
    // Records the work and looks nothing up, so the lookups stay pending and the test can compare
    // them with the state.
    starter->start = [this](const frame::App&, retrieval::RetrievalHandle, vault::VaultHandle,
                            retrieval::FreeLookupWork work) { started.push_back(std::move(work)); };
    builder.manage(retrieval::FreeLookupStarterHandle(starter));
  }
  // One element for each time the starter is called, in call order.
  std::vector<retrieval::FreeLookupWork> started;
};

TEST_F(RetrievalCommandsWithFreeCopies, StartHandsThePendingLookupsToTheStarter) {
  EXPECT_FALSE(error_of("retrieval_start", start_args(two_papers(), today())).empty()) << "the agreement comes first";
  // A start refused for the agreement must not reach the starter.
  EXPECT_TRUE(started.empty());
  accept_agreement();
  const Json record = ok_call("retrieval_start", start_args(two_papers(), today()));
  // An ASSERT, because the lines below index `started[0]`.
  ASSERT_EQ(started.size(), 1u);
  EXPECT_GT(record["free_total"].get<std::uint64_t>(), 0u);
  // The total shown to the page equals the number of lookups handed over.
  EXPECT_EQ(record["free_total"], started[0].entries.size());
  EXPECT_EQ(started[0].entries[0].doi, "10.1000/a");
  // Asks the state itself for its pending work. An equal run id shows that the starter was given
  // the work of the current run.
  auto work = retrieval::free_lookup_work(*handle);
  ASSERT_TRUE(work);
  EXPECT_EQ(work->run_id, started[0].run_id);
}

}  // namespace
}  // namespace app_lib::testing
