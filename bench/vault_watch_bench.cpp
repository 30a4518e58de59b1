// One watched-folder pass over 10,000 entries, and how long a library listing (what vault_list
// sends) waits meanwhile: the pass must take the vault lock per statement, never for the walk.
//
//   folvendrix_vault_watch_bench [folder on the disk to measure, default $TMPDIR or /tmp]
//
// Three passes over 10,000 small PDFs: the first only sees them, the second takes every one in
// (10,000 imports), the third finds them all remembered. A second thread lists the library
// every 20 ms during each pass. Prints each pass's time and the listing's latencies.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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

// Runs the pass while another thread lists the library as fast as it can.
void measured_pass(Vault& vault, PassMemory& memory, const char* name) {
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
  if (!pass) {
    std::fprintf(stderr, "%s failed: %s\n", name, pass.message().c_str());
    std::exit(1);
  }
  std::printf("%s: %.1f ms (added %llu, duplicates %llu, errors %zu)\n", name, took,
              static_cast<unsigned long long>(pass->added), static_cast<unsigned long long>(pass->duplicates),
              pass->errors.size());
  latencies.print(name);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const char* tmp = std::getenv("TMPDIR");
  const fs::path base = fs::path(argc > 1 ? argv[1] : (tmp ? tmp : "/tmp")) / ("vault-watch-bench-" + std::to_string(::getpid()));
  fs::remove_all(base);
  const fs::path incoming = base / "incoming";
  fs::create_directories(incoming);
  for (int i = 0; i < kEntries; ++i) write_pdf(incoming / ("paper-" + std::to_string(i) + ".pdf"), i);

  auto opened = open_vault(base / "vault");
  if (!opened) return std::fprintf(stderr, "%s\n", opened.message().c_str()), 1;
  Vault& vault = **opened;
  if (auto watched = watch_folder(vault, incoming, /*include_existing=*/true); !watched)
    return std::fprintf(stderr, "%s\n", watched.message().c_str()), 1;

  std::printf("watched folder of %d PDFs in %s\n", kEntries, incoming.c_str());
  PassMemory memory;
  measured_pass(vault, memory, "pass 1 (first sight)");
  measured_pass(vault, memory, "pass 2 (takes every file in)");
  measured_pass(vault, memory, "pass 3 (all remembered)");
  fs::remove_all(base);
  return 0;
}
