// The library listing (vault_list's body and its JSON) on vaults of 10,000 and 100,000 items
// of realistic size, against the same query run by the sqlite3 shell on the same file in the
// same run: the shell's time is what reading the rows costs at all.
//
// Usage: folvendrix_vault_list_bench [work folder] [item counts...]
//   default: a temporary folder, 10000 100000
//   FOLVENDRIX_BENCH_KEEP=1 keeps each vault for a look with other tools.
//   FOLVENDRIX_BENCH_RUNS=n times each case n times (default 20), for its p50 and p95.
// Then the resident memory around the page's listing: while its reply is held, and after.
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "vault/listing.hpp"
#include "vault/records.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"
#include "vault/vault.hpp"

extern char** environ;

namespace fs = std::filesystem;
using namespace app_lib;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDefaultRuns = 20;
constexpr const char* kItemsQuery =
    "SELECT id,title,authors,year,doi,abstract_text,collection,filename,size,hash,added,journal,url,citation_json "
    "FROM items ORDER BY added DESC,rowid DESC";

const char* const kWords[] = {"randomised", "trial",  "of",       "patients", "with",   "chronic", "kidney",
                              "disease",    "and",    "outcomes", "in",       "cohort", "meta",    "analysis",
                              "systematic", "review", "effect",   "therapy",  "risk",   "versus",  "placebo"};

std::string words(std::mt19937& rng, std::size_t bytes) {
  std::string out;
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
  while (out.size() < bytes) {
    if (!out.empty()) out += ' ';
    out += kWords[pick(rng)];
  }
  out.resize(bytes);
  return out;
}

// A CSL-JSON record of 3 to 5 KB, as the citation parser stores it.
std::string citation(std::mt19937& rng, const std::string& title, std::size_t bytes) {
  std::string out = R"({"type":"article-journal","title":")" + title + R"(","author":[)";
  for (int i = 0; out.size() < bytes - 200; ++i) {
    if (i > 0) out += ',';
    out += R"({"family":")" + words(rng, 10) + R"(","given":")" + words(rng, 8) + R"("})";
  }
  out += R"(],"issued":{"date-parts":[[2021,3,4]]},"note":")" + words(rng, 120) + R"("})";
  return out;
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

int runs() {
  const char* value = std::getenv("FOLVENDRIX_BENCH_RUNS");
  const int n = value ? std::atoi(value) : kDefaultRuns;
  return n > 0 ? n : kDefaultRuns;
}

struct Spread {
  double p50, p95;
};

// Nearest-rank percentiles: each is one of the times measured.
Spread spread(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  auto rank = [&](double q) { return v[std::size_t(std::max(1.0, std::ceil(q * double(v.size())))) - 1]; };
  return {rank(0.50), rank(0.95)};
}

void fill(vault::Vault& vault, int count) {
  std::mt19937 rng(42);
  std::uniform_int_distribution<std::size_t> abstract_size(1024, 2048), citation_size(3072, 5120);
  auto lock = vault.lock();
  vault::sql::Connection& db = **lock;
  auto done = vault::in_transaction(db, [&]() -> Result<void> {
    std::vector<std::string> collections;
    for (int c = 0; c < 40; ++c) {
      collections.push_back(vault::new_uuid());
      if (auto r = db.execute("INSERT INTO collections(id,name) VALUES(?,?)", collections.back(),
                              "Collection " + std::to_string(c));
          !r)
        return r;
    }
    auto insert = db.prepare(
        "INSERT INTO items(id,title,authors,year,doi,abstract_text,journal,url,citation_json,filename,size,hash,added) "
        "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    auto member = db.prepare("INSERT OR IGNORE INTO collection_items VALUES(?,?)");
    if (!insert) return insert.error();
    if (!member) return member.error();
    for (int i = 0; i < count; ++i) {
      const std::string id = vault::new_uuid();
      const std::string title = words(rng, 90 + i % 60);
      const bool has_pdf = i % 3 == 0;
      // Imports come in batches: fifty or so references share a second, and time moves on.
      const long second = 1'700'000'000L + (i / 50) * 37;
      std::tm when{};
      const std::time_t t = second;
      gmtime_r(&t, &when);
      char added[32];
      std::strftime(added, sizeof added, "%Y-%m-%d %H:%M:%S", &when);
      insert->reset();
      if (auto r = insert->bind_all(
              id, title, words(rng, 180), std::string("2021"), "10.1000/bench." + std::to_string(i),
              words(rng, abstract_size(rng)), std::string("Journal of Benchmarks"),
              "https://example.org/paper/" + std::to_string(i), citation(rng, title, citation_size(rng)),
              has_pdf ? title.substr(0, 40) + ".pdf" : std::string(), std::int64_t(has_pdf ? 812'345 : 0),
              has_pdf ? vault::sha256_hex(std::vector<std::uint8_t>(id.begin(), id.end())) : "manual:" + id,
              std::string(added));
          !r)
        return r;
      if (auto r = insert->run(); !r) return r;
      for (int m = 0; m < i % 3; ++m) {
        member->reset();
        if (auto r = member->bind_all(collections[(i + m * 7) % collections.size()], id); !r) return r;
        if (auto r = member->run(); !r) return r;
      }
    }
    return {};
  });
  if (!done) {
    std::fprintf(stderr, "filling failed: %s\n", done.message().c_str());
    std::exit(1);
  }
}

// The sqlite3 shell running the listing's item query on the file, output thrown away.
double shell_seconds(const fs::path& database, const char* mode) {
  const std::string file = database.string();
  std::vector<std::string> args = {"sqlite3", "-readonly", std::string("-") + mode, file, kItemsQuery};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ) != 0) {
    std::fprintf(stderr, "the sqlite3 shell is needed for the baseline (apt install sqlite3)\n");
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  const double elapsed = seconds_since(start);
  posix_spawn_file_actions_destroy(&actions);
  return elapsed;
}

// This process's resident set in MiB.
long resident_mib() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
  return -1;
}

void run(const fs::path& work, int count) {
  const fs::path root = work / ("vault-" + std::to_string(count));
  fs::remove_all(root);
  auto opened = vault::open_vault(root);
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.message().c_str());
    std::exit(1);
  }
  vault::VaultHandle vault = *opened;
  const auto fill_start = Clock::now();
  fill(*vault, count);
  const double fill_time = seconds_since(fill_start);

  std::vector<double> record_times, reply_times, shell_list_times, shell_json_times;
  std::size_t reply_bytes = 0;
  // One warm-up of each so every timing reads from the page cache.
  (void)vault::list_library_json(*vault);
  (void)shell_seconds(root / "library.sqlite3", "list");
  for (int r = 0, n = runs(); r < n; ++r) {
    auto start = Clock::now();
    auto reply = vault::list_library_json(*vault);
    reply_times.push_back(seconds_since(start));
    if (!reply) {
      std::fprintf(stderr, "listing failed: %s\n", reply.message().c_str());
      std::exit(1);
    }
    reply_bytes = reply->size();
    start = Clock::now();
    auto snapshot = vault::list_library(*vault);
    record_times.push_back(seconds_since(start));
    if (!snapshot || snapshot->items.size() != std::size_t(count)) {
      std::fprintf(stderr, "listing failed\n");
      std::exit(1);
    }
    shell_list_times.push_back(shell_seconds(root / "library.sqlite3", "list"));
    shell_json_times.push_back(shell_seconds(root / "library.sqlite3", "json"));
  }
  const Spread records = spread(record_times), reply = spread(reply_times);
  const Spread shell_list = spread(shell_list_times), shell_json = spread(shell_json_times);
  std::printf("%7d items, database %.0f MB, reply %.0f MB (filled in %.1f s)\n", count,
              double(fs::file_size(root / "library.sqlite3") + fs::file_size(root / "library.sqlite3-wal")) / 1e6,
              double(reply_bytes) / 1e6, fill_time);
  std::printf("                                            p50       p95\n");
  std::printf("  vault_list body (rows to JSON reply)  %7.3f s %7.3f s\n", reply.p50, reply.p95);
  std::printf("  list_library (rows to records)        %7.3f s %7.3f s\n", records.p50, records.p95);
  std::printf("  sqlite3 shell, same query, list mode  %7.3f s %7.3f s   p50 ratio vault_list/shell %.2f\n",
              shell_list.p50, shell_list.p95, reply.p50 / shell_list.p50);
  std::printf("  sqlite3 shell, same query, json mode  %7.3f s %7.3f s   p50 ratio vault_list/shell %.2f\n",
              shell_json.p50, shell_json.p95, reply.p50 / shell_json.p50);
  // The page's listing as the command serves it: held while its reply is on the way, then let go.
  const long before = resident_mib();
  long holding = 0;
  {
    auto served = vault::list_library_since(*vault, "");
    holding = resident_mib();
    if (!served || !served->json) std::exit(1);
  }
  const long let_go = resident_mib();
  // What the allocator keeps of freed memory after the timed listings and this one.
  ::malloc_trim(0);
  std::printf(
      "  resident: %ld MiB before the page's listing, +%ld MiB while its reply is held, +%ld MiB once let go; "
      "%ld MiB after malloc_trim\n",
      before, holding - before, let_go - before, resident_mib());
  std::fflush(stdout);
  vault.reset();
  if (std::getenv("FOLVENDRIX_BENCH_KEEP") == nullptr) fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  fs::path work =
      argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("vault-list-bench-" + std::to_string(::getpid()));
  fs::create_directories(work);
  std::vector<int> counts;
  for (int i = 2; i < argc; ++i) counts.push_back(std::atoi(argv[i]));
  if (counts.empty()) counts = {10'000, 100'000};
  std::printf("%d runs of each case, page cache warm\n", runs());
  for (int count : counts) run(work, count);
  if (argc <= 1) fs::remove_all(work);
  return 0;
}
