// Signed handshakes per second and their latency (p50, p99) with 24 clients at once, against
// the same clients hitting a bare Beast server in this program that answers the same bytes
// without any check: the difference is what the connector's checks, proofs and limits cost.
//
// The load comes from a second process (this program started again with --load), so client
// and server do not share a runtime. The two servers take turns, round by round
// (FOLVENDRIX_BENCH_ROUNDS, default 5), and the ratio is printed as min / median / max; the
// connector's rounds together send fewer than 20,000 handshakes, the replay set's bound
// within its 244-second memory.
//
// Usage: folvendrix_connector_bench [--only=connector|bare] [requests per round, default 3000]
//
// --only runs the rounds of one server alone, to profile it (perf, strace) without the other.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/string_body.hpp>

#include "connector/connector_router.hpp"
#include "connector/save_sessions.hpp"
#include "connector/translator_index.hpp"
#include "connector_pairing/browser_connections.hpp"
#include "connector_transport/connector_service.hpp"
#include "side_by_side.hpp"
#include "support/connector_client.hpp"
#include "vault/vault.hpp"

namespace asio = boost::asio;
namespace http = boost::beast::http;
namespace client = app_lib::testing::connector_client;
namespace connector = app_lib::connector;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {

// Each client is one thread that waits for its reply before it takes the next request, so this is
// also the most requests in flight at a time.
constexpr int kClients = 24;

// ---------------------------------------------------------------- the load (second process)

int run_load(std::uint16_t port, const std::string& code_text, int requests) {
  const auto code = client::parse_pairing_code(code_text);
  // Shared ticket counter. fetch_add returns the old value, so 3,000 requests use tickets 0 to
  // 2,999 exactly once; each of the 24 threads then draws one more ticket, fails the test and
  // ends.
  std::atomic<int> next{0};
  std::atomic<int> failures{0}, retries{0};
  // One list per client, all created before the threads start, so each thread appends to its own
  // without a lock. They may be read only after the joins below.
  std::vector<std::vector<double>> latencies(kClients);
  const auto started = Clock::now();
  std::vector<std::thread> threads;
  for (int c = 0; c < kClients; ++c)
    threads.emplace_back([&, c] {
      while (next.fetch_add(1) < requests) {
        // Signed before the clock starts: the cost of signing lowers the requests per second of
        // both servers alike but stays out of the latencies.
        const auto prepared = client::sign(code, {}, port);
        const auto begin = Clock::now();
        // Attempts 0 to 20, so at most 21 sends of the same signed request. Only an exception
        // leads to another try; a reply with a status other than 200 is counted as a failure and
        // is final.
        for (int attempt = 0;; ++attempt) {
          try {
            const auto reply = client::send(port, prepared, std::chrono::seconds(10));
            if (reply.status != 200) ++failures;
            break;
          } catch (const std::exception&) {
            // Closed without a byte: all 24 connection permits were still held for a moment.
            if (attempt == 20) {
              ++failures;
              break;
            }
            ++retries;
          }
        }
        // The time runs from the first attempt, so retries lengthen it. Failed requests leave a
        // sample too, which makes the number of samples equal the number of requests.
        latencies[c].push_back(std::chrono::duration<double, std::micro>(Clock::now() - begin).count());
      }
    });
  for (auto& t : threads) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  std::vector<double> all;
  for (const auto& l : latencies) all.insert(all.end(), l.begin(), l.end());
  std::sort(all.begin(), all.end());
  // Takes the sample at the truncated rank in the sorted list, without interpolation: of 3,000
  // samples, p50 is index 1,499 (from 1,499.5) and p99 is index 2,969 (from 2,969.01).
  const auto at = [&](double q) { return all.empty() ? 0.0 : all[std::size_t(q * double(all.size() - 1))]; };
  // load_from_child reads these five numbers back by position, so their order and types must match
  // its fscanf, and nothing else may be printed before them.
  std::printf("%f %f %f %d %d\n", double(all.size()) / seconds, at(0.50), at(0.99), failures.load(), retries.load());
  return 0;
}

// ---------------------------------------------------------------- the bare server

// Reads one request head and body, writes the fixed bytes, closes: no checks at all.
class BareSession : public std::enable_shared_from_this<BareSession> {
 public:
  BareSession(tcp::socket socket, std::shared_ptr<const std::string> reply)
      : socket_(std::move(socket)), reply_(std::move(reply)) {}
  // Needs a session already owned by a shared_ptr. Each handler holds self, which keeps the
  // socket, buffer and request alive between steps; when the last handler ends, the session is
  // destroyed.
  void run() {
    http::async_read(
        socket_, buffer_, request_, [self = shared_from_this()](boost::system::error_code ec, std::size_t) {
          // Returning drops the last reference, and the socket closes with the session.
          if (ec) return;
          // asio::buffer only points at the text, so the string must outlive the write; self holds
          // it through reply_. The connection is closed whether or not the write succeeded.
          asio::async_write(self->socket_, asio::buffer(*self->reply_), [self](boost::system::error_code, std::size_t) {
            boost::system::error_code ignored;
            self->socket_.shutdown(tcp::socket::shutdown_both, ignored);
            self->socket_.close(ignored);
          });
        });
  }

 private:
  tcp::socket socket_;
  boost::beast::flat_buffer buffer_;
  http::request<http::string_body> request_;
  std::shared_ptr<const std::string> reply_;
};

// Accepts one connection, then calls itself again from the handler to wait for the next. The
// acceptor and io are held by reference and must outlive the loop; an error, such as the one a
// closed acceptor gives, ends it.
void bare_accept(tcp::acceptor& acceptor, asio::io_context& io, std::shared_ptr<const std::string> reply) {
  // Four threads run io, so each socket gets its own strand to keep its handlers from running at
  // the same time.
  acceptor.async_accept(asio::make_strand(io),
                        [&acceptor, &io, reply](boost::system::error_code ec, tcp::socket socket) {
                          if (ec) return;
                          std::make_shared<BareSession>(std::move(socket), reply)->run();
                          bare_accept(acceptor, io, reply);
                        });
}

// The figures of one round as the load process printed them, latencies in microseconds, with the
// CPU time measured on this side.
struct PhaseResult {
  double per_second = 0, p50 = 0, p99 = 0;
  double server_cpu_us = 0;  // this process's user and system time per request
  int failures = 0, retries = 0;
};

// RUSAGE_SELF covers all threads of this process but not its children, which is what keeps the
// load process out of the figure.
double cpu_seconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  const auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The load process is another process: what this one spends meanwhile is the server's.
PhaseResult load_from_child(const std::string& self, std::uint16_t port, const std::string& code, int requests) {
  const double cpu_before = cpu_seconds();
  const std::string command = self + " --load " + std::to_string(port) + " " + code + " " + std::to_string(requests);
  FILE* child = ::popen(command.c_str(), "r");
  PhaseResult result;
  if (child == nullptr || std::fscanf(child, "%lf %lf %lf %d %d", &result.per_second, &result.p50, &result.p99,
                                      &result.failures, &result.retries) != 5)
    std::fprintf(stderr, "the load process gave no result\n");
  if (child) ::pclose(child);
  // Read after pclose has waited for the child to exit, so the whole round is inside the
  // difference. For example, 0.6 s of CPU over 3,000 requests gives 200 us each.
  result.server_cpu_us = (cpu_seconds() - cpu_before) * 1e6 / requests;
  return result;
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before all other argument handling: the child must become a load generator here and not
  // set up servers of its own.
  if (argc == 5 && std::string(argv[1]) == "--load")
    return run_load(std::uint16_t(std::atoi(argv[2])), argv[3], std::atoi(argv[4]));
  std::string only;
  // The option is cut off (7 is the length of "--only=") and argv moved on by one, so the request
  // count is at argv[1] with or without it.
  if (argc > 1 && std::string(argv[1]).rfind("--only=", 0) == 0) {
    only = std::string(argv[1]).substr(7);
    --argc, ++argv;
  }
  const int requests = argc > 1 ? std::atoi(argv[1]) : 3'000;
  const int rounds = app_lib::bench::rounds();
  // The defaults give 3,000 x 5 = 15,000 and pass; 3,000 requests with 7 rounds make 21,000 and
  // are refused before anything is created.
  if (requests * rounds >= 20'000) {
    std::fprintf(stderr, "keep the connector's rounds under 20,000 handshakes together\n");
    return 2;
  }

  // A private data folder: the store is sealed under a key of its own.
  const auto folder =
      std::filesystem::temp_directory_path() / ("folvendrix-connector-bench-" + std::to_string(::getpid()));
  // The variable is set while this is still the only thread, because setenv must not race with
  // readers of the environment, and before the store is loaded.
  std::filesystem::create_directories(folder / "local");
  ::setenv("LOCALAPPDATA", (folder / "local").c_str(), 1);

  asio::io_context io;
  // Without this guard, run() would find nothing to do and return at once in threads that start
  // before the first accept is queued.
  auto work = asio::make_work_guard(io);
  // Takes the jobs the connector hands over, so they do not hold up the four io threads. The bare
  // server shares io but does not use this pool.
  asio::thread_pool pool(4);
  std::vector<std::thread> threads;
  for (int i = 0; i < 4; ++i) threads.emplace_back([&] { io.run(); });

  auto opened = app_lib::vault::open_vault(folder / "vault");
  auto loaded = connector::load_pair_store(folder / connector::kStoreFileName);
  if (!opened || !loaded) {
    std::fprintf(stderr, "set-up failed\n");
    return 1;
  }
  auto connections = *loaded;
  auto code = connector::pair_browser(*connections, "Bench", "");
  auto context = std::make_shared<connector::ConnectorContext>();
  context->vault = *opened;
  context->translators = std::make_shared<connector::TranslatorSlot>();
  context->translators->replace(connector::empty_translator_index());
  context->sessions = connector::new_save_session_table();
  connector::ServiceOptions options;
  // Port 0 lets the system choose a free port; service->port() tells which one once the service
  // has started.
  options.port = 0;
  auto service = std::make_shared<connector::ConnectorService>(
      io, [&pool](std::function<void()> job) { asio::post(pool, std::move(job)); }, connections,
      connector::connector_router(context), options);
  if (!service->start()) {
    std::fprintf(stderr, "the connector could not bind\n");
    return 1;
  }

  // The bare server answers with the bytes of one real handshake reply.
  const auto sample = client::send_signed(service->port(), client::parse_pairing_code(*code), {});
  // Rebuilt from the parsed sample. Every bare reply repeats that one handshake's headers and
  // body, which is enough because run_load looks only at the status.
  std::string reply_bytes = "HTTP/1.1 200 OK\r\n";
  for (const auto& [name, value] : sample.headers) reply_bytes += name + ": " + value + "\r\n";
  reply_bytes += "\r\n" + sample.body;
  tcp::acceptor bare(io);
  connector::create_connector_listener(bare, "127.0.0.1", 0, 1024);
  const std::uint16_t bare_port = bare.local_endpoint().port();
  bare_accept(bare, io, std::make_shared<const std::string>(reply_bytes));

  // Resolved here because the command runs through a shell, where /proc/self/exe would name the
  // shell instead of this program.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<double> checked_p99, plain_p99, checked_p50, plain_p50, checked_cpu, plain_cpu;
  int failures = 0, retries = 0;
  // Keeps latency, CPU and failure figures on the side and returns only the rate, the one number
  // that is compared round by round.
  auto connector_round = [&] {
    const PhaseResult r = load_from_child(self, service->port(), *code, requests);
    checked_p50.push_back(r.p50);
    checked_p99.push_back(r.p99);
    checked_cpu.push_back(r.server_cpu_us);
    failures += r.failures;
    retries += r.retries;
    return r.per_second;
  };
  auto bare_round = [&] {
    const PhaseResult r = load_from_child(self, bare_port, *code, requests);
    plain_p50.push_back(r.p50);
    plain_p99.push_back(r.p99);
    plain_cpu.push_back(r.server_cpu_us);
    return r.per_second;
  };
  if (!only.empty()) {
    for (int round = 0; round < rounds; ++round)
      std::printf("%s round %d: %.0f req/s\n", only.c_str(), round + 1,
                  only == "bare" ? bare_round() : connector_round());
    // Only the lists of the server that ran were filled; the other three are empty and must not be
    // printed.
    const auto& p50 = only == "bare" ? plain_p50 : checked_p50;
    const auto& p99 = only == "bare" ? plain_p99 : checked_p99;
    const auto& cpu = only == "bare" ? plain_cpu : checked_cpu;
    std::printf("  p50 %s us, p99 %s us, server CPU %s us a request\n", app_lib::bench::spread_text(p50).c_str(),
                app_lib::bench::spread_text(p99).c_str(), app_lib::bench::spread_text(cpu).c_str());
  }
  // After --only there is nothing to compare, so an empty result stands here and the block below
  // is skipped.
  const app_lib::bench::Paired paired =
      only.empty() ? app_lib::bench::alternate(rounds, connector_round, bare_round) : app_lib::bench::Paired{};
  if (only.empty()) {
    char what[96];
    std::snprintf(what, sizeof what, "signed handshakes, %d clients, %d requests a round", kClients, requests);
    app_lib::bench::print_paired(what, "connector", "bare Beast server", paired, "req/s", "goal >= 0.85x");
    std::printf("  server CPU a request: connector %s us, bare %s us\n",
                app_lib::bench::spread_text(checked_cpu).c_str(), app_lib::bench::spread_text(plain_cpu).c_str());
    std::printf("  p50: connector %s us, bare %s us; p99: connector %s us (goal < 2000), bare %s us\n",
                app_lib::bench::spread_text(checked_p50).c_str(), app_lib::bench::spread_text(plain_p50).c_str(),
                app_lib::bench::spread_text(checked_p99).c_str(), app_lib::bench::spread_text(plain_p99).c_str());
  }
  std::printf("  connector failures %d, client retries %d\n", failures, retries);

  // The service stops taking work first, while the io threads and the pool still run.
  service->stop();
  boost::system::error_code ignored;
  // Posted so that the acceptor is closed on an io thread, since it may not be used from two
  // threads at once. The pending accept then completes with an error and bare_accept does not
  // renew it.
  asio::post(io, [&] { bare.close(ignored); });
  work.reset();
  // Waits for the jobs already handed over before io is stopped, because they use objects that
  // live in main.
  pool.join();
  // Makes run() return even if connections are still open; the joins must follow before the
  // acceptor, the pool and io go out of scope.
  io.stop();
  for (auto& t : threads) t.join();
  std::filesystem::remove_all(folder);
  return 0;
}
