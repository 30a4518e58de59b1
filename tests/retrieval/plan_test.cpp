// The plan: its refusals in their order, the queue it builds and the run it installs.
#include <gtest/gtest.h>

#include <thread>

#include "engine_fixture.hpp"
#include "retrieval/identifiers.hpp"

namespace app_lib::retrieval::testing {
namespace {

using PlanTest = Engine;

// Turns a plan into one text, either "started" or the refusal, so tables can compare both outcomes
// alike. An accepted call really starts a run on the state passed in. The final false leaves out
// the free-copy lookup.
std::string refusal(Retrieval& retrieval, std::vector<ItemInput> items, SettingsInput settings) {
  auto planned = plan_retrieval(retrieval, std::move(items), std::move(settings), Instant(), false);
  return planned ? std::string("started") : planned.message();
}

// One wording answers every refused link in these tests, so the message does not tell which rule
// failed.
const std::string kLinkMessage =
    "Use your library's link as given, for example https://proxy.library.example.edu/login?url=";

TEST_F(PlanTest, LibraryLinks) {
  // A link needs https in any case, a query that ends in an equals sign, no user name, no
  // fragment, no inner space or control character, and at most 300 bytes. The long rows are 28 +
  // 268 + 5 = 301 and 28 + 267 + 5 = 300.
  const struct {
    std::string link;
    bool accepted;
  } cases[] = {
      {"https://ezproxy.example.edu/login?url=", true},
      {"HTTPS://ezproxy.example.edu/login?url=", true},
      {"  https://ezproxy.example.edu/login?qurl=  ", true},
      {"http://ezproxy.example.edu/login?url=", false},
      {"https://ezproxy.example.edu/login?url", false},
      {"https://ezproxy.example.edu/login?url=#x=", false},
      {"https://user@ezproxy.example.edu/login?url=", false},
      {"https://user:pw@ezproxy.example.edu/login?url=", false},
      {"https://ezproxy.example.edu/login=", false},
      {"https://ezproxy.example.edu/lo gin?url=", false},
      {"https://ezproxy.example.edu/login?url=\x01=", false},
      {"https://ezproxy.example.edu/" + std::string(268, 'a') + "?url=", false},  // 301 bytes
      {"https://ezproxy.example.edu/" + std::string(267, 'a') + "?url=", true},   // 300 bytes
      {"ezproxy.example.edu/login?url=", false},
  };
  for (const auto& c : cases) {
    // An accepted link starts a run, which would make the next row fail as already running, so
    // each row gets its own state.
    auto fresh = new_retrieval(std::make_shared<MemoryCountsStore>());
    SettingsInput s = settings_for();
    s.library_link = c.link;
    EXPECT_EQ(refusal(*fresh, papers(1), s), c.accepted ? "started" : kLinkMessage) << c.link;
  }
  // Kept as typed, not as the parser writes it.
  SettingsInput s = settings_for();
  s.library_link = " HTTPS://ezproxy.example.edu/login?url= ";
  const json record = start({paper("a", "10.1000/x")}, s);
  // The outer spaces are gone but the capital scheme stays, and the paper's address is appended
  // without escaping.
  EXPECT_EQ(record["items"][0]["url"], "HTTPS://ezproxy.example.edu/login?url=https://doi.org/10.1000/x");
}

TEST_F(PlanTest, RefusalsComeInTheirOrder) {
  SettingsInput bad_link = settings_for();
  bad_link.library_link = "http://x.example/?u=";
  EXPECT_EQ(refusal(*retrieval, {}, bad_link), kLinkMessage);
  SettingsInput bad_link_and_day = bad_link;
  bad_link_and_day.day = "nope";
  // With link, date and list all unusable, the link is reported. The cases below mend one at a
  // time to reach the next refusal.
  EXPECT_EQ(refusal(*retrieval, {}, bad_link_and_day), kLinkMessage);
  // The form is four, two and two plain digits with dashes. The last entry starts with full-width
  // digits, which look right but do not count.
  for (const char* day : {"", "2025/03/01", "2025-03-1", "2025-03-011", "２０25-03-01"})
    EXPECT_EQ(refusal(*retrieval, {}, settings_for(day)), "Could not read today's date.") << day;
  EXPECT_EQ(refusal(*retrieval, {}, settings_for()), "Choose at least one paper.");

  std::vector<ItemInput> many(501);
  many[0] = paper("only", "10.1000/1");
  // The limit applies to the list as given, before blank entries are dropped: 501 entries with one
  // usable paper are too many, while 500 blank ones pass the limit and fail as empty.
  EXPECT_EQ(refusal(*retrieval, many, settings_for()), "Choose 500 papers or fewer at a time.");
  EXPECT_EQ(refusal(*retrieval, std::vector<ItemInput>(500), settings_for()), "Choose at least one paper.");
  // An id that is blank after trimming or longer than 128 bytes makes the entry unusable.
  std::vector<ItemInput> unusable = {paper(" "), paper(std::string(129, 'x'))};
  EXPECT_EQ(refusal(*retrieval, unusable, settings_for()), "Choose at least one paper.");
  EXPECT_EQ(status()["status"], "idle");

  start(papers(2));
  EXPECT_EQ(refusal(*retrieval, papers(1), settings_for()), "Getting papers is already running. Stop it first.");
  // A paused run still holds the state, so it blocks a new plan just as a running one does.
  ASSERT_TRUE(retrieval_pause(*retrieval, clock.now));
  EXPECT_EQ(refusal(*retrieval, papers(1), settings_for()), "Getting papers is already running. Stop it first.");
  // A problem with the link still comes first.
  EXPECT_EQ(refusal(*retrieval, papers(1), bad_link), kLinkMessage);
  EXPECT_EQ(status()["total"], 2);
}

TEST_F(PlanTest, AddressChoice) {
  SettingsInput s = settings_for("2024-13-45");  // digits are not checked as a date
  s.library_link = "https://ezproxy.example.edu/login?url=";
  // The DOI is tried first, then the PMCID, then the PMID. An identifier that is not well formed
  // is passed over, so the entry with the bad DOI falls back to its PMCID.
  const json record = start(
      {
          paper("doi+pmc", "10.1000/a", "PMC1"),
          paper("bad doi", "11.1/x", "pmc0042"),
          paper("pmid", "", "", "0012345"),
          paper("pmid11", "", "", "12345678901"),
          paper("ncbi doi", "10.1000/ncbi.nlm.nih.gov"),
          paper("  doi+pmc  ", "10.1000/dup"),
          paper("x" + std::string(127, 'y'), "10.1000/long"),
      },
      s);
  const json& items = record["items"];
  // Seven entries go in and six come out: the padded id equals the first one once trimmed, and the
  // first entry wins.
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0]["url"], "https://ezproxy.example.edu/login?url=https://doi.org/10.1000/a");
  // The library link goes in front of DOI addresses only. The prefix is taken off again for a DOI
  // containing ncbi.nlm.nih.gov, as items[4] shows.
  EXPECT_EQ(items[1]["url"], "https://pmc.ncbi.nlm.nih.gov/articles/PMC0042/");
  EXPECT_EQ(items[2]["url"], "https://pubmed.ncbi.nlm.nih.gov/0012345/");
  EXPECT_EQ(items[3]["url"], "");
  EXPECT_EQ(items[3]["state"], "error");
  EXPECT_EQ(items[3]["message"], "This paper has no DOI, PMCID or PMID to open.");
  EXPECT_EQ(items[4]["url"], "https://doi.org/10.1000/ncbi.nlm.nih.gov");
  EXPECT_EQ(items[5]["url"], "https://ezproxy.example.edu/login?url=https://doi.org/10.1000/long");
  EXPECT_EQ(record["total"], 6);
  // The paper without an address ends while the plan is made and counts as done at once, although
  // nothing was opened.
  EXPECT_EQ(record["done"], 1);
  EXPECT_EQ(record["status"], "running");
  EXPECT_EQ(record["message"], "");
}

TEST_F(PlanTest, TitlesKeepFiveHundredCharacters) {
  std::string title;
  // Mixing one-byte and two-byte characters tells a limit in characters from one in bytes: 500
  // characters take 750 of the 900 bytes.
  for (int i = 0; i < 600; ++i) title += i % 2 ? "\xc3\xa9" : "a";
  const json record = start({paper("a", "10.1000/x", "", "", title)});
  const std::string kept = record["items"][0]["title"];
  EXPECT_EQ(kept, title.substr(0, 750));  // 250 one-byte and 250 two-byte characters
}

TEST_F(PlanTest, NoAddressAnywhereFinishesAtOnce) {
  const json record = start({paper("a"), paper("b", "", "", "12345678901")});
  // With every paper already ended the plan finishes the run itself, since no report would come to
  // do it.
  EXPECT_EQ(record["status"], "finished");
  EXPECT_EQ(record["message"], "Done.");
  EXPECT_EQ(record["done"], 2);
  for (const auto& item : record["items"]) EXPECT_EQ(item["state"], "error");
}

TEST_F(PlanTest, ANewRunReplacesAFinishedOrStoppedOne) {
  start({paper("a")});
  ASSERT_EQ(status()["status"], "finished");
  start(papers(3));
  std::uint64_t first_run = 0;
  {
    // The inner block gives the lock back before stop_retrieval, which takes the same lock.
    auto lock = retrieval->lock();
    first_run = (*lock)->run_id;
  }
  ASSERT_TRUE(stop_retrieval(*retrieval, clock.now));
  const json record = start(papers(1));
  EXPECT_EQ(record["total"], 1);
  EXPECT_EQ(record["message"], "");
  auto lock = retrieval->lock();
  // The number goes up by one with each run, which lets late lookup results from an older run be
  // told apart.
  EXPECT_EQ((*lock)->run_id, first_run + 1);
}

TEST_F(PlanTest, CountsOfTheDayAreLoadedAndOthersDropped) {
  auto today = std::make_shared<MemoryCountsStore>(R"({"day":"2025-03-01","domains":{"example.org":4}})");
  auto with_today = new_retrieval(today);
  ASSERT_TRUE(plan_retrieval(*with_today, papers(1), settings_for(), Instant(), false));
  EXPECT_EQ(retrieval_status(*with_today, Instant()).value()["counts"], json({{"example.org", 4}}));

  auto stale = std::make_shared<MemoryCountsStore>(R"({"day":"2025-02-28","domains":{"example.org":4}})");
  auto with_stale = new_retrieval(stale);
  ASSERT_TRUE(plan_retrieval(*with_stale, papers(1), settings_for(), Instant(), false));
  // The old day's counts are left out of the run but stay in the store until something new is
  // saved.
  EXPECT_EQ(retrieval_status(*with_stale, Instant()).value()["counts"], json::object());
  // Nothing is written until a paper is counted.
  EXPECT_EQ(stale->saves(), 0);
  EXPECT_EQ(stale->text(), R"({"day":"2025-02-28","domains":{"example.org":4}})");
}

TEST_F(PlanTest, TwoStartsAtOnceMakeOneRun) {
  // Repeated because a single round may not make the two threads overlap.
  for (int round = 0; round < 50; ++round) {
    auto shared = new_retrieval(std::make_shared<MemoryCountsStore>());
    std::string answers[2];
    std::thread racers[2];
    // Each thread writes only its own slot and the slots are read after the join, so they need no
    // lock. The index is captured by value because the loop changes it.
    for (int i = 0; i < 2; ++i)
      racers[i] = std::thread([&, i] { answers[i] = refusal(*shared, papers(3), settings_for()); });
    for (auto& t : racers) t.join();
    const int started = (answers[0] == "started") + (answers[1] == "started");
    // Checking for a run and installing the new one must happen under one lock; otherwise both
    // threads could find the state free and both start.
    ASSERT_EQ(started, 1) << answers[0] << " / " << answers[1];
    for (const auto& answer : answers)
      if (answer != "started") { EXPECT_EQ(answer, "Getting papers is already running. Stop it first."); }
    auto lock = shared->lock();
    // The refused start must not use up a run number either.
    EXPECT_EQ((*lock)->run_id, 1u);
  }
}

}  // namespace
}  // namespace app_lib::retrieval::testing
