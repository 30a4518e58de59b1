// The Get papers page of the real program in a real window, built against the local stand-ins:
// signed in, licence accepted, one browser paired, one pasted DOI whose free copy the scholarly
// stand-in serves. "Start" runs the real run; the row says the free copy was found and the
// saved PDF lands in the library, filed in the day's pasted-list collection.
#include <gtest/gtest.h>

#include <glib.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "lib/commands.hpp"
#include "service_standins.hpp"
#include "standin_walk.hpp"
#include "support/scholarly_standin.hpp"
#include "vault/agreement.hpp"

namespace app_lib {
namespace {

constexpr const char* kDoi = "10.5555/window.free.1";

// A one-page PDF whose page carries the paper's DOI, with a correct cross-reference table.
std::string pdf_with_doi(const std::string& doi) {
  const std::string text =
      "BT /F1 14 Tf 72 720 Td (A free copy of the paper) Tj ET\nBT /F1 12 Tf 72 696 Td (https://doi.org/" + doi +
      ") Tj ET";
  // Position decides the number: the first entry becomes object 1. References such as "5 0 R" rely
  // on this order, so a new object belongs at the end. The stream's length counts only its text,
  // not the line end before endstream.
  const std::vector<std::string> objects = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
      "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
      "<< /Length " + std::to_string(text.size()) + " >>\nstream\n" + text + "\nendstream",
  };
  std::string pdf = "%PDF-1.4\n";
  std::vector<std::size_t> offsets;
  for (std::size_t i = 0; i < objects.size(); ++i) {
    // Taken before the object is added, so it is the byte where the object begins. The header line
    // is 9 bytes long, which puts object 1 at offset 9.
    offsets.push_back(pdf.size());
    pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const std::size_t xref = pdf.size();
  // The table counts one more than the objects, because entry 0 is the head of the free list: five
  // objects give 6.
  pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
  for (std::size_t at : offsets) {
    char line[24];
    // The format fixes each entry at 20 bytes, so offset 9 is written as "0000000009 00000 n " and
    // a line feed. The space before the line feed is part of that length. The buffer of 24 also
    // has room for the closing zero.
    std::snprintf(line, sizeof line, "%010zu 00000 n \n", at);
    pdf += line;
  }
  pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
         std::to_string(xref) + "\n%%EOF\n";
  return pdf;
}

// In local time, as the collection is named after the user's day and not the day in UTC.
std::string local_day() {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &tm);
  return day;
}

// What the page shows, as the probe reports it.
constexpr const char* kProbe = R"((() => {
  const text = (el) => (el?.textContent ?? "").trim();
  const licence = [...document.querySelectorAll('[role="dialog"]')].some((d) => text(d).includes("End User License Agreement"));
  const start = [...document.querySelectorAll("button")].find((b) => text(b) === "Start");
  fetch("ipc://localhost/test_state", {
    method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      kind: "page",
      href: location.href,
      started: document.documentElement.dataset.folvendrixStarted ?? null,
      h1: text(document.querySelector("h1")),
      licence,
      gate: !!document.querySelector('[data-sign-in-gate="sign-in"]'),
      layout: !!document.querySelector("[data-signed-in-layout]"),
      paste: !!document.querySelector("textarea"),
      browser: text(document.querySelector(".get-papers__browser")),
      start: start ? (start.disabled ? "disabled" : "enabled") : "none",
      rows: [...document.querySelectorAll(".get-papers__row")].map((r) => ({ key: r.dataset.key, text: text(r) })),
      filed: text(document.querySelector('[aria-label="Filed PDFs"]')),
      alerts: [...document.querySelectorAll('[role="alert"]')].map(text).join(" | "),
    }) });
})();)";

// The desktop's own command, called as the page calls it, then the answer sent to the test.
std::string call_and_report(const std::string& command, const std::string& args, const std::string& kind) {
  // The arguments go between single quotes in the script, so they must hold no single quote or
  // backslash. The answer's body is sent on as text, so JSON in it has to be parsed a second time.
  // The kind tells the handler which command was answered.
  return "fetch('ipc://localhost/" + command +
         "', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '" + args +
         "' }).then(async (r) => fetch('ipc://localhost/test_state', { method: 'POST', headers: { 'Content-Type': "
         "'application/json' }, body: JSON.stringify({ kind: '" +
         kind + "', status: r.status, body: await r.text() }) }));";
}

// Does nothing when there is no enabled Start button.
constexpr const char* kClickStart =
    R"([...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Start" && !b.disabled)?.click();)";

std::string paste(const std::string& text) {
  // The value is set through the prototype's own setter, which passes by any value property placed
  // on the element itself. The input event then tells the page of the change, as typing would. The
  // text stands between single quotes, so it must not contain one.
  return "(() => { const box = document.querySelector('textarea'); const set = Object.getOwnPropertyDescriptor("
         "HTMLTextAreaElement.prototype, 'value').set; set.call(box, '" +
         text + "'); box.dispatchEvent(new Event('input', { bubbles: true })); })();";
}

// A machine of phases moved on by reports. The probe's page reports and the answers to the test's
// own commands both come in as test_state, and each acts only in the phase that waits for it, so
// late or repeated ones change nothing.
TEST(GetPapersWindow, APastedDoiGetsItsFreeCopyFiledInTheDaysList) {
  testing::FreshHome home("folvendrix-get-papers");
  ASSERT_TRUE(home.ready());
  home.own_xdg_folders();
  testing::ServiceStandIns standins;
  ASSERT_TRUE(standins.started()) << "the stand-ins did not start on 127.0.0.1:" << STANDIN_API_PORT;
  testing::ScholarlyStandIn scholarly;
  ASSERT_TRUE(scholarly.started());
  const std::string pdf_url = std::string("https://") + testing::kRepoHost + "/free/window.pdf";
  // The lookup's answer leads to the PDF's address, and the next answer serves that address. The
  // host and path must agree in both, or the run finds no copy.
  scholarly.answer(
      "api.openalex.org", std::string("/works/doi:") + kDoi,
      {{"json", {{"best_oa_location", {{"pdf_url", pdf_url}}}, {"open_access", {{"oa_status", "green"}}}}}});
  scholarly.answer(testing::kRepoHost, "/free/window.pdf",
                   {{"body", pdf_with_doi(kDoi)}, {"contentType", "application/pdf"}});

  enum class Phase { Licence, SigningIn, Pairing, ToPage, Pasting, Starting, Running, Filing, Done };
  Phase phase = Phase::Licence;
  testing::WayIn way_in;
  std::vector<std::string> steps;
  std::string last_page, last_vault, pair_answer;
  // The first is set once the licence dialog has been answered, so the library's heading without a
  // dialog can be read as success. The second is set only when the library lists the filed PDF.
  bool accepted = false, found = false;
  // Fixed once before the run and compared with the collection's name in full.
  const std::string collection_name = "Pasted list " + local_day();

  frame::Builder builder = testing::standin_builder();
  builder.invoke_handler([&](frame::Invoke& call) {
    if (call.request.command != "test_state") return invoke_handler(call);
    const nlohmann::json state = testing::take_report(call);
    const std::string kind = state.value("kind", "");
    auto step = [&](Phase next, const std::string& what) {
      phase = next;
      steps.push_back(what);
    };
    if (kind == "eula") {
      // The accept command may have been sent by more than one page report. Only the first good
      // answer moves the phase.
      if (phase == Phase::Licence && state.value("status", 0) == 200) step(Phase::SigningIn, "licence accepted");
      return true;
    }
    if (kind == "pair") {
      // Kept even when pairing was refused, as the failure message shows it.
      pair_answer = state.dump();
      if (phase == Phase::Pairing && state.value("status", 0) == 200) {
        step(Phase::ToPage, "paired");
        // Stored before the navigation, so that the Get papers page finds the paste source already
        // chosen when it loads.
        call.window.eval("localStorage.setItem('folvendrix.retrieval.source', 'paste');");
        call.window.navigate("folvendrix://localhost/get-papers");
      }
      return true;
    }
    if (kind == "vault") {
      last_vault = state.value("body", "");
      // The library's answer is text within the report, hence this second parse. One that is no
      // object is passed over, and the next page report asks again.
      const auto snapshot = nlohmann::json::parse(last_vault, nullptr, false);
      if (phase != Phase::Filing || !snapshot.is_object()) return true;
      // Stays empty until a collection of that name exists, and then no item counts as filed.
      std::string collection_id;
      for (const auto& c : snapshot["collections"])
        if (c.value("name", "") == collection_name) collection_id = c.value("id", "");
      for (const auto& item : snapshot["items"]) {
        const auto& in = item["collection_ids"];
        const bool filed = !collection_id.empty() && std::find(in.begin(), in.end(), collection_id) != in.end();
        // The item must have a file name as well as belong to the collection, so a bare record
        // without its PDF is not enough.
        if (!item.value("filename", "").empty() && filed) {
          found = true;
          step(Phase::Done, "filed in " + collection_name);
          call.window.close();
        }
      }
      return true;
    }
    last_page = state.dump();
    // A page that has not started yet reports null here, and is left alone until it has.
    const bool started = state.value("started", nlohmann::json()) == "1";
    const std::string h1 = state.value("h1", "");
    switch (phase) {
      case Phase::Licence:
        // The library asks for the licence when a command needs it; on a first start with
        // nothing refused yet it is accepted the way the dialog does, by the page's command.
        if (started && state.value("licence", false)) {
          accepted = true;
          call.window.eval(testing::kAcceptLicence);
        } else if (started && accepted && h1 == "Folvendrix Library") {
          step(Phase::SigningIn, "licence accepted in its dialog");
        } else if (started && h1 == "Folvendrix Library") {
          // Sent again on each page report until an answer with status 200 moves the phase on. The
          // version comes from the program's own constant, so it stays in step with the agreement.
          call.window.eval(call_and_report(
              "eula_accept", std::string(R"({"version":")") + vault::kAgreementVersion + R"("})", "eula"));
        }
        break;
      case Phase::SigningIn:
        if (way_in.signed_in(state, call.window, steps)) {
          // Moved on before the command goes out, so the next page report does not pair a second
          // time.
          phase = Phase::Pairing;
          call.window.eval(call_and_report("connector_pair", R"({"name":"Chrome"})", "pair"));
        }
        break;
      // Only the answer to the pairing command leads on from here. If it is refused, the walk
      // waits until its time runs out.
      case Phase::Pairing: break;
      case Phase::ToPage:
        if (started && state.value("gate", false)) {
          // The page was loaded anew after signing in: the sign-in must hold.
          step(Phase::Done, "the sign-in gate on the page");
          call.window.close();
        } else if (started && state.value("paste", false)) {
          step(Phase::Pasting, "the text area");
          call.window.eval(paste(kDoi));
        }
        break;
      case Phase::Pasting:
        // Both are needed, since a run is to start only with the paired browser shown as
        // connected.
        if (state.value("start", "") == "enabled" && state.value("browser", "") == "Browser connected") {
          step(Phase::Starting, "start enabled");
          call.window.eval(kClickStart);
        } else if (state["rows"].empty()) {
          // The page may still have been settling its stored choices when the text went in.
          call.window.eval(paste(kDoi));
        }
        break;
      case Phase::Starting:
      case Phase::Running:
        for (const auto& row : state["rows"]) {
          if (row.value("text", "").find("Free copy found") != std::string::npos) {
            step(Phase::Filing, "free copy found");
            break;
          }
        }
        // The first report after the click ends Starting, even with no result in the row yet. The
        // check keeps it from overwriting Filing, which the loop above may just have set.
        if (phase == Phase::Starting) phase = Phase::Running;
        break;
      // Asks for the library anew on each page report, as the PDF may be filed some time after the
      // row says it was found.
      case Phase::Filing: call.window.eval(call_and_report("vault_list", "{}", "vault")); break;
      case Phase::Done: break;
    }
    return true;
  });
  auto in_time = testing::run_walk(
      builder, testing::standin_context(),
      {.seconds = 150, .probe = kProbe, .options = {.connector_port = 0, .free_copy_policy = scholarly.policy()}});
  ASSERT_TRUE(in_time) << in_time.message();
  const std::string seen = testing::listed(steps);
  // Expected, not asserted, so a walk that stopped still reports whether the PDF was filed and
  // fetched.
  EXPECT_TRUE(*in_time) << "the walk stopped; it saw:" << seen << "\nlast page: " << last_page
                        << "\npairing: " << pair_answer << "\nlibrary: " << last_vault;
  EXPECT_TRUE(found) << seen;
  const auto asked = scholarly.asked();
  EXPECT_NE(std::find(asked.begin(), asked.end(), std::string(testing::kRepoHost) + "/free/window.pdf"), asked.end());
}

}  // namespace
}  // namespace app_lib
