// The retrieval endpoints through the running service, with requests signed as the browser
// extension signs them and the retrieval run on a simulated clock.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "connector_fixture.hpp"
#include "retrieval/plan.hpp"
#include "vault/settings.hpp"

namespace app_lib::testing {
namespace {

using nlohmann::json;
using namespace std::chrono_literals;

// Requests made by get() and post_json() travel through the signed client, the service and the
// router to the retrieval state. start() and item() reach that same state directly, without HTTP.
// Both ways use the clock in now_, so time passes just when a test calls advance().
class RetrievalEndpoints : public ::testing::Test {
 protected:
  // Takes a setup so that a derived fixture can change the rig before it is built. The clock
  // closure holds its own reference to the shared time point, which the service's threads read.
  explicit RetrievalEndpoints(RigSetup setup = {}) {
    setup.retrieval_clock = [now = now_] { return now->load(); };
    rig_ = std::make_unique<ServiceRig>(std::move(setup));
    // Thrown because GoogleTest's ASSERT macros cannot be used in a constructor.
    if (!rig_->started()) throw std::runtime_error("service did not start");
    code_ = rig_->pair();
  }
  // A load followed by a store is not one atomic step. It is enough here because the test's own
  // thread is the sole writer and the service's threads just read.
  void advance(std::chrono::milliseconds by) { now_->store(now_->load() + by); }
  // Leaves the method at the request's default. The target may carry a query, which is sent as
  // written.
  client::Reply get(const std::string& target) {
    client::Request request;
    request.target = "/connector/" + target;
    return rig_->send(code_, request);
  }
  client::Reply post_json(const std::string& endpoint, const std::string& body) {
    return rig_->send(code_, post(endpoint, body));
  }
  // start(2) plans p1 with DOI 10.1000/1 and p2 with DOI 10.1000/2. The day is fixed, so the
  // stored counts can be compared as text. A failed ASSERT here leaves this helper but not the
  // calling test, which goes on.
  void start(int papers) {
    std::vector<retrieval::ItemInput> items;
    for (int i = 1; i <= papers; ++i)
      items.push_back({"p" + std::to_string(i), "", "10.1000/" + std::to_string(i), "", ""});
    retrieval::SettingsInput settings;
    settings.day = "2025-03-01";
    auto planned = retrieval::plan_retrieval(rig_->retrieval(), std::move(items), settings, now_->load(), false);
    ASSERT_TRUE(planned) << planned.message();
  }
  // Reads a fresh status on each call. An unknown id gives a null value, and indexing that gives
  // null again, so a wrong id shows up as a failed comparison and not as an exception.
  json item(const std::string& id) {
    const json record = retrieval::retrieval_status(rig_->retrieval(), now_->load()).value();
    for (const auto& entry : record["items"])
      if (entry["id"] == id) return entry;
    return json();
  }

  // Initialised before the constructor's body runs, which the clock closure relies on. The start
  // of 100 hours leaves room to subtract long spans without going below zero.
  std::shared_ptr<std::atomic<std::chrono::steady_clock::time_point>> now_ =
      std::make_shared<std::atomic<std::chrono::steady_clock::time_point>>(
          std::chrono::steady_clock::time_point(std::chrono::hours(100)));
  std::unique_ptr<ServiceRig> rig_;
  client::PairingCode code_;
};

// The POST body is not JSON and the answer is still 200, so the status endpoint does not parse it.
// Replies are compared as whole text, which fixes the order of the keys too.
TEST_F(RetrievalEndpoints, StatusOfARunThatNeverStarted) {
  for (const auto& reply : {get("retrieval/status"), post_json("retrieval/status", "ignored")}) {
    EXPECT_EQ(reply.status, 200);
    EXPECT_TRUE(reply.proof_valid);
    EXPECT_EQ(reply.body, R"({"done":0,"message":"","pause_reason":null,"status":"idle","total":0})");
  }
}

// The rows share one run and depend on the state left by the row before, so their order cannot
// change. Commands are trimmed but case-sensitive: " pause " works and "Pause" does not. A second
// "continue" is refused because the run is no longer paused, while a second "stop" succeeds again.
// An empty body counts as a missing command, not as broken JSON.
TEST_F(RetrievalEndpoints, ControlCommands) {
  const struct {
    const char* body;
    int status;
    const char* reply;
  } cases[] = {
      {R"({"command":" pause "})", 200, R"({"status":"paused"})"},
      {R"({"command":"Pause"})", 400, R"({"error":"Unknown command"})"},
      {R"({"command":"continue"})", 200, R"({"status":"running"})"},
      {R"({"command":"continue"})", 409, R"({"error":"Nothing is paused."})"},
      {R"({"command":5})", 400, R"({"error":"Unknown command"})"},
      {"", 400, R"({"error":"Unknown command"})"},
      {"{not json", 400, R"({"error":"Invalid JSON body"})"},
      {R"({"command":"stop"})", 200, R"({"status":"stopped"})"},
      {R"({"command":"stop"})", 200, R"({"status":"stopped"})"},
      {R"({"command":"pause"})", 409, R"({"error":"Nothing is running."})"},
  };
  // Asked before start(), when there is no run to pause.
  const auto idle = post_json("retrieval/control", R"({"command":"pause"})");
  EXPECT_EQ(idle.status, 409);
  EXPECT_EQ(idle.body, R"({"error":"Nothing is running."})");
  start(2);
  for (const auto& c : cases) {
    const auto reply = post_json("retrieval/control", c.body);
    EXPECT_EQ(reply.status, c.status) << c.body;
    EXPECT_EQ(reply.body, c.reply) << c.body;
  }
  EXPECT_EQ(get("retrieval/control").status, 404);  // POST only
}

TEST_F(RetrievalEndpoints, HandOutReportAndPace) {
  start(2);
  const auto first = get("retrieval/next");
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(first.json()["action"], "open");
  EXPECT_EQ(first.json()["item"]["id"], "p1");

  const auto landed =
      post_json("retrieval/report", R"({"item_id":" p1 ","status":"landed","domain":"www.Example.org"})");
  EXPECT_EQ(landed.status, 200);
  EXPECT_EQ(landed.body, R"({"allow":true,"queue":"running"})");
  // The rig was given no counts store, so the count lands in the vault's settings, under the day
  // set by start().
  EXPECT_EQ(vault::get_setting(*rig_->vault(), "retrieval_counts").value(),
            R"({"day":"2025-03-01","domains":{"example.org":1}})");

  // p2 has not been handed out yet, so a report for it is refused, and p1 stays the paper in
  // progress.
  const auto wrong = post_json("retrieval/report", R"({"item_id":"p2","status":"saved"})");
  EXPECT_EQ(wrong.status, 409);
  EXPECT_EQ(wrong.body, R"({"error":"That paper is not the one in progress."})");
  EXPECT_EQ(post_json("retrieval/report", "[1,").body, R"({"error":"Invalid JSON body"})");
  // White space alone is treated as an empty body. It names no paper, so the answer is the 409 for
  // a wrong paper and not the one for invalid JSON.
  const auto empty = post_json("retrieval/report", " \r\n");
  EXPECT_EQ(empty.status, 409);
  EXPECT_EQ(empty.body, R"({"error":"That paper is not the one in progress."})");

  // "saved" without a session: nothing saved, so no PDF.
  EXPECT_EQ(post_json("retrieval/report", R"({"item_id":"p1","status":"saved"})").status, 200);
  EXPECT_EQ(item("p1")["state"], "no_pdf");
  const auto wait = get("retrieval/next");
  EXPECT_EQ(wait.json()["action"], "wait");
  // The simulated clock has not moved since p1 ended, so the full pause of 20,000 ms is still
  // ahead. Advancing by exactly 20 s is enough to release p2.
  EXPECT_EQ(wait.json()["wait_ms"], 20'000);
  advance(20s);
  EXPECT_EQ(get("retrieval/next").json()["item"]["id"], "p2");
}

// The paper is handed out at 0 s. At 9 s a matching busy gives "none", and "p%31" must first be
// decoded to "p1". At 18 s and 27 s, without a matching busy, the same paper is opened again.
TEST_F(RetrievalEndpoints, BusyIsReadFromTheQuery) {
  start(1);
  ASSERT_EQ(get("retrieval/next").json()["action"], "open");
  advance(9s);
  // Still being worked on: nothing new. Present but empty, or absent: handed out again.
  EXPECT_EQ(get("retrieval/next?busy=p%31").json()["action"], "none");
  EXPECT_EQ(post_json("retrieval/next?busy=p1", "").json()["action"], "none");
  advance(9s);
  EXPECT_EQ(get("retrieval/next?busy=").json()["action"], "open");
  advance(9s);
  EXPECT_EQ(get("retrieval/next").json()["action"], "open");
  // Past the deadline only a matching busy keeps the paper out.
  advance(301s);
  EXPECT_EQ(get("retrieval/next?busy=p1").json()["action"], "none");
  // The deadline has passed and no browser claims the paper, so it is ended with a message. It was
  // the single paper of the run, so the queue finishes as well.
  const auto ended = get("retrieval/next?busy=");
  EXPECT_EQ(ended.json()["queue"], "finished");
  EXPECT_EQ(item("p1")["message"], "The browser did not report back.");
}

// The 9-byte header and 6-byte trailer overwrite equal stretches, so the size stays as asked:
// 2,000 gives 1,985 filler bytes. A size of at least 15 keeps the two apart. Below 6 the
// subtraction wraps round and replace throws.
std::string pdf_text(std::size_t size) {
  std::string bytes(size, 'x');
  bytes.replace(0, 9, "%PDF-1.7\n");
  bytes.replace(size - 6, 6, "\n%%EOF");
  return bytes;
}

// The session id ties the steps together: saveItems opens "tab-7", saveAttachment adds a PDF to A1
// in it, and the report names it so that the stored references can be looked up.
TEST_F(RetrievalEndpoints, SavedReportPassesTheSessionsStoredPdfsOnce) {
  // Two extension ids of one reference (same DOI), and a second reference without a PDF.
  const json save = {
      {"sessionID", "tab-7"},
      {"uri", "https://example.org/article"},
      {"items",
       json::array({{{"id", "A1"}, {"itemType", "journalArticle"}, {"title", "One"}, {"DOI", "10.1000/one"}},
                    {{"id", "A2"}, {"itemType", "journalArticle"}, {"title", "One"}, {"DOI", "10.1000/one"}},
                    {{"id", "B1"}, {"itemType", "journalArticle"}, {"title", "Two"}, {"DOI", "10.1000/two"}}})}};
  ASSERT_EQ(post_json("saveItems", save.dump()).status, 201);
  client::Request attach = post("saveAttachment", pdf_text(2'000));
  // Replaces the target, content type and metadata from post(), because the body here is the PDF
  // itself and the session has to travel in the query.
  attach.target = "/connector/saveAttachment?sessionID=tab-7";
  attach.content_type = "application/pdf";
  attach.metadata = json{{"parentItemID", "A1"}, {"title", "Full text"}}.dump();
  ASSERT_EQ(rig_->send(code_, attach).status, 201);

  start(1);
  ASSERT_EQ(get("retrieval/next").json()["item"]["id"], "p1");
  const auto saved =
      post_json("retrieval/report", R"({"item_id":"p1","status":"saved","sessionID":"tab-7","domain":"example.org"})");
  ASSERT_EQ(saved.status, 200) << saved.body;
  EXPECT_EQ(saved.body, R"({"allow":true,"queue":"finished"})");
  const json ids = item("p1")["vault_ids"];
  // One id remains from three items: A1 and A2 stand for the same reference, and B1 has no PDF.
  ASSERT_EQ(ids.size(), 1u) << ids.dump();
  EXPECT_EQ(item("p1")["state"], "saved");
  EXPECT_EQ(item("p1")["source"], "browser");
}

// A counts store that fails abnormally: the report that counts the paper dies inside the
// retrieval lock, and the state stays refused afterwards.
class ThrowingCountsStore final : public retrieval::CountsStore {
 public:
  // Loading succeeds with no counts, so planning and the first hand-out work, and the failure
  // comes when a count is saved.
  std::string load_counts() override { return {}; }
  void save_counts(std::string_view) override { throw std::runtime_error("disk on fire"); }
};

class BrokenRetrievalEndpoints : public RetrievalEndpoints {
 protected:
  // Static because it runs before the base class is constructed, when no member can be used yet.
  static RigSetup throwing() {
    RigSetup setup;
    setup.counts_store = std::make_shared<ThrowingCountsStore>();
    return setup;
  }
  BrokenRetrievalEndpoints() : RetrievalEndpoints(throwing()) {}
};

TEST_F(BrokenRetrievalEndpoints, AFailedHolderLeavesEveryEndpointUnavailable) {
  start(1);
  ASSERT_EQ(get("retrieval/next").json()["action"], "open");
  const auto failed = post_json("retrieval/report", R"({"item_id":"p1","status":"landed","domain":"example.org"})");
  // The exception does not bring the service down: it becomes a 500 that still carries a valid
  // proof.
  EXPECT_EQ(failed.status, 500);
  EXPECT_TRUE(failed.proof_valid);

  // The text is the same for all four endpoints, but the status differs: next and status answer
  // 500, control and report answer 409.
  const std::string unavailable = R"({"error":"Retrieval is unavailable."})";
  const auto next = get("retrieval/next");
  EXPECT_EQ(next.status, 500);
  EXPECT_EQ(next.body, unavailable);
  const auto status = get("retrieval/status");
  EXPECT_EQ(status.status, 500);
  EXPECT_EQ(status.body, unavailable);
  const auto control = post_json("retrieval/control", R"({"command":"stop"})");
  EXPECT_EQ(control.status, 409);
  EXPECT_EQ(control.body, unavailable);
  const auto report = post_json("retrieval/report", R"({"item_id":"p1","status":"saved"})");
  EXPECT_EQ(report.status, 409);
  EXPECT_EQ(report.body, unavailable);
}

}  // namespace
}  // namespace app_lib::testing
