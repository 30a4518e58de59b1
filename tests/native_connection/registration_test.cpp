// The browser-host registration in private folders: the manifests' exact text, the browsers'
// own folders, the sealed bridge file and the pipe it names, and the failures that stop it.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "../connector/connector_fixture.hpp"
#include "native_connection/bridge.hpp"
#include "native_connection/registration.hpp"
#include "native_fixture.hpp"
#include "support/log_records.hpp"

namespace app_lib::testing {
namespace {

// Runs the browser-host registration against a real headless application, with the data, install
// and home folders inside one temporary folder. The fixture loads a pair store, starts the
// application and passes both to the registration, which writes the browser manifests and then the
// sealed bridge file. Tests read those files back, and some use the pipe name and key from the
// bridge to hold a real exchange. Calling launch() again stands for a restart of the program. The
// failure tests check which files exist after a refusal, so the order in which the registration
// writes matters to them.
std::string read_text(const fs::path& path) {
  // Binary mode matters because the sealed bridge is arbitrary bytes. A file that cannot be opened
  // reads as empty text.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  // Only the permission bits are kept. A missing file gives 0, so a comparison with 0600 also
  // fails when the file was never written.
  return ::stat(path.c_str(), &st) == 0 ? unsigned(st.st_mode & 0777) : 0;
}

class HostRegistration : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(folder_);
    fs::create_directories(install_);
    // A plain stub without execute permission is enough for the registration to accept the host.
    // The desktop program named in options() is not created at all; its path only tells where to
    // look for the host.
    std::ofstream(host()) << "#!/bin/sh\n";
    auto loaded = connector::load_pair_store(folder_ / connector::kStoreFileName);
    ASSERT_TRUE(loaded) << loaded.message();
    connections_ = *loaded;
    launch();
  }
  void TearDown() override { running_.reset(); }
  void launch() {
    // The old application is gone before the next builder is even made, so two never run side by
    // side on the same store.
    running_.reset();
    running_.emplace(pairing_builder());
    ASSERT_TRUE(running_->started());
  }
  fs::path host() const { return install_ / "folvendrix-browser-host"; }
  nc::RegistrationOptions options() const {
    nc::RegistrationOptions o;
    o.desktop_program = install_ / "folvendrix_desktop";
    o.home = home_;
    return o;
  }
  Result<void> register_host(nc::RegistrationOptions o) {
    return nc::register_browser_host(running_->app(), connections_, folder_, std::move(o));
  }
  Result<void> register_host() { return register_host(options()); }
  // Goes the way a reader of the file must: raw bytes, unseal, then parse. It returns a value, so
  // it can use only EXPECT; on failure the caller gets an empty Bridge and the test is already
  // marked as failed.
  native_connection::Bridge bridge() {
    const std::string sealed = read_text(folder_ / "browser-native-bridge.bin");
    auto text = platform::unseal_for_user(std::vector<std::uint8_t>(sealed.begin(), sealed.end()));
    EXPECT_TRUE(text) << text.message();
    auto parsed = native_connection::parse_bridge(text ? *text : "");
    EXPECT_TRUE(parsed);
    return parsed ? *parsed : native_connection::Bridge{};
  }
  // Nothing of the registration is anywhere.
  void expect_nothing_written() {
    EXPECT_FALSE(fs::exists(folder_ / "com.folvendrix.desktop.chrome.json"));
    EXPECT_FALSE(fs::exists(folder_ / "com.folvendrix.desktop.firefox.json"));
    EXPECT_FALSE(fs::exists(folder_ / "browser-native-bridge.bin"));
    // SetUp never creates the home folder, so its mere existence would show that a browser's
    // folder had been written.
    EXPECT_FALSE(fs::exists(home_));
  }

  // Declared first, so the temporary folder outlives every other member, and the paths below can
  // be built from it.
  TempFolder root_{"folvendrix-connector-registration"};
  const fs::path folder_ = root_ / "data", install_ = root_ / "install", home_ = root_ / "home";
  connector::BrowserConnectionsHandle connections_;
  std::optional<HeadlessApp> running_;
};

TEST_F(HostRegistration, WritesBothManifestsCompactInKeyOrderForEveryBrowser) {
  ASSERT_TRUE(register_host());
  const std::string chromium =
      R"({"allowed_origins":["chrome-extension://kmepbhoacjfnlgidkcfmobepjhnialgd/"],)"
      R"("description":"Connect Folvendrix Connector to Desktop","name":"com.folvendrix.desktop","path":")" +
      host().string() + R"(","type":"stdio"})";
  const std::string firefox =
      R"({"allowed_extensions":["connector@folvendrix.io"],"description":"Connect Folvendrix Connector to Desktop",)"
      R"("name":"com.folvendrix.desktop","path":")" +
      host().string() + R"(","type":"stdio"})";
  // The bridge row takes its expected text from the file itself, so what that row really checks is
  // the mode. The other rows compare exact bytes: keys in alphabetical order, no white space, and
  // the same text in the data folder and in each browser's folder.
  const std::vector<std::pair<fs::path, std::string>> files = {
      {folder_ / "com.folvendrix.desktop.chrome.json", chromium},
      {home_ / ".config/google-chrome/NativeMessagingHosts/com.folvendrix.desktop.json", chromium},
      {home_ / ".config/microsoft-edge/NativeMessagingHosts/com.folvendrix.desktop.json", chromium},
      {folder_ / "com.folvendrix.desktop.firefox.json", firefox},
      {home_ / ".mozilla/native-messaging-hosts/com.folvendrix.desktop.json", firefox},
      {folder_ / "browser-native-bridge.bin", read_text(folder_ / "browser-native-bridge.bin")},
  };
  for (const auto& [path, text] : files) {
    EXPECT_EQ(read_text(path), text) << path;
    EXPECT_EQ(mode_of(path), 0600u) << path;
  }
  // Replaced whole at the next start, with no temporary file left behind.
  launch();
  ASSERT_TRUE(register_host());
  EXPECT_EQ(read_text(folder_ / "com.folvendrix.desktop.chrome.json"), chromium);
  // Catches a temporary file that was written but not renamed into place.
  for (const auto& entry : fs::directory_iterator(folder_)) EXPECT_NE(entry.path().extension(), ".tmp") << entry.path();
}

TEST_F(HostRegistration, TheSealedBridgeNamesALivePipeAndItsKey) {
  ASSERT_TRUE(register_host());
  const std::string sealed = read_text(folder_ / "browser-native-bridge.bin");
  auto text = platform::unseal_for_user(std::vector<std::uint8_t>(sealed.begin(), sealed.end()));
  ASSERT_TRUE(text);
  // This is the JSON text, where each backslash is doubled; once parsed, the name begins with
  // \\.\pipe\folvendrix-connect-.
  ASSERT_TRUE(text->starts_with(R"({"pipe":"\\\\.\\pipe\\folvendrix-connect-)")) << *text;
  const native_connection::Bridge found = bridge();
  EXPECT_EQ(*text, native_connection::bridge_json(found));
  // The fixed start of the name is 9 + 19 = 28 characters and the hyphenated UUID after it is 36,
  // which makes 64. That is also why the UUID is read from index 28.
  EXPECT_EQ(found.pipe.size(), 64u);
  EXPECT_TRUE(connector::parse_uuid(found.pipe.substr(28)));
  EXPECT_EQ(found.key.size(), 64u);
  EXPECT_EQ(found.key.find_first_not_of("0123456789abcdef"), std::string::npos);

  const HostRequest request;
  // The approver must exist before the exchange starts, because the exchange does not finish until
  // the window has been answered.
  Approver person(*running_, Approver::Act::Decline, 0ms);
  const HostSide side = host_exchange(found.pipe, found.key, request);
  const auto outcome = open_reply(side, found.key, request);
  ASSERT_TRUE(outcome) << side.ended;
  EXPECT_EQ(*outcome, (json{{"error", "Connection cancelled. Nothing was connected."}}));
}

TEST_F(HostRegistration, EveryStartMakesANewPipeAndTheOldBridgeStopsWorking) {
  ASSERT_TRUE(register_host());
  const native_connection::Bridge first = bridge();
  launch();  // the program starts again
  ASSERT_TRUE(register_host());
  const native_connection::Bridge second = bridge();
  EXPECT_NE(first.pipe, second.pipe);
  EXPECT_NE(first.key, second.key);

  // Only the server's own life ends the old bridge: with the first application gone nobody serves
  // the old name, so opening it fails before any message passes.
  const HostSide old = host_exchange(first.pipe, first.key, HostRequest{});
  EXPECT_FALSE(old.connected);
  EXPECT_EQ(old.ended, platform::kCannotOpenPipe);
  HostRequest wrong;
  wrong.signing_key = first.key;  // the old key proves nothing on the new pipe
  const HostSide fresh = host_exchange(second.pipe, second.key, wrong);
  EXPECT_TRUE(fresh.connected);
  // The challenge comes before any proof is looked at, so a host with the wrong key still receives
  // one. The missing reply is the refusal.
  EXPECT_FALSE(fresh.challenge.empty());
  EXPECT_FALSE(fresh.reply);
}

TEST_F(HostRegistration, WithoutTheBrowserHostNothingIsWritten) {
  fs::remove(host());
  // The second round puts a folder where the host should be. It has the right name but is no file,
  // and must be refused in the same way.
  for (bool as_folder : {false, true}) {
    if (as_folder) fs::create_directories(host());
    auto registered = register_host();
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.message(), nc::kHelperMissing);
    EXPECT_TRUE(registered.message().starts_with("Browser helper is missing. "));
    expect_nothing_written();
  }
}

TEST_F(HostRegistration, ABuildWithoutApprovedIdsRegistersNothing) {
  auto o = options();
  // The id list is a replaceable function in the options, which lets a test act as a build that
  // has none.
  o.allowed_chromium_ids = [] { return std::vector<std::string>{}; };
  auto registered = register_host(std::move(o));
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.message(), "This build has no approved connector IDs");
  expect_nothing_written();
}

TEST_F(HostRegistration, AMissingFolderOrAnUnusableHomeStopsIt) {
  // The data folder is needed first: without it the registration stops before it touches any
  // browser's folder, so home stays absent.
  fs::remove_all(folder_);
  auto registered = register_host();
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.message(), "Cannot register browser connection");
  EXPECT_FALSE(fs::exists(home_));

  fs::create_directories(folder_);
  std::ofstream(root_ / "file") << "x";
  auto o = options();
  // A folder cannot be made beneath a regular file, so this fails at the browsers' folders, after
  // the manifest in the data folder and before the bridge. A bridge therefore appears only once
  // the steps before it have succeeded.
  o.home = root_ / "file" / "home";
  registered = register_host(std::move(o));
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.message(), "Cannot register browser connection for this Windows user");
  // What the earlier steps wrote stays; the next start repairs the rest.
  EXPECT_TRUE(fs::exists(folder_ / "com.folvendrix.desktop.chrome.json"));
  EXPECT_FALSE(fs::exists(folder_ / "browser-native-bridge.bin"));
}

TEST_F(HostRegistration, FindsTheBrowsersFoldersUnderHome) {
  // With home left unset the browsers' folders are looked up through HOME, so this test writes
  // under whatever HOME names while it runs.
  nc::RegistrationOptions o;
  o.desktop_program = install_ / "folvendrix_desktop";
  ASSERT_TRUE(register_host(std::move(o)));
  const char* home = std::getenv("HOME");
  ASSERT_NE(home, nullptr);
  for (const char* file : {".config/google-chrome/NativeMessagingHosts/com.folvendrix.desktop.json",
                           ".config/microsoft-edge/NativeMessagingHosts/com.folvendrix.desktop.json",
                           ".mozilla/native-messaging-hosts/com.folvendrix.desktop.json"})
    EXPECT_TRUE(fs::is_regular_file(fs::path(home) / file)) << file;
}

TEST_F(HostRegistration, LooksForTheHostBesideTheRunningProgram) {
  nc::RegistrationOptions o;  // the running program is this test, which has no host beside it
  o.home = home_;
  auto registered = register_host(std::move(o));
  ASSERT_FALSE(registered);
  EXPECT_EQ(registered.message(), nc::kHelperMissing);
}

// What a piece of work wrote to standard error.
template <class F>
std::string standard_error_of(F work) {
  // Text already buffered must leave through the real standard error before the descriptor is
  // swapped, or it would be counted as output of the work.
  std::fflush(stderr);
  const int saved = ::dup(STDERR_FILENO);
  std::FILE* capture = std::tmpfile();
  ::dup2(::fileno(capture), STDERR_FILENO);
  work();
  // The second flush has to come before the descriptor is put back, or buffered text from the work
  // would miss the capture.
  std::fflush(stderr);
  ::dup2(saved, STDERR_FILENO);
  ::close(saved);
  std::rewind(capture);
  std::string text;
  // The int keeps EOF apart from a byte of value 0xff.
  for (int c; (c = std::fgetc(capture)) != EOF;) text.push_back(char(c));
  std::fclose(capture);
  return text;
}

// The program's own registration, as the connector start runs it: a failure is one warning in
// the connector's log and nothing on standard error; a success logs nothing.
TEST_F(HostRegistration, AFailureAfterTheConnectorStartIsOneWarningOfTheConnector) {
  frame::Builder builder = pairing_builder();
  // register_after_connector_start is given only the application and the options, so the
  // connections have to be managed by the application before it starts.
  builder.manage(connections_);
  running_.reset();
  running_.emplace(std::move(builder));
  ASSERT_TRUE(running_->started());
  const fs::path data = fs::path(std::getenv("LOCALAPPDATA")) / "com.folvendrix.desktop";
  // The program's own data folder is used here, not the fixture's. Removing a bridge that may be
  // there makes the two later checks speak for the calls below; removing a missing file is no
  // error.
  fs::remove(data / "browser-native-bridge.bin");

  LogRecords log;
  // The running program is this test, which has no host beside it.
  nc::RegistrationOptions missing;
  missing.home = home_;
  EXPECT_EQ(standard_error_of([&] { nc::register_after_connector_start(running_->app(), missing); }), "");
  EXPECT_EQ(log.all(), (std::vector<LogRecord>{
                           {spdlog::level::warn,
                            std::string("[app_lib::connector] Browser approval unavailable: ") + nc::kHelperMissing}}));
  EXPECT_FALSE(fs::exists(data / "browser-native-bridge.bin"));

  EXPECT_EQ(standard_error_of([&] { nc::register_after_connector_start(running_->app(), options()); }), "");
  // The one record is still the warning from the failed call above.
  EXPECT_EQ(log.all().size(), 1u) << "a registration that works says nothing";
  EXPECT_TRUE(fs::exists(data / "browser-native-bridge.bin"));
}

}  // namespace
}  // namespace app_lib::testing
