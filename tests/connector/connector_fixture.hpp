// What the connector tests share: a private folder per test, a real vault in it, the paired
// browsers stored next to it, and a running service on a free loopback port with its own
// task threads and blocking pool.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>

#include "connector/connector_context.hpp"
#include "connector/connector_router.hpp"
#include "connector/save_sessions.hpp"
#include "connector/translator_index.hpp"
#include "connector_pairing/browser_connections.hpp"
#include "connector_transport/connector_service.hpp"
#include "retrieval/retrieval.hpp"
#include "support/connector_client.hpp"
#include "support/temp_folder.hpp"
#include "vault/agreement.hpp"
#include "vault/vault.hpp"

namespace app_lib::testing {

namespace fs = std::filesystem;
namespace client = connector_client;

// A fake wall clock and monotonic clock the test moves by hand.
struct TestClock {
  // The counters sit behind shared pointers, so the closures made by clock() go on reading them
  // after this object is copied or destroyed, and copies of one TestClock move together.
  std::shared_ptr<std::atomic<std::uint64_t>> unix = std::make_shared<std::atomic<std::uint64_t>>(1'800'000'000);
  std::shared_ptr<std::atomic<std::int64_t>> mono_ms = std::make_shared<std::atomic<std::int64_t>>(0);

  connector::ConnectorClock clock() const {
    connector::ConnectorClock c;
    c.unix_seconds = [u = unix] { return u->load(); };
    // The added hour puts the monotonic reading one hour past the epoch even while mono_ms is 0,
    // so taking a span of up to an hour from it does not go negative.
    c.monotonic = [m = mono_ms] {
      return std::chrono::steady_clock::time_point(std::chrono::milliseconds(m->load()) + std::chrono::hours(1));
    };
    return c;
  }
  // Keeps the two clocks in step: advance(30s) adds 30 to unix and 30,000 to mono_ms. They are two
  // separate atomic additions, so a service thread can briefly see one moved before the other.
  void advance(std::chrono::seconds by) {
    *unix += std::uint64_t(by.count());
    *mono_ms += std::chrono::duration_cast<std::chrono::milliseconds>(by).count();
  }
};

struct RigSetup {
  connector::ServiceOptions options;
  std::optional<connector::ConnectorClock> clock;  // default: the real clocks
  // False leaves the acceptance unrecorded in the vault, for tests of what is refused until then.
  bool accept_agreement = true;
  // The retrieval state's clock and counts store; default the real clock and the vault.
  std::function<std::chrono::steady_clock::time_point()> retrieval_clock;
  std::shared_ptr<retrieval::CountsStore> counts_store;
};

// The status text under its lock.
inline std::string status_of(connector::BrowserConnections& connections) {
  // The first star unwraps the lock result and the second reaches the text through the guard. The
  // text is copied out while the guard is still held, and a lock that fails gives "<broken>"
  // instead of throwing.
  auto status = connections.status.lock();
  return status ? **status : std::string("<broken>");
}

class ServiceRig {
 public:
  using Setup = RigSetup;
  ServiceRig() : ServiceRig(RigSetup{}) {}
  // The checks that throw come before the threads start. A throwing constructor skips the
  // destructor, and a joinable thread destroyed without a join would end the process.
  explicit ServiceRig(RigSetup setup) : work_(boost::asio::make_work_guard(io_)), pool_(4) {
    auto opened = vault::open_vault(folder_ / "vault");
    if (!opened) throw std::runtime_error(opened.message());
    vault_ = *opened;
    if (setup.accept_agreement) {
      auto accepted = vault::record_eula_acceptance(vault_);
      if (!accepted) throw std::runtime_error(accepted.message());
    }
    auto loaded = connector::load_pair_store(folder_ / connector::kStoreFileName,
                                             setup.clock.value_or(connector::ConnectorClock{}));
    if (!loaded) throw std::runtime_error(loaded.message());
    connections_ = *loaded;
    translators_ = std::make_shared<connector::TranslatorSlot>();
    translators_->replace(connector::empty_translator_index());
    auto context = std::make_shared<connector::ConnectorContext>();
    context->vault = vault_;
    context->translators = translators_;
    context->sessions = connector::new_save_session_table();
    retrieval_ = setup.counts_store ? retrieval::new_retrieval(setup.counts_store) : retrieval::new_retrieval(vault_);
    context->retrieval = retrieval_;
    context->monotonic = setup.retrieval_clock;
    context_ = context;
    // The work guard keeps run() from returning while there is nothing to do yet, since the
    // service is created after these threads start.
    for (int i = 0; i < 4; ++i) threads_.emplace_back([this] { io_.run(); });
    // The default port counts as no choice and becomes 0, which lets the system pick a free port,
    // so parallel runs do not collide. Another port passes through unchanged, and a test cannot
    // ask for kConnectorPort itself.
    setup.options.port = setup.options.port == connector::kConnectorPort ? 0 : setup.options.port;
    // Jobs go to pool_ so that blocking work does not hold up the four threads that serve the
    // sockets. The closure captures this, so the rig has to outlive the service's use of it.
    service_ = std::make_shared<connector::ConnectorService>(
        io_, [this](std::function<void()> job) { boost::asio::post(pool_, std::move(job)); }, connections_,
        connector::connector_router(context_), setup.options);
    // A failed start is kept, not thrown, so that a test can check it through started().
    started_ = service_->start();
  }
  // The order matters. The service stops first, then the pool finishes its jobs while the
  // io_context still runs and can take what they post back. After that the io_context is stopped
  // and its threads are joined, because they use members that are about to be destroyed.
  ~ServiceRig() {
    if (service_) service_->stop();
    work_.reset();
    pool_.join();
    io_.stop();
    for (auto& t : threads_) t.join();
  }

  bool started() const { return started_; }
  std::uint16_t port() const { return service_->port(); }
  connector::BrowserConnections& connections() { return *connections_; }
  const connector::BrowserConnectionsHandle& connections_handle() { return connections_; }
  const vault::VaultHandle& vault() const { return vault_; }
  connector::TranslatorSlot& translators() { return *translators_; }
  retrieval::Retrieval& retrieval() { return *retrieval_; }
  connector::ConnectorService& service() { return *service_; }
  const fs::path& folder() const { return folder_.path(); }

  client::PairingCode pair(const std::string& name = "Test browser") {
    auto code = connector::pair_browser(*connections_, name, "");
    if (!code) throw std::runtime_error(code.message());
    return client::parse_pairing_code(*code);
  }
  client::Reply send(const client::PairingCode& code, const client::Request& request) {
    return client::send_signed(port(), code, request);
  }
  client::Reply send(const client::Prepared& prepared) { return client::send(port(), prepared); }

 private:
  // Members are destroyed in reverse order, so io_ goes last, after the service and the guard
  // built on it, and folder_ outlives the vault and connection handles to the files inside it.
  boost::asio::io_context io_;
  boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_;
  boost::asio::thread_pool pool_;
  std::vector<std::thread> threads_;
  TempFolder folder_{"folvendrix-connector-service"};
  vault::VaultHandle vault_;
  connector::BrowserConnectionsHandle connections_;
  std::shared_ptr<connector::TranslatorSlot> translators_;
  retrieval::RetrievalHandle retrieval_;
  std::shared_ptr<const connector::ConnectorContext> context_;
  std::shared_ptr<connector::ConnectorService> service_;
  bool started_ = false;
};

// A POST request of the given endpoint with a JSON body.
inline client::Request post(const std::string& endpoint, const std::string& body = "{}") {
  client::Request request;
  request.method = "POST";
  // The endpoint is appended as it stands, so it may carry a query, as in
  // "retrieval/next?busy=p1".
  request.target = "/connector/" + endpoint;
  request.body = body;
  request.content_type = "application/json";
  return request;
}

}  // namespace app_lib::testing
