// The watched folder's intake of 10,000 small PDFs against vault_import of the same files, each
// into a fresh vault on the same file system, and how long a library listing (what vault_list
// sends) waits during the passes: a pass holds the vault lock per group at most, never for the
// walk.
//
//   folvendrix_vault_watch_bench [folder on the disk to measure, default $TMPDIR or /tmp] [rounds]
//
// The intake is two passes, as the watching thread runs them: the first only sees the files,
// the second takes every one in. The two cases take turns for the rounds given (default
// FOLVENDRIX_BENCH_ROUNDS, else 5), and their ratio is printed as min / median / max, with the
// CPU time of each side beside it (the disk's flushes move the wall time alone). Then a
// last intake runs with a second thread listing the library every 20 ms, followed by a pass
// that finds every file remembered.
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "side_by_side.hpp"
#include "vault/import.hpp"
#include "vault/listing.hpp"
#include "vault/vault.hpp"
#include "vault/watch.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace app_lib::vault;

constexpr int kEntries = 10'000;

double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

void write_pdf(const fs::path& path, int n) {
  std::string bytes = "%PDF-1.7\n% entry " + std::to_string(n) + "\n";
  bytes.append(2'000, 'x');
  bytes += "\n%%EOF\n";
  std::ofstream(path, std::ios::binary) << bytes;
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "%s\n", what.c_str());
  std::exit(1);
}

VaultHandle fresh_vault(const fs::path& root) {
  fs::remove_all(root);
  auto opened = open_vault(root);
  if (!opened) fail("open_vault: " + opened.message());
  return std::move(*opened);
}

void expect_all_added(const char* what, const ImportSummary& summary) {
  if (summary.added != std::uint64_t(kEntries) || summary.duplicates != 0 || !summary.errors.empty())
    fail(std::string(what) + " added " + std::to_string(summary.added) + " of " + std::to_string(kEntries) + " (" +
         (summary.errors.empty() ? "" : summary.errors.front()) + ")");
}

ImportSummary pass_or_fail(Vault& vault, PassMemory& memory) {
  auto pass = scan_watched_folder(vault, memory);
  if (!pass) fail("pass failed: " + pass.message());
  return std::move(*pass);
}

// Wall time and the process's CPU time of one phase. The flushes, which other writers on the
// disk slow down, fall on the wall time alone; the CPU time is what the code itself costs.
struct Took {
  double wall = 0, cpu = 0;
};

double cpu_ms() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Each timed phase starts with nothing dirty in the page cache, so no phase pays for writing
// back what the one before left behind.
template <class F>
Took timed(F f) {
  ::sync();
  const double cpu_start = cpu_ms();
  const auto start = Clock::now();
  f();
  return {ms(Clock::now() - start), cpu_ms() - cpu_start};
}

Took import_once(const fs::path& incoming, const fs::path& root) {
  VaultHandle vault = fresh_vault(root);
  ImportSummary summary;
  const Took took = timed([&] { summary = import_paths(*vault, {incoming}, std::nullopt); });
  expect_all_added("vault_import", summary);
  return took;
}

struct Intake {
  Took first, second;
  double wall() const { return first.wall + second.wall; }
  double cpu() const { return first.cpu + second.cpu; }
};

Intake watch_once(const fs::path& incoming, const fs::path& root) {
  VaultHandle vault = fresh_vault(root);
  if (auto watched = watch_folder(*vault, incoming, /*include_existing=*/true); !watched)
    fail("watch_folder: " + watched.message());
  PassMemory memory;
  Intake intake;
  intake.first = timed([&] {
    if (pass_or_fail(*vault, memory).added != 0) fail("the first pass took files in");
  });
  ImportSummary summary;
  intake.second = timed([&] { summary = pass_or_fail(*vault, memory); });
  expect_all_added("the watched folder", summary);
  return intake;
}

struct Latencies {
  std::vector<double> samples;
  void print(const char* during) {
    if (samples.empty()) return std::printf("  listing during %s: no sample\n", during), void();
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[std::min(samples.size() - 1, std::size_t(q * samples.size()))]; };
    std::printf("  listing during %s: %zu listings, median %.2f ms, p99 %.2f ms, max %.2f ms\n", during, samples.size(),
                at(0.5), at(0.99), samples.back());
  }
};

// Runs the pass while another thread lists the library.
void listed_pass(Vault& vault, PassMemory& memory, const char* name) {
  std::atomic<bool> done{false};
  Latencies latencies;
  std::thread lister([&] {
    while (!done) {
      const auto start = Clock::now();
      auto listed = list_library_json(vault);
      if (!listed) std::fprintf(stderr, "listing failed: %s\n", listed.message().c_str());
      latencies.samples.push_back(ms(Clock::now() - start));
      // The page lists every 4 seconds; one listing every 20 ms is already far more.
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto start = Clock::now();
  auto pass = scan_watched_folder(vault, memory);
  const double took = ms(Clock::now() - start);
  done = true;
  lister.join();
  if (!pass) fail(std::string(name) + " failed: " + pass.message());
  std::printf("%s: %.1f ms (added %llu, duplicates %llu, errors %zu)\n", name, took,
              static_cast<unsigned long long>(pass->added), static_cast<unsigned long long>(pass->duplicates),
              pass->errors.size());
  latencies.print(name);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base =
      fs::path(argc > 1 ? argv[1] : (tmp ? tmp : "/tmp")) / ("vault-watch-bench-" + std::to_string(::getpid()));
  const int runs = argc > 2 ? std::max(3, std::atoi(argv[2])) : app_lib::bench::rounds();
  fs::remove_all(base);
  const fs::path incoming = base / "incoming";
  fs::create_directories(incoming);
  for (int i = 0; i < kEntries; ++i) write_pdf(incoming / ("paper-" + std::to_string(i) + ".pdf"), i);
  // The first read of a file written just now updates its access time (relatime), 10,000
  // inodes for the next flush to write: read them all once here, so neither side's first
  // round pays for it.
  for (int i = 0; i < kEntries; ++i) {
    std::ifstream in(incoming / ("paper-" + std::to_string(i) + ".pdf"), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  ::sync();
  std::printf("%d small PDFs in %s, %d rounds\n", kEntries, incoming.c_str(), runs);

  // The two take turns, round by round, so a busy moment of the machine falls on both.
  std::vector<Intake> intakes;
  std::vector<double> import_cpu;
  const app_lib::bench::Paired paired = app_lib::bench::alternate(
      runs,
      [&] {
        intakes.push_back(watch_once(incoming, base / "vault-watch"));
        return intakes.back().wall();
      },
      [&] {
        const Took took = import_once(incoming, base / "vault-import");
        import_cpu.push_back(took.cpu);
        return took.wall;
      });
  fs::remove_all(base / "vault-import");
  fs::remove_all(base / "vault-watch");
  app_lib::bench::print_paired("10,000 small PDFs", "watched folder, two passes", "vault import", paired, "ms",
                               "goal <= 1.15x");
  std::vector<double> first, second, watch_cpu, cpu_ratio;
  for (std::size_t i = 0; i < intakes.size(); ++i) {
    first.push_back(intakes[i].first.wall);
    second.push_back(intakes[i].second.wall);
    watch_cpu.push_back(intakes[i].cpu());
    cpu_ratio.push_back(intakes[i].cpu() / import_cpu[i]);
  }
  std::printf("  watched folder's first sight %s ms, intake %s ms\n", app_lib::bench::spread_text(first).c_str(),
              app_lib::bench::spread_text(second).c_str());
  std::printf("  CPU time: watched folder %s ms, vault import %s ms, ratio %sx\n",
              app_lib::bench::spread_text(watch_cpu).c_str(), app_lib::bench::spread_text(import_cpu).c_str(),
              app_lib::bench::spread_text(cpu_ratio, "%.2f").c_str());

  VaultHandle vault = fresh_vault(base / "vault-listed");
  if (auto watched = watch_folder(*vault, incoming, /*include_existing=*/true); !watched)
    fail("watch_folder: " + watched.message());
  PassMemory memory;
  listed_pass(*vault, memory, "pass 1 (first sight)");
  listed_pass(*vault, memory, "pass 2 (takes every file in)");
  listed_pass(*vault, memory, "pass 3 (all remembered)");
  vault.reset();
  fs::remove_all(base);
  return 0;
}
