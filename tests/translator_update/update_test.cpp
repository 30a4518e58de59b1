// Update attempts against a download location held in memory: what is asked, what is written
// to the cache, what is served and logged, and the loop's timing on a simulated clock.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_folder.hpp"
#include "translator_silo/bundle_fixture.hpp"
#include "translator_update/translator_update.hpp"

namespace app_lib::translator_update {
namespace {
namespace fs = std::filesystem;
using testing::kIdA;
using testing::kIdB;
using testing::kIdC;

// The download location names script files in lower case whatever the case of the ID. The cast
// matters because std::tolower is undefined for negative char values.
std::string lower(std::string_view id) {
  std::string out(id);
  for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// Tests publish files into files_, run an attempt, and compare asked_, the cache folder and the
// outcome. One key signs and verifies, so a failed signature comes from a change made by the test.
class UpdateAttempt : public ::testing::Test {
 protected:
  // The download location: path -> body; anything else answers 404.
  FetchFile fetch() {
    // The path is recorded before the lookup, so asked_ also holds requests that failed. A body of
    // exactly limit bytes passes. files_ is read at call time, so a publish() after the callback
    // was created still takes effect.
    return [this](std::string_view path, std::size_t limit) -> Result<std::string> {
      asked_.emplace_back(path);
      const auto found = files_.find(std::string(path));
      if (found == files_.end()) return make_error("HTTP 404");
      if (found->second.size() > limit) return make_error("response too large");
      return found->second;
    };
  }
  // A manifest_version of 0 means the same version as the folder. Another value gives a manifest
  // that is correctly signed but names a different version. latest.json moves to the version
  // published last, while files of earlier versions stay.
  void publish(std::uint64_t version, const std::vector<testing::Script>& scripts, std::uint64_t manifest_version = 0) {
    const std::string v = std::to_string(version);
    const std::string manifest = testing::manifest_for(manifest_version ? manifest_version : version, scripts);
    files_[v + "/manifest.json"] = manifest;
    files_[v + "/manifest.sig"] = key_.sign(manifest) + "\n";
    for (const auto& s : scripts) files_[v + "/" + lower(s.id) + ".js"] = s.text;
    files_["latest.json"] = R"({"version": )" + v + R"(, "published": "2026-12-01"})";
  }
  void cache(const std::string& name, std::uint64_t version) {
    testing::write_bundle(cache_ / name, version, testing::scripts_for({kIdA}), key_);
  }
  UpdateOutcome attempt() { return update_translators(cell_, cache_, key_.public_key(), fetch()); }
  // The empty string stands for an install as well as for nothing to do, so tests that care which
  // of the two happened look at the variant itself.
  static std::string error_of(const UpdateOutcome& outcome) {
    const auto* error = std::get_if<Error>(&outcome);
    return error ? error->message : "";
  }
  // Directory order is unspecified, hence the sort. The iterator throws if the cache folder does
  // not exist.
  std::vector<std::string> cache_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(cache_)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  testing::SigningKey key_;
  testing::TempFolder root_{"fvtrupdate"};
  // Members are initialised in the order they are declared, so root_ must stay above cache_.
  fs::path cache_ = root_ / "cache";
  SharedTranslatorIndex cell_;
  std::map<std::string, std::string> files_;
  std::vector<std::string> asked_;
};

// An equal version counts as not newer, just like a lower one. Either way the attempt ends after
// latest.json and leaves nothing in the cache.
TEST_F(UpdateAttempt, PublishedVersionNotNewerAsksNothingMore) {
  for (const std::uint64_t served : {18u, 19u}) {
    auto index = std::make_shared<TranslatorIndex>();
    index->version = served;
    cell_.replace(index);
    publish(18, testing::scripts_for({kIdA}));
    asked_.clear();
    EXPECT_TRUE(std::holds_alternative<NothingToDo>(attempt())) << served;
    EXPECT_EQ(asked_, std::vector<std::string>{"latest.json"}) << served;
    EXPECT_EQ(cache_names(), std::vector<std::string>{}) << served;
  }
}

// Pruning compares version numbers, not names: "017" goes because 17 is below 18, 20 stays because
// it is higher, and "notes" stays because it is no version.
TEST_F(UpdateAttempt, InstallsPrunesOlderAndKeepsNewerAndOtherNames) {
  cache("16", 16);
  cache("017", 17);
  cache("20", 20);
  cache("18", 18);  // left from an earlier install: replaced
  fs::create_directories(cache_ / "notes");
  const auto scripts = testing::scripts_for({kIdA, kIdB});
  publish(18, scripts);
  files_["18/" + lower(kIdC) + ".js"] = testing::translator_script(kIdC);  // on the server, not listed
  const auto outcome = attempt();
  const auto* index = std::get_if<std::shared_ptr<const TranslatorIndex>>(&outcome);
  ASSERT_NE(index, nullptr) << error_of(outcome);
  EXPECT_EQ((*index)->version, 18u);
  EXPECT_EQ((*index)->code.size(), 2u);
  EXPECT_EQ(cache_names(), (std::vector<std::string>{"18", "20", "notes"}));
  // The manifest decides what is downloaded, after it and its signature were fetched, so the
  // unlisted third script is not asked for.
  EXPECT_EQ(asked_, (std::vector<std::string>{"latest.json", "18/manifest.json", "18/manifest.sig",
                                              "18/" + lower(kIdA) + ".js", "18/" + lower(kIdB) + ".js"}));
  // The installed folder verifies on its own at the next start.
  auto again = translator_silo::verify_translator_dir(cache_ / "18", key_.public_key());
  ASSERT_TRUE(again) << again.message();
  // The signature was served with a line break but is stored without it, so it equals a fresh
  // signature of the same manifest text.
  EXPECT_EQ(testing::read_whole(cache_ / "18" / "manifest.sig"), key_.sign(files_["18/manifest.json"]));
}

// Each case publishes a good version 18 and then changes one thing, so the expected message
// belongs to that change. The oversized latest.json consists of spaces: it has to fail on size
// before it can fail as JSON. The space added to the manifest leaves its JSON meaning alone but
// breaks the signature, which covers the exact bytes.
TEST_F(UpdateAttempt, FailuresLeaveTheCacheAsItWas) {
  const std::string script_a = "18/" + lower(kIdA) + ".js";
  const struct {
    const char* name;
    std::function<void(std::map<std::string, std::string>&)> change;
    std::string error;
  } cases[] = {
      {"latest.json not JSON", [](auto& f) { f["latest.json"] = "{"; }, "latest.json is not JSON"},
      {"latest version 0", [](auto& f) { f["latest.json"] = R"({"version": 0})"; }, "latest.json has no version"},
      {"latest version a string", [](auto& f) { f["latest.json"] = R"({"version": "18"})"; },
       "latest.json has no version"},
      {"latest.json too large", [](auto& f) { f["latest.json"] = std::string(4'097, ' '); }, "response too large"},
      {"no manifest", [](auto& f) { f.erase("18/manifest.json"); }, "HTTP 404"},
      {"signature not UTF-8", [](auto& f) { f["18/manifest.sig"] = "\xff"; }, "bad signature"},
      {"signature of another text", [](auto& f) { f["18/manifest.json"] += " "; },
       "manifest signature does not verify"},
      {"script altered", [&](auto& f) { f[script_a] += "//"; }, std::string(kIdA) + " does not match the manifest"},
      {"script missing", [&](auto& f) { f.erase(script_a); }, "HTTP 404"},
  };
  for (const auto& c : cases) {
    files_.clear();
    publish(18, testing::scripts_for({kIdA, kIdB}));
    c.change(files_);
    EXPECT_EQ(error_of(attempt()), c.error) << c.name;
    EXPECT_EQ(cache_names(), std::vector<std::string>{}) << c.name;  // no staging, no 18
    // The cell must still be at version 0. It is shared by the cases, and a served 18 would turn
    // the following attempts into nothing to do.
    EXPECT_EQ(cell_.get()->version, 0u);
  }
}

// The manifest in folder 18 says 19 and is correctly signed, so the signature check passes and the
// version comparison is what stops the attempt, before a script is asked for.
TEST_F(UpdateAttempt, ManifestOfAnotherVersionCreatesNoStaging) {
  publish(18, testing::scripts_for({kIdA}), 19);
  EXPECT_EQ(error_of(attempt()), "manifest version does not match latest.json");
  EXPECT_EQ(asked_, (std::vector<std::string>{"latest.json", "18/manifest.json", "18/manifest.sig"}));
  EXPECT_FALSE(fs::exists(cache_ / "staging"));
}

// The 33 scripts are each as large as a single script may be, so none is refused for its own size
// and the limit on the sum has to act.
TEST_F(UpdateAttempt, BundleOverSixtyFourMebibytesStopsAtTheScriptThatCrosses) {
  std::vector<testing::Script> scripts;
  for (int i = 0; i < 33; ++i) {
    const std::string id = "1-2-3-4-" + std::to_string(100 + i);
    std::string text = testing::translator_script(id);
    // Trailing spaces bring the text to exactly kScriptLimit. The subtraction is unsigned, so the
    // script must not already be longer than that.
    text += std::string(translator_silo::kScriptLimit - text.size(), ' ');
    scripts.push_back({id, std::move(text)});
  }
  publish(18, scripts);
  EXPECT_EQ(error_of(attempt()), "update too large");
  // Three requests for latest.json, manifest and signature plus 32 scripts make 35; the 33rd
  // script is not asked for.
  EXPECT_EQ(asked_.size(), 3u + 32u);  // the 32nd script crosses with the manifest
  EXPECT_FALSE(fs::exists(cache_ / "staging"));
}

// Links are placed where an update deletes: inside a leftover staging folder, as a version folder
// itself, and inside an older version. The links must go while the files they point to remain.
TEST_F(UpdateAttempt, DeletionsNeverFollowLinks) {
  const fs::path outside = root_ / "outside";
  fs::create_directories(outside / "inner");
  testing::write_file(outside / "keep.txt", "mine");
  testing::write_file(outside / "inner" / "keep.txt", "mine");
  fs::create_directories(cache_ / "staging");
  fs::create_directory_symlink(outside, cache_ / "staging" / "link");
  fs::create_directory_symlink(outside, cache_ / "16");  // a version name that is a link
  fs::create_directories(cache_ / "17");
  fs::create_directory_symlink(outside / "inner", cache_ / "17" / "inner");
  publish(18, testing::scripts_for({kIdA}));
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<const TranslatorIndex>>(attempt()));
  // Just the new version is left, so the old staging folder was removed together with the link in
  // it.
  EXPECT_EQ(cache_names(), std::vector<std::string>{"18"});
  EXPECT_EQ(testing::read_whole(outside / "keep.txt"), "mine");
  EXPECT_EQ(testing::read_whole(outside / "inner" / "keep.txt"), "mine");
}

// The task on a simulated clock: each scheduled wait is recorded and fired by the test.
TEST_F(UpdateAttempt, LoopWaitsThenSwapsAndLogs) {
  std::vector<std::pair<std::chrono::seconds, std::function<void()>>> waits;
  std::vector<std::string> lines;
  // The loop gets a cell of its own, so the checks below read this one and not the fixture's
  // cell_.
  auto cell = std::make_shared<SharedTranslatorIndex>();
  auto loop = std::make_shared<UpdateLoop>();
  loop->cell = cell;
  loop->cache_dir = cache_;
  loop->key_text = key_.public_key();
  loop->fetch = fetch();
  loop->log = [&](translator_silo::LogLevel level, std::string_view target, std::string_view text) {
    EXPECT_EQ(level, translator_silo::LogLevel::info);
    EXPECT_EQ(target, "app_lib::translator_update");
    lines.emplace_back(text);
  };
  // The timer stores the callback and returns at once. Running it here would start the next
  // attempt from inside the current one without end.
  loop->timer = [&](std::chrono::seconds delay, std::function<void()> then) {
    waits.emplace_back(delay, std::move(then));
  };
  // Jobs run on the spot, so when fire() returns the attempt is finished and the next wait is
  // already recorded.
  loop->jobs = [](std::function<void()> job) { job(); };
  const auto fire = [&] {
    // The callback is moved out before it is called, because it adds another entry to waits. The
    // vector may then move its elements, which would destroy a function still running inside it.
    auto next = std::move(waits.back().second);
    next();
  };

  translator_update_task(loop);
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].first, std::chrono::seconds(45));
  EXPECT_TRUE(asked_.empty());  // no attempt at start

  // A failed attempt is logged at info level and does not end the loop: the next wait is one day,
  // the same as after a success.
  fire();  // nothing published yet
  EXPECT_EQ(lines, std::vector<std::string>{"Translator update not applied: HTTP 404"});
  ASSERT_EQ(waits.size(), 2u);
  EXPECT_EQ(waits[1].first, std::chrono::seconds(86'400));

  publish(18, testing::scripts_for({kIdA}));
  // The snapshot is taken before the swap, so it can show afterwards that the old index was left
  // as it was and just the cell's pointer changed.
  const auto before = cell->get();
  fire();
  EXPECT_EQ(lines.back(), "Translators updated to version 18");
  EXPECT_EQ(cell->get()->version, 18u);
  EXPECT_EQ(before->version, 0u);  // a reader's snapshot is untouched
  ASSERT_EQ(waits.size(), 3u);
  EXPECT_EQ(waits[2].first, std::chrono::seconds(86'400));

  asked_.clear();
  // The cell now serves 18, so the attempt ends after latest.json. The line count stays at two:
  // one for the failure and one for the update.
  fire();  // the same version again: one request, nothing logged
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(asked_, std::vector<std::string>{"latest.json"});
}

}  // namespace
}  // namespace app_lib::translator_update
