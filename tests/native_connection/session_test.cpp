// The pipe server and one exchange with a stand-in browser host that signs like the real one,
// over a real pipe, with the approval answered in the recorded window and the pairing code
// tried on a running connector service.
#include <cctype>
#include <cstdlib>
#include <map>

#include "base/utf8.hpp"
#include "connector/connector_fixture.hpp"
#include "native_connection/pipe_server.hpp"
#include "native_fixture.hpp"

namespace app_lib::testing {
namespace {

// Sets (or, with nullopt, removes) environment variables and puts them back afterwards.
class ScopedEnv {
 public:
  explicit ScopedEnv(std::map<std::string, std::optional<std::string>> values) {
    for (const auto& [name, value] : values) {
      const char* old = std::getenv(name.c_str());
      // The old value is copied before the variable is changed, because setenv may make the
      // pointer from getenv invalid. Nullopt records that the variable was not set, so that it is
      // removed again and not left empty.
      saved_[name] = old ? std::optional<std::string>(old) : std::nullopt;
      set(name, value);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : saved_) set(name, value);
  }

 private:
  static void set(const std::string& name, const std::optional<std::string>& value) {
    // An empty string sets the variable to empty, which is not the same as removing it. The
    // display-name tests rely on the difference.
    if (value)
      ::setenv(name.c_str(), value->c_str(), 1);
    else
      ::unsetenv(name.c_str());
  }
  std::map<std::string, std::optional<std::string>> saved_;
};

std::string fresh_key() {
  // Two UUIDs are 72 characters; without their 8 hyphens, 64 lower-case hex digits remain, the
  // same shape as the key in the bridge file.
  std::string key = connector::new_uuid_v4() + connector::new_uuid_v4();
  std::erase(key, '-');
  return key;
}

// Runs the pipe server inside a headless application and plays the browser host against it.
// start() brings up the server under a new name and key, exchange() holds one conversation, and an
// Approver created beforehand answers the window. The pairs end up in the rig's store, which the
// server shares, so a test can look at both what the host was told and what was stored.
class PipeExchange : public ::testing::Test {
 protected:
  void start(nc::PipeOptions options = {}) {
    running_.emplace(pairing_builder());
    ASSERT_TRUE(running_->started());
    name_ = std::string(platform::kPipePrefix) + connector::new_uuid_v4();
    key_ = fresh_key();
    // The first pipe instance is made here, before the server starts, so a name that cannot be
    // used fails the test at once.
    auto first = nc::create_pipe_server(app().runtime().io().get_executor(), name_);
    ASSERT_TRUE(first) << first.message();
    nc::start_pipe_server(app(), std::move(*first), name_, key_, rig_.connections_handle(), options);
  }
  // One exchange, once the server has its next instance up (it makes one after every exchange).
  HostSide exchange(const HostRequest& request) {
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    for (;;) {
      HostSide side = host_exchange(name_, key_, request);
      // A side that never connected has sent nothing, so trying again is harmless. The deadline is
      // checked after an attempt, so at least one is made, and after five seconds the last failed
      // side is returned for the test to report.
      if (side.connected || std::chrono::steady_clock::now() > deadline) return side;
      std::this_thread::sleep_for(10ms);
    }
  }
  std::vector<connector::Pair> pairs() {
    // The list is copied while the lock is held, so the caller can look at it while the server
    // goes on working.
    auto lock = rig_.connections().browsers.lock();
    return lock ? **lock : std::vector<connector::Pair>{};
  }
  // The exchange ended without a word and without asking anyone.
  void expect_silent_refusal(const HostSide& side, const std::string& what) {
    EXPECT_TRUE(side.connected) << what;
    // A challenge must have arrived even for a refused host. It shows that the server was reached
    // and turned the request down, and was not simply absent.
    EXPECT_FALSE(side.challenge.empty()) << what;
    EXPECT_FALSE(side.reply) << what;
    EXPECT_EQ(side.ended, native_connection::kFrameClosed) << what;
    EXPECT_TRUE(approval_labels(*running_).empty()) << what;
  }
  frame::App& app() { return running_->app(); }

  // Declared first, so the names are set before anything else starts and put back last. Stored
  // names such as "ana on PC" depend on them, and would otherwise change with the machine running
  // the test.
  ScopedEnv env_{{{"USERNAME", "ana"}, {"USER", std::nullopt}, {"COMPUTERNAME", "PC"}}};
  // Declared before the application, so the store is still there while the application and its
  // pipe server shut down.
  ServiceRig rig_;
  std::optional<HeadlessApp> running_;
  std::string name_, key_;
};

TEST_F(PipeExchange, ApprovingPairsTheBrowserAndItsCodeSignsConnectorRequests) {
  start();
  const HostRequest request;
  Approver person(*running_, Approver::Act::Approve);
  const HostSide side = exchange(request);
  EXPECT_EQ(person.label(), "connector-approval-1");

  ASSERT_TRUE(side.reply) << side.ended;
  EXPECT_EQ(side.reply->size(), 2u);  // proof and sealed, nothing else
  const auto outcome = open_reply(side, key_, request);
  ASSERT_TRUE(outcome);
  ASSERT_TRUE(outcome->is_object() && outcome->size() == 1 && (*outcome)["code"].is_string()) << outcome->dump();
  const std::string code = (*outcome)["code"].get<std::string>();
  EXPECT_EQ(code.size(), 101u);

  const auto stored = pairs();
  ASSERT_EQ(stored.size(), 1u);
  // The profile part is the first four digits of the install id, 0123 from 0123abcd; the whole id
  // is stored beside the name.
  EXPECT_EQ(stored[0].name, "Chrome \u00B7 ana on PC \u00B7 profile 0123");
  EXPECT_EQ(stored[0].install, "0123abcd");
  // The code is put to its real use: parsed as a client would do it and used to sign a request,
  // which the running connector must accept and answer with a valid proof.
  const auto reply = rig_.send(client::parse_pairing_code(code), client::Request{});
  EXPECT_EQ(reply.status, 200);
  EXPECT_TRUE(reply.proof_valid);
}

TEST_F(PipeExchange, RequestsThatDoNotProveThemselvesAreDroppedWithoutAWindow) {
  start();
  const std::string other_key = fresh_key();
  std::vector<std::pair<std::string, HostRequest>> cases;
  // Every case starts from a request that would be accepted and changes one thing, so a refusal
  // can be put down to that change.
  auto add = [&](std::string what, std::function<void(HostRequest&)> change) {
    HostRequest request;
    change(request);
    cases.emplace_back(std::move(what), std::move(request));
  };
  add("a proof under another key", [&](HostRequest& r) { r.signing_key = other_key; });
  add("an upper-case extension id",
      [](HostRequest& r) { r.origin = "chrome-extension://KMEPBHOACJFNLGIDKCFMOBEPJHNIALGD/"; });
  add("no trailing slash", [](HostRequest& r) { r.origin = "chrome-extension://kmepbhoacjfnlgidkcfmobepjhnialgd"; });
  add("an id not allowed", [](HostRequest& r) { r.origin = "chrome-extension://aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa/"; });
  add("another Firefox id", [](HostRequest& r) { r.origin = "firefox:connector@folvendrix.xx"; });
  add("a 31-digit nonce", [](HostRequest& r) { r.nonce = "0123456789abcdef0123456789abcde"; });
  add("no proof", [](HostRequest& r) { r.tamper = [](json& m) { m.erase("proof"); }; });
  add("a proof that is no string", [](HostRequest& r) { r.tamper = [](json& m) { m["proof"] = 7; }; });
  add("an origin that is no string", [](HostRequest& r) { r.tamper = [](json& m) { m["origin"] = json::array(); }; });
  // The browser name is part of the signed text, so changing it afterwards breaks the proof
  // although the message is still well formed.
  add("a browser changed after signing", [](HostRequest& r) { r.tamper = [](json& m) { m["browser"] = "Edge"; }; });
  add("not an object", [](HostRequest& r) { r.tamper = [](json& m) { m = json::array({m}); }; });

  // One server takes all the cases in turn. A refusal must therefore leave it able to serve the
  // next host, or the following exchange would never connect.
  for (const auto& [what, request] : cases) expect_silent_refusal(exchange(request), what);
  EXPECT_TRUE(pairs().empty());
}

TEST_F(PipeExchange, NoncesAreReadInEveryUuidForm) {
  start();
  const std::string nonce = connector::new_uuid_v4();
  std::string simple = nonce;
  std::erase(simple, '-');
  std::string upper = nonce;
  // toupper is undefined for negative values, which a plain char can hold; hence the cast.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  for (const std::string& form : {simple, upper, "{" + nonce + "}", "urn:uuid:" + nonce}) {
    HostRequest request;
    request.nonce = form;
    Approver person(*running_, Approver::Act::Decline, 0ms);
    const HostSide side = exchange(request);
    const auto outcome = open_reply(side, key_, request);
    ASSERT_TRUE(outcome) << form << " " << side.ended;
    EXPECT_EQ(*outcome, (json{{"error", "Connection cancelled. Nothing was connected."}})) << form;
  }
}

TEST_F(PipeExchange, AHostThatSendsNothingIsCutOffAfterTheRequestWait) {
  nc::PipeOptions options;
  options.request_wait = 300ms;
  start(options);
  HostRequest request;
  request.send = false;
  const HostSide side = exchange(request);
  expect_silent_refusal(side, "silent host");
  // The lower bound shows that the wait was really granted, the upper one that the server closed
  // the pipe by itself.
  EXPECT_GE(side.open_for, 300ms);
  EXPECT_LT(side.closed_after, 5s);
}

TEST_F(PipeExchange, DecliningOrClosingTheWindowCancels) {
  start();
  for (const auto act : {Approver::Act::Decline, Approver::Act::Close}) {
    const HostRequest request;
    Approver person(*running_, act, 100ms);
    const HostSide side = exchange(request);
    const auto outcome = open_reply(side, key_, request);
    ASSERT_TRUE(outcome) << side.ended;
    EXPECT_EQ(*outcome, (json{{"error", "Connection cancelled. Nothing was connected."}}));
  }
  EXPECT_TRUE(pairs().empty());
}

TEST_F(PipeExchange, AnApprovalTooLongAfterTheRequestHasExpired) {
  nc::PipeOptions options;
  options.approval_expiry = 300ms;
  start(options);
  const HostRequest request;
  // The click comes 700 ms after the window, well past the 300 ms allowed. The window still takes
  // it, as the "true" below shows; the age of the request is judged afterwards, so an approval
  // alone does not pair.
  Approver person(*running_, Approver::Act::Approve, 700ms);
  const HostSide side = exchange(request);
  ASSERT_TRUE(person.reply());
  EXPECT_EQ(person.reply()->text, "true");
  const auto outcome = open_reply(side, key_, request);
  ASSERT_TRUE(outcome) << side.ended;
  EXPECT_EQ(*outcome, (json{{"error", "Connection expired. Click Connect again."}}));
  EXPECT_TRUE(pairs().empty());
}

TEST_F(PipeExchange, AFullStoreAnswersWithItsOwnMessage) {
  start();
  // Eight pairs fill the store. The person can still approve a ninth, and the store's refusal then
  // travels back to the host as the sealed answer.
  for (int i = 0; i < 8; ++i) rig_.pair("Browser " + std::to_string(i));
  const HostRequest request;
  Approver person(*running_, Approver::Act::Approve);
  const HostSide side = exchange(request);
  const auto outcome = open_reply(side, key_, request);
  ASSERT_TRUE(outcome) << side.ended;
  EXPECT_EQ(*outcome, (json{{"error", "Remove an old browser connection first"}}));
  EXPECT_EQ(pairs().size(), 8u);
}

TEST_F(PipeExchange, NamesAsTheHostSignedThemStillPair) {
  start();
  HostRequest request;
  // The proof covers the name as sent, and cleaning it for display comes later. The slash and the
  // accented letter are dropped, then the space left at the end, which gives "Chrome120 Beta".
  request.browser = "Chrome/120 Beta \u00E9";
  request.install = "0123ABCD";  // upper case: no install id
  Approver person(*running_, Approver::Act::Approve);
  const auto outcome = open_reply(exchange(request), key_, request);
  ASSERT_TRUE(outcome);
  EXPECT_TRUE((*outcome)["code"].is_string()) << outcome->dump();
  const auto stored = pairs();
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0].name, "Chrome120 Beta \u00B7 ana on PC");
  EXPECT_EQ(stored[0].install, "");
}

TEST_F(PipeExchange, OneExchangeAtATimeThenTheNextInstance) {
  start();
  const HostRequest request;
  std::optional<HostSide> first;
  // The exchange blocks until the window is answered, so it needs a thread of its own. Its result
  // is read only after the join.
  std::thread host([&] { first = exchange(request); });
  ASSERT_TRUE(wait_window(*running_, "connector-approval-1"));
  // While an exchange runs the pipe is busy.
  const HostSide busy = host_exchange(name_, key_, HostRequest{});
  // host_exchange is called directly because exchange() would keep trying until the pipe was free
  // and hide the busy state.
  EXPECT_FALSE(busy.connected);
  EXPECT_EQ(busy.ended, platform::kCannotOpenPipe);
  ASSERT_TRUE(wait_guard_time(*running_));
  EXPECT_EQ(answer(*running_, "connector-approval-1", true).text, "true");
  host.join();
  ASSERT_TRUE(first && open_reply(*first, key_, request));

  // The next instance comes up under the same name shortly after.
  Approver person(*running_, Approver::Act::Decline, 0ms, "connector-approval-2");
  const HostSide again = exchange(HostRequest{});
  EXPECT_TRUE(again.reply) << again.ended;
}

TEST_F(PipeExchange, TheExchangesOwnLimitDropsItWhereItStands) {
  nc::PipeOptions options;
  options.session_limit = 800ms;
  start(options);
  // No approver is set up, so the window stays unanswered and the limit runs out while the server
  // is waiting for it.
  const HostSide side = exchange(HostRequest{});
  EXPECT_FALSE(side.reply);
  EXPECT_EQ(side.ended, native_connection::kFrameClosed);
  EXPECT_GE(side.open_for, 800ms);
  // The window stays; a later click is taken but pairs nothing.
  EXPECT_TRUE(window_open(*running_, "connector-approval-1"));
  EXPECT_EQ(answer(*running_, "connector-approval-1", true).text, "true");
  EXPECT_TRUE(wait_window(*running_, "connector-approval-1", false));
  // Gives a pairing wrongly started by the late click time to reach the store before it is
  // checked.
  std::this_thread::sleep_for(200ms);
  EXPECT_TRUE(pairs().empty());
}

TEST_F(PipeExchange, APairWhoseCodeCannotBeSentIsGivenBack) {
  start();
  HostRequest request;
  // The host leaves right after its request, so the approval makes a pair whose code has no one to
  // go to. That pair must be taken out again, or it would use up one of the eight places.
  request.close_after_send = true;
  Approver person(*running_, Approver::Act::Approve);
  (void)exchange(request);
  ASSERT_TRUE(person.reply());
  EXPECT_EQ(person.reply()->text, "true");
  // Exchanges run one after another, so once the next one is answered the first is over.
  Approver next(*running_, Approver::Act::Decline, 0ms, "connector-approval-2");
  EXPECT_TRUE(exchange(HostRequest{}).reply);
  EXPECT_TRUE(pairs().empty());
}

// ---------------------------------------------------------------- display names

TEST(BrowserDisplayName, JoinsBrowserUserComputerAndProfile) {
  struct Case {
    std::string browser, install, user, computer, expected;
  };
  // Parts that are empty vanish together with their separators, and a missing browser becomes
  // "Browser". An install id needs four digits to give a profile part: "abc" adds nothing, "abcd"
  // does.
  const std::vector<Case> cases = {
      {"Chrome", "0123abcd", "", "PC", "Chrome on PC \u00B7 profile 0123"},
      {"Chrome", "0123abcd", "ana", "PC", "Chrome \u00B7 ana on PC \u00B7 profile 0123"},
      {"Edge", "", "ana", "", "Edge \u00B7 ana"},
      {"", "", "", "", "Browser"},
      {"", "abc", "", "PC", "Browser on PC"},
      {"Firefox", "abcd", "", "", "Firefox \u00B7 profile abcd"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(nc::browser_display_name(c.browser, c.install, c.user, c.computer), c.expected) << c.expected;

  // Long names are cut to what the store takes, never inside a character.
  const std::string user(40, 'u');
  std::string accented;
  for (int i = 0; i < 40; ++i) accented += "\u00E9";
  for (const std::string& who : {user, accented}) {
    const std::string name = nc::browser_display_name("Chrome", "0123abcd", who, "WORKSTATION");
    EXPECT_LE(name.size(), 64u);
    EXPECT_GE(name.size(), 62u);
    EXPECT_TRUE(base::is_utf8(name));
    EXPECT_TRUE(name.starts_with("Chrome \u00B7 "));
  }
}

TEST(BrowserDisplayName, KeepsOnlyPlainCharactersOfTheBrowserAndHexInstallIds) {
  // The cut to 32 characters comes before trimming, so 35 leading spaces leave nothing of
  // "Chrome". Characters that are not allowed are removed one by one and the rest is kept, as in
  // "dge".
  const std::vector<std::pair<std::string, std::string>> browsers = {
      {"Chrome", "Chrome"},
      {"Chrome/120 (beta) - x.y", "Chrome120 (beta) - x.y"},
      {std::string(35, ' ') + "Chrome", ""},
      {std::string(40, 'a'), std::string(32, 'a')},
      {"  Edge  ", "Edge"},
      {"\u00C9dge", "dge"},
      {"\U0001F600/\u00E9", ""},
  };
  for (const auto& [raw, kept] : browsers) EXPECT_EQ(nc::display_browser(raw), kept) << raw;
  // An install id is taken whole or not at all: one digit too many, a capital or a hyphen makes it
  // empty.
  const std::vector<std::pair<std::string, std::string>> installs = {
      {"0123abcd", "0123abcd"},   {std::string(32, 'f'), std::string(32, 'f')},
      {std::string(33, 'f'), ""}, {"0123ABCD", ""},
      {"0123-abc", ""},           {"", ""},
  };
  for (const auto& [raw, kept] : installs) EXPECT_EQ(nc::install_id(raw), kept) << raw;
}

TEST(BrowserDisplayName, TakesUserAndComputerFromTheEnvironment) {
  char host[256] = {};
  // One byte is held back, so the zero-filled buffer still ends in a zero if the host name fills
  // the rest.
  ASSERT_EQ(::gethostname(host, sizeof host - 1), 0);
  {
    // With the first-choice variables removed, USER and the system's host name take their place.
    // Each block restores the environment at its end, before the next one sets its own.
    ScopedEnv env({{"USERNAME", std::nullopt}, {"USER", "bob"}, {"COMPUTERNAME", std::nullopt}});
    EXPECT_EQ(nc::browser_display_name("Chrome", ""), std::string("Chrome \u00B7 bob on ") + host);
  }
  {
    // Set but empty: absent, and no stand-in taken.
    ScopedEnv env({{"USERNAME", ""}, {"USER", "bob"}, {"COMPUTERNAME", "PC"}});
    EXPECT_EQ(nc::browser_display_name("Chrome", "0123abcd"), "Chrome on PC \u00B7 profile 0123");
  }
  {
    ScopedEnv env({{"USERNAME", "ana"}, {"USER", "bob"}, {"COMPUTERNAME", "PC"}});
    EXPECT_EQ(nc::browser_display_name("Chrome", "0123abcd"), "Chrome \u00B7 ana on PC \u00B7 profile 0123");
  }
  {
    // The byte C3 opens a two-byte UTF-8 character, but "(" cannot continue it. A user name that
    // is not valid UTF-8 is left out and the rest of the name is still built.
    ScopedEnv env({{"USERNAME", "\xC3("}, {"USER", std::nullopt}, {"COMPUTERNAME", "PC"}});
    EXPECT_EQ(nc::browser_display_name("Chrome", ""), "Chrome on PC");
  }
}

}  // namespace
}  // namespace app_lib::testing
