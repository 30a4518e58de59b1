// The paired-browser store on real files in a private folder, sealed for this user, and the
// three pairing commands through the headless frame.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include "connector/connector_commands.hpp"
#include "connector/connector_fixture.hpp"
#include "connector_pairing/browser_connections.hpp"
#include "frame/dispatcher.hpp"
#include "frame/headless/headless_backend.hpp"
#include "platform/data_protection.hpp"
#include "support/headless_app.hpp"

namespace app_lib::testing {
namespace {

using namespace app_lib::connector;
using Json = nlohmann::json;

// Has the 64-character length a stored key needs. Tests shorten it by one to get an invalid key.
const std::string kKey(64, 'a');
const std::string kId = "0f8fad5b-d9cb-469f-a165-70867728950e";

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}
void write_file(const fs::path& path, std::string_view bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
}
// A failed assertion leaves only this helper, not the calling test, which then goes on with
// whatever file is there.
void write_sealed(const fs::path& path, std::string_view text) {
  auto sealed = platform::seal_for_user(std::vector<std::uint8_t>(text.begin(), text.end()));
  ASSERT_TRUE(sealed) << sealed.message();
  write_file(path, std::string_view(reinterpret_cast<const char*>(sealed->data()), sealed->size()));
}
// The values are inserted without escaping, so they must not contain quotes or backslashes.
std::string pair_json(const std::string& id, const std::string& key) {
  return R"({"id":")" + id + R"(","name":"B","key":")" + key + R"(","created":5,"install":""})";
}

// Fixture for a store in a private folder. Each load() reads the file again into a separate state,
// so calling it a second time acts as a restart of the program.
class PairStore : public ::testing::Test {
 protected:
  fs::path store() const { return folder_ / kStoreFileName; }
  // A failed load is recorded as a test failure and gives null, so callers must assert on the
  // result before using it.
  BrowserConnectionsHandle load() {
    auto loaded = load_pair_store(store());
    if (!loaded) {
      ADD_FAILURE() << loaded.message();
      return nullptr;
    }
    return *loaded;
  }
  // "<loaded>" stands for success, so a store accepted by mistake shows up as a mismatch and not
  // as an empty message.
  std::string load_error() {
    auto loaded = load_pair_store(store());
    return loaded ? std::string("<loaded>") : loaded.message();
  }
  // Returns a copy and releases the lock before returning, so the caller can go on using the
  // state. A broken lock reads as an empty list.
  std::vector<Pair> pairs(BrowserConnections& state) {
    auto lock = state.browsers.lock();
    return lock ? **lock : std::vector<Pair>{};
  }
  TempFolder folder_{"folvendrix-connector-store"};
};

TEST_F(PairStore, NoFileIsAnEmptyStoreAndTheMarkerGivesLastSeen) {
  auto state = load();
  ASSERT_TRUE(state);
  auto status = connector_status(*state);
  ASSERT_TRUE(status);
  EXPECT_TRUE(status->browsers.empty());
  EXPECT_EQ(status->status, "Starting");
  EXPECT_EQ(status->last_seen, 0u);

  // A leading plus and surrounding space are accepted. A negative number, trailing letters or an
  // empty file give 0, and a bad marker never stops the store from loading.
  for (const auto& [marker, expected] : std::vector<std::pair<std::string, std::uint64_t>>{
           {"+1700000000 ", 1700000000}, {"42", 42}, {"-5", 0}, {"12ab", 0}, {"", 0}}) {
    write_file(folder_ / "browser-connections.seen", marker);
    auto with_marker = load();
    ASSERT_TRUE(with_marker);
    EXPECT_EQ(with_marker->last_seen.load(), expected) << marker;
  }
}

TEST_F(PairStore, RefusesStoresItCannotTrust) {
  std::string nine = "[";
  // Each pair has its own id and a good key, so the count of nine, one over the limit, is the only
  // thing wrong.
  for (int i = 0; i < 9; ++i) nine += (i ? "," : "") + pair_json(random_uuid(true), kKey);
  nine += "]";
  // Two messages are kept apart. Pairs that parse but break a rule (too many, a short key, a bad
  // id) make the store invalid. Text that does not have the expected shape cannot be read: a
  // missing key, a repeated field, a created value that is negative, fractional or text, an object
  // in place of the list, or no JSON at all.
  const std::vector<std::pair<std::string, std::string>> sealed_cases = {
      {nine, kInvalidStore},
      {"[" + pair_json(kId, kKey.substr(1)) + "]", kInvalidStore},
      {"[" + pair_json("not-a-uuid", kKey) + "]", kInvalidStore},
      {R"([{"id":")" + kId + R"(","name":"B"}])", kCannotReadStore},
      {R"([{"id":")" + kId + R"(","name":"B","name":"C","key":")" + kKey + R"("}])", kCannotReadStore},
      {R"([{"id":")" + kId + R"(","name":"B","key":")" + kKey + R"(","created":-1}])", kCannotReadStore},
      {R"([{"id":")" + kId + R"(","name":"B","key":")" + kKey + R"(","created":1.5}])", kCannotReadStore},
      {R"([{"id":")" + kId + R"(","name":"B","key":")" + kKey + R"(","created":"5"}])", kCannotReadStore},
      {"{}", kCannotReadStore},
      {"not json", kCannotReadStore},
  };
  for (const auto& [text, expected] : sealed_cases) {
    write_sealed(store(), text);
    EXPECT_EQ(load_error(), expected) << text;
  }
  write_file(store(), "plain bytes that were never sealed");
  EXPECT_EQ(load_error(), platform::kSignInCacheLocked);
  // One byte over the limit. These bytes are not sealed either, yet the size message comes back,
  // so the size is checked before unsealing.
  write_file(store(), std::string(kMaxStoreBytes + 1, 'x'));
  EXPECT_EQ(load_error(), kStoreTooLarge);
  // There but unreadable: the connector must not start empty and overwrite it later.
  fs::remove(store());
  fs::create_directory(store());
  EXPECT_EQ(load_error(), kCannotReadStore);
}

TEST_F(PairStore, ReadsAStoreOfExactlyTheLimitWithDefaults) {
  // Sealing adds 29 bytes; pad the one pair's name so the file is 65,536 bytes.
  const std::string head = R"([{"id":")" + kId + R"(","key":")" + kKey + R"(","name":")";
  const std::string tail = R"("}])";
  // The head is 127 bytes and the tail 3, so the name gets 65,536 - 29 - 127 - 3 = 65,377 bytes.
  // If the sealing overhead changes, the 29 must change with it, and the size check below would
  // catch it.
  const std::string text = head + std::string(kMaxStoreBytes - 29 - head.size() - tail.size(), 'n') + tail;
  write_sealed(store(), text);
  ASSERT_EQ(fs::file_size(store()), kMaxStoreBytes);
  auto state = load();
  ASSERT_TRUE(state);
  const auto loaded = pairs(*state);
  // The pair loads despite its very long name, so the 64-byte name limit applies when pairing and
  // not when loading.
  ASSERT_EQ(loaded.size(), 1u);
  // The text leaves out created and install, which default to 0 and empty.
  EXPECT_EQ(loaded[0].created, 0u);
  EXPECT_EQ(loaded[0].install, "");
}

TEST_F(PairStore, EightPairsSurviveARestartAndANinthIsRefused) {
  auto state = load();
  ASSERT_TRUE(state);
  std::vector<std::string> codes;
  for (int i = 0; i < 8; ++i) {
    // The spaces and the tab around the name are there to be trimmed. The stored names are
    // compared without them below.
    auto code = pair_browser(*state, "  Browser " + std::to_string(i) + "\t", "");
    ASSERT_TRUE(code) << code.message();
    // A code is the 36-character id, a colon at index 36 and the 64-character key: 36 + 1 + 64 =
    // 101.
    ASSERT_EQ(code->size(), 101u);
    EXPECT_EQ((*code)[36], ':');
    codes.push_back(*code);
  }
  EXPECT_EQ(pair_browser(*state, "Ninth", "").message(), kRemoveOldBrowser);

  struct stat info {};
  ASSERT_EQ(::stat(store().c_str(), &info), 0);
  // The mask drops the file type bits and leaves read and write for the owner only.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // A save goes through this temporary file, which must not be left behind once the save succeeds.
  EXPECT_FALSE(fs::exists(folder_ / "browser-connections.tmp"));
  const std::string sealed = read_file(store());
  // Neither the id nor the first 16 characters of the key may appear in the file as plain text,
  // and the same goes for the name below.
  for (const auto& code : codes) {
    EXPECT_EQ(sealed.find(code.substr(0, 36)), std::string::npos);
    EXPECT_EQ(sealed.find(code.substr(37, 16)), std::string::npos);
  }
  EXPECT_EQ(sealed.find("Browser"), std::string::npos);

  auto restarted = load();
  ASSERT_TRUE(restarted);
  const auto kept = pairs(*restarted);
  ASSERT_EQ(kept.size(), 8u);
  for (int i = 0; i < 8; ++i) {
    // The codes were handed out before the restart, so this checks that ids, keys and their order
    // all come back from disk.
    EXPECT_EQ(kept[i].id + ":" + kept[i].key, codes[i]);
    EXPECT_EQ(kept[i].name, "Browser " + std::to_string(i));
  }
  // The limit also counts pairs that were loaded, not only those made since the start.
  EXPECT_EQ(pair_browser(*restarted, "Ninth", "").message(), kRemoveOldBrowser);
}

TEST_F(PairStore, ChecksNamesAndInstallIds) {
  auto state = load();
  ASSERT_TRUE(state);
  const std::string three_bytes = "\xe2\x82\xac";  // one character, three bytes
  std::string twenty_two;
  for (int i = 0; i < 22; ++i) twenty_two += three_bytes;
  // The limit is 64 bytes, not characters: 22 signs of 3 bytes make 66 and are refused. The wide
  // space U+3000 is trimmed like an ordinary one. The literals are split because a "C" right after
  // \x80 would be read as another hex digit.
  for (const auto& [name, ok] : std::vector<std::pair<std::string, bool>>{{std::string(64, 'a'), true},
                                                                          {std::string(65, 'a'), false},
                                                                          {"   ", false},
                                                                          {"", false},
                                                                          {twenty_two, false},
                                                                          {" \xe3\x80\x80"
                                                                           "Chrome"
                                                                           "\xe3\x80\x80 ",
                                                                           true}}) {
    auto code = pair_browser(*state, name, "");
    EXPECT_EQ(code.ok(), ok) << name;
    if (!ok) {
      EXPECT_EQ(code.message(), kNameYourBrowser);
    } else {
      // Revoking empties the store between cases, so the limit of eight pairs plays no part. The
      // id is the first 36 characters of the code.
      EXPECT_TRUE(revoke_browser(*state, code->substr(0, 36)));
    }
  }
  // An empty install id is allowed, and the accepted ones reach 32 characters. Capitals are
  // refused, and unlike a name the value is not trimmed, so " ab" fails.
  for (const auto& [install, ok] : std::vector<std::pair<std::string, bool>>{
           {"", true}, {std::string(32, 'f'), true}, {std::string(33, 'f'), false}, {"ABC", false}, {" ab", false}}) {
    auto code = pair_browser(*state, "B", install);
    EXPECT_EQ(code.ok(), ok) << install;
    if (!ok) {
      EXPECT_EQ(code.message(), kInvalidInstall);
    } else {
      EXPECT_TRUE(revoke_browser(*state, code->substr(0, 36)));
    }
  }
  auto trimmed = pair_browser(*state,
                              " \xe3\x80\x80"
                              "Chrome"
                              "\xe3\x80\x80 ",
                              "");
  ASSERT_TRUE(trimmed);
  EXPECT_EQ(pairs(*state).back().name, "Chrome");
}

TEST_F(PairStore, PairingAgainFromAnInstallationReplacesItsPairing) {
  auto state = load();
  ASSERT_TRUE(state);
  // Installation ids run from "00" to "77", one digit doubled for each pair, which fills the
  // store.
  for (int i = 0; i < 8; ++i)
    ASSERT_TRUE(pair_browser(*state, "B" + std::to_string(i), std::string(2, "0123456789abcdef"[i])));
  // Index 3 is the pair made with "33", the installation that pairs again next.
  const Pair old = pairs(*state)[3];
  auto code = pair_browser(*state, "Again", "33");
  // The store is full, yet this succeeds, because the old pairing of the same installation makes
  // way for the new one and the count stays at eight.
  ASSERT_TRUE(code) << code.message();
  const auto now = pairs(*state);
  ASSERT_EQ(now.size(), 8u);
  // The new pair goes to the end of the list and does not take over the old position.
  EXPECT_EQ(now.back().name, "Again");
  EXPECT_EQ(now.back().install, "33");
  // The new pairing gets a new id, so the code handed out earlier no longer matches anything.
  for (const auto& pair : now) EXPECT_NE(pair.id, old.id);
}

TEST_F(PairStore, AFailedSaveKeepsTheOldListInMemoryAndOnDisk) {
  auto state = load();
  ASSERT_TRUE(state);
  ASSERT_TRUE(pair_browser(*state, "Kept", ""));
  const std::string before = read_file(store());
  // A directory at the temporary file's path makes every save fail while the store itself stays
  // readable.
  fs::create_directory(folder_ / "browser-connections.tmp");
  EXPECT_EQ(pair_browser(*state, "Lost", "").message(), kCannotSaveStore);
  // Revoking needs a save too. When that fails the pair stays, so the list in memory never gets
  // ahead of the one on disk.
  EXPECT_EQ(revoke_browser(*state, pairs(*state)[0].id).message(), kCannotSaveStore);
  auto status = connector_status(*state);
  ASSERT_TRUE(status);
  ASSERT_EQ(status->browsers.size(), 1u);
  EXPECT_EQ(status->browsers[0].name, "Kept");
  // The sealed bytes are identical, so the failed saves did not touch the store file.
  EXPECT_EQ(read_file(store()), before);
}

TEST_F(PairStore, RevokingRemovesThePairAndAnUnknownIdIsNoError) {
  auto state = load();
  ASSERT_TRUE(state);
  ASSERT_TRUE(pair_browser(*state, "One", ""));
  ASSERT_TRUE(pair_browser(*state, "Two", ""));
  const auto both = pairs(*state);
  EXPECT_TRUE(is_still_paired(*state, both[0]));
  // With the file removed, its return shows that the next call really saved.
  fs::remove(store());
  ASSERT_TRUE(revoke_browser(*state, "unknown"));
  EXPECT_TRUE(fs::exists(store()));  // rewritten all the same
  ASSERT_TRUE(revoke_browser(*state, both[0].id));
  EXPECT_FALSE(is_still_paired(*state, both[0]));
  // The id is right but the key differs. Both must match, so a pair with a changed key no longer
  // counts as paired.
  Pair rekeyed = both[1];
  rekeyed.key = kKey;
  EXPECT_FALSE(is_still_paired(*state, rekeyed));
  auto reloaded = load();
  ASSERT_TRUE(reloaded);
  // The reloaded list holds just the second pair, so the removal reached the disk and not only
  // memory.
  EXPECT_EQ(pairs(*reloaded), std::vector<Pair>{both[1]});
}

TEST_F(PairStore, TheMarkerIsWrittenAtMostOnceAMinute) {
  TestClock clock;
  auto loaded = load_pair_store(store(), clock.clock());
  ASSERT_TRUE(loaded);
  auto& state = **loaded;
  const fs::path marker = folder_ / "browser-connections.seen";
  // The first mark is written at once, because nothing has been written yet in this state.
  mark_connector_seen(state);
  EXPECT_EQ(read_file(marker), "1800000000");
  clock.advance(std::chrono::seconds(59));
  mark_connector_seen(state);
  // The value in memory follows every call, while the file still holds the time of the last write.
  EXPECT_EQ(state.last_seen.load(), 1800000059u);
  EXPECT_EQ(read_file(marker), "1800000000");
  clock.advance(std::chrono::seconds(1));
  mark_connector_seen(state);
  // The minute counts from the last write and includes the limit: 59 s is too soon, 60 s writes
  // again. The unwritten call in between did not restart it.
  EXPECT_EQ(read_file(marker), "1800000060");
}

TEST_F(PairStore, ABrokenLockAnswersConnectionsUnavailable) {
  auto state = load();
  ASSERT_TRUE(state);
  ASSERT_TRUE(pair_browser(*state, "One", ""));
  const Pair one = pairs(*state)[0];
  // Only the status lock is broken here. The pairing check does not use it, so a paired browser
  // still passes.
  state->status.lock().value().poison();
  EXPECT_EQ(connector_status(*state).message(), kConnectionsUnavailable);
  EXPECT_TRUE(is_still_paired(*state, one));
  state->browsers.lock().value().poison();
  EXPECT_EQ(pair_browser(*state, "Two", "").message(), kConnectionsUnavailable);
  EXPECT_EQ(revoke_browser(*state, one.id).message(), kConnectionsUnavailable);
  // With the list itself broken the check cannot report an error, so it answers no, and a browser
  // is not accepted on a list that cannot be read.
  EXPECT_FALSE(is_still_paired(*state, one));
}

// ---------------------------------------------------------------- the commands

class PairCommands : public PairStore {
 protected:
  // With manage false the state is loaded but not given to the app, which is how a command meets a
  // connector that never started.
  void start(bool manage) {
    auto loaded = load();
    ASSERT_TRUE(loaded);
    state_ = loaded;
    frame::Builder builder;
    builder.invoke_handler([](frame::Invoke& call) {
      // Built once on the first call and then shared by every later call, also across the apps of
      // different tests.
      static const commands::Dispatcher dispatcher(connector_command_rows());
      return dispatcher.dispatch(call);
    });
    app_.emplace(std::move(builder), test_context(), [state = state_, manage](frame::App& app) -> Result<void> {
      if (manage) app.manage(state);
      return {};
    });
    ASSERT_TRUE(app_->started());
  }
  // Sends the arguments as JSON text, as the page would, and waits for the reply, so tests can
  // read the state right afterwards.
  frame::InvokeResponse call(const std::string& name, const Json& args = Json::object()) {
    return frame::headless::invoke(app_->app(), "main", name, args.dump()).get();
  }
  BrowserConnectionsHandle state_;
  std::optional<HeadlessApp> app_;
};

TEST_F(PairCommands, PairListAndRevokeAsThePageCallsThem) {
  start(true);
  // A recognisable value, set in memory only, to be found again in the status reply.
  state_->last_seen = 77;
  const auto paired = call("connector_pair", {{"name", " Work laptop "}});
  ASSERT_EQ(paired.kind, frame::InvokeResponse::Kind::Json) << paired.text;
  const std::string code = Json::parse(paired.text).get<std::string>();
  ASSERT_EQ(code.size(), 101u);
  const std::string id = code.substr(0, 36);
  const Pair stored = pairs(*state_)[0];

  const auto status = call("connector_status");
  ASSERT_EQ(status.kind, frame::InvokeResponse::Kind::Json) << status.text;
  // The exact text fixes the field names and their order. Each browser shows only id, name and
  // created, so the key and the installation id stay out of the reply.
  EXPECT_EQ(status.text, R"({"browsers":[{"id":")" + id + R"(","name":"Work laptop","created":)" +
                             std::to_string(stored.created) + R"(}],"status":"Starting","last_seen":77})");
  EXPECT_EQ(status.text.find(stored.key), std::string::npos);

  const auto revoked = call("connector_revoke", {{"id", id}});
  ASSERT_EQ(revoked.kind, frame::InvokeResponse::Kind::Json) << revoked.text;
  // A command with no result answers with a JSON null, not with an empty text.
  EXPECT_EQ(revoked.text, "null");
  EXPECT_TRUE(pairs(*state_).empty());

  EXPECT_EQ(call("connector_pair", {{"name", ""}}).text, kNameYourBrowser);
  // With no name argument at all, the reply is an error too. Only its kind is checked, because the
  // text is not one of the connector's own messages.
  EXPECT_EQ(call("connector_pair").kind, frame::InvokeResponse::Kind::Error);
}

TEST_F(PairCommands, WithoutTheStateTheDispatcherRefuses) {
  start(false);
  for (const char* name : {"connector_status", "connector_pair", "connector_revoke"}) {
    // Both arguments are supplied for every command, so a missing argument cannot be the reason
    // for the refusal.
    const auto reply = call(name, {{"name", "x"}, {"id", "x"}});
    EXPECT_EQ(reply.kind, frame::InvokeResponse::Kind::Error);
    EXPECT_EQ(reply.text, commands::state_not_managed_message("state", name));
  }
}

}  // namespace
}  // namespace app_lib::testing
