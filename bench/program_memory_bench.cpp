// The real program's resident memory given back after long work. Starts folvendrix_desktop on a
// fresh profile whose vault holds 90,000 realistic references and one paired browser, its
// connector on a free port, and measures its own process (and, apart, its web view's processes)
// once the window is shown and the page idle; then after one saveItems of 10,000 items and the
// page's listing of the 100,000 references that follows it (the save's change event makes the
// Library page list again); then after minutes of mixed connector traffic from 8 clients; and
// 30 s after the work ended. The traffic comes from folvendrix_connector_save_bench's load modes
// in processes of their own, signed with the pairing code as the extension signs.
//
// Usage (under a display: bench/program_memory_bench.sh):
//   folvendrix_program_memory_bench [--minutes=N] [--rounds=N] [--inspect] [program]
//   --minutes   the mixed traffic's length (default 20)
//   --rounds    program starts, each on a fresh copy of the library (default 1)
//   --inspect   after the last figure, what holds the memory even when the goal is met: the
//               mappings by kind, glibc's malloc_stats() and what malloc_trim(0) gives back
//               (through gdb attached to the program). Done anyway when the goal is missed.
//   program     default: src/lib/folvendrix_desktop of the same build
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "config/app_config.hpp"
#include "connector_pairing/browser_connections.hpp"
#include "process_usage.hpp"
#include "realistic_library.hpp"
#include "side_by_side.hpp"
#include "vault/agreement.hpp"
#include "vault/vault.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace app_lib;
using Clock = std::chrono::steady_clock;

constexpr int kReferences = 90'000;
constexpr int kSavedItems = 10'000;  // what the save bench's --load-items sends
constexpr double kGoal = 1.5;
constexpr int kAfterSeconds = 30;
// Quiet: the program and its web processes together used less than this share of one core
// over the last few seconds.
constexpr double kQuietShare = 0.05;
constexpr int kQuietSeconds = 3;
constexpr int kSettleLimitSeconds = 300;

double since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

// A loopback port free now; the program binds it a moment later.
std::uint16_t free_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof address;
  if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
    fail("no free loopback port");
  ::close(fd);
  return ntohs(address.sin_port);
}

bool port_open(std::uint16_t port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(port);
  const bool open = fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  if (fd >= 0) ::close(fd);
  return open;
}

// ---- the program's processes ----------------------------------------------------------------

struct Sizes {
  double program = 0, web = 0, network = 0;  // MiB resident
  // The program's own anonymous pages (its heap, arenas, stacks): its resident size less the
  // libraries' pages, which the kernel drops and reads again as memory is needed elsewhere.
  double anonymous = 0;
};

// smaps_rollup's "Anonymous:" in MiB, 0 when the process is gone.
double anonymous_mib(pid_t pid) {
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  for (std::string line; std::getline(rollup, line);)
    if (line.rfind("Anonymous:", 0) == 0) return std::atof(line.c_str() + 10) / 1024;
  return 0;
}

struct Program {
  pid_t pid = 0;

  std::vector<pid_t> web() const { return bench::descendants_named(pid, "WebKitWebProces"); }
  std::vector<pid_t> network() const { return bench::descendants_named(pid, "WebKitNetworkPr"); }

  Sizes sizes() const {
    Sizes s;
    s.program = bench::usage_of(pid).rss_mib;
    s.anonymous = anonymous_mib(pid);
    for (pid_t p : web()) s.web += bench::usage_of(p).rss_mib;
    for (pid_t p : network()) s.network += bench::usage_of(p).rss_mib;
    return s;
  }
  // CPU seconds of the program and of its web content processes.
  std::pair<double, double> cpu() const {
    double web_cpu = 0;
    for (pid_t p : web()) web_cpu += bench::usage_of(p).cpu_seconds;
    return {bench::usage_of(pid).cpu_seconds, web_cpu};
  }
  bool alive() const { return ::kill(pid, 0) == 0 && ::waitpid(pid, nullptr, WNOHANG) == 0; }
};

// The largest sizes seen, sampled twice a second while the work runs.
class Sampler {
 public:
  explicit Sampler(const Program& program)
      : thread_([this, program](std::stop_token stop) {
          while (!stop.stop_requested()) {
            const Sizes now = program.sizes();
            {
              std::lock_guard lock(mutex_);
              peak_.program = std::max(peak_.program, now.program);
              peak_.anonymous = std::max(peak_.anonymous, now.anonymous);
              peak_.web = std::max(peak_.web, now.web);
              peak_.network = std::max(peak_.network, now.network);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
          }
        }) {}
  Sizes peak() const {
    std::lock_guard lock(mutex_);
    return peak_;
  }

 private:
  mutable std::mutex mutex_;
  Sizes peak_;
  std::jthread thread_;
};

// Waits until the program and its web processes have been quiet for a few seconds, and at
// least `at_least` seconds from `from`; the seconds it waited, or nothing by the limit.
std::optional<double> settle(const Program& program, Clock::time_point from, double at_least) {
  const auto start = Clock::now();
  std::vector<double> totals;
  while (since(start) < kSettleLimitSeconds) {
    if (!program.alive()) fail("the program ended; its output is in the profile's program.log");
    const auto [own, web] = program.cpu();
    totals.push_back(own + web);
    const std::size_t n = totals.size();
    if (n > kQuietSeconds && totals[n - 1] - totals[n - 1 - kQuietSeconds] < kQuietShare * kQuietSeconds &&
        since(from) >= at_least)
      return since(start);
    std::this_thread::sleep_for(std::chrono::seconds(1));
  }
  return std::nullopt;
}

std::string sizes_text(const Sizes& s) {
  char text[160];
  std::snprintf(text, sizeof text, "program %.0f MiB (anonymous %.0f), web content %.0f MiB, network %.0f MiB",
                s.program, s.anonymous, s.web, s.network);
  return text;
}

// ---- the profile --------------------------------------------------------------------------

struct Profile {
  fs::path root, home, local, data;
  std::string code;  // the paired browser's
};

// A new profile around a copy of the seeded vault, with the agreement accepted (the connector
// refuses saves until it is) and one browser paired.
Profile make_profile(const fs::path& work, const fs::path& seeded) {
  Profile p;
  p.root = work / "profile";
  fs::remove_all(p.root);
  p.home = p.root / "home";
  p.local = p.root / "local";
  p.data = p.local / config::kIdentifier;
  for (const auto& dir : {p.home, p.data, p.root / "tmp", p.root / "run"}) fs::create_directories(dir);
  fs::permissions(p.root / "run", fs::perms::owner_all, fs::perm_options::replace);
  fs::copy(seeded, p.data / "vault", fs::copy_options::recursive);
  {
    auto opened = vault::open_vault(p.data / "vault");
    if (!opened) fail("the vault did not open: " + opened.message());
    if (auto accepted = vault::record_eula_acceptance(*opened); !accepted)
      fail("the agreement was not recorded: " + accepted.message());
  }
  // The store is sealed under a key in the local data folder: the program's, once it starts.
  ::setenv("LOCALAPPDATA", p.local.c_str(), 1);
  auto store = connector::load_pair_store(p.data / connector::kStoreFileName);
  if (!store) fail("the paired-browser store did not load: " + store.message());
  auto code = connector::pair_browser(**store, "Bench", "");
  if (!code) fail("pairing failed: " + code.message());
  p.code = *code;
  return p;
}

Program start_program(const std::string& binary, const Profile& p, std::uint16_t port) {
  std::vector<std::string> env_text = {"HOME=" + p.home.string(),
                                       "LOCALAPPDATA=" + p.local.string(),
                                       "XDG_CONFIG_HOME=" + (p.home / ".config").string(),
                                       "XDG_DATA_HOME=" + (p.home / ".local/share").string(),
                                       "XDG_CACHE_HOME=" + (p.home / ".cache").string(),
                                       "XDG_RUNTIME_DIR=" + (p.root / "run").string(),
                                       "TMPDIR=" + (p.root / "tmp").string(),
                                       "FOLVENDRIX_CONNECTOR_PORT=" + std::to_string(port),
                                       "NO_AT_BRIDGE=1"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string kv = *e;
    const std::string key = kv.substr(0, kv.find('='));
    if (key != "HOME" && key != "LOCALAPPDATA" && key != "TMPDIR" && key.rfind("XDG_", 0) != 0 &&
        key != "NO_AT_BRIDGE" && key != "FOLVENDRIX_CONNECTOR_PORT")
      env_text.push_back(kv);
  }
  std::vector<char*> envp;
  for (auto& e : env_text) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = binary;
  std::vector<char*> args = {program.data(), nullptr};
  const std::string log = (p.root / "program.log").string();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
  posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
  Program started;
  const int spawned = posix_spawn(&started.pid, binary.c_str(), &actions, nullptr, args.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) fail("the program did not start: " + binary);
  return started;
}

void stop_program(const Program& program) {
  std::vector<pid_t> children = program.web();
  for (pid_t p : program.network()) children.push_back(p);
  ::kill(program.pid, SIGTERM);
  for (int i = 0; i < 100 && ::waitpid(program.pid, nullptr, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  if (::waitpid(program.pid, nullptr, WNOHANG) == 0) {
    ::kill(program.pid, SIGKILL);
    ::waitpid(program.pid, nullptr, 0);
  }
  // The web view's processes end with their parent; make sure, so none runs into the next start.
  std::this_thread::sleep_for(std::chrono::seconds(1));
  for (pid_t p : children) ::kill(p, SIGKILL);
}

// ---- the traffic ------------------------------------------------------------------------------

// The output of a command (the save bench's load modes print one line).
std::string output_of(const std::string& command) {
  std::string out;
  if (FILE* child = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, child)) out += buffer;
    ::pclose(child);
  }
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  return out;
}

// ---- what holds the memory ----------------------------------------------------------------------

// Resident KiB of the process's mappings by kind, from /proc/PID/smaps.
void print_mappings(pid_t pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  long heap = 0, anonymous = 0, stacks = 0, files = 0, other = 0, anonymous_regions = 0;
  std::string kind;
  for (std::string line; std::getline(smaps, line);) {
    std::istringstream fields(line);
    std::string first;
    fields >> first;
    if (first.find('-') != std::string::npos && first.back() != ':') {
      std::string perms, offset, device, inode, name;
      fields >> perms >> offset >> device >> inode;
      std::getline(fields, name);
      name.erase(0, name.find_first_not_of(' '));
      if (name.empty()) {
        kind = "anonymous";
        ++anonymous_regions;
      } else if (name == "[heap]") {
        kind = "heap";
      } else if (name.rfind("[stack", 0) == 0) {
        kind = "stack";
      } else if (name[0] == '/') {
        kind = "file";
      } else {
        kind = "other";
      }
    } else if (first == "Rss:") {
      long kib = 0;
      fields >> kib;
      if (kind == "heap") heap += kib;
      if (kind == "anonymous") anonymous += kib;
      if (kind == "stack") stacks += kib;
      if (kind == "file") files += kib;
      if (kind == "other") other += kib;
    }
  }
  std::printf(
      "    resident by mapping: main heap %ld MiB, anonymous %ld MiB in %ld mappings (thread arenas, thread stacks, "
      "large blocks, the web view's own), file mappings %ld MiB (libraries and data files, their written pages "
      "included), stack %ld MiB, other %ld MiB\n",
      heap / 1024, anonymous / 1024, anonymous_regions, files / 1024, stacks / 1024, other / 1024);
  std::ifstream rollup("/proc/" + std::to_string(pid) + "/smaps_rollup");
  std::string text;
  for (std::string line; std::getline(rollup, line);)
    if (line.rfind("Rss:", 0) == 0 || line.rfind("Anonymous:", 0) == 0 || line.rfind("Private_Dirty:", 0) == 0 ||
        line.rfind("Shared_Clean:", 0) == 0 || line.rfind("Swap:", 0) == 0) {
      line.erase(std::unique(line.begin(), line.end(), [](char a, char b) { return a == ' ' && b == ' '; }),
                 line.end());
      text += (text.empty() ? "" : ", ") + line;
    }
  std::printf("    smaps_rollup: %s\n", text.c_str());
}

// glibc's own account of the program's heap, then what trimming it gives back; through gdb, as
// the program has no such command. malloc_stats() writes to the program's stderr (its log).
void inspect_heap(const Program& program, const fs::path& log) {
  print_mappings(program.pid);
  const auto logged = fs::exists(log) ? fs::file_size(log) : 0;
  const double before = bench::usage_of(program.pid).rss_mib;
  const std::string said = output_of("gdb -p " + std::to_string(program.pid) +
                                     " -batch -nx -ex 'call (void)malloc_stats()' -ex 'call (int)malloc_trim(0)' "
                                     "-ex detach 2>&1 | grep -E '^\\$|rror' | head -5");
  const double after = bench::usage_of(program.pid).rss_mib;
  std::ifstream in(log);
  in.seekg(std::streamoff(logged));
  std::string stats, total;
  int arenas = 0;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("Arena ", 0) == 0) ++arenas;
    if (line.rfind("Total (incl. mmap):", 0) == 0) {
      stats = "total";
      continue;
    }
    const auto equals = line.find('=');
    if (stats == "total" && equals != std::string::npos &&
        (line.find("system bytes") != std::string::npos || line.find("in use bytes") != std::string::npos)) {
      char part[64];
      std::snprintf(part, sizeof part, " %s %.0f MiB", line.find("system") != std::string::npos ? "taken" : "in use",
                    std::atof(line.c_str() + equals + 1) / (1 << 20));
      total += part;
    }
    if (line.rfind("max mmap", 0) == 0) stats.clear();
  }
  if (arenas == 0) {
    std::printf("    gdb could not call into the program: %s\n", said.c_str());
    return;
  }
  std::printf(
      "    malloc_stats: %d arenas; all of them and the mmap'd blocks:%s (taken from the system, not all "
      "of it resident)\n",
      arenas, total.c_str());
  std::printf("    malloc_trim(0) then: %.0f MiB -> %.0f MiB resident (%.0f MiB freed but kept by malloc)\n", before,
              after, std::max(0.0, before - after));
}

// ---- one round ----------------------------------------------------------------------------------

struct Round {
  Sizes start, end, after, peak;
  double busy_share = 0;  // of the traffic's requests
};

std::optional<Round> run_round(const std::string& binary, const std::string& save_bench, const fs::path& work,
                               const fs::path& seeded, int minutes, bool inspect) {
  const Profile profile = make_profile(work, seeded);
  const std::uint16_t port = free_port();
  const auto started = Clock::now();
  const Program program = start_program(binary, profile, port);
  while (!port_open(port)) {
    if (!program.alive() || since(started) > 120) {
      stop_program(program);
      std::printf("  the connector never listened on %u (see %s)\n", unsigned(port),
                  (profile.root / "program.log").c_str());
      return std::nullopt;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  // As startup_bench.sh reads its idle memory: 30 s after the start at the earliest.
  const auto idle = settle(program, started, 30);
  const Sizes start = program.sizes();
  std::printf("  load %s; at start (window shown, page idle %.0f s after the start%s): %s\n",
              bench::load_average().c_str(), since(started), idle ? "" : ", NOT quiet by then",
              sizes_text(start).c_str());
  std::optional<Sampler> sampler(std::in_place, program);

  const std::string args = " " + std::to_string(port) + " " + profile.code;
  const auto cpu_before = program.cpu();
  const std::string saved = output_of(save_bench + " --load-items" + args);
  double took = 0;
  int status = 0;
  if (std::sscanf(saved.c_str(), "%lf %d", &took, &status) < 2 || status != 201) {
    stop_program(program);
    std::printf("  saveItems failed: %s\n", saved.c_str());
    return std::nullopt;
  }
  const auto saved_at = Clock::now();
  const auto listed = settle(program, saved_at, 0);
  const auto cpu_after = program.cpu();
  std::printf(
      "  after saveItems of %d items (%.1f s) and the page's listing of %d references (quiet %.0f s later%s; CPU in "
      "this step: program %.1f s, web content %.1f s): %s\n",
      kSavedItems, took, kReferences + kSavedItems, since(saved_at), listed ? "" : ", NOT quiet by then",
      cpu_after.first - cpu_before.first, cpu_after.second - cpu_before.second, sizes_text(program.sizes()).c_str());

  const auto cpu_traffic = program.cpu();
  const std::string mixed = output_of(save_bench + " --load-mixed" + args + " " + std::to_string(minutes * 60));
  const auto cpu_traffic_end = program.cpu();
  long sent = 0, busy = 0, failed = 0;
  double save_p50 = 0, save_p95 = 0, save_max = 0;
  int used = 0;
  if (std::sscanf(mixed.c_str(), "%ld %ld %ld %lf %lf %lf %n", &sent, &busy, &failed, &save_p50, &save_p95, &save_max,
                  &used) < 6) {
    stop_program(program);
    std::printf("  the mixed traffic gave no result: %s\n", mixed.c_str());
    return std::nullopt;
  }
  Round round;
  round.start = start;
  const Sizes end = program.sizes();
  round.end = end;
  round.busy_share = sent > 0 ? double(busy) / double(sent) : 0;
  const std::string first = mixed.substr(std::min(mixed.size(), std::size_t(used)));
  std::printf(
      "  load %s; after %d min of mixed traffic (%ld requests, %ld busy = %.1f %%, %ld not as expected%s%s; "
      "saveItems p50 / p95 / max %.0f / %.0f / %.0f ms; CPU meanwhile: program %.0f s, web content %.0f s): %s\n",
      bench::load_average().c_str(), minutes, sent, busy, round.busy_share * 100, failed, failed ? ": " : "",
      first.c_str(), save_p50, save_p95, save_max, cpu_traffic_end.first - cpu_traffic.first,
      cpu_traffic_end.second - cpu_traffic.second, sizes_text(end).c_str());
  std::this_thread::sleep_for(std::chrono::seconds(kAfterSeconds));
  const Sizes after = program.sizes();
  const Sizes peak = sampler->peak();
  sampler.reset();
  round.after = after;
  round.peak = peak;
  std::printf("  %d s after the work: %s\n", kAfterSeconds, sizes_text(after).c_str());
  std::printf(
      "  the program's process: start %.0f, peak %.0f (sampled; %.0f since its start), end %.0f, %d s after %.0f MiB; "
      "end / start %.2fx, %d s after / start %.2fx (goal <= %.1fx)\n",
      start.program, peak.program, bench::usage_of(program.pid).peak_mib, end.program, kAfterSeconds, after.program,
      end.program / start.program, kAfterSeconds, after.program / start.program, kGoal);
  std::printf("  its anonymous pages: start %.0f, peak %.0f, end %.0f, %d s after %.0f MiB; %d s after / start %.2fx\n",
              start.anonymous, peak.anonymous, end.anonymous, kAfterSeconds, after.anonymous, kAfterSeconds,
              after.anonymous / start.anonymous);
  std::printf("  web content: start %.0f, peak %.0f, end %.0f, %d s after %.0f MiB (%.2fx)\n", start.web, peak.web,
              end.web, kAfterSeconds, after.web, start.web > 0 ? after.web / start.web : 0.0);
  if (inspect || after.program / start.program > kGoal) {
    std::printf("  what holds the program's memory:\n");
    inspect_heap(program, profile.root / "program.log");
  }
  stop_program(program);
  return round;
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  int minutes = 20, rounds = 1;
  bool inspect = false;
  const fs::path here = fs::read_symlink("/proc/self/exe").parent_path();
  std::string binary = (here / ".." / "src" / "lib" / "folvendrix_desktop").lexically_normal().string();
  const std::string save_bench = (here / "folvendrix_connector_save_bench").string();
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--minutes=", 0) == 0) {
      minutes = std::max(1, std::atoi(arg.c_str() + 10));
    } else if (arg.rfind("--rounds=", 0) == 0) {
      rounds = std::max(1, std::atoi(arg.c_str() + 9));
    } else if (arg == "--inspect") {
      inspect = true;
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    } else {
      binary = fs::absolute(arg).string();
    }
  }
  if (!fs::exists(binary)) fail("no program at " + binary);
  if (!fs::exists(save_bench)) fail("no traffic maker at " + save_bench + " (build folvendrix_connector_save_bench)");

  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = (fs::path(tmp ? tmp : "/tmp") / "folvendrix-program-memory-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) fail("no work folder");
  const fs::path work = pattern;
  const fs::path seeded = work / "vault";
  const auto seeding = Clock::now();
  const std::size_t bytes = bench::seed_realistic_library(seeded, kReferences);
  std::printf(
      "the real program's memory given back: %s\n  %d references (%.0f MB of fields) seeded in %.0f s; "
      "%d min of mixed traffic; %d round%s\n",
      binary.c_str(), kReferences, double(bytes) / 1e6, since(seeding), minutes, rounds, rounds > 1 ? "s" : "");

  std::vector<double> ends, afters, anonymous, web_peaks, web_afters, busy_shares;
  for (int r = 1; r <= rounds; ++r) {
    std::printf("round %d\n", r);
    const auto round = run_round(binary, save_bench, work, seeded, minutes, inspect && r == rounds);
    if (!round) continue;
    ends.push_back(round->end.program / round->start.program);
    afters.push_back(round->after.program / round->start.program);
    anonymous.push_back(round->after.anonymous / round->start.anonymous);
    web_peaks.push_back(round->peak.web);
    web_afters.push_back(round->after.web);
    busy_shares.push_back(round->busy_share * 100);
  }
  if (rounds > 1 && !afters.empty())
    std::printf(
        "over %zu rounds, min / median / max: the program's process end / start %s x, %d s after / start %s x; its "
        "anonymous pages %d s after / start %s x\n",
        afters.size(), bench::spread_text(ends, "%.2f").c_str(), kAfterSeconds,
        bench::spread_text(afters, "%.2f").c_str(), kAfterSeconds, bench::spread_text(anonymous, "%.2f").c_str());
  if (rounds > 1 && !afters.empty())
    std::printf("  web content peak %s MiB, %d s after %s MiB; traffic answered busy %s %%\n",
                bench::spread_text(web_peaks, "%.0f").c_str(), kAfterSeconds,
                bench::spread_text(web_afters, "%.0f").c_str(), bench::spread_text(busy_shares, "%.1f").c_str());
  fs::remove_all(work);
  return afters.empty() ? 1 : 0;
}
