// The real program's Library page in a real window on libraries of 100, 10,000 and 100,000
// realistic references (title, four authors, a 220-word abstract, citation JSON: about 3.6 KB
// each): the time from start to the first rows shown, the web process's resident memory (its
// peak, and 35 s after the rows), and the idle CPU of the program and of the web process over
// 30 s with nothing changing (from 5 s after the rows showed). Each figure of the larger libraries
// is also printed as its ratio to the first one's in the same round.
//
// The program runs in this process, as the window tests run it, with a probe in the page that
// reports through a bench-only command the moment the list holds rows (after the next frame is
// drawn): the page itself knows when rows are there, which no look at the screen from outside
// can tell as exactly. The probe only watches the page's changes, and stops once it has seen
// the rows, so it neither speeds the page up nor costs anything while idle.
//
// Each run is a process of its own (one GTK application per process) in a fresh profile whose
// vault file was seeded with SQLite before the start.
//
// Usage (under a display: bench/library_window_bench.sh):
//   folvendrix_library_window_bench [rounds] [counts...]   default: 3 rounds of 100 10000 100000
//   FOLVENDRIX_BENCH_LIMIT=<seconds> ends a run that shows no rows by then (default 150).
//   FOLVENDRIX_BENCH_SHOT=<file.png> saves the window as it is once the rows settled.
//   folvendrix_library_window_bench --seed <vault folder> <count> only seeds a vault.
//
// After the idle window each run fetches the listing once more from the page and times its
// steps: the reply's head, its body through text(), the parse, and the body read as a stream.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtk/gtk.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/heap_trim.hpp"
#include "config/app_config.hpp"
#include "embedded_web_files.hpp"
#include "frame/app.hpp"
#include "frame/gtk/gtk_backend.hpp"
#include "lib/commands.hpp"
#include "lib/run.hpp"
#include "process_usage.hpp"
#include "realistic_library.hpp"
#include "vault/listing.hpp"
#include "vault/vault.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace app_lib;
using Clock = std::chrono::steady_clock;
using bench::Usage;
using bench::usage_of;

namespace {

constexpr int kSettleSeconds = 5;
constexpr int kIdleSeconds = 30;
constexpr double kMemoryGuardMiB = 6144;  // a run whose web process grows past this is ended

// Installed once in the page: it reports when it is in place, then once after the first frame
// drawn with rows in the list. It watches the page's own changes rather than being asked from
// outside, since a script run from outside is a task of the page's: asked every 100 ms, it kept
// the page taking in a large reply (the very thing the program's pacing does) and hid its loss.
constexpr const char* kProbe = R"((() => {
  if (window.__benchProbe || location.protocol !== "folvendrix:" || !document.body) return;
  window.__benchProbe = true;
  const post = (command, body) => fetch("ipc://localhost/" + command, {
    method: "POST", headers: { "Content-Type": "application/json" }, body: JSON.stringify(body) });
  const look = () => {
    const rows = document.querySelectorAll('ul[aria-label="References"] > li');
    if (rows.length === 0) return;
    observer.disconnect();
    requestAnimationFrame(() => setTimeout(() => {
      const all = [...document.querySelectorAll("label")].map((l) => l.textContent ?? "").find((t) => t.startsWith("Select all"));
      post("bench_rows", { rows: rows.length, label: all ?? "" });
    }, 0));
  };
  const observer = new MutationObserver(look);
  observer.observe(document, { childList: true, subtree: true });
  post("bench_probe", {});
  look();
})();)";

// After the idle window: one more listing fetched by the page the way the bridge fetches it,
// timed in its steps (the reply's head, its body, the parse).
constexpr const char* kBreakdown = R"((async () => {
  const base = window.__FOLVENDRIX_BRIDGE__.ipcBase;
  const t0 = performance.now();
  const response = await fetch(base + "vault_list", { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
  const t1 = performance.now();
  const text = await response.text();
  const t2 = performance.now();
  const value = JSON.parse(text);
  const t3 = performance.now();
  // The same reply read as a stream and decoded chunk by chunk, for comparison with the body above.
  const streamed = await fetch(base + "vault_list", { method: "POST", headers: { "Content-Type": "application/json" }, body: "{}" });
  const t4 = performance.now();
  const reader = streamed.body.getReader();
  const decoder = new TextDecoder();
  const parts = [];
  let chunks = 0;
  for (;;) {
    const { done, value: chunk } = await reader.read();
    if (done) break;
    parts.push(decoder.decode(chunk, { stream: true }));
    chunks += 1;
  }
  parts.push(decoder.decode());
  const same = parts.join("").length === text.length;
  const t5 = performance.now();
  fetch("ipc://localhost/bench_breakdown", {
    method: "POST", headers: { "Content-Type": "application/json" },
    body: JSON.stringify({ head: (t1 - t0) / 1000, body: (t2 - t1) / 1000, parse: (t3 - t2) / 1000,
                           chars: text.length, items: value.items.length, stream: (t5 - t4) / 1000, same, chunks }) });
})();)";

// ---- the library ------------------------------------------------------------------------

// The web view's content process: a descendant of this one.
std::optional<pid_t> web_process() {
  const auto found = bench::descendants_named(::getpid(), "WebKitWebProces");
  if (found.empty()) return std::nullopt;
  return found.back();
}

// ---- one run --------------------------------------------------------------------------------

struct RunState {
  Clock::time_point start;
  double limit_seconds = 150;
  std::optional<double> rows_seconds;
  nlohmann::json rows_report;
  double web_max_loading = 0;  // the largest resident size seen before the rows
  bool guard_hit = false;
  Usage program_at_rows, web_at_rows, program_before, web_before, program_after, web_after;
  nlohmann::json breakdown;
  std::optional<pid_t> web;
  std::optional<frame::App> app;
  guint probe = 0;
  bool probe_in_place = false;
};

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

gboolean idle_done(gpointer data) {
  auto* s = static_cast<RunState*>(data);
  s->program_after = usage_of(::getpid());
  if (s->web) s->web_after = usage_of(*s->web);
  if (auto w = s->app->get_window("main")) w->eval(kBreakdown);
  // The breakdown's report ends the run; this ends one that never reports.
  g_timeout_add_seconds(
      120,
      [](gpointer data) -> gboolean {
        static_cast<RunState*>(data)->app->exit();
        return G_SOURCE_REMOVE;
      },
      s);
  return G_SOURCE_REMOVE;
}

// The main window's pixels, for a look at the page as the bench saw it.
void save_window(const char* file) {
  GList* all = gtk_window_list_toplevels();
  for (GList* l = all; l != nullptr; l = l->next) {
    GtkWidget* widget = GTK_WIDGET(l->data);
    const char* title = gtk_window_get_title(GTK_WINDOW(widget));
    GdkWindow* gdk = gtk_widget_get_window(widget);
    if (title == nullptr || std::string(title) != "Folvendrix" || gdk == nullptr) continue;
    if (GdkPixbuf* pixels =
            gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk))) {
      gdk_pixbuf_save(pixels, file, "png", nullptr, nullptr);
      g_object_unref(pixels);
    }
  }
  g_list_free(all);
}

gboolean settled(gpointer data) {
  auto* s = static_cast<RunState*>(data);
  if (const char* shot = std::getenv("FOLVENDRIX_BENCH_SHOT")) save_window(shot);
  s->web = web_process();
  s->program_before = usage_of(::getpid());
  if (s->web) s->web_before = usage_of(*s->web);
  g_timeout_add_seconds(kIdleSeconds, idle_done, s);
  return G_SOURCE_REMOVE;
}

gboolean probe_tick(gpointer data) {
  auto* s = static_cast<RunState*>(data);
  if (!s->probe_in_place)
    if (auto w = s->app->get_window("main")) w->eval(kProbe);
  if (!s->web) s->web = web_process();
  if (s->web) {
    const Usage u = usage_of(*s->web);
    s->web_max_loading = std::max(s->web_max_loading, u.rss_mib);
    s->guard_hit = s->guard_hit || u.rss_mib > kMemoryGuardMiB;
  }
  if (s->guard_hit || since(s->start) > s->limit_seconds) {
    if (s->web) s->web_after = usage_of(*s->web);
    s->probe = 0;
    s->app->exit();
    return G_SOURCE_REMOVE;
  }
  return G_SOURCE_CONTINUE;
}

// One start of the program on the profile the environment names; prints one JSON line.
int run_one(double limit_seconds) {
  // Started as run() starts the program (FOLVENDRIX_BENCH_ALL_ARENAS=1 keeps glibc's default, to
  // compare), so what is timed is what a user of the program waits for.
  if (std::getenv("FOLVENDRIX_BENCH_ALL_ARENAS") == nullptr) base::limit_heap_arenas();
  RunState state;
  state.start = Clock::now();
  state.limit_seconds = limit_seconds;
  frame::AppContext context = config::build_app_context(generated::embedded_web_files());
  frame::ResolvedCommand entry;
  entry.windows.emplace_back("main");
  context.authority.allowed["bench_rows"].push_back(entry);
  context.authority.allowed["bench_breakdown"].push_back(entry);
  context.authority.allowed["bench_probe"].push_back(entry);

  frame::Builder builder = assemble_builder({}, {});
  builder.invoke_handler([&](frame::Invoke& call) {
    if (call.request.command == "bench_breakdown") {
      call.responder.respond(frame::InvokeResponse::json(nullptr));
      state.breakdown = nlohmann::json::parse(call.request.body.begin(), call.request.body.end(), nullptr, false);
      state.app->exit();
      return true;
    }
    if (call.request.command == "bench_probe") {
      call.responder.respond(frame::InvokeResponse::json(nullptr));
      state.probe_in_place = true;
      return true;
    }
    if (call.request.command != "bench_rows") return invoke_handler(call);
    call.responder.respond(frame::InvokeResponse::json(nullptr));
    if (state.rows_seconds) return true;
    state.rows_seconds = since(state.start);
    state.rows_report = nlohmann::json::parse(call.request.body.begin(), call.request.body.end(), nullptr, false);
    if (state.probe != 0) g_source_remove(state.probe);
    state.probe = 0;
    if (!state.web) state.web = web_process();
    state.program_at_rows = usage_of(::getpid());
    if (state.web) state.web_at_rows = usage_of(*state.web);
    state.web_max_loading = std::max(state.web_max_loading, state.web_at_rows.rss_mib);
    g_timeout_add_seconds(kSettleSeconds, settled, &state);
    return true;
  });
  builder.setup([&](frame::App& app) -> Result<void> {
    state.app = app;
    state.probe = g_timeout_add(100, probe_tick, &state);
    return setup_hook_with({.connector_port = 0})(app);
  });
  auto ran = builder.run(std::move(context), frame::gtk::make_backend({}));
  if (!ran) {
    std::fprintf(stderr, "the program did not run: %s\n", ran.message().c_str());
    return 1;
  }
  const auto percent = [](const Usage& before, const Usage& after) {
    return 100.0 * (after.cpu_seconds - before.cpu_seconds) / kIdleSeconds;
  };
  nlohmann::json out;
  out["shown"] = state.rows_seconds.has_value();
  out["rows_seconds"] = state.rows_seconds ? nlohmann::json(*state.rows_seconds) : nlohmann::json(since(state.start));
  // The moment of the rows on the monotonic clock every process shares: the driver takes it from
  // the moment it spawned this process, which also counts the program's loading before main.
  if (state.rows_seconds)
    out["rows_at_ns"] = std::chrono::duration_cast<std::chrono::nanoseconds>(
                            (state.start + std::chrono::duration_cast<Clock::duration>(
                                               std::chrono::duration<double>(*state.rows_seconds)))
                                .time_since_epoch())
                            .count();
  out["label"] = state.rows_report.is_object() ? state.rows_report.value("label", "") : "";
  out["guard"] = state.guard_hit;
  out["web_rss_mib"] = state.web_after.rss_mib;
  out["web_peak_mib"] = std::max(state.web_after.peak_mib, state.web_max_loading);
  out["program_rss_mib"] = state.program_after.rss_mib;
  out["program_cpu_to_rows"] = state.program_at_rows.cpu_seconds;
  out["web_cpu_to_rows"] = state.web_at_rows.cpu_seconds;
  if (state.breakdown.is_object()) out["breakdown"] = state.breakdown;
  if (state.rows_seconds && state.program_after.cpu_seconds > 0) {
    out["program_idle_cpu"] = percent(state.program_before, state.program_after);
    out["web_idle_cpu"] = state.web ? percent(state.web_before, state.web_after) : -1.0;
  }
  std::printf("RESULT %s\n", out.dump().c_str());
  std::fflush(stdout);
  return 0;
}

// ---- the driver -----------------------------------------------------------------------------

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// What vault_list's body costs in the program alone: the listing's JSON from the seeded file.
void list_time(const fs::path& root) {
  auto opened = vault::open_vault(root);
  if (!opened) return;
  std::vector<double> times;
  std::size_t bytes = 0;
  for (int i = 0; i < 3; ++i) {
    const auto start = Clock::now();
    auto reply = vault::list_library_json(**opened);
    times.push_back(since(start));
    if (reply) bytes = reply->size();
  }
  std::printf("  vault_list reply %.0f MB, made in %.2f s in the program (median of 3)\n", double(bytes) / 1e6,
              median(times));
  std::fflush(stdout);
}

// Runs this program with --one in `profile`; the child's JSON line, or null.
nlohmann::json spawn_run(const char* self, const fs::path& profile, double limit) {
  std::vector<std::string> env_text = {"HOME=" + profile.string(),
                                       "LOCALAPPDATA=" + (profile / "local").string(),
                                       "XDG_CONFIG_HOME=" + (profile / ".config").string(),
                                       "XDG_DATA_HOME=" + (profile / ".local/share").string(),
                                       "XDG_CACHE_HOME=" + (profile / ".cache").string(),
                                       "NO_AT_BRIDGE=1"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv = *e;
    const std::string key = kv.substr(0, kv.find('='));
    if (key != "HOME" && key != "LOCALAPPDATA" && key.rfind("XDG_", 0) != 0 && key != "NO_AT_BRIDGE")
      env_text.push_back(kv);
  }
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string one = "--one", limit_text = std::to_string(limit), program = self;
  std::vector<char*> args = {program.data(), one.data(), limit_text.data(), nullptr};

  int out[2];
  if (pipe(out) != 0) return nullptr;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const auto spawned_at = Clock::now();
  const int spawned = posix_spawn(&pid, self, &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    return nullptr;
  }
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  const auto at = text.rfind("RESULT ");
  if (at == std::string::npos) return nullptr;
  auto result = nlohmann::json::parse(text.substr(at + 7, text.find('\n', at) - at - 7), nullptr, false);
  if (result.is_object() && result.contains("rows_at_ns"))
    result["from_start_seconds"] =
        double(result["rows_at_ns"].get<std::int64_t>() -
               std::chrono::duration_cast<std::chrono::nanoseconds>(spawned_at.time_since_epoch()).count()) /
        1e9;
  return result;
}

struct Figures {
  std::vector<double> rows, from_start, web_rss, web_peak, program_cpu, web_cpu, heads, bodies, parses, streams;
};

// min / median / max, with `digits` decimals.
std::string spread(std::vector<double> v, int digits) {
  if (v.empty()) return "-";
  std::sort(v.begin(), v.end());
  char text[96];
  std::snprintf(text, sizeof text, "%.*f / %.*f / %.*f", digits, v.front(), digits, median(v), digits, v.back());
  return text;
}

// a[i] / b[i] for the rounds both have.
std::vector<double> ratios(const std::vector<double>& a, const std::vector<double>& b) {
  std::vector<double> out;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i)
    if (b[i] > 0) out.push_back(a[i] / b[i]);
  return out;
}

// One run's line, and its figures kept.
void report_run(int count, int run, const nlohmann::json& r, Figures& f) {
  if (!r.is_object()) {
    std::printf("  %d, round %d: no result\n", count, run);
    return;
  }
  const bool shown = r.value("shown", false);
  std::printf(
      "  %d, round %d: %s %.2f s (%.2f s from the process's spawn; %s), web process %.0f MiB resident "
      "(peak %.0f MiB)",
      count, run, shown ? "first rows at" : "no rows by", r.value("rows_seconds", 0.0),
      r.value("from_start_seconds", 0.0), r.value("label", "").c_str(), r.value("web_rss_mib", 0.0),
      r.value("web_peak_mib", 0.0));
  if (r.contains("web_idle_cpu"))
    std::printf(", idle CPU program %.1f %% web %.1f %%", r.value("program_idle_cpu", 0.0),
                r.value("web_idle_cpu", 0.0));
  if (shown)
    std::printf("\n         CPU until then: program %.1f s, web process %.1f s", r.value("program_cpu_to_rows", 0.0),
                r.value("web_cpu_to_rows", 0.0));
  if (r.contains("breakdown") && r["breakdown"].is_object()) {
    const auto& b = r["breakdown"];
    std::printf(
        "\n         one more listing fetched by the page: head %.2f s, body %.2f s, parse %.2f s; read as a stream "
        "%.2f s after its head (%.0f chunks%s)",
        b.value("head", 0.0), b.value("body", 0.0), b.value("parse", 0.0), b.value("stream", 0.0),
        b.value("chunks", 0.0), b.value("same", false) ? "" : ", NOT the same text");
    f.streams.push_back(b.value("stream", 0.0));
    f.heads.push_back(b.value("head", 0.0));
    f.bodies.push_back(b.value("body", 0.0));
    f.parses.push_back(b.value("parse", 0.0));
  }
  if (r.value("guard", false)) std::printf(" [ended: web process past %.0f MiB]", kMemoryGuardMiB);
  std::printf("\n");
  std::fflush(stdout);
  if (!shown) return;
  f.rows.push_back(r.value("rows_seconds", 0.0));
  f.from_start.push_back(r.value("from_start_seconds", 0.0));
  f.web_rss.push_back(r.value("web_rss_mib", 0.0));
  f.web_peak.push_back(r.value("web_peak_mib", 0.0));
  f.program_cpu.push_back(r.value("program_idle_cpu", 0.0));
  f.web_cpu.push_back(r.value("web_idle_cpu", 0.0));
}

}  // namespace

// Each round starts the program once on each library, the order turning from round to round, so
// load from other work on the machine falls on all alike; the first count given is the one the
// others are compared with, round by round.
int main(int argc, char** argv) {
  if (argc >= 3 && std::string(argv[1]) == "--one") return run_one(std::atof(argv[2]));
  // A seeded vault folder for other benches that start the program themselves.
  if (argc == 4 && std::string(argv[1]) == "--seed") {
    bench::seed_realistic_library(argv[2], std::atoi(argv[3]));
    return 0;
  }
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {100, 10'000, 100'000};
  const char* limit_env = std::getenv("FOLVENDRIX_BENCH_LIMIT");
  const double limit = limit_env ? std::atof(limit_env) : 150;

  char pattern[] = "/tmp/folvendrix-library-bench-XXXXXX";
  if (mkdtemp(pattern) == nullptr) return 1;
  const fs::path work = pattern;
  const std::string identifier = config::build_app_context(generated::embedded_web_files()).config.identifier;

  for (const int count : counts) {
    const fs::path seeded = work / ("vault-" + std::to_string(count));
    const auto seed_start = Clock::now();
    const std::size_t bytes = bench::seed_realistic_library(seeded, count);
    std::printf("%d references, %.0f MB of fields, seeded in %.1f s\n", count, double(bytes) / 1e6, since(seed_start));
    std::fflush(stdout);
    list_time(seeded);
  }
  std::vector<Figures> figures(counts.size());
  for (int run = 1; run <= runs; ++run) {
    for (std::size_t k = 0; k < counts.size(); ++k) {
      const std::size_t at = run % 2 == 1 ? k : counts.size() - 1 - k;
      const fs::path profile = work / "profile";
      fs::remove_all(profile);
      fs::create_directories(profile / "local" / identifier);
      fs::copy(work / ("vault-" + std::to_string(counts[at])), profile / "local" / identifier / "vault",
               fs::copy_options::recursive);
      report_run(counts[at], run, spawn_run(argv[0], profile, limit), figures[at]);
    }
  }

  std::printf("\nmin / median / max over %d rounds; ratio = against %d references in the same round\n", runs,
              counts.front());
  for (std::size_t k = 0; k < counts.size(); ++k) {
    const Figures& f = figures[k];
    const Figures& floor = figures.front();
    std::printf("%d: first rows %s s", counts[k], spread(f.rows, 2).c_str());
    if (k > 0) std::printf(" (ratio %s)", spread(ratios(f.rows, floor.rows), 2).c_str());
    std::printf(", from the process's spawn %s s", spread(f.from_start, 2).c_str());
    if (k > 0) std::printf(" (ratio %s)", spread(ratios(f.from_start, floor.from_start), 2).c_str());
    std::printf("; web process peak %s MiB", spread(f.web_peak, 0).c_str());
    if (k > 0) std::printf(" (ratio %s)", spread(ratios(f.web_peak, floor.web_peak), 2).c_str());
    std::printf(", after %d s idle %s MiB", kSettleSeconds + kIdleSeconds, spread(f.web_rss, 0).c_str());
    if (k > 0) std::printf(" (ratio %s)", spread(ratios(f.web_rss, floor.web_rss), 2).c_str());
    std::printf("; idle CPU over %d s: program %s %%, web process %s %% of one core\n", kIdleSeconds,
                spread(f.program_cpu, 1).c_str(), spread(f.web_cpu, 1).c_str());
    if (!f.heads.empty())
      std::printf("%d: the listing fetched by the page: head %s s, body %s s, parse %s s; as a stream %s s\n",
                  counts[k], spread(f.heads, 2).c_str(), spread(f.bodies, 2).c_str(), spread(f.parses, 2).c_str(),
                  spread(f.streams, 2).c_str());
  }
  fs::remove_all(work);
  return 0;
}
