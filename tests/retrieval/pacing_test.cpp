// Handing papers to the browser extension and handling its reports, on the simulated clock:
// pacing between papers, report deadlines, challenge rests, blocked publishers, daily caps
// and the free-copy bookkeeping the status record shows.
#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include "engine_fixture.hpp"
#include "retrieval/next_action.hpp"
#include "retrieval/report.hpp"

namespace app_lib::retrieval::testing {
namespace {

// Plays the browser extension against the engine: polls for a paper, reports on it, and compares
// the replies and the status record with exact values. A run has to be started and a paper opened
// before a report on it can count, since reports are matched against the paper in progress. Time
// moves through clock.advance, so a test can stand exactly on a limit or one millisecond past it.
// The tests on report fields need no run, and the free-copy tests feed results into the same queue
// from the lookup side.
class Pacing : public Engine {
 protected:
  // With no argument the extension names no paper it is busy with, which lets the engine repeat or
  // expire the one that is out. EXPECT is used because an ASSERT cannot sit in a function that
  // returns a value.
  json next(std::optional<std::string> busy = std::nullopt) {
    auto reply = next_retrieval_action(*retrieval, busy, clock.now);
    EXPECT_TRUE(reply) << (reply ? "" : reply.message());
    return reply ? *reply : json();
  }
  // Hands back the raw result, for tests that look at a refusal or at a report arriving after the
  // run is over. The report helper is for those that must be accepted.
  Result<json> send(const std::string& id, const std::string& status, const std::string& domain = "example.org",
                    const std::string& reason = "", std::vector<std::string> vault_ids = {}, json diag = nullptr) {
    return handle_retrieval_report(
        *retrieval, Report{id, status, domain, std::move(vault_ids), reason, std::move(diag)}, clock.now);
  }
  json report(const std::string& id, const std::string& status, const std::string& domain = "example.org",
              const std::string& reason = "", std::vector<std::string> vault_ids = {}) {
    auto reply = send(id, status, domain, reason, std::move(vault_ids));
    EXPECT_TRUE(reply) << (reply ? "" : reply.message());
    return reply ? *reply : json();
  }
  // Opens the next paper and checks it is `id`.
  void open(const std::string& id) {
    const json reply = next();
    // A failed ASSERT leaves only this helper, so the calling test goes on with its next line.
    ASSERT_EQ(reply["action"], "open") << reply.dump();
    ASSERT_EQ(reply["item"]["id"], id) << reply.dump();
  }
  // Gives 0 when the domain is not listed. A listed one reads at least 1, so the two cases cannot
  // be confused.
  std::uint64_t resume_in(const std::string& domain) {
    // The record needs a name: looping directly over a member of the temporary would leave the
    // loop reading a destroyed object.
    const json record = status();
    for (const auto& entry : record["paused_domains"])
      if (entry["domain"] == domain) return entry["resume_in_seconds"];
    return 0;
  }
};

TEST_F(Pacing, HandOutThenWaitTheDelay) {
  start(papers(2));
  const json first = next();
  // Comparing the whole text also catches an extra, missing or renamed key. The keys come out in
  // alphabetical order because the json type sorts them.
  EXPECT_EQ(
      first.dump(),
      R"({"action":"open","done":0,"item":{"doi":"10.1000/1","id":"p1","title":"","url":"https://doi.org/10.1000/1"},)"
      R"("message":"","pdf_wait_seconds":60,"queue":"running","total":2})");
  EXPECT_EQ(item("p1")["state"], "active");
  EXPECT_EQ(report("p1", "saved", "example.org", "", {"v1"}).dump(), R"({"allow":true,"queue":"running"})");

  const json wait = next();
  EXPECT_EQ(wait["action"], "wait");
  // The delay counts from the report that ended p1, not from its hand-out, and no time has passed
  // since.
  EXPECT_EQ(wait["wait_ms"], 20'000);
  EXPECT_EQ(wait["done"], 1);
  EXPECT_FALSE(wait.contains("item"));
  EXPECT_EQ(status()["pace_seconds"], 20);
  clock.advance(19'400ms);
  EXPECT_EQ(status()["pace_seconds"], nullptr);  // 0.6 s left rounds down to nothing
  // The poll keeps the milliseconds that the status record rounds away, so the extension does not
  // come back too early.
  EXPECT_EQ(next()["wait_ms"], 600);
  // 19.4 s + 0.6 s is exactly the 20 s delay, and that is enough: the paper goes out at the limit,
  // not after it.
  clock.advance(600ms);
  open("p2");
  report("p2", "no_pdf");
  // The report on the last paper finishes the run by itself, with no further poll.
  const json end = status();
  EXPECT_EQ(end["status"], "finished");
  EXPECT_EQ(end["message"], "Done.");
  EXPECT_EQ(item("p1")["vault_ids"], json({"v1"}));
  EXPECT_EQ(item("p1")["source"], "browser");
  EXPECT_EQ(item("p2")["message"], "No PDF found. Open it yourself.");
  EXPECT_TRUE(end["browser_seen"]);
  // The last poll and report now lie 20 s back. Asking for the status is not a sign of the
  // browser, so the flag drops.
  clock.advance(20s);
  EXPECT_FALSE(status()["browser_seen"]);
  EXPECT_EQ(next()["action"], "none");
}

TEST_F(Pacing, PaceSecondsRoundDown) {
  start(papers(2));
  open("p1");
  report("p1", "error");
  clock.advance(14'600ms);
  // A failed paper is followed by the same delay as a saved one. 20 s - 14.6 s leaves 5.4 s, shown
  // as 5.
  EXPECT_EQ(status()["pace_seconds"], 5);
}

TEST_F(Pacing, AnyDelayIsMeasuredWithoutWrapping) {
  constexpr std::uint64_t kLongest = std::numeric_limits<std::uint64_t>::max();
  SettingsInput s = settings_for();
  s.delay_seconds = kLongest;
  start(papers(2), s);
  open("p1");
  report("p1", "no_pdf");
  clock.advance(1500ms);
  // What is left is the delay minus 1.5 s, that is kLongest - 2 whole seconds and a half. Adding
  // such a delay to the clock would overflow, so it has to be worked out as a distance.
  EXPECT_EQ(status()["pace_seconds"], kLongest - 2);
  const json wait = next();
  EXPECT_EQ(wait["action"], "wait");
  EXPECT_EQ(wait["wait_ms"], kLongest);  // saturated: it means never
  // A hundred years is about 3.2e18 ns, which still fits a signed 64-bit count of nanoseconds
  // (about 9.2e18), so the test clock itself does not overflow.
  clock.advance(std::chrono::hours(24 * 365 * 100));
  EXPECT_EQ(next()["action"], "wait");
}

TEST_F(Pacing, ReportDeadlineAndHandOutAgain) {
  start(papers(2));
  open("p1");
  // A paper that is out is offered again once more than 8 s have passed and the extension names no
  // busy paper. At exactly 8 s the answer is still none; 200 ms later it is open.
  clock.advance(8s);
  EXPECT_EQ(next()["action"], "none");
  clock.advance(200ms);
  open("p1");  // the same paper again; the deadline restarts
  // With a PDF wait of 60 s the deadline is 3 x 60 + 120 = 300 s, so this is half a second past
  // it, counted from the second hand-out.
  clock.advance(300'500ms);
  // The extension says it is still on it: no deadline applies.
  EXPECT_EQ(next("p1")["action"], "none");
  // Busy with something else, or silent: the paper ends.
  const json ended = next("other");
  EXPECT_EQ(ended["action"], "wait");
  // The poll that ends the overdue paper also starts the pacing delay, so p2 is not handed out in
  // the same reply.
  EXPECT_EQ(ended["wait_ms"], 20'000);
  EXPECT_EQ(item("p1")["state"], "error");
  EXPECT_EQ(item("p1")["message"], "The browser did not report back.");

  clock.advance(20s);
  open("p2");
  clock.advance(300'500ms);
  const json last = next();
  // This poll ends p2 and with it the run. The queue field already shows that, while done and
  // message do not, so a caller needs the status record for the final figures.
  EXPECT_EQ(last["queue"], "finished");
  EXPECT_EQ(last["action"], "none");
  EXPECT_EQ(last["done"], 1);      // as the call began
  EXPECT_EQ(last["message"], "");  // as the call began
  EXPECT_EQ(status()["message"], "Done.");
  // The late report finds nothing in progress.
  auto late = send("p2", "saved");
  // Once the run is over a report gets an answer with allow false, not an error. While a run is
  // going, a paper that is not in progress is refused.
  ASSERT_TRUE(late);
  EXPECT_EQ(late->dump(), R"({"allow":false,"queue":"finished"})");
}

TEST_F(Pacing, DeadlineFollowsThePdfWait) {
  SettingsInput s = settings_for();
  s.pdf_wait_seconds = 20;  // 3 x 20 + 120 = 180 s
  start(papers(2), s);
  open("p1");
  clock.advance(180s);
  EXPECT_EQ(next("p1")["action"], "none");
  EXPECT_EQ(next()["action"], "open");  // 180 s is not past the deadline; 8 s are
  // The poll above handed p1 out again and restarted its time, so a full 180 s and one millisecond
  // are needed from here.
  clock.advance(180'001ms);
  // The reply does not matter here. Deadlines are applied by a poll, so without this call p1 would
  // stay active.
  next();
  EXPECT_EQ(item("p1")["state"], "error");
}

TEST_F(Pacing, PausedRunHandsOutNothingButTakesReports) {
  start(papers(2));
  open("p1");
  auto paused = retrieval_pause(*retrieval, clock.now);
  ASSERT_TRUE(paused);
  EXPECT_EQ((*paused)["pause_reason"], "user");
  EXPECT_EQ((*paused)["message"], "Paused. The paper in progress will finish first.");
  // Three rounds of 400 s go far beyond both the 8 s repeat and the 300 s deadline. Neither
  // applies during a pause, so p1 is not offered again and does not end.
  for (int i = 0; i < 3; ++i) {
    clock.advance(400s);
    const json reply = next();
    EXPECT_EQ(reply["action"], "none");
    EXPECT_EQ(reply["queue"], "paused");
  }
  EXPECT_EQ(item("p1")["state"], "active");
  EXPECT_EQ(report("p1", "landed")["queue"], "paused");
  auto resumed = retrieval_continue(*retrieval, clock.now);
  ASSERT_TRUE(resumed);
  EXPECT_EQ((*resumed)["message"], "");
  // The paper still out gets its full report time again.
  clock.advance(299s);
  EXPECT_EQ(next("p1")["action"], "none");
  EXPECT_EQ(item("p1")["state"], "active");
  // Ends p1, but p2 is still queued, so the run stays running.
  report("p1", "saved", "example.org", "", {"v"});
  EXPECT_EQ(status()["status"], "running");
}

TEST_F(Pacing, StopQueuesTheActivePaperAgain) {
  start(papers(2));
  open("p1");
  report("p1", "landed");
  auto stopped = stop_retrieval(*retrieval, clock.now);
  ASSERT_TRUE(stopped);
  EXPECT_EQ((*stopped)["status"], "stopped");
  EXPECT_EQ((*stopped)["message"], "Stopped.");
  EXPECT_EQ((*stopped)["done"], 0);
  // The paper goes back to the queue as if never opened, and it does not count as done.
  EXPECT_EQ(item("p1")["state"], "queued");
  EXPECT_EQ(item("p1")["message"], "");
  auto again = stop_retrieval(*retrieval, clock.now);
  ASSERT_TRUE(again);
  // Stopping twice gives the same record and no error, so a caller need not check the state first.
  EXPECT_EQ(again->dump(), stopped->dump());
  auto resume = retrieval_continue(*retrieval, clock.now);
  // A stopped run cannot be continued, only a paused one. Going on takes a new plan.
  ASSERT_FALSE(resume);
  EXPECT_EQ(resume.message(), "Nothing is paused.");
  auto late = send("p1", "saved", "example.org", "", {"v"});
  ASSERT_TRUE(late);
  EXPECT_EQ((*late)["allow"], false);
  // The vault id in the late report is not taken over either: the paper stays as the stop left it.
  EXPECT_EQ(item("p1")["state"], "queued");
}

TEST_F(Pacing, ChallengesRestTheDomainAndRequeueOnce) {
  start(papers(3));
  open("p1");
  EXPECT_EQ(report("p1", "challenge", "example.org", "check_title").dump(), R"({"allow":false,"queue":"running"})");
  // The field is the whole seconds left plus one. The first rest lasts 900 s and reads 901; with
  // 0.4 s left it reads 1.
  EXPECT_EQ(resume_in("example.org"), 901u);
  json record = status();
  EXPECT_EQ(record["items"][2]["id"], "p1");  // moved to the end
  EXPECT_EQ(record["items"][2]["state"], "queued");
  EXPECT_EQ(record["items"][2]["message"], "Waiting for the publisher");
  EXPECT_TRUE(record["items"][2]["resting"]);

  clock.advance(20s);
  // p2 goes out although example.org is resting, because the engine learns a paper's domain only
  // from its reports.
  open("p2");
  report("p2", "challenge", "example.org");
  // A second challenge from the same domain lengthens the rest from 900 s to 3600 s, counted from
  // this report.
  EXPECT_EQ(resume_in("example.org"), 3601u);
  clock.advance(20s);
  open("p3");
  report("p3", "challenge", "example.org");
  // The third challenge does not lengthen it further, but the 3600 s start again from now, 20 s
  // later than before.
  EXPECT_EQ(resume_in("example.org"), 3601u);

  // Only papers on the resting domain are left. The minutes count to its return.
  clock.advance(3600s - 125s);
  json wait = next();
  EXPECT_EQ(wait["action"], "wait");
  EXPECT_EQ(wait["wait_ms"], 125'000);
  // Minutes are rounded up: 125 s is a little over two minutes and reads 3, and the 59 s below
  // read 1.
  EXPECT_EQ(wait["message"], "Waiting for example.org — back in 3 min");
  clock.advance(66s);
  wait = next();
  EXPECT_EQ(wait["wait_ms"], 59'000);
  EXPECT_EQ(wait["message"], "Waiting for example.org — back in 1 min");
  clock.advance(58'600ms);
  EXPECT_EQ(resume_in("example.org"), 1u);  // 0.4 s left
  clock.advance(400ms);
  const json opened = next();
  ASSERT_EQ(opened["action"], "open");
  EXPECT_EQ(opened["item"]["id"], "p1");  // the first of the requeued ones, in queue order
  EXPECT_TRUE(status()["paused_domains"].empty());
  // A second challenge leaves the paper to the user.
  report("p1", "challenge", "example.org");
  // p1 has used its one return to the queue, so this challenge is final for it.
  EXPECT_EQ(item("p1")["state"], "challenge");
  EXPECT_EQ(item("p1")["message"], "Publisher check. Open it yourself.");
}

TEST_F(Pacing, RestingDomainWaitsForThePacingWhenThatIsLater) {
  start(papers(2));
  open("p1");
  report("p1", "challenge", "example.org");
  clock.advance(20s);
  open("p2");
  // p2 lands elsewhere; p1 rests on example.org for 900 s.
  clock.advance(870s);
  // p2 has been out for 870 s, far past its 300 s deadline, yet the report counts because no poll
  // came in between to end it.
  report("p2", "saved", "other.org", "", {"v"});
  const json wait = next();  // resumes in 10 s, the pacing ends in 20 s
  // Both waits must be over before p1 can go out, so the reply gives the longer one: the rest ends
  // at 900 s, the pacing at 890 + 20 = 910 s.
  EXPECT_EQ(wait["wait_ms"], 20'000);
  EXPECT_EQ(wait["message"], "Waiting for example.org — back in 1 min");
}

TEST_F(Pacing, BlockedPublisherEndsItsQueuedPapers) {
  start(papers(3));
  open("p1");
  report("p1", "challenge", "example.org");  // p1 requeued, its domain now known
  clock.advance(20s);
  open("p2");
  // Domains are compared in lower case, so this is the same publisher as the one in p1's report.
  report("p2", "landed", "EXAMPLE.org");
  EXPECT_EQ(report("p2", "challenge", "example.org", "blocked").dump(), R"({"allow":false,"queue":"running"})");
  const json record = status();
  EXPECT_EQ(record["blocked_domains"], json({"example.org"}));
  // The block takes the place of the rest that p1's challenge had started, so the domain is not
  // listed twice.
  EXPECT_TRUE(record["paused_domains"].empty());
  // p1 ends from the queue without being opened again, since its domain was already known. p3 has
  // none yet and is left alone.
  for (const char* id : {"p1", "p2"}) {
    EXPECT_EQ(item(id)["state"], "challenge") << id;
    EXPECT_EQ(item(id)["message"], "The publisher sent a warning, so we stopped asking it.") << id;
    EXPECT_EQ(item(id)["reason"], "blocked") << id;
  }
  clock.advance(20s);
  open("p3");
  EXPECT_EQ(report("p3", "landed", "www.example.org").dump(), R"({"allow":false,"queue":"finished"})");
  EXPECT_EQ(item("p3")["message"], "The publisher sent a warning, so we stopped asking it.");
}

TEST_F(Pacing, BlockedWithoutADomainEndsOnlyThatPaper) {
  start(papers(2));
  open("p1");
  // With an empty domain there is nothing to block or to match other papers against.
  report("p1", "challenge", "", "blocked");
  EXPECT_EQ(item("p1")["state"], "challenge");
  EXPECT_TRUE(status()["blocked_domains"].empty());
  EXPECT_EQ(item("p2")["state"], "queued");
}

TEST_F(Pacing, DailyCapCountsEachPaperOnce) {
  SettingsInput s = settings_for();
  s.daily_cap = 1;
  start(papers(3), s);
  open("p1");
  EXPECT_EQ(report("p1", "landed").dump(), R"({"allow":true,"queue":"running"})");
  // The new count is in the store as soon as the landing is answered, so it does not depend on how
  // the paper ends.
  EXPECT_EQ(store->text(), R"({"day":"2025-03-01","domains":{"example.org":1}})");
  EXPECT_EQ(report("p1", "landed").dump(), R"({"allow":true,"queue":"running"})");  // not counted again
  EXPECT_EQ(store->saves(), 1);
  report("p1", "saved", "example.org", "", {"v1"});
  clock.advance(20s);
  open("p2");
  // The count already equals the cap of 1, so p2 may not go on. The refused landing is not
  // counted, and the stored text below stays the same.
  EXPECT_EQ(report("p2", "landed").dump(), R"({"allow":false,"queue":"running"})");
  EXPECT_EQ(item("p2")["state"], "limit");
  EXPECT_EQ(item("p2")["message"], "Daily limit for this publisher reached");
  EXPECT_EQ(status()["counts"], json({{"example.org", 1}}));
  EXPECT_EQ(store->text(), R"({"day":"2025-03-01","domains":{"example.org":1}})");

  // The cap holds across runs of the same day, and a new day starts empty.
  ASSERT_TRUE(stop_retrieval(*retrieval, clock.now));
  start(papers(1), s);
  EXPECT_EQ(status()["counts"], json({{"example.org", 1}}));
  // Opens at once although the clock has not moved since p2 ended: a new run owes no delay from
  // the old one.
  open("p1");
  EXPECT_EQ(report("p1", "landed")["allow"], false);
  // No stop is needed first. The refused landing ended the only paper, and the run with it.
  start(papers(1), settings_for("2025-03-02"));
  EXPECT_EQ(status()["counts"], json::object());
}

TEST_F(Pacing, OutcomesOfEachReport) {
  // A saved report without vault ids ends as no_pdf, so the saved state always comes with an id
  // here. A limit sent by the extension is answered with allow true, unlike a cap the engine finds
  // on landing.
  const struct {
    const char* status;
    std::vector<std::string> vault_ids;
    const char* state;
    const char* message;
    bool allow;
  } cases[] = {
      {"no_pdf", {}, "no_pdf", "No PDF found. Open it yourself.", true},
      {"saved", {}, "no_pdf", "No PDF found. Open it yourself.", true},
      {"saved", {"a", "b"}, "saved", "", true},
      {"no_access", {}, "no_access", "Needs your access. Open it yourself.", true},
      {"limit", {}, "limit", "Daily limit for this publisher reached", true},
      {"error", {}, "error", "Could not open this paper.", true},
  };
  for (const auto& c : cases) {
    // A fresh state for each case keeps the queue, domains and pacing of the previous one out of
    // it.
    retrieval = new_retrieval(store);
    start(papers(1));
    open("p1");
    auto reply = send("p1", c.status, "example.org", "", c.vault_ids);
    ASSERT_TRUE(reply) << c.status;
    EXPECT_EQ((*reply)["allow"], c.allow) << c.status;
    EXPECT_EQ((*reply)["queue"], "finished") << c.status;
    EXPECT_EQ(item("p1")["state"], c.state) << c.status;
    EXPECT_EQ(item("p1")["message"], c.message) << c.status;
    EXPECT_EQ(item("p1")["vault_ids"], json(c.vault_ids)) << c.status;
  }
}

TEST_F(Pacing, RefusedReports) {
  start(papers(2));
  auto none_out = send("p1", "landed");
  ASSERT_FALSE(none_out);
  EXPECT_EQ(none_out.message(), "That paper is not the one in progress.");
  open("p1");
  auto other = send("p2", "saved");
  ASSERT_FALSE(other);
  EXPECT_EQ(other.message(), "That paper is not the one in progress.");

  auto no_domain = send("p1", "landed", "localhost", "Login_Page", {}, json{{"is_pdf", false}});
  ASSERT_FALSE(no_domain);
  EXPECT_EQ(no_domain.message(), "The publisher address was not understood.");
  // A refused report does not end the paper, but the reason and diagnostics were stored before the
  // domain was checked. The capitals in Login_Page turn the reason into other.
  EXPECT_EQ(item("p1")["state"], "active");
  EXPECT_EQ(item("p1")["reason"], "other");
  EXPECT_EQ(item("p1")["diag"], json({{"is_pdf", false}}));
  EXPECT_EQ(item("p1")["domain"], "");

  auto unknown = send("p1", "Saved", "example.org", "login_page");
  ASSERT_FALSE(unknown);
  // Status names are matched with their case. The domain and reason are stored before this check,
  // so they change although the report is refused.
  EXPECT_EQ(unknown.message(), "Unknown report.");
  EXPECT_EQ(item("p1")["state"], "active");
  EXPECT_EQ(item("p1")["domain"], "example.org");
  EXPECT_EQ(item("p1")["reason"], "login_page");
  EXPECT_EQ(status()["counts"], json::object());
}

TEST(ReportFields, DomainsReasonsAndDiagnostics) {
  const struct {
    const char* text;
    std::optional<std::string> domain;
  } domains[] = {
      {"  WWW.Example.ORG \t", "example.org"},
      {"-x.org", "-x.org"},
      {"www.ab", std::nullopt},
      {"a.b", "a.b"},
      {"localhost", std::nullopt},
      {".example.org", std::nullopt},
      {"example.org.", std::nullopt},
      {"exa_mple.org", std::nullopt},
      {"xn--bcher-kva.example", "xn--bcher-kva.example"},
      {"b\xc3\xbc"
       "cher.example",
       std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : domains) EXPECT_EQ(normalize_domain(c.text), c.domain) << c.text;
  std::string long_domain = std::string(96, 'a') + ".org";
  // 96 + 4 = 100 bytes is the longest domain accepted; one more letter is refused, not cut.
  EXPECT_EQ(normalize_domain(long_domain), long_domain);
  EXPECT_EQ(normalize_domain("a" + long_domain), std::nullopt);

  EXPECT_EQ(normalize_reason(" check_429 "), "check_429");
  // Unlike domains, reasons are not lowered first, so the capitals make this one unrecognised.
  EXPECT_EQ(normalize_reason("BLOCKED"), "other");
  EXPECT_EQ(normalize_reason(""), "");
  EXPECT_EQ(normalize_reason("blocked" + std::string(53, 'x')), "other");
  EXPECT_EQ(normalize_reason("saved_without_pdf"), "saved_without_pdf");

  const json diag = {{"title", std::string(300, 't')},
                     {"final_url", "https://example.org/a?b=1#c"},
                     {"pdf_link", "https://example.org/p.pdf#page=2"},
                     {"status", 403},
                     {"is_pdf", true},
                     {"translator", 5},
                     {"unknown", "x"}};
  // The title is cut to 120, addresses lose their query and fragment, and a number where text
  // belongs or an unknown key is left out.
  EXPECT_EQ(reduce_diag(diag), json({{"title", std::string(120, 't')},
                                     {"final_url", "https://example.org/a"},
                                     {"pdf_link", "https://example.org/p.pdf"},
                                     {"status", 403},
                                     {"is_pdf", true}}));
  // When no field survives, the result is null and not an empty object.
  EXPECT_EQ(reduce_diag(json{{"title", 5}}), nullptr);
  EXPECT_EQ(reduce_diag(json::array({1})), nullptr);
  json big = json::object();
  // Ten values of 200 bytes, 112 bytes of key names and 61 of punctuation make 2173 bytes. The
  // whole object is given up, not shortened.
  for (const char* key : {"final_url", "title", "translator", "classified_reason", "pdf_link", "fallback_result",
                          "interstitial", "off_domain", "saw_purchase", "fallback_tried"})
    big[key] = std::string(200, 'x');
  EXPECT_EQ(reduce_diag(big), nullptr);  // more than 2048 bytes once written
}

TEST(ReportFields, TheLineOnStandardErrorCannotBeForged) {
  EXPECT_EQ(report_line("saved", "", ""), "retrieval report: saved - -");
  // The line break is written as a backslash and n, so the text after it cannot pass for a second
  // report line.
  EXPECT_EQ(report_line("x\nretrieval report: saved ok example.org", "other", "example.org"),
            "retrieval report: x\\nretrieval report: saved ok example.org other example.org");
  // The bytes c2 85 are one control character, U+0085, so a check byte by byte for low values
  // would miss it. The accented letter after it is printable and stays.
  EXPECT_EQ(report_line("a\r\t\\\x1b[2J\x7f\xc2\x85\xc3\xa9", "-", "d.org"),
            "retrieval report: a\\r\\t\\\\\\u{1b}[2J\\u{7f}\\u{85}\xc3\xa9 - d.org");
}

TEST_F(Pacing, FreeCopiesFirst) {
  auto planned = plan_retrieval(*retrieval, papers(3), settings_for(), clock.now, true);
  ASSERT_TRUE(planned);
  EXPECT_EQ((*planned)["free_total"], 3);
  EXPECT_EQ((*planned)["free_pending"], 3);
  // No paper may go to the browser while its own free lookup is open.
  const json wait = next();
  EXPECT_EQ(wait["action"], "none");
  EXPECT_EQ(wait["message"], "Looking for free copies first");
  auto work = free_lookup_work(*retrieval);
  ASSERT_TRUE(work);
  ASSERT_EQ(work->entries.size(), 3u);
  const std::uint64_t run = work->run_id;
  EXPECT_TRUE(is_run_active(*retrieval, run));

  // Both texts are cut, the first to 16 characters and the second to 24.
  note_free_progress(*retrieval, run, "p1", "gold-and-more-than-sixteen", "openalex-crossref-europepmc");
  EXPECT_EQ(item("p1")["oa_status"], "gold-and-more-th");
  EXPECT_EQ(item("p1")["free_try"], "openalex-crossref-europe");
  finish_free_lookup(*retrieval, run, "p1", std::string("v1"));
  EXPECT_EQ(item("p1")["state"], "saved");
  EXPECT_EQ(item("p1")["source"], "free");
  EXPECT_EQ(status()["free_found"], 1);

  finish_free_lookup(*retrieval, run, "p2", std::nullopt);  // no free copy: over to the browser
  // p2 is released as soon as its own lookup ends, though p3 is still being checked. The free copy
  // of p1 started no delay either.
  open("p2");
  report("p2", "saved", "example.org", "", {"v2"});
  finish_free_lookup(*retrieval, run, "p2", std::string("late"));  // the browser's outcome stays
  EXPECT_EQ(item("p2")["source"], "browser");
  EXPECT_EQ(item("p2")["vault_ids"], json({"v2"}));
  EXPECT_FALSE(item("p2")["free_checking"]);

  // The run number ties a result to its run, so one from another run leaves p3 untouched.
  finish_free_lookup(*retrieval, run + 7, "p3", std::string("other run"));
  EXPECT_EQ(item("p3")["state"], "queued");
  finish_free_lookup(*retrieval, run, "p3", std::string("v3"));
  const json end = status();
  EXPECT_EQ(end["status"], "finished");
  EXPECT_EQ(end["message"], "Done.");
  EXPECT_EQ(end["free_pending"], 0);
  EXPECT_FALSE(is_run_active(*retrieval, run));
}

TEST_F(Pacing, FreeResultsAfterStopAreIgnored) {
  auto planned = plan_retrieval(*retrieval, papers(2), settings_for(), clock.now, true);
  ASSERT_TRUE(planned);
  const std::uint64_t run = free_lookup_work(*retrieval)->run_id;
  ASSERT_TRUE(stop_retrieval(*retrieval, clock.now));
  // The run number still matches, but a stopped run takes no results.
  finish_free_lookup(*retrieval, run, "p1", std::string("v1"));
  EXPECT_EQ(item("p1")["state"], "queued");
  EXPECT_FALSE(item("p1")["free_checking"]);  // shown false once the run is over
  EXPECT_EQ(status()["free_pending"], 0);
}

}  // namespace
}  // namespace app_lib::retrieval::testing
