// The connector's saving endpoints under load through the running service. This program
// opens a vault, accepts the agreement in it, pairs a browser, starts the service on a free
// loopback port on a runtime sized as the program sizes its own, and then starts itself again
// (--load-...) as the extension: the second process signs every request with the pairing
// code and sends it over loopback, so client and server share neither memory nor threads.
//
//   folvendrix_connector_save_bench [--indexes] [--sizes=0,10000,100000] [--no-attachments]
//                                   [--in-process] [--against-shell] [--memory-return[=minutes]]
//                                   [--all-arenas] [--busy-under-listing[=seconds]] [folder]
//
// The folder is on the disk to measure (default $TMPDIR or /tmp). --indexes adds, in the
// bench's own vaults only, the two indexes the library's duplicate lookups could use
// (lower(trim(doi)) for DOIs, (url,title) for the rest); without them every saved item scans
// the whole items table. --in-process calls the handlers directly as the router calls them on
// its workers (no HTTP, no signing), to tell the transport's share from the library's.
//
// 1. One saveItems of 10,000 journal articles (each with its own DOI, creators, tags and an
//    abstract) into vaults that already hold 0, 10,000 and 100,000 references. Prints the
//    wall time the client waited for the reply, which must stay well inside the 60 s a
//    connection may live, and the serving process's peak memory above its baseline.
// --against-shell instead measures only the save of 10,000 items into 100,000 references, in
// rounds alternating with its floor: the same duplicate lookups and inserts in one transaction
// in the sqlite3 shell, each side on its own copy of the same library file.
// 2. Four saveStandaloneAttachment uploads at once: of 101 MiB (the largest body the request
//    pipeline admits; the library refuses it as over its limit) and of 100 MiB (the largest
//    PDF the library stores). Prints the wall time and the serving process's peak resident
//    memory (VmHWM) above its baseline; the uploaded bodies themselves are part of it.
// --memory-return instead measures the memory the serving process gives back: its resident
// size at start (a library of 90,000 references open, the service listening), then after one
// saveItems of 10,000 items, the library's listing of the 100,000 references as vault_list
// builds it, and mixed traffic from 8 clients (handshakes, pings, small saves, uploads, about
// 40 requests a second) for the minutes given (default 20), and 30 s after the work ended. Run
// it with LD_PRELOAD naming another allocator to compare that allocator. The heap arenas are
// limited as the program limits them, unless --all-arenas asks for glibc's default.
// --busy-under-listing instead sends that mixed traffic (default 60 s a side) to a library of
// 90,000 realistic references (the program bench's) with no listing, with listings back to back and with listings each
// rested as long as it took, in turn over FOLVENDRIX_BENCH_ROUNDS rounds (default 3): the share of requests answered
// busy, saveItems' times, and how long a taker of the vault lock waited.
#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "connector/connector_context.hpp"
#include "connector/connector_router.hpp"
#include "connector/save_endpoints.hpp"
#include "connector/save_items.hpp"
#include "connector/save_sessions.hpp"
#include "connector/translator_index.hpp"
#include "connector_pairing/browser_connections.hpp"
#include "connector_transport/connector_service.hpp"
#include "frame/runtime.hpp"
#include "realistic_library.hpp"
#include "side_by_side.hpp"
#include "support/connector_client.hpp"
#include "base/heap_trim.hpp"
#include "vault/agreement.hpp"
#include "vault/listing.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"
#include "vault/vault.hpp"

namespace {

namespace fs = std::filesystem;
namespace client = app_lib::testing::connector_client;
using Clock = std::chrono::steady_clock;
using nlohmann::json;
using namespace app_lib;

extern "C" char** environ;

constexpr int kItems = 10'000;
constexpr int kUploads = 4;
// Longer than the service lets a connection live, so a cut connection shows as one.
constexpr std::chrono::seconds kClientWait{120};
constexpr double kConnectionLimitSeconds = 60.0;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// ---------------------------------------------------------------- memory of this process

// A field of /proc/self/status ("VmRSS", "VmHWM") in MiB, or -1.
long status_mib(const char* field) {
  std::ifstream status("/proc/self/status");
  const std::string prefix = std::string(field) + ":";
  for (std::string line; std::getline(status, line);)
    if (line.rfind(prefix, 0) == 0) return std::atol(line.c_str() + prefix.size()) / 1024;
  return -1;
}

// Gives freed memory back and starts the high-water mark again from the resident set now.
// Returns the baseline, or -1 when the kernel keeps the mark of the whole run.
long restart_peak() {
  ::malloc_trim(0);
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  if (!clear) return -1;
  return status_mib("VmHWM");
}

std::string peak_text(long baseline) {
  const long peak = status_mib("VmHWM");
  char text[96];
  if (baseline < 0)
    std::snprintf(text, sizeof text, "peak %ld MiB (since start)", peak);
  else
    std::snprintf(text, sizeof text, "peak +%ld MiB over %ld MiB", std::max(0L, peak - baseline), baseline);
  return text;
}

// ---------------------------------------------------------------- what is saved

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

std::string save_items_body(const std::string& session_id) {
  json items = json::array();
  for (int i = 0; i < kItems; ++i) items.push_back(article(i));
  return json{{"sessionID", session_id}, {"items", items}}.dump();
}

std::string pdf_of(std::size_t size, char salt) {
  std::string bytes(size, salt);
  const std::string head = "%PDF-1.7\n", tail = "\n%%EOF\n";
  bytes.replace(0, head.size(), head);
  bytes.replace(size - tail.size(), tail.size(), tail);
  return bytes;
}

json upload_metadata(int i) { return {{"title", "Upload " + std::to_string(i)}, {"contentType", "application/pdf"}}; }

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

// A single number from the vault, or -1.
long vault_count(vault::Vault& v, const char* sql) {
  auto lock = v.lock();
  if (!lock) return -1;
  auto statement = (**lock).prepare(sql);
  if (!statement) return -1;
  auto stepped = statement->step();
  if (!stepped || !*stepped) return -1;
  auto n = statement->integer(0);
  return n ? long(*n) : -1;
}

bool with_indexes = false;

vault::VaultHandle prepared_vault(const fs::path& root, int existing) {
  fs::remove_all(root);
  auto opened = vault::open_vault(root / "vault");
  if (!opened) {
    std::fprintf(stderr, "the vault did not open: %s\n", opened.message().c_str());
    std::exit(1);
  }
  fill(**opened, existing);
  if (with_indexes) {
    auto lock = (*opened)->lock();
    if (!lock || !(*lock)->execute_batch("CREATE INDEX bench_doi_key ON items(lower(trim(doi))) WHERE doi<>'';"
                                         "CREATE INDEX bench_url_title ON items(url,title);"))
      std::exit(1);
  }
  // The service's router refuses every save until the agreement is accepted.
  if (auto accepted = vault::record_eula_acceptance(*opened); !accepted) {
    std::fprintf(stderr, "the agreement was not recorded: %s\n", accepted.message().c_str());
    std::exit(1);
  }
  return *opened;
}

// ---------------------------------------------------------------- the extension (second process)

// Sends the head and then the body straight from the prepared request (no joined copy of a
// 100 MiB body) and reads until the service closes.
std::optional<client::Reply> exchange(std::uint16_t port, const client::Prepared& prepared, std::string& failure) {
  std::string head = prepared.method + " " + prepared.target + " HTTP/1.1\r\n";
  for (const auto& [name, value] : prepared.headers) head += name + ": " + value + "\r\n";
  head += "Content-Length: " + std::to_string(prepared.body.size()) + "\r\n\r\n";
  try {
    client::RawConnection connection(port);
    // A refusal before the whole body is read ends the sending early; the reply still comes.
    if (connection.send(head)) connection.send(prepared.body);
    const client::RawResult seen = connection.read_until_close(kClientWait);
    auto reply = client::parse_reply(seen.bytes);
    if (!reply) {
      failure = "no reply (" + std::to_string(seen.bytes.size()) + " bytes" + (seen.timed_out ? ", timed out" : "") +
                (seen.reset ? ", reset" : "") + ")";
      return std::nullopt;
    }
    reply->proof_valid = client::verify_reply_proof(*reply, prepared.key, prepared.nonce, prepared.proof_version);
    return reply;
  } catch (const std::exception& e) {
    failure = e.what();
    return std::nullopt;
  }
}

client::Request post(const std::string& target, std::string body, const char* content_type) {
  client::Request request;
  request.method = "POST";
  request.target = target;
  request.body = std::move(body);
  request.content_type = content_type;
  return request;
}

// One line: "<seconds> <status> <proof valid> <body bytes> <reply or failure>".
int load_items(std::uint16_t port, const std::string& code_text) {
  const auto code = client::parse_pairing_code(code_text);
  const auto prepared =
      client::sign(code, post("/connector/saveItems", save_items_body("bench-items"), "application/json"), port);
  std::string failure;
  const auto start = Clock::now();
  const auto reply = exchange(port, prepared, failure);
  const double took = seconds_since(start);
  std::string said = reply ? reply->body.substr(0, 120) : failure;
  std::replace(said.begin(), said.end(), '\n', ' ');
  std::printf("%f %d %d %zu %s\n", took, reply ? reply->status : 0, reply && reply->proof_valid ? 1 : 0,
              prepared.body.size(), said.c_str());
  return 0;
}

// One line: "<wall seconds>" then "<status> <proof valid> <seconds>" per upload.
int load_uploads(std::uint16_t port, const std::string& code_text, std::size_t size) {
  const auto code = client::parse_pairing_code(code_text);
  std::vector<client::Prepared> requests;
  for (int i = 0; i < kUploads; ++i) {
    auto request = post("/connector/saveStandaloneAttachment?sessionID=upload-" + std::to_string(i),
                        pdf_of(size, char('0' + i)), "application/pdf");
    request.metadata = upload_metadata(i).dump();
    requests.push_back(client::sign(code, request, port));
  }
  std::vector<int> statuses(kUploads, 0), proofs(kUploads, 0);
  std::vector<double> times(kUploads, 0);
  std::vector<std::string> failures(kUploads), bodies(kUploads);
  std::latch ready(kUploads + 1);
  Clock::time_point start;
  {
    std::vector<std::jthread> uploads;
    for (int i = 0; i < kUploads; ++i)
      uploads.emplace_back([&, i] {
        ready.arrive_and_wait();
        const auto begin = Clock::now();
        const auto reply = exchange(port, requests[std::size_t(i)], failures[std::size_t(i)]);
        times[std::size_t(i)] = seconds_since(begin);
        statuses[std::size_t(i)] = reply ? reply->status : 0;
        proofs[std::size_t(i)] = reply && reply->proof_valid ? 1 : 0;
        if (reply) bodies[std::size_t(i)] = reply->body.substr(0, 120);
      });
    start = Clock::now();
    ready.arrive_and_wait();
  }
  std::printf("%f", seconds_since(start));
  for (int i = 0; i < kUploads; ++i)
    std::printf(" %d %d %f", statuses[std::size_t(i)], proofs[std::size_t(i)], times[std::size_t(i)]);
  // What the first upload that was not stored heard, for the report.
  for (int i = 0; i < kUploads; ++i)
    if (statuses[std::size_t(i)] != 201) {
      std::string said = statuses[std::size_t(i)] ? bodies[std::size_t(i)] : failures[std::size_t(i)];
      std::replace(said.begin(), said.end(), '\n', ' ');
      std::printf(" %s", said.c_str());
      break;
    }
  std::printf("\n");
  return 0;
}

// ---------------------------------------------------------------- the serving process

// The connector as the program runs it, over one vault with one paired browser.
class Served {
 public:
  explicit Served(const fs::path& root, vault::VaultHandle v) : vault_(std::move(v)) {
    const unsigned cores = std::max(2u, std::thread::hardware_concurrency());
    runtime_ = std::make_unique<frame::Runtime>(cores, std::max(4u, cores));
    auto loaded = connector::load_pair_store(root / connector::kStoreFileName);
    if (!loaded) fail("the paired-browser store did not load", loaded.message());
    connections_ = *loaded;
    auto code = connector::pair_browser(*connections_, "Bench", "");
    if (!code) fail("pairing failed", code.message());
    code_ = *code;
    auto context = std::make_shared<connector::ConnectorContext>();
    context->vault = vault_;
    context->translators = std::make_shared<connector::TranslatorSlot>();
    context->translators->replace(connector::empty_translator_index());
    context->sessions = connector::new_save_session_table();
    connector::ServiceOptions options;
    options.port = 0;
    service_ = std::make_shared<connector::ConnectorService>(
        runtime_->io(), [rt = runtime_.get()](std::function<void()> job) { rt->spawn_blocking(std::move(job)); },
        connections_, connector::connector_router(context), options);
    if (!service_->start()) fail("the connector could not bind", "");
  }
  ~Served() {
    service_->stop();
    runtime_->shutdown();
    service_.reset();
  }

  std::uint16_t port() const { return service_->port(); }
  const std::string& code() const { return code_; }
  // Runs the job on the runtime's blocking pool, as a command body runs, and waits for it.
  template <class F>
  void run_on_pool(F job) {
    std::promise<void> done;
    runtime_->spawn_blocking([&] {
      job();
      done.set_value();
    });
    done.get_future().wait();
  }
  vault::Vault& vault() { return *vault_; }

 private:
  [[noreturn]] static void fail(const char* what, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", what, message.c_str());
    std::exit(1);
  }

  vault::VaultHandle vault_;
  std::unique_ptr<frame::Runtime> runtime_;
  connector::BrowserConnectionsHandle connections_;
  std::string code_;
  std::shared_ptr<connector::ConnectorService> service_;
};

std::string self_path() { return fs::read_symlink("/proc/self/exe").string(); }

// The load process's one line of output.
std::string run_load(const std::string& arguments) {
  const std::string command = self_path() + " " + arguments;
  FILE* child = ::popen(command.c_str(), "r");
  std::string line;
  if (child) {
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, child)) line += buffer;
    ::pclose(child);
  }
  if (line.empty()) std::fprintf(stderr, "the load process gave no result\n");
  return line;
}

std::string indexed_text() { return with_indexes ? " (indexed)" : ""; }

void save_items_served(const fs::path& base, int existing) {
  const fs::path root = base / ("save-items-" + std::to_string(existing));
  {
    Served served(root, prepared_vault(root, existing));
    const long baseline = restart_peak();
    const std::string line = run_load("--load-items " + std::to_string(served.port()) + " " + served.code());
    double took = 0;
    int status = 0, proof = 0;
    std::size_t bytes = 0;
    int used = 0;
    if (std::sscanf(line.c_str(), "%lf %d %d %zu %n", &took, &status, &proof, &bytes, &used) < 4) return;
    std::string said = line.substr(std::size_t(used));
    if (!said.empty() && said.back() == '\n') said.pop_back();
    const long items = vault_count(served.vault(), "SELECT count(*) FROM items");
    const long resident = status_mib("VmRSS");
    std::printf(
        "saveItems  10,000 items into %7d%s: %7.2f s %s (status %d%s, body %.1f MiB, vault now %ld, server %s, "
        "resident after %+ld MiB)%s%s\n",
        existing, indexed_text().c_str(), took,
        status != 0 && took < kConnectionLimitSeconds ? "inside 60 s" : "NOT inside 60 s", status,
        proof ? ", proof valid" : ", proof INVALID", double(bytes) / (1 << 20), items, peak_text(baseline).c_str(),
        resident - baseline, status == 201 ? "" : "\n    reply: ", status == 201 ? "" : said.c_str());
  }
  fs::remove_all(root);
}

void attachments_served(const fs::path& base, std::size_t size, const char* label) {
  const fs::path root = base / "attachments";
  {
    Served served(root, prepared_vault(root, 0));
    const long baseline = restart_peak();
    const std::string line =
        run_load("--load-uploads " + std::to_string(served.port()) + " " + served.code() + " " + std::to_string(size));
    const char* at = line.c_str();
    char* end = nullptr;
    const double wall = std::strtod(at, &end);
    if (end == at) return;
    std::string each;
    for (int i = 0; i < kUploads; ++i) {
      const long status = std::strtol(end, &end, 10);
      const long proof = std::strtol(end, &end, 10);
      const double took = std::strtod(end, &end);
      char one[48];
      std::snprintf(one, sizeof one, " %ld%s/%.2fs", status, proof ? "" : "(proof INVALID)", took);
      each += one;
    }
    std::string said = end;
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    while (!said.empty() && said.front() == ' ') said.erase(0, 1);
    const long stored = vault_count(served.vault(), "SELECT count(*) FROM items WHERE filename<>''");
    std::printf("4 x %-28s %6.2f s  status/time%s  stored %ld  server %s%s%s\n", label, wall, each.c_str(), stored,
                peak_text(baseline).c_str(), said.empty() ? "" : "\n    reply: ", said.c_str());
  }
  fs::remove_all(root);
}

// ---------------------------------------------------------------- memory given back (--memory-return)

constexpr int kMixedClients = 8;
// Each client's pause between requests: 8 clients at about 40 requests a second together,
// half the rate at which the replay set's 20,000 nonces would fill within their lifetime.
constexpr std::chrono::milliseconds kMixedPause{200};

// The extension's everyday traffic for the seconds given. One line: "<requests> <turned away
// as busy> <not answered as expected> <saveItems served: p50 p95 max ms> <first such answer>".
// Busy is an answer the extension expects too: only 4 requests are served at once, and uploads
// hold their permit a while.
int load_mixed(std::uint16_t port, const std::string& code_text, int seconds) {
  const auto code = client::parse_pairing_code(code_text);
  const auto end = Clock::now() + std::chrono::seconds(seconds);
  std::atomic<long> sent{0}, busy{0}, failed{0};
  std::mutex first_mutex;
  std::string first;
  std::vector<double> saves_ms;  // under first_mutex
  std::vector<std::jthread> clients;
  for (int c = 0; c < kMixedClients; ++c)
    clients.emplace_back([&, c] {
      for (long n = 0; Clock::now() < end; ++n) {
        client::Request request;  // the handshake
        int expected = 200;
        const std::string session = "mixed-" + std::to_string(c) + "-" + std::to_string(n);
        switch (n % 5) {
          case 1: request = post("/connector/ping", "{}", "application/json"); break;
          case 2: request = post("/connector/getSelectedCollection", "{}", "application/json"); break;
          case 3: {
            json items = json::array();
            for (int i = 0; i < 5; ++i) items.push_back(article(c * 1'000'000 + int(n) * 10 + i));
            request =
                post("/connector/saveItems", json{{"sessionID", session}, {"items", items}}.dump(), "application/json");
            expected = 201;
            break;
          }
          case 4:
            if (n % 20 == 4) {
              request = post("/connector/saveStandaloneAttachment?sessionID=" + session,
                             pdf_of(300'000 + std::size_t(n % 7) * 1000, char('a' + c)), "application/pdf");
              request.metadata = upload_metadata(int(n)).dump();
              expected = 201;
            }
            break;
          default: break;
        }
        std::string failure;
        const auto asked = Clock::now();
        const auto reply = exchange(port, client::sign(code, request, port), failure);
        const double took_ms = seconds_since(asked) * 1000;
        ++sent;
        if (n % 5 == 3 && reply && reply->status == 201) {
          std::lock_guard lock(first_mutex);
          saves_ms.push_back(took_ms);
        }
        if (reply && reply->status == 429 && reply->proof_valid) {
          ++busy;
        } else if (!reply || reply->status != expected || !reply->proof_valid) {
          ++failed;
          std::lock_guard lock(first_mutex);
          if (first.empty()) first = reply ? std::to_string(reply->status) + " " + reply->body.substr(0, 120) : failure;
        }
        std::this_thread::sleep_for(kMixedPause);
      }
    });
  clients.clear();
  std::replace(first.begin(), first.end(), '\n', ' ');
  std::sort(saves_ms.begin(), saves_ms.end());
  const auto at = [&](double share) {
    return saves_ms.empty() ? 0.0 : saves_ms[std::min(saves_ms.size() - 1, std::size_t(share * saves_ms.size()))];
  };
  std::printf("%ld %ld %ld %.0f %.0f %.0f %s\n", sent.load(), busy.load(), failed.load(), at(0.5), at(0.95),
              saves_ms.empty() ? 0.0 : saves_ms.back(), first.c_str());
  return 0;
}

// load_mixed's line, read back.
struct MixedTraffic {
  long sent = 0, busy = 0, failed = 0;
  double save_p50_ms = 0, save_p95_ms = 0, save_max_ms = 0;
  std::string first;  // the first answer not as expected
  double busy_share() const { return sent > 0 ? double(busy) / double(sent) : 0; }
};

std::optional<MixedTraffic> read_mixed(const std::string& line) {
  MixedTraffic t;
  int used = 0;
  if (std::sscanf(line.c_str(), "%ld %ld %ld %lf %lf %lf %n", &t.sent, &t.busy, &t.failed, &t.save_p50_ms,
                  &t.save_p95_ms, &t.save_max_ms, &used) < 6)
    return std::nullopt;
  t.first = line.substr(std::min(line.size(), std::size_t(used)));
  while (!t.first.empty() && (t.first.back() == '\n' || t.first.back() == ' ')) t.first.pop_back();
  return t;
}

// A library of that many references, written by another process so that this one starts at
// the size the program starts at.
int make_library(const fs::path& root, int count) {
  prepared_vault(root, count);
  std::printf("%d\n", count);
  return 0;
}

void memory_return(const fs::path& base, int minutes, bool all_arenas) {
  if (!all_arenas) base::limit_heap_arenas();
  constexpr int kExisting = 90'000;
  const fs::path root = base / "memory";
  const std::string made = run_load("--make-library " + root.string() + " " + std::to_string(kExisting));
  (void)made;
  auto opened = vault::open_vault(root / "vault");
  if (!opened) {
    std::fprintf(stderr, "the vault did not open: %s\n", opened.message().c_str());
    std::exit(1);
  }
  const char* preload = std::getenv("LD_PRELOAD");
  std::printf("memory given back, allocator %s%s\n", preload && *preload ? preload : "glibc malloc",
              preload && *preload ? ""
              : all_arenas        ? ", its default arenas"
                                  : ", at most 2 arenas");
  {
    Served served(root, *opened);
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const long start = status_mib("VmRSS");
    std::printf("  at start (%d references, service listening): %ld MiB\n", kExisting, start);

    const std::string saved = run_load("--load-items " + std::to_string(served.port()) + " " + served.code());
    int status = 0;
    double took = 0;
    if (std::sscanf(saved.c_str(), "%lf %d", &took, &status) < 2 || status != 201) {
      std::fprintf(stderr, "saveItems failed: %s\n", saved.c_str());
      std::exit(1);
    }
    std::printf("  after saveItems of %d items (%.1f s): %ld MiB\n", kItems, took, status_mib("VmRSS"));

    std::size_t listed = 0;
    served.run_on_pool([&] {
      // As vault_list runs it: the listing built, its large work given back, the reply sent.
      auto reply = vault::list_library_since(served.vault(), "");
      if (reply && reply->json && reply->json->size() >= base::kLargeWorkBytes) base::return_freed_heap();
      if (reply && reply->json) listed = reply->json->size();
    });
    const long references = vault_count(served.vault(), "SELECT count(*) FROM items");
    std::printf("  after the listing of %ld references (%.0f MB of JSON, let go): %ld MiB\n", references,
                double(listed) / 1e6, status_mib("VmRSS"));

    const auto mixed = read_mixed(run_load("--load-mixed " + std::to_string(served.port()) + " " + served.code() + " " +
                                           std::to_string(minutes * 60)));
    if (!mixed) std::exit(1);
    const long end = status_mib("VmRSS");
    std::printf("  after %d min of mixed traffic (%ld requests, %ld busy, %ld not as expected%s%s): %ld MiB\n", minutes,
                mixed->sent, mixed->busy, mixed->failed, mixed->failed ? ": " : "", mixed->first.c_str(), end);
    std::this_thread::sleep_for(std::chrono::seconds(30));
    const long after = status_mib("VmRSS");
    std::printf("  30 s after the work: %ld MiB = %.2fx the size at start (goal <= 1.5x); peak %ld MiB\n", after,
                double(after) / double(start), status_mib("VmHWM"));
    // How much of that was freed memory the allocator kept (glibc's; another allocator's own
    // heap is not trimmed by this).
    ::malloc_trim(0);
    std::printf("  then malloc_trim(0): %ld MiB\n", status_mib("VmRSS"));
  }
  fs::remove_all(root);
}

// ---------------------------------------------------------------- busy under the listing

// How the page lists the library meanwhile.
enum class Listing { none, back_to_back, rested };

const char* listing_name(Listing l) {
  switch (l) {
    case Listing::none: return "no listing";
    case Listing::back_to_back: return "listings back to back";
    case Listing::rested: return "listings, each rested as long as it took";
  }
  return "";
}

struct BusyRound {
  MixedTraffic traffic;
  int listings = 0;
  double listing_s = 0;      // mean, the JSON built as vault_list builds it
  double listing_share = 0;  // of the traffic's time
  double lock_wait_p50_ms = 0, lock_wait_p99_ms = 0, lock_wait_max_ms = 0;
};

// The mixed traffic for `seconds` while another thread lists the library as given, and a third
// takes the vault lock every 20 ms, as a save's command would, timing its wait.
BusyRound busy_round(Served& served, Listing listing, int seconds) {
  BusyRound out;
  std::atomic<bool> stop{false};
  std::vector<double> waits_ms;
  double listing_total = 0;
  std::jthread prober([&] {
    while (!stop) {
      const auto asked = Clock::now();
      {
        auto lock = served.vault().lock();
        waits_ms.push_back(seconds_since(asked) * 1000);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  std::jthread lister([&] {
    if (listing == Listing::none) return;
    while (!stop) {
      const auto began = Clock::now();
      auto reply = vault::list_library_since(served.vault(), "");
      if (reply && reply->json && reply->json->size() >= base::kLargeWorkBytes) base::return_freed_heap();
      const double took = seconds_since(began);
      listing_total += took;
      ++out.listings;
      if (listing == Listing::rested)
        for (const auto rest_until = Clock::now() + std::chrono::duration<double>(took);
             !stop && Clock::now() < rest_until;)
          std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  });
  const auto traffic_began = Clock::now();
  const auto mixed = read_mixed(
      run_load("--load-mixed " + std::to_string(served.port()) + " " + served.code() + " " + std::to_string(seconds)));
  const double traffic_s = seconds_since(traffic_began);
  stop = true;
  lister.join();
  prober.join();
  if (!mixed) std::exit(1);
  out.traffic = *mixed;
  out.listing_s = out.listings > 0 ? listing_total / out.listings : 0;
  out.listing_share = listing_total / traffic_s;
  std::sort(waits_ms.begin(), waits_ms.end());
  if (!waits_ms.empty()) {
    out.lock_wait_p50_ms = waits_ms[waits_ms.size() / 2];
    out.lock_wait_p99_ms = waits_ms[std::min(waits_ms.size() - 1, waits_ms.size() * 99 / 100)];
    out.lock_wait_max_ms = waits_ms.back();
  }
  return out;
}

// Whether the library's listing holding the vault lock is what turns the traffic away as busy:
// the same traffic against the same library with no listing, with listings back to back (the
// page under a stream of saves before its rests) and with rested listings, in turn, rounds times.
void busy_under_listing(const fs::path& base, int seconds) {
  constexpr int kExisting = 90'000;
  const fs::path root = base / "busy";
  // The program bench's library: its listing holds the lock as long as the program's does.
  bench::seed_realistic_library(root / "vault", kExisting);
  auto opened = vault::open_vault(root / "vault");
  if (!opened) {
    std::fprintf(stderr, "the vault did not open: %s\n", opened.message().c_str());
    std::exit(1);
  }
  if (auto accepted = vault::record_eula_acceptance(*opened); !accepted) {
    std::fprintf(stderr, "the agreement was not recorded: %s\n", accepted.message().c_str());
    std::exit(1);
  }
  Served served(root, *opened);
  const int rounds = bench::rounds(3);
  std::printf("busy answers under the library's listing: %d references, %d s of mixed traffic a side, %d rounds\n",
              kExisting, seconds, rounds);
  // What holds the vault lock, each alone, the median of three: the listing, and the requests
  // of the traffic that take it (a ping takes none).
  {
    const auto code = client::parse_pairing_code(served.code());
    const auto median_of_three = [](auto&& work) {
      std::vector<double> took;
      for (int i = 0; i < 3; ++i) {
        const auto began = Clock::now();
        work(i);
        took.push_back(seconds_since(began) * 1000);
      }
      return bench::spread(took).median;
    };
    const auto request_ms = [&](const std::string& target, const std::string& body) {
      return median_of_three([&](int) {
        std::string failure;
        (void)exchange(served.port(), client::sign(code, post(target, body, "application/json"), served.port()),
                       failure);
      });
    };
    const double listing = median_of_three([&](int) { (void)vault::list_library_since(served.vault(), ""); });
    const double ping = request_ms("/connector/ping", "{}");
    const double selected = request_ms("/connector/getSelectedCollection", "{}");
    const double save = median_of_three([&](int i) {
      json items = json::array();
      for (int k = 0; k < 5; ++k) items.push_back(article(9'000'000 + i * 10 + k));
      std::string failure;
      (void)exchange(served.port(),
                     client::sign(code,
                                  post("/connector/saveItems",
                                       json{{"sessionID", "alone-" + std::to_string(i)}, {"items", items}}.dump(),
                                       "application/json"),
                                  served.port()),
                     failure);
    });
    std::printf(
        "  alone (load %s): one listing %.0f ms; ping %.0f ms, getSelectedCollection %.0f ms, saveItems of 5 items "
        "%.0f "
        "ms\n",
        bench::load_average().c_str(), listing, ping, selected, save);
  }
  const Listing order[] = {Listing::none, Listing::back_to_back, Listing::rested};
  std::vector<double> shares[3], save_p95[3], wait_p99[3];
  for (int r = 0; r < rounds; ++r)
    for (int k = 0; k < 3; ++k) {
      const int i = (r % 2 == 0) ? k : 2 - k;
      const BusyRound b = busy_round(served, order[i], seconds);
      shares[i].push_back(b.traffic.busy_share() * 100);
      save_p95[i].push_back(b.traffic.save_p95_ms);
      wait_p99[i].push_back(b.lock_wait_p99_ms);
      std::printf(
          "  round %d, %s (load %s): %ld requests, %ld busy (%.1f %%), %ld not as expected%s%s; saveItems p50 / p95 "
          "/ max %.0f / %.0f / %.0f ms; %d listings of %.2f s, %.0f %% of the time; vault lock waited p50 / p99 / max "
          "%.1f / %.0f / %.0f ms\n",
          r + 1, listing_name(order[i]), bench::load_average().c_str(), b.traffic.sent, b.traffic.busy,
          b.traffic.busy_share() * 100, b.traffic.failed, b.traffic.failed ? ": " : "", b.traffic.first.c_str(),
          b.traffic.save_p50_ms, b.traffic.save_p95_ms, b.traffic.save_max_ms, b.listings, b.listing_s,
          b.listing_share * 100, b.lock_wait_p50_ms, b.lock_wait_p99_ms, b.lock_wait_max_ms);
    }
  for (int i = 0; i < 3; ++i)
    std::printf("  %s, min / median / max: busy %s %%, saveItems p95 %s ms, vault lock wait p99 %s ms\n",
                listing_name(order[i]), bench::spread_text(shares[i], "%.1f").c_str(),
                bench::spread_text(save_p95[i], "%.0f").c_str(), bench::spread_text(wait_p99[i], "%.0f").c_str());
}

// ---------------------------------------------------------------- in process (--in-process)

connector::ConnectorContext context_for(vault::VaultHandle v) {
  connector::ConnectorContext context;
  context.vault = std::move(v);
  context.sessions = connector::new_save_session_table();
  context.notify = [](vault::ImportSummary) {};
  return context;
}

void save_items_in_process(const fs::path& base, int existing) {
  const fs::path root = base / ("save-items-" + std::to_string(existing));
  {
    auto context = context_for(prepared_vault(root, existing));
    const std::string text = save_items_body(std::string(64, 'a'));
    const std::vector<std::uint8_t> body(text.begin(), text.end());
    const long baseline = restart_peak();
    const auto start = Clock::now();
    const auto reply = connector::save_items(context, body);
    const double took = seconds_since(start);
    std::printf("in process: saveItems  10,000 items into %7d%s: %7.2f s  (status %d, body %.1f MiB, %s)\n", existing,
                indexed_text().c_str(), took, reply.status, double(body.size()) / (1 << 20),
                peak_text(baseline).c_str());
  }
  fs::remove_all(root);
}

void attachments_in_process(const fs::path& base, std::size_t size, const char* label) {
  const fs::path root = base / "attachments";
  {
    auto context = context_for(prepared_vault(root, 0));
    std::vector<connector::ConnectorRequest> requests(kUploads);
    for (int i = 0; i < kUploads; ++i) {
      auto& r = requests[std::size_t(i)];
      r.method = "POST";
      r.path = "/connector/saveStandaloneAttachment";
      r.query["sessionID"] = std::string(64, char('a' + i));
      r.headers.emplace_back("x-metadata", upload_metadata(i).dump());
      const std::string pdf = pdf_of(size, char('0' + i));
      r.body.assign(pdf.begin(), pdf.end());
    }
    // The bodies are held before the baseline: what is left is the handlers' own.
    const long baseline = restart_peak();
    std::vector<int> statuses(kUploads);
    const auto start = Clock::now();
    {
      std::vector<std::jthread> workers;
      for (int i = 0; i < kUploads; ++i)
        workers.emplace_back([&, i] {
          statuses[std::size_t(i)] = connector::save_standalone_attachment(context, requests[std::size_t(i)]).status;
        });
    }
    const double took = seconds_since(start);
    std::printf("in process: 4 x %-28s %6.2f s  statuses %d %d %d %d  handlers %s\n", label, took, statuses[0],
                statuses[1], statuses[2], statuses[3], peak_text(baseline).c_str());
  }
  fs::remove_all(root);
}

// ---------------------------------------------------------------- against the sqlite3 shell

std::string sql_text(std::string_view text) {
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

// What the save does to the database for the bench's 10,000 items, as one transaction of SQL.
std::string floor_script() {
  std::string out = "BEGIN IMMEDIATE;\n";
  for (int i = 0; i < kItems; ++i) {
    const vault::Reference r = connector::item_to_reference(article(i));
    const std::string id = vault::new_uuid();
    out += "SELECT id FROM items WHERE doi<>'' AND lower(trim(doi))=lower(" + sql_text(r.doi) +
           ") ORDER BY rowid LIMIT 1;\n";
    out +=
        "INSERT INTO items(id,title,authors,year,doi,abstract_text,journal,url,citation_json,filename,size,hash) "
        "VALUES(" +
        sql_text(id) + "," + sql_text(r.title) + "," + sql_text(r.authors) + "," + sql_text(r.year) + "," +
        sql_text(r.doi) + "," + sql_text(r.abstract_text) + "," + sql_text(r.journal) + "," + sql_text(r.url) + "," +
        sql_text(r.citation_json) + ",'',0," + sql_text("manual:" + id) + ");\n";
  }
  return out + "COMMIT;\n";
}

// The shell running the script on the database, from its start to its exit.
double shell_seconds(const fs::path& database, const fs::path& script) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, script.c_str(), O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  std::string program = "sqlite3", file = database.string();
  char* argv[] = {program.data(), file.data(), nullptr};
  const auto start = Clock::now();
  pid_t child = 0;
  if (posix_spawnp(&child, "sqlite3", &actions, nullptr, argv, environ) != 0) {
    std::fprintf(stderr, "the sqlite3 shell did not start\n");
    std::exit(1);
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  const double took = seconds_since(start);
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the sqlite3 shell failed\n");
    std::exit(1);
  }
  return took;
}

void against_shell(const fs::path& base) {
  constexpr int kExisting = 100'000;
  const fs::path pristine = base / "pristine";
  prepared_vault(pristine, kExisting);  // closed again: the file holds everything, no WAL beside it
  const fs::path script = base / "floor.sql";
  std::ofstream(script) << floor_script();
  const fs::path round_root = base / "round";
  auto fresh_copy = [&] {
    fs::remove_all(round_root);
    fs::create_directories(round_root);
    fs::copy(pristine / "vault", round_root / "vault", fs::copy_options::recursive);
    // The copy reaches the disk first, so neither side's flushes write it out.
    ::sync();
  };
  auto served = [&] {
    fresh_copy();
    auto opened = vault::open_vault(round_root / "vault");
    if (!opened) std::exit(1);
    Served service(round_root, *opened);
    const std::string line = run_load("--load-items " + std::to_string(service.port()) + " " + service.code());
    double took = 0;
    int status = 0;
    if (std::sscanf(line.c_str(), "%lf %d", &took, &status) < 2 || status != 201) {
      std::fprintf(stderr, "saveItems failed: %s\n", line.c_str());
      std::exit(1);
    }
    if (vault_count(service.vault(), "SELECT count(*) FROM items") != kExisting + kItems) std::exit(1);
    return took;
  };
  auto shell = [&] {
    fresh_copy();
    return shell_seconds(round_root / "vault" / vault::kDatabaseFile, script);
  };
  const bench::Paired paired = bench::alternate(bench::rounds(), served, shell);
  bench::print_paired("saveItems of 10,000 items into 100,000 references", "saveItems through the connector",
                      "sqlite3 shell, one transaction", paired, "s", "goal <= 1.3x");
  fs::remove_all(base);
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  if (argc == 4 && std::string(argv[1]) == "--load-items")
    return load_items(std::uint16_t(std::atoi(argv[2])), argv[3]);
  if (argc == 5 && std::string(argv[1]) == "--load-mixed")
    return load_mixed(std::uint16_t(std::atoi(argv[2])), argv[3], std::atoi(argv[4]));
  if (argc == 4 && std::string(argv[1]) == "--make-library") return make_library(argv[2], std::atoi(argv[3]));
  if (argc == 5 && std::string(argv[1]) == "--load-uploads")
    return load_uploads(std::uint16_t(std::atoi(argv[2])), argv[3], std::size_t(std::atoll(argv[4])));

  std::vector<int> sizes = {0, 10'000, 100'000};
  bool attachments = true, in_process = false, shell = false;
  int memory_minutes = 0, busy_seconds = 0;
  bool all_arenas = false;
  const char* tmp = std::getenv("TMPDIR");
  fs::path folder = tmp ? tmp : "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--indexes") {
      with_indexes = true;
    } else if (arg == "--no-attachments") {
      attachments = false;
    } else if (arg == "--in-process") {
      in_process = true;
    } else if (arg == "--against-shell") {
      shell = true;
    } else if (arg == "--all-arenas") {
      all_arenas = true;
    } else if (arg == "--memory-return") {
      memory_minutes = 20;
    } else if (arg.rfind("--memory-return=", 0) == 0) {
      memory_minutes = std::max(1, std::atoi(arg.c_str() + 16));
    } else if (arg == "--busy-under-listing") {
      busy_seconds = 60;
    } else if (arg.rfind("--busy-under-listing=", 0) == 0) {
      busy_seconds = std::max(5, std::atoi(arg.c_str() + 21));
    } else if (arg.rfind("--sizes=", 0) == 0) {
      sizes.clear();
      for (std::size_t at = 8; at < arg.size();) {
        const std::size_t comma = arg.find(',', at);
        sizes.push_back(std::stoi(arg.substr(at, comma - at)));
        at = comma == std::string::npos ? arg.size() : comma + 1;
      }
    } else if (arg.rfind("--", 0) == 0) {
      std::fprintf(stderr, "unknown option %s\n", arg.c_str());
      return 2;
    } else {
      folder = arg;
    }
  }
  const fs::path base = fs::absolute(folder) / ("connector-save-bench-" + std::to_string(::getpid()));
  fs::create_directories(base / "local");
  // The paired-browser store is sealed under a key kept in the local data folder: a private one.
  ::setenv("LOCALAPPDATA", (base / "local").c_str(), 1);
  if (shell) {
    against_shell(base);
    return 0;
  }
  if (busy_seconds > 0) {
    busy_under_listing(base, busy_seconds);
    fs::remove_all(base);
    return 0;
  }
  if (memory_minutes > 0) {
    memory_return(base, memory_minutes, all_arenas);
    fs::remove_all(base);
    return 0;
  }

  for (int existing : sizes) in_process ? save_items_in_process(base, existing) : save_items_served(base, existing);
  if (attachments) {
    const std::pair<std::size_t, const char*> cases[] = {{105'906'176, "101 MiB (over the limit):"},
                                                         {104'857'600, "100 MiB (stored):"}};
    for (const auto& [size, label] : cases)
      in_process ? attachments_in_process(base, size, label) : attachments_served(base, size, label);
  }
  fs::remove_all(base);
}
