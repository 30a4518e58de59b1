// The connector's saving endpoints under load, called in this process as the router calls
// them on its blocking workers (no HTTP in between):
//
//   folvendrix_connector_save_bench [--indexes] [--sizes=0,10000,100000] [--no-attachments] [folder]
//
// The folder is on the disk to measure (default $TMPDIR or /tmp). --indexes adds, in the
// bench's own vaults only, the two indexes the library's duplicate lookups could use
// (lower(trim(doi)) for DOIs, (url,title) for the rest); without them every saved item scans
// the whole items table.
//
// 1. One saveItems of 10,000 journal articles (each with its own DOI, creators, tags and an
//    abstract) into vaults that already hold 0, 10,000 and 100,000 references. Prints the
//    wall time of the request; it must stay well inside the extension's 60 s.
// 2. Four saveStandaloneAttachment uploads at once: of 101 MiB (the largest body the request
//    pipeline admits; the library refuses it as over its limit) and of 100 MiB (the largest
//    PDF the library stores). Prints the wall time and the peak resident memory above the
//    bodies themselves, which the test holds before it starts.
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "connector/connector_context.hpp"
#include "connector/save_endpoints.hpp"
#include "connector/save_sessions.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"
#include "vault/vault.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using namespace app_lib;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The resident set now, in MiB.
long rss_mib() {
  long pages = 0, resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(statm);
  }
  return resident * ::sysconf(_SC_PAGESIZE) / (1 << 20);
}

// The highest resident set seen while it lives, sampled every 2 ms.
class RssPeak {
 public:
  RssPeak() : sampler_([this](std::stop_token stop) {
      while (!stop.stop_requested()) {
        peak_ = std::max(peak_.load(), rss_mib());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
    }) {}
  long peak() const { return peak_.load(); }

 private:
  std::atomic<long> peak_{0};
  std::jthread sampler_;
};

json article(int n) {
  const std::string id = std::to_string(n);
  return {{"itemType", "journalArticle"},
          {"id", "it" + id},
          {"title", "Effects of intervention " + id + " on sleep quality in adults"},
          {"creators", json::array({{{"firstName", "Jane"}, {"lastName", "Doe" + id}, {"creatorType", "author"}},
                                    {{"firstName", "Li"}, {"lastName", "Wei"}, {"creatorType", "author"}}})},
          {"date", "2021-04-15"},
          {"DOI", "10.5555/bench." + id},
          {"publicationTitle", "Journal of Sleep Research"},
          {"url", "https://example.org/article/" + id},
          {"abstractNote", std::string(600, 'a')},
          {"tags", json::array({{{"tag", "sleep"}}, {{"tag", "trial " + id}}})}};
}

// References already in the library, written in one transaction the way saves leave them.
void fill(vault::Vault& v, int count) {
  auto lock = v.lock();
  if (!lock) std::abort();
  vault::sql::Connection& db = **lock;
  auto done = vault::in_transaction(db, [&]() -> Result<void> {
    auto insert = db.prepare(
        "INSERT INTO items(id,title,authors,year,doi,abstract_text,journal,url,citation_json,filename,size,hash) "
        "VALUES(?,?,'Doe, Jane','2020',?,'',?,?,'{}','',0,?)");
    if (!insert) return insert.error();
    for (int i = 0; i < count; ++i) {
      const std::string id = vault::new_uuid(), n = std::to_string(i);
      insert->reset();
      if (auto bound = insert->bind_all(id, "Existing reference " + n, "10.4444/old." + n, "Old Journal",
                                        "https://example.org/old/" + n, "manual:" + id);
          !bound)
        return bound;
      if (auto ran = insert->run(); !ran) return ran;
    }
    return {};
  });
  if (!done) {
    std::fprintf(stderr, "fill failed: %s\n", done.message().c_str());
    std::exit(1);
  }
}

connector::ConnectorContext context_for(vault::VaultHandle v) {
  connector::ConnectorContext context;
  context.vault = std::move(v);
  context.sessions = connector::new_save_session_table();
  context.notify = [](vault::ImportSummary) {};
  return context;
}

bool with_indexes = false;

void save_items_case(const fs::path& base, int existing) {
  const fs::path root = base / ("save-items-" + std::to_string(existing));
  fs::remove_all(root);
  auto opened = vault::open_vault(root);
  if (!opened) std::exit(1);
  fill(**opened, existing);
  if (with_indexes) {
    auto lock = (*opened)->lock();
    if (!lock || !(*lock)->execute_batch("CREATE INDEX bench_doi_key ON items(lower(trim(doi))) WHERE doi<>'';"
                                         "CREATE INDEX bench_url_title ON items(url,title);"))
      std::exit(1);
  }
  auto context = context_for(*opened);

  json items = json::array();
  for (int i = 0; i < 10'000; ++i) items.push_back(article(i));
  const std::string text = json{{"sessionID", std::string(64, 'a')}, {"items", items}}.dump();
  const std::vector<std::uint8_t> body(text.begin(), text.end());

  const auto start = Clock::now();
  const auto reply = connector::save_items(context, body);
  const double took = seconds_since(start);
  std::printf("saveItems  10,000 items into %7d%s: %7.2f s  (status %d, body %.1f MiB)\n", existing,
              with_indexes ? " (indexed)" : "", took, reply.status, double(body.size()) / (1 << 20));
  fs::remove_all(root);
}

std::vector<std::uint8_t> pdf_of(std::size_t size, char salt) {
  std::vector<std::uint8_t> bytes(size, std::uint8_t(salt));
  const std::string head = "%PDF-1.7\n", tail = "\n%%EOF\n";
  std::copy(head.begin(), head.end(), bytes.begin());
  std::copy(tail.begin(), tail.end(), bytes.end() - std::ptrdiff_t(tail.size()));
  return bytes;
}

void attachments_case(const fs::path& base, std::size_t size, const char* label) {
  const fs::path root = base / "attachments";
  fs::remove_all(root);
  auto opened = vault::open_vault(root);
  if (!opened) std::exit(1);
  auto context = context_for(*opened);

  std::vector<connector::ConnectorRequest> requests(4);
  for (int i = 0; i < 4; ++i) {
    auto& r = requests[std::size_t(i)];
    r.method = "POST";
    r.path = "/connector/saveStandaloneAttachment";
    r.query["sessionID"] = std::string(64, char('a' + i));
    r.headers.emplace_back("x-metadata", json{{"title", "Upload " + std::to_string(i)}, {"contentType", "application/pdf"}}.dump());
    r.body = pdf_of(size, char('0' + i));
  }
  const long before = rss_mib();
  std::vector<int> statuses(4);
  long peak = 0;
  const auto start = Clock::now();
  {
    RssPeak sampler;
    {
      std::vector<std::jthread> workers;
      for (int i = 0; i < 4; ++i)
        workers.emplace_back([&, i] { statuses[std::size_t(i)] = connector::save_standalone_attachment(context, requests[std::size_t(i)]).status; });
    }
    peak = sampler.peak();
  }
  const double took = seconds_since(start);
  std::printf("4 x %-28s %6.2f s  statuses %d %d %d %d  peak RSS %ld MiB (bodies held %ld MiB, handlers +%ld MiB)\n",
              label, took, statuses[0], statuses[1], statuses[2], statuses[3], peak, before, std::max(0L, peak - before));
  fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  std::vector<int> sizes = {0, 10'000, 100'000};
  bool attachments = true;
  const char* tmp = std::getenv("TMPDIR");
  fs::path folder = tmp ? tmp : "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--indexes") {
      with_indexes = true;
    } else if (arg == "--no-attachments") {
      attachments = false;
    } else if (arg.rfind("--sizes=", 0) == 0) {
      sizes.clear();
      for (std::size_t at = 8; at < arg.size();) {
        const std::size_t comma = arg.find(',', at);
        sizes.push_back(std::stoi(arg.substr(at, comma - at)));
        at = comma == std::string::npos ? arg.size() : comma + 1;
      }
    } else {
      folder = arg;
    }
  }
  const fs::path base = folder / ("connector-save-bench-" + std::to_string(::getpid()));
  fs::create_directories(base);
  for (int existing : sizes) save_items_case(base, existing);
  if (attachments) {
    attachments_case(base, 105'906'176, "101 MiB (over the limit):");
    attachments_case(base, 104'857'600, "100 MiB (stored):");
  }
  fs::remove_all(base);
}
