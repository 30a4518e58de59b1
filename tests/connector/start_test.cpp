// The connector start as the set-up hook runs it, on a free port the test takes first (so a
// running program keeps 23130): a store it cannot trust keeps everything off, a good one brings
// the service up, and a second service finds the port taken while the first keeps answering.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include <boost/asio/ip/tcp.hpp>

#include "connector/connector_router.hpp"
#include "connector/connector_start.hpp"
#include "connector_fixture.hpp"
#include "platform/data_protection.hpp"
#include "retrieval/retrieval.hpp"
#include "support/headless_app.hpp"
#include "translator_silo/bundle_fixture.hpp"

namespace app_lib::testing {
namespace {

using namespace app_lib::connector;
using namespace std::chrono_literals;

// Standard error, as written while `f` runs.
template <class F>
std::string standard_error_of(F f) {
  // The redirection works on the process's file descriptor, so it also catches what other threads
  // write meanwhile. A file takes any amount of output without a reader, where a full pipe would
  // block f.
  const TempFolder folder("folvendrix-stderr");
  const fs::path file = folder / "stderr";
  // Text still buffered from before must reach the real standard error, or it would end up in the
  // captured output.
  std::fflush(stderr);
  // This copy is the only way back to the original stream once descriptor 2 points to the file.
  const int saved = ::dup(STDERR_FILENO);
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ::dup2(fd, STDERR_FILENO);
  ::close(fd);
  f();
  // Flushing before the descriptor is switched back keeps the last output of f in the file.
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::ifstream in(file);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

// A loopback port nobody listens on, as the system hands them out.
std::uint16_t free_port() {
  boost::asio::io_context io;
  // Port 0 asks the system to choose. The acceptor closes on return, so the service can then bind
  // the number itself.
  boost::asio::ip::tcp::acceptor probe(io, {boost::asio::ip::make_address("127.0.0.1"), 0});
  return probe.local_endpoint().port();
}

// A connection that can be opened counts as an answer. A std::runtime_error from the attempt, such
// as a refused connection, counts as none.
bool port_answers(std::uint16_t port) {
  try {
    client::RawConnection probe(port);
    return true;
  } catch (const std::runtime_error&) { return false; }
}

// Fixture that runs start_connector inside a headless app's set-up hook and keeps the app alive in
// app_ for the rest of the test. The vault is in a private folder, but the store is under
// LOCALAPPDATA, where the program looks for it. It is therefore removed before and after each
// test.
class ConnectorStart : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = vault::open_vault(folder_ / "vault");
    ASSERT_TRUE(opened) << opened.message();
    vault_ = *opened;
    const char* local = std::getenv("LOCALAPPDATA");
    ASSERT_NE(local, nullptr);
    data_dir_ = fs::path(local) / "com.folvendrix.desktop";
    fs::create_directories(data_dir_);
    // remove_all is needed because one test puts a directory where the store file belongs.
    fs::remove_all(store());
    port_ = free_port();
    // The port must be silent beforehand, or a later check that nothing answers would say nothing
    // about the connector.
    ASSERT_FALSE(port_answers(port_));
  }
  void TearDown() override {
    // The app goes first, so the store is deleted only after the app that uses it is gone.
    app_.reset();
    fs::remove_all(store());
  }
  fs::path store() const { return data_dir_ / kStoreFileName; }

  // Runs the program's start in the set-up hook; gives back what went to standard error.
  std::string start(TranslatorSources translators = {}) {
    std::string errors;
    // The hook uses errors and translators by reference, so it must run before emplace returns. It
    // reports success whatever the connector did, so a failed connector shows only in the captured
    // text.
    app_.emplace(frame::Builder{}, test_context(), [this, &errors, &translators](frame::App& app) -> Result<void> {
      ServiceOptions options;
      options.port = port_;
      errors = standard_error_of([&] { start_connector(vault_, app, options, {}, std::move(translators)); });
      return {};
    });
    EXPECT_TRUE(app_->started());
    return errors;
  }
  // The text is sealed the way the loader expects, so a test reaches the checks on the content and
  // does not already fail at unsealing.
  void write_sealed(std::string_view text) {
    auto sealed = platform::seal_for_user(std::vector<std::uint8_t>(text.begin(), text.end()));
    ASSERT_TRUE(sealed);
    std::ofstream out(store(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(sealed->data()), std::streamsize(sealed->size()));
  }
  void expect_nothing_started() {
    EXPECT_EQ(app_->app().state<BrowserConnectionsHandle>(), nullptr);
    EXPECT_EQ(app_->app().state<retrieval::RetrievalHandle>(), nullptr);
    // A service that was started by mistake may need a moment before it listens. Without the wait
    // the port check could pass too early.
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(port_answers(port_));
  }

  TempFolder folder_{"folvendrix-connector-start"};
  fs::path data_dir_;
  vault::VaultHandle vault_;
  // Empty until start() builds the app, because each test must first put its store or translators
  // in place.
  std::optional<HeadlessApp> app_;
  std::uint16_t port_ = 0;
};

TEST_F(ConnectorStart, ADamagedStoreDisablesTheConnector) {
  // The JSON is well formed and the id is a proper UUID. Only the three-character key breaks the
  // store's rules.
  write_sealed(R"([{"id":"0f8fad5b-d9cb-469f-a165-70867728950e","name":"B","key":"abc"}])");
  EXPECT_EQ(start(), "Browser connector disabled: Invalid browser connection store\n");
  expect_nothing_started();
}

TEST_F(ConnectorStart, AStoreThatIsThereButUnreadableDisablesTheConnector) {
  // A directory exists at the path but cannot be read as a file. No file at all would count as an
  // empty store and let the connector start.
  fs::create_directory(store());
  EXPECT_EQ(start(), "Browser connector disabled: Cannot read browser connections\n");
  expect_nothing_started();
}

TEST_F(ConnectorStart, ServesOnItsPortAndASecondServiceFindsItTaken) {
  EXPECT_EQ(start(), "");
  auto managed = app_->app().state<BrowserConnectionsHandle>();
  ASSERT_NE(managed, nullptr);
  ASSERT_NE(app_->app().state<retrieval::RetrievalHandle>(), nullptr);
  auto managed_lock = managed->lock();
  ASSERT_TRUE(managed_lock);
  // The first dereference reaches the guard, the second the handle it protects. The copy shares
  // the state the service itself uses.
  BrowserConnectionsHandle connections = **managed_lock;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  // The service becomes ready on its own time, so the test polls for up to 5 s. The assertion
  // after the loop tells success from a timeout.
  while (status_of(*connections) != kReady && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  ASSERT_EQ(status_of(*connections), kReady);

  auto code = pair_browser(*connections, "Browser", "");
  ASSERT_TRUE(code);
  const auto pairing = client::parse_pairing_code(*code);
  // An empty request is enough to show that the pairing is accepted and that the reply's own proof
  // checks out.
  const auto first = client::send_signed(port_, pairing, {});
  EXPECT_EQ(first.status, 200);
  EXPECT_TRUE(first.proof_valid);

  // A second copy: its own state and runtime, the same port.
  boost::asio::io_context io;
  // No store exists at this path, so the second service starts with an empty state of its own and
  // shares only the port.
  auto second_state = load_pair_store(folder_ / kStoreFileName);
  ASSERT_TRUE(second_state);
  auto context = std::make_shared<ConnectorContext>();
  context->vault = vault_;
  ServiceOptions same_port;
  same_port.port = port_;
  // Jobs run inline and io is never run, so the taken port must already be reported by start()
  // itself.
  auto second = std::make_shared<ConnectorService>(
      io, [](std::function<void()> job) { job(); }, *second_state, connector_router(context), same_port);
  EXPECT_FALSE(second->start());
  // The user's text names the program's own port, whichever port this service was given.
  EXPECT_EQ(status_of(**second_state),
            "Port 23130 is in use. Close the other connector service and restart Folvendrix.");

  // The first service still answers and is still ready, because the failure was written only to
  // the second state.
  EXPECT_EQ(client::send_signed(port_, pairing, {}).status, 200);
  EXPECT_EQ(status_of(*connections), kReady);
}

// The translators are chosen, verified and logged before the service listens; the update loop
// is handed the very cell the endpoints read, and only when there is a key.
TEST_F(ConnectorStart, ServesTheVerifiedTranslatorsAndHandsTheCellToTheUpdates) {
  SigningKey key;
  // Version 3 with two scripts gives the "Loaded 2 translators (version 3)" expected below.
  write_bundle(folder_ / "shipped", 3, scripts_for({kIdA, kIdB}), key);
  std::vector<std::string> lines;
  std::shared_ptr<TranslatorSlot> handed;
  TranslatorSources sources;
  // The first folder does not exist, so the start has to go on to the next candidate.
  sources.shipped = {folder_ / "missing", folder_ / "shipped"};
  sources.cache_dir = folder_ / "cache";
  // The added newline shows that a key read from a text file with a line end is accepted.
  sources.key = key.public_key() + "\n";
  sources.log = [&](translator_silo::LogLevel, std::string_view target, std::string_view text) {
    lines.push_back(std::string(target) + " " + std::string(text));
  };
  // In place of a real update loop, the test keeps the cell so that it can make the swap itself.
  sources.start_updates = [&](std::shared_ptr<TranslatorSlot> cell) { handed = std::move(cell); };
  EXPECT_EQ(start(std::move(sources)), "");
  // Comparing the whole list also shows that nothing else was logged, such as a warning about the
  // missing folder.
  EXPECT_EQ(lines, std::vector<std::string>{"app_lib::connector Loaded 2 translators (version 3)"});
  ASSERT_NE(handed, nullptr);
  EXPECT_EQ(handed->get()->version, 3u);

  auto managed = app_->app().state<BrowserConnectionsHandle>();
  ASSERT_NE(managed, nullptr);
  auto managed_lock = managed->lock();
  ASSERT_TRUE(managed_lock);
  BrowserConnectionsHandle connections = **managed_lock;
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  while (status_of(*connections) != kReady && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  auto code = pair_browser(*connections, "Browser", "");
  ASSERT_TRUE(code);
  const auto pairing = client::parse_pairing_code(*code);
  client::Request request;
  request.method = "POST";
  request.target = "/connector/getTranslatorCode";
  request.body = std::string(R"({"translatorID":")") + std::string(kIdB) + "\"}";
  request.content_type = "application/json";
  EXPECT_EQ(client::send_signed(port_, pairing, request).body, translator_script(kIdB));
  // The update loop's swap is what the next request sees.
  auto next = std::make_shared<TranslatorIndex>();
  // The new index has different code for the same id, so the next reply shows which index was
  // used.
  next->code[std::string(kIdB)] = "newer();";
  handed->replace(next);
  // The same running service now gives the new code, so the endpoint reads the cell on each
  // request and keeps no copy from its start.
  EXPECT_EQ(client::send_signed(port_, pairing, request).body, "newer();");
}

TEST_F(ConnectorStart, WithoutAKeyTheUpdatesNeverStart) {
  SigningKey key;
  // The bundle is signed, but sources.key is left unset. The connector still starts without an
  // error, and only the updates stay off.
  write_bundle(folder_ / "shipped", 3, scripts_for({kIdA}), key);
  bool started = false;
  TranslatorSources sources;
  sources.shipped = {folder_ / "shipped"};
  sources.cache_dir = folder_ / "cache";
  sources.start_updates = [&](std::shared_ptr<TranslatorSlot>) { started = true; };
  EXPECT_EQ(start(std::move(sources)), "");
  EXPECT_FALSE(started);
}

}  // namespace
}  // namespace app_lib::testing
