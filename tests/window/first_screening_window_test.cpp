// A first screening in the real program's window, built against the local stand-ins: signed in,
// an RIS export of 20 records given to the new screening's file input, submitted and then left
// alone until the stand-in's job finishes on its own. The dashboard row, the results' papers and
// counts, and the flow diagram all speak of those 20 records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/commands.hpp"
#include "service_standins.hpp"
#include "standin_walk.hpp"

namespace app_lib {
namespace {

// Typed into the project's title field, then used to find the dashboard row and the results view,
// which must show it letter for letter.
constexpr const char* kTitle = "Exercise therapy for knee osteoarthritis";

// The export the browser case uploads too.
std::string fixture_text() {
  // The source folder comes from the build, so the test may run from any working folder. A file
  // that cannot be opened gives an empty text, and the count of titles at the start of the test
  // then stops it.
  std::ifstream in(std::filesystem::path(FOLVENDRIX_SOURCE_DIR) / "tests/fixtures/screening/knee-search.ris");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The tag, its two spaces, the dash and the last space make six characters, so "TI  - Knee pain"
// gives "Knee pain". Only the line feed is cut off and continued lines are not joined, so the
// fixture must keep each title on one line with plain line ends for the titles to equal those on
// the page.
std::vector<std::string> titles_in(const std::string& ris) {
  std::vector<std::string> titles;
  std::istringstream lines(ris);
  for (std::string line; std::getline(lines, line);)
    if (line.starts_with("TI  - ")) titles.push_back(line.substr(6));
  return titles;
}

// What the page shows, as the probe reports it: enough to sign in, and to tell where a walk
// stopped.
constexpr const char* kProbe = R"((() => {
  const text = (el) => (el?.textContent ?? "").trim();
  fetch("ipc://localhost/test_state", {
    method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      kind: "page",
      href: location.href,
      started: document.documentElement.dataset.folvendrixStarted ?? null,
      h1: text(document.querySelector("h1")),
      gate: !!document.querySelector('[data-sign-in-gate="sign-in"]'),
      layout: !!document.querySelector("[data-signed-in-layout]"),
      newTask: [...document.querySelectorAll("button")].some((b) => text(b) === "New task"),
      dialogs: [...document.querySelectorAll('[role="dialog"]')].map((d) => text(d).slice(0, 200)),
      alerts: [...document.querySelectorAll('[role="alert"]')].map(text).join(" | "),
      walking: !!window.__walking,
      shows: (document.body?.innerText ?? "").slice(-1200),
    }) });
})();)";

// The flow as a user clicks it, in the signed-in workspace, called with the file's text and the
// project's title. Each wait is for something the page shows; the walk reports each as it
// begins, and at its end what the page showed of the finished screening.
constexpr const char* kWalk = R"((async (ris, title) => {
  const post = (body) => fetch("ipc://localhost/test_state", {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
  const text = (el) => (el?.textContent ?? "").trim();
  // Only what is shown: the page keeps some of its panels in the document while hidden.
  const shown = (el) => el.getClientRects().length > 0 && getComputedStyle(el).visibility === "visible";
  const all = (selector, root = document) => [...root.querySelectorAll(selector)].filter(shown);
  const named = (el) => el.getAttribute("aria-label") ?? text(el);
  const button = (name, root = document) => all("button", root).find((b) => named(b) === name && !b.disabled);
  const dialog = (name) => all('[role="dialog"]').find((d) => text(document.getElementById(d.getAttribute("aria-labelledby"))) === name);
  const field = (name) => all("label").find((l) => text(l).replace(/\s*\*$/, "") === name)?.control
    ?? document.querySelector(`[aria-label="${name}"]`);
  const tick = () => new Promise((done) => setTimeout(done, 200));
  window.__walking = true;
  let step = "";
  // What `find` gives once it gives anything; `nudge`, when given, is done again every second
  // meanwhile (a click may land while the page still settles).
  const until = async (what, find, nudge) => {
    step = what;
    await post({ kind: "step", step });
    for (let i = 0; ; i++) {
      const found = find();
      if (found) return found;
      if (nudge && i % 5 === 0) nudge();
      await tick();
    }
  };
  const type = async (box, value) => {
    const proto = box instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value").set.call(box, value);
    box.dispatchEvent(new Event("input", { bubbles: true }));
    await tick();
  };
  const addCriterion = async (list, value) => {
    const box = await until(`the ${list} field`, () => field(`Add ${list}`));
    await type(box, value);
    box.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true }));
    await until(`${value} listed`, () => button(`Remove ${value}`));
  };
  try {
    (await until("the task picker", () => all('[data-kind="review"]')[0], () => button("New task")?.click())).click();
    (await until("the abstract screening task", () => all('[data-task="abstract"]:not([aria-disabled="true"])')[0])).click();
    await until("the citation drop zone", () => all('[data-testid="citation-drop"]:not([aria-disabled="true"])')[0]);
    const input = document.querySelector('[data-testid="citation-input"]');
    const files = new DataTransfer();
    files.items.add(new File([ris], "knee-search.ris", { type: "application/x-research-info-systems" }));
    input.files = files.files;
    input.dispatchEvent(new Event("change", { bubbles: true }));
    await until("20 records ready", () => document.body.innerText.includes("20 records ready"));
    (await until("the records confirmed", () => button("Confirm and continue"))).click();

    await type(await until("the project title", () => field("Project title")), title);
    await type(field("Research Question"), "Does supervised exercise reduce knee pain in adults with osteoarthritis?");
    await addCriterion("inclusion criteria", "Adults with knee osteoarthritis");
    await addCriterion("inclusion criteria", "Supervised exercise programme");
    await addCriterion("exclusion criteria", "Animal studies");
    await addCriterion("exclusion criteria", "Surgical interventions");
    (await until("the criteria confirmed", () => button("Confirm and continue"))).click();
    (await until("the review's submit", () => button("Submit screening"))).click();
    (await until("the submit dialog", () => { const d = dialog("Submit screening?"); return d && button("Submit", d); })).click();
    (await until("submitted", () => all("h2").some((h) => text(h) === "Screening Submitted") && button("Go to Projects"))).click();

    // Nothing moves the job from here: it runs and finishes at the stand-in's own pace.
    const row = await until("the project done on the dashboard", () => all(".dashboard-project").find((r) =>
      text(r.querySelector(".dashboard-project__title")) === title && text(r.querySelector(".row-status")) === "Done"
      && r.querySelector('[data-action="results"]:not(:disabled)')));
    const dashboard = { status: text(row.querySelector(".row-status")), meta: text(row.querySelector(".dashboard-project__meta")) };
    row.querySelector('[data-action="results"]').click();

    const view = await until("the results", () => all('[data-results-view="screening"]').find((v) =>
      text(v.querySelector("h1")) === title && text(v).includes("made it through.")));
    const lead = all("*", view).map(text).filter((t) => /^\d+ papers? made it through\./.test(t)).pop();
    (await until("the papers tab", () => all('[role="tab"]', view).find((t) => text(t).startsWith("Papers")))).click();
    await until("the 20 papers", () => text(view).includes("Showing 1–20 of 20") && all("td.data-table__cell--title", view).length === 20);
    const papers = all("td.data-table__cell--title", view).map((cell) => cell.firstChild?.textContent ?? "");
    const decisions = all("td.data-table__cell--decision", view).map(text);
    const exports = all(".export-bar__button[data-bucket]", view).map(text);

    (await until("the flow diagram's button", () => button("PRISMA", view))).click();
    const diagram = await until("the flow diagram", () => dialog("PRISMA flow diagram")?.querySelector('[data-box="screened"]') && dialog("PRISMA flow diagram"));
    const prisma = {};
    for (const box of ["identified", "duplicates", "screened", "screen_excluded", "included"]) {
      const numbers = all(`[data-box="${box}"] text`, diagram).map(text).join(" ").match(/\b\d+\b/g) ?? [];
      prisma[box] = numbers.length ? Number(numbers[numbers.length - 1]) : null;
    }
    await post({ kind: "done", dashboard, lead, papers, decisions, exports, prisma });
  } catch (error) {
    await post({ kind: "failed", step, message: String(error?.stack ?? error) });
  }
}))";

// The script ends in a function within brackets, and this adds the call. Dumping a string as JSON
// makes it a script literal: quotes are escaped and each line end in the export becomes \n, so the
// many lines of the file stay one argument.
std::string walk(const std::string& ris) {
  return std::string(kWalk) + "(" + nlohmann::json(ris).dump() + ", " + nlohmann::json(kTitle).dump() + ");";
}

// Counts by prefix, so a cell may say more after the word. Each element must be a string, as get
// throws on anything else.
int count_starting(const nlohmann::json& texts, const std::string& start) {
  return int(std::count_if(texts.begin(), texts.end(),
                           [&](const nlohmann::json& t) { return t.get<std::string>().starts_with(start); }));
}

// Runs in three stages. Page reports from the probe drive the sign-in; then the walk script is
// sent once and reports its own steps; its last report is kept and the window closed. The checks
// come after that, all measured against the fixture's 20 titles and the one count of included
// papers the page itself gave.
TEST(FirstScreeningWindow, TwentyUploadedRecordsComeBackOnTheirOwnCountedAlikeEverywhere) {
  const std::string ris = fixture_text();
  std::vector<std::string> titles = titles_in(ris);
  // The number 20 is written into the walk's waits and the checks below as well, so a fixture of
  // another size must stop here rather than leave the page waiting.
  ASSERT_EQ(titles.size(), 20u) << "tests/fixtures/screening/knee-search.ris";
  testing::FreshHome home("folvendrix-first-screening");
  ASSERT_TRUE(home.ready());
  // Short steps: the job still goes through every state, only sooner.
  testing::ServiceStandIns standins({"--job-step-ms", "150"});
  ASSERT_TRUE(standins.started()) << "the stand-ins did not start on 127.0.0.1:" << STANDIN_API_PORT;

  // Kept outside the handler because the sign-in is taken further over several page reports.
  testing::WayIn way_in;
  // Set when the script is sent, so that it is sent a single time. A second copy would click
  // through the same page alongside the first.
  bool walk_sent = false;
  // Set once a page report confirms that the script runs. After sending, reports of false, true,
  // false mean: not begun yet, running, and lost because the page was loaded again.
  bool walking = false;
  // Both the sign-in and the walk add to this list, so a failure message can show the whole way up
  // to the stop.
  std::vector<std::string> steps;
  std::string last_page;
  nlohmann::json outcome;

  frame::Builder builder = testing::standin_builder();
  builder.invoke_handler([&](frame::Invoke& call) {
    if (call.request.command != "test_state") return invoke_handler(call);
    const nlohmann::json state = testing::take_report(call);
    const std::string kind = state.value("kind", "");
    // Stores the result before closing the window, since the checks read it once the run is over.
    // It takes its argument by value because the report itself is still needed further down.
    auto end = [&](nlohmann::json what) {
      outcome = std::move(what);
      call.window.close();
    };
    if (kind == "step") {
      // Reports from the walk are told apart by their kind before anything else. What is left is
      // the probe's page reports, which alone carry the fields that the sign-in and the lost-page
      // check look at.
      steps.push_back(state.value("step", ""));
    } else if (kind == "done" || kind == "failed") {
      end(state);
    } else if (walk_sent) {
      // A report sent before the walk began still says it is not walking; once one says it is,
      // a page loaded anew has lost the walk.
      if (state.value("walking", false))
        walking = true;
      else if (walking)
        end({{"kind", "failed"}, {"step", steps.back()}, {"message", "the page was loaded anew"}});
    } else if (way_in.signed_in(state, call.window, steps) && state.value("newTask", false)) {
      // Reached only when the sign-in is complete and the New task button is on the page. The flag
      // goes up before the script is sent, so the next page report takes the branch above instead.
      walk_sent = true;
      call.window.eval(walk(ris));
    }
    // Kept for every page report, whichever branch it took, so a failure can show the page as it
    // was last seen.
    if (kind == "page") last_page = state.dump();
    return true;
  });
  // The waits inside the walk have no limit of their own: each asks again every 200 milliseconds
  // until its element is there. This limit of 120 seconds is what ends a walk that is stuck.
  auto in_time = testing::run_walk(builder, testing::standin_context(), {.seconds = 120, .probe = kProbe});
  // Three outcomes are told apart in order: the program could not run, the time ran out, or the
  // walk ended but reported a failure. Only after these may the fields of the final report be
  // read.
  ASSERT_TRUE(in_time) << in_time.message();
  ASSERT_TRUE(*in_time) << "the walk stopped; it saw:" << testing::listed(steps) << "\nlast page: " << last_page;
  ASSERT_EQ(outcome.value("kind", ""), "done") << outcome.dump(1) << "\nlast page: " << last_page;

  const nlohmann::json& dashboard = outcome["dashboard"];
  EXPECT_EQ(dashboard.value("status", ""), "Done");
  EXPECT_TRUE(dashboard.value("meta", "").starts_with("20 papers")) << dashboard.dump();

  // The sentence begins with its number, so "12 papers made it through." is read as 12. If the
  // page gave no such sentence the text is empty, atoi returns 0 and the next check fails.
  const std::string lead = outcome.value("lead", "");
  const int included = std::atoi(lead.c_str());
  // Some papers must be on each side. With all 20 included or none, the counts below could agree
  // without showing that the two groups are kept apart.
  EXPECT_GT(included, 0) << lead;
  EXPECT_LT(included, 20) << lead;

  std::vector<std::string> papers = outcome["papers"].get<std::vector<std::string>>();
  // Both lists are sorted because the order of the table does not matter here. Comparing whole
  // lists, not sets, still catches a paper shown twice in place of another.
  std::sort(papers.begin(), papers.end());
  std::sort(titles.begin(), titles.end());
  EXPECT_EQ(papers, titles);
  // With 12 included, 12 cells must start with "Incl" and 8 with "Excl". The two add up to 20, so
  // none of the 20 rows can be left undecided.
  EXPECT_EQ(count_starting(outcome["decisions"], "Incl"), included) << outcome["decisions"].dump();
  EXPECT_EQ(count_starting(outcome["decisions"], "Excl"), 20 - included) << outcome["decisions"].dump();

  const auto& exports = outcome["exports"];
  // The labels carry the counts in their text, so for 12 included they are "All (20)", "Included
  // (12)" and "Excluded (8)". Each must be present as a whole label; their order, or a further
  // button, does not matter.
  for (const std::string& label : {std::string("All (20)"), "Included (" + std::to_string(included) + ")",
                                   "Excluded (" + std::to_string(20 - included) + ")"})
    EXPECT_NE(std::find(exports.begin(), exports.end(), label), exports.end()) << label << " in " << exports.dump();

  // With no duplicates, all 20 identified records are screened, and excluded and included must add
  // up to 20 again. The whole object is compared, so a box where the walk found no number,
  // reported as null, fails too.
  const nlohmann::json expected_prisma = {{"identified", 20},
                                          {"duplicates", 0},
                                          {"screened", 20},
                                          {"screen_excluded", 20 - included},
                                          {"included", included}};
  EXPECT_EQ(outcome["prisma"], expected_prisma);
}

}  // namespace
}  // namespace app_lib
