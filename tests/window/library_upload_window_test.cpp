// The full-text upload of the real program in a real window, against the service stand-in and
// its HTTPS storage on loopback (as a local build has them): a PDF from a Debian package comes
// into the library through the watched folder, "Upload from library" sends it through the
// program, and a second PDF given to the page's file input goes from the web view itself. The
// storage receives both, byte for byte.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/digest.hpp"
#include "config/build_settings.hpp"
#include "lib/commands.hpp"
#include "service_standins.hpp"
#include "standin_walk.hpp"
#include "support/temp_folder.hpp"
#include "vault/agreement.hpp"
#include "vault/commands/upload.hpp"

namespace app_lib {
namespace {

// This file is both copied into the watched folder and hashed at the end, when it is compared with
// what the storage received first.
constexpr const char* kLibraryPdf = "/usr/share/doc/libtasn1-doc/libtasn1.pdf";
// The package's own format document: whatever PDF its documentation folder holds.
constexpr const char* kPagePdfFolder = "/usr/share/doc/shared-mime-info";

// With several PDFs in the folder the pick is whichever the directory lists first, an order the
// system does not promise. A folder that can't be opened sets the error code and gives an empty
// range, so it ends like a folder with no PDF: an empty string.
std::string first_pdf_in(const char* folder) {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec))
    if (entry.path().extension() == ".pdf") return entry.path().string();
  return {};
}

// Binary mode keeps the bytes as they are, which the digests rely on. A file that can't be opened
// gives an empty string, not an error.
std::string read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// libcurl may hand over one reply in several pieces, so each is appended. Returning a count other
// than the one given would make libcurl abort the transfer.
std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
  static_cast<std::string*>(out)->append(data, size * count);
  return size * count;
}

// What the service stand-in's storage received: its control's uploads.
nlohmann::json storage_uploads() {
  // The transfer's result is not looked at: if it fails, the reply stays empty or cut short, the
  // parse below yields no object, and the caller gets an empty array.
  std::string reply;
  CURL* curl = curl_easy_init();
  const std::string url = "http://127.0.0.1:" + std::to_string(STANDIN_API_PORT) + "/__control/storage/uploads";
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
  curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  // With exceptions off, bad JSON becomes a discarded value, for which is_object is false.
  const auto parsed = nlohmann::json::parse(reply, nullptr, false);
  return parsed.is_object() ? parsed.value("uploads", nlohmann::json::array()) : nlohmann::json::array();
}

// Header names compare without regard to case, but just the recorded name is lowered, so the
// caller must pass its own in lower case: a recorded "Origin" matches "origin". Each header is
// expected as a pair with its name first.
bool has_header(const nlohmann::json& upload, std::string name) {
  for (const auto& pair : upload["headers"]) {
    std::string key = pair[0].get<std::string>();
    // The unsigned char parameter matters: tolower is undefined for a negative char.
    std::transform(key.begin(), key.end(), key.begin(), [](unsigned char c) { return std::tolower(c); });
    if (key == name) return true;
  }
  return false;
}

// What the page shows, as the probe reports it.
constexpr const char* kProbe = R"((() => {
  const text = (el) => (el?.textContent ?? "").trim();
  const buttons = [...document.querySelectorAll("button")];
  const fullText = document.querySelector('[data-task="full_text"]');
  const picker = [...document.querySelectorAll('[role="dialog"]')].find((d) => text(d).startsWith("Upload from library"));
  const library = [...document.querySelectorAll(".pdf-upload button")].find((b) => text(b) === "Upload from library");
  fetch("ipc://localhost/test_state", {
    method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({
      kind: "page",
      href: location.href,
      started: document.documentElement.dataset.folvendrixStarted ?? null,
      h1: text(document.querySelector("h1")),
      gate: !!document.querySelector('[data-sign-in-gate="sign-in"]'),
      layout: !!document.querySelector("[data-signed-in-layout]"),
      newTask: buttons.some((b) => text(b) === "New task"),
      review: !!document.querySelector('[data-kind="review"]'),
      fullText: !!fullText && fullText.getAttribute("aria-disabled") !== "true",
      pdfInput: !!document.querySelector('[data-testid="pdf-input"]'),
      fromLibrary: library ? (library.disabled ? "disabled" : "enabled") : "none",
      picker: picker ? [...picker.querySelectorAll("label")].map(text) : null,
      ready: text(document.querySelector(".pdf-totals__ready")),
      rows: [...document.querySelectorAll('[data-testid="pdf-row"]')].map(text),
      alerts: [...document.querySelectorAll('[role="alert"]')].map(text).join(" | "),
    }) });
})();)";

// The desktop's own command, called as the page calls it, then the answer sent to the test.
std::string call_and_report(const std::string& command, const std::string& args, const std::string& kind) {
  // The arguments are pasted between single quotes in the script, so they must hold no single
  // quote or backslash. The answer travels as text inside the report, so a JSON answer has to be
  // parsed a second time by whoever reads its body.
  return "fetch('ipc://localhost/" + command +
         "', { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: '" + args +
         "' }).then(async (r) => fetch('ipc://localhost/test_state', { method: 'POST', headers: { 'Content-Type': "
         "'application/json' }, body: JSON.stringify({ kind: '" +
         kind + "', status: r.status, body: await r.text() }) }));";
}

// Clicks what the selector finds first.
std::string click(const std::string& selector) {
  // Dumping the selector as JSON gives a quoted and escaped script string, so selectors may hold
  // double quotes. When nothing matches, the click is silently skipped.
  return "document.querySelector(" + nlohmann::json(selector).dump() + ")?.click();";
}

std::string click_starting(const std::string& start) {
  // The label's start is pasted in unescaped and must hold no single quote. A disabled button is
  // passed over, and no match means no click, so the caller has to notice and try again if it
  // needs to.
  return "[...document.querySelectorAll('button')].find((b) => (b.textContent ?? '').trim().startsWith('" + start +
         "') && !b.disabled)?.click();";
}

// Ticks the picker's entry whose label begins with the title, then its confirm button.
std::string pick(const std::string& title) {
  // This may run again on each report while the picker is open. A box already ticked is left
  // alone, since a second click would untick it. If the confirm button has not yet taken its
  // "Upload 1 PDF" label when the box is ticked, a later run finds it. The title comes from the
  // imported item, so it is escaped.
  return "(() => { const dialog = [...document.querySelectorAll('[role=\"dialog\"]')].find((d) => "
         "(d.textContent ?? '').trim().startsWith('Upload from library')); const box = "
         "[...(dialog?.querySelectorAll('label') ?? [])].find((l) => (l.textContent ?? '').trim().startsWith(" +
         nlohmann::json(title).dump() +
         "))?.control; if (box && !box.checked) box.click(); [...(dialog?.querySelectorAll('button') ?? [])].find((b) "
         "=> (b.textContent ?? '').trim() === 'Upload 1 PDF' && !b.disabled)?.click(); })();";
}

// The page's file input given a file, as its picker would: the page sends it itself. The bytes
// come from the test's own command.
std::string give_page_file(const std::string& name) {
  // A script can fill a file input only with a FileList, which the DataTransfer supplies. Setting
  // the files fires no event by itself, so the change event is sent by hand, and it bubbles to
  // reach listeners further up the page.
  return "fetch('ipc://localhost/test_file', { method: 'POST' }).then((r) => r.arrayBuffer()).then((bytes) => { "
         "const input = document.querySelector('[data-testid=\"pdf-input\"]'); const files = new DataTransfer(); "
         "files.items.add(new File([bytes], '" +
         name +
         "', { type: 'application/pdf' })); input.files = files.files; input.dispatchEvent(new Event('change', { "
         "bubbles: true })); });";
}

TEST(LibraryUploadWindow, TheLibrarysPdfAndThePagesFileBothReachTheStorage) {
  // An empty result is caught by the check below, since an empty path is no regular file; the
  // message then names the folder instead.
  const std::string page_pdf = first_pdf_in(kPagePdfFolder);
  for (const std::string& pdf : {std::string(kLibraryPdf), page_pdf})
    ASSERT_TRUE(std::filesystem::is_regular_file(pdf))
        << (pdf.empty() ? kPagePdfFolder : pdf) << ": a PDF installed by scripts/setup.sh";
  testing::FreshHome home("folvendrix-library-upload");
  ASSERT_TRUE(home.ready());
  home.own_xdg_folders();
  // The watched folder: the user's downloads, where the PDF already lies.
  const std::filesystem::path downloads = std::filesystem::path(::getenv("HOME")) / "Downloads";
  std::filesystem::create_directories(downloads);
  // The file lies here before the watch begins, which is why the watch command later asks for
  // existing files as well.
  std::filesystem::copy_file(kLibraryPdf, downloads / "libtasn1.pdf");

  testing::TempFolder certificates("folvendrix-storage-certs");
  const std::string ca = (certificates.path() / "ca.pem").string();
  const std::string cert = (certificates.path() / "cert.pem").string();
  testing::ServiceStandIns standins({"--storage-port", "0", "--storage-ca-out", ca, "--storage-cert-out", cert,
                                     "--storage-bucket", config::settings::pdf_bucket});
  ASSERT_TRUE(standins.started()) << "the stand-ins did not start on 127.0.0.1:" << STANDIN_API_PORT;
  const std::string storage_origin = "https://127.0.0.1:" + std::to_string(standins.info().value("storagePort", 0));

  // The settings a local build has, for this run's storage port and certificates.
  vault::UploadSettings upload = vault::builtin_upload_settings();
  upload.destination.local_origin = storage_origin;
  // The two senders get their trust separately: the program's transfer through this CA file, the
  // web view through the host certificate added below.
  upload.transport.ca_file = ca;
  frame::gtk::GtkOptions gtk{.console_to_stdout = true};
  gtk.host_certificates.push_back({"127.0.0.1", cert});

  // The walk goes through these in order. A report that does not show what the current phase waits
  // for changes nothing, so late or repeated reports do no harm.
  enum class Phase { Licence, Watching, Importing, SigningIn, NewTask, Review, FullText, Picker, Page, Done };
  Phase phase = Phase::Licence;
  testing::WayIn way_in;
  std::vector<std::string> steps;
  std::string last_page, last_answer, title;
  // Read once, so the bytes served to the page are the same ones hashed at the end.
  const std::string page_bytes = read_file(page_pdf.c_str());

  frame::Builder builder = testing::standin_builder();
  // The handler holds the locals above by reference; they outlive the run because it ends inside
  // this test.
  builder.invoke_handler([&](frame::Invoke& call) {
    if (call.request.command == "test_file") {
      // Sent raw, not as JSON, so the page's arrayBuffer gets the PDF unchanged.
      call.responder.respond(frame::InvokeResponse::raw({page_bytes.begin(), page_bytes.end()}));
      return true;
    }
    // Whatever is not the test's own command goes to the program's handler, so the walk exercises
    // the real commands.
    if (call.request.command != "test_state") return invoke_handler(call);
    const nlohmann::json state = testing::take_report(call);
    const std::string kind = state.value("kind", "");
    auto step = [&](Phase next, const std::string& what) {
      phase = next;
      steps.push_back(what);
    };
    // Answers to commands carry their own kind and count just in the phase that asked for them. A
    // refused answer leaves the phase as it was and stays in last_answer for the failure message.
    if (kind != "page") {
      last_answer = state.dump();
      if (kind == "eula" && phase == Phase::Licence && state.value("status", 0) == 200) {
        step(Phase::Watching, "licence accepted");
        call.window.eval(call_and_report("vault_watch", R"({"source":"downloads","includeExisting":true})", "watch"));
      } else if (kind == "watch" && phase == Phase::Watching && state.value("status", 0) == 200) {
        step(Phase::Importing, "watching the downloads");
      } else if (kind == "vault" && phase == Phase::Importing) {
        const auto snapshot = nlohmann::json::parse(state.value("body", ""), nullptr, false);
        for (const auto& item : snapshot.is_object() ? snapshot["items"] : nlohmann::json::array()) {
          // Items without a filename are passed over. If none has one yet, the phase stays and the
          // next page report asks for the list again.
          if (item.value("filename", "").empty()) continue;
          // Kept because the picker's entry is later found by this title.
          title = item.value("title", "");
          step(Phase::SigningIn, "imported: " + title);
          break;
        }
      }
      return true;
    }
    last_page = state.dump();
    // Read as a JSON value because the probe sends null until the page has started, and reading
    // null as a string would throw.
    const bool started = state.value("started", nlohmann::json()) == "1";
    switch (phase) {
      case Phase::Licence:
        if (started && state.value("h1", "") == "Folvendrix Library")
          call.window.eval(call_and_report(
              "eula_accept", std::string(R"({"version":")") + vault::kAgreementVersion + R"("})", "eula"));
        break;
      // The watch command was sent once, with the licence's answer; its own answer moves the walk
      // on.
      case Phase::Watching: break;
      // Each page report asks for the list once more, which polls until the import has finished.
      case Phase::Importing: call.window.eval(call_and_report("vault_list", "{}", "vault")); break;
      case Phase::SigningIn:
        if (way_in.signed_in(state, call.window, steps) && state.value("newTask", false)) {
          phase = Phase::NewTask;
          call.window.eval(click_starting("New task"));
        }
        break;
      case Phase::NewTask:
        // The picker is looked for first, so that once it is open the "New task" button is not
        // clicked again.
        if (state.value("review", false)) {
          step(Phase::Review, "task picker");
          call.window.eval(click("[data-kind=\"review\"]"));
        } else if (state.value("newTask", false)) {
          // The first click may have come while the signed-in page still settled.
          call.window.eval(click_starting("New task"));
        }
        break;
      case Phase::Review:
        if (state.value("fullText", false)) {
          step(Phase::FullText, "systematic review tasks");
          call.window.eval(click("[data-task=\"full_text\"]"));
        }
        break;
      case Phase::FullText:
        // The button must be enabled, not just present: the click skips a disabled one, and the
        // next phase does not repeat it.
        if (state.value("pdfInput", false) && state.value("fromLibrary", "") == "enabled") {
          step(Phase::Picker, "full-text upload");
          call.window.eval(click_starting("Upload from library"));
        }
        break;
      case Phase::Picker:
        if (state["picker"].is_array()) call.window.eval(pick(title));
        // The page's file is given only after the library's is ready. This fixes the order of the
        // two uploads, on which the checks by index below depend.
        if (state.value("ready", "") == "1 of 1 ready") {
          step(Phase::Page, "sent from the library");
          call.window.eval(give_page_file("format-document.pdf"));
        }
        break;
      case Phase::Page:
        if (state.value("ready", "") == "2 of 2 ready") {
          step(Phase::Done, "sent from the page");
          call.window.close();
        }
        break;
      case Phase::Done: break;
    }
    return true;
  });
  // The test's two commands are named to the context along with the storage origin, and the upload
  // settings are handed to the app in the before hook.
  auto in_time = testing::run_walk(
      builder, testing::standin_context({"test_state", "test_file"}, storage_origin),
      {.seconds = 200, .probe = kProbe, .gtk = std::move(gtk), .before = [&](frame::App& app) { app.manage(upload); }});
  // The result answers two questions: first whether the run itself succeeded, then, by its value,
  // whether the walk ended within its seconds.
  ASSERT_TRUE(in_time) << in_time.message();
  const std::string seen = testing::listed(steps);
  EXPECT_TRUE(*in_time) << "the walk stopped; it saw:" << seen << "\nlast page: " << last_page
                        << "\nlast answer: " << last_answer;
  EXPECT_EQ(phase, Phase::Done) << seen;

  const nlohmann::json uploads = storage_uploads();
  std::vector<nlohmann::json> stored;
  // Uploads answered with another status are left out of the count, but the failure message below
  // lists them all.
  for (const auto& u : uploads)
    if (u.value("status", 0) == 200) stored.push_back(u);
  // This must stop the test on failure, since both entries are indexed below.
  ASSERT_EQ(stored.size(), 2u) << uploads.dump(1);
  // The slash at each end makes the whole first path segment match: a bucket "a" gives "/a/",
  // which "/ab/file" does not start with.
  const std::string bucket_path = std::string("/") + config::settings::pdf_bucket + "/";
  // The library's PDF was sent by the program (no page origin), then the page's file by the page.
  EXPECT_EQ(stored[0].value("body_sha256", ""), base::sha256_hex(read_file(kLibraryPdf)));
  // Browsers add an Origin header to a cross-origin upload, so its absence here and its presence
  // on the second entry tell the two senders apart.
  EXPECT_FALSE(has_header(stored[0], "origin")) << stored[0].dump();
  EXPECT_TRUE(stored[0].value("url", "").starts_with(bucket_path)) << stored[0].dump();
  EXPECT_EQ(stored[1].value("body_sha256", ""), base::sha256_hex(page_bytes));
  EXPECT_TRUE(has_header(stored[1], "origin")) << stored[1].dump();
}

}  // namespace
}  // namespace app_lib
