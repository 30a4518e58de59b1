// The start-up choice between the shipped bundle and the cached versions, the names that
// count as versions, and the shared cell that readers snapshot while it is replaced.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "bundle_fixture.hpp"
#include "support/temp_folder.hpp"
#include "translator_silo/translator_cache.hpp"

namespace app_lib::translator_silo {
namespace {
namespace fs = std::filesystem;
using testing::kIdA;
using testing::kIdB;

// A folder name counts as a version when it is a decimal number that fits 64 unsigned bits, with
// an optional plus sign and leading zeros. So "18", "+18" and "018" are three folders for the same
// version. 18446744073709551615 is accepted, while one more gives no version instead of wrapping
// to 0.
TEST(CacheFolderVersion, NamesTable) {
  const struct {
    const char* name;
    std::optional<std::uint64_t> version;
  } cases[] = {
      {"18", 18},
      {"+18", 18},
      {"018", 18},
      {"18446744073709551615", 18446744073709551615ull},
      {"latest", std::nullopt},
      {"18a", std::nullopt},
      {"-18", std::nullopt},
      {" 18", std::nullopt},
      {"1_8", std::nullopt},
      {"staging", std::nullopt},
      {"", std::nullopt},
      {"18446744073709551616", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(cache_folder_version(c.name), c.version) << c.name;
}

// Without a resource folder there are no shipped candidates at all. Without a data folder the
// cache still gets a location, of which just the last component is compared, so the test does not
// depend on the parent folder.
TEST(CacheFolderPlaces, ShippedCandidatesAndCacheFolder) {
  EXPECT_EQ(shipped_translator_dirs(fs::path("/opt/r")),
            (std::vector<fs::path>{"/opt/r/translators", "/opt/r/resources/translators"}));
  EXPECT_TRUE(shipped_translator_dirs(std::nullopt).empty());
  EXPECT_EQ(translator_cache_dir(fs::path("/home/u/.local/share")),
            fs::path("/home/u/.local/share/com.folvendrix.desktop/translators-cache"));
  EXPECT_EQ(translator_cache_dir(std::nullopt).filename(), "folvendrix-translators-cache");
}

class StartUpChoice : public ::testing::Test {
 protected:
  using Lines = std::vector<std::pair<LogLevel, std::string>>;
  // The shipped candidates are passed in order of preference, shipped1 before shipped2. Log lines
  // add up in lines_ over repeated calls, so a test that compares them after a second refresh must
  // account for the earlier ones or clear them.
  TranslatorIndex refresh(const std::optional<std::string>& key) {
    return refresh_translators({root_ / "shipped1", root_ / "shipped2"}, root_ / "cache", key,
                               [this](LogLevel level, std::string_view target, std::string_view text) {
                                 EXPECT_EQ(target, "app_lib::translator_update");
                                 lines_.emplace_back(level, std::string(text));
                               });
  }
  // A shipped bundle holds one script and a cached one holds two. The tests rely on this
  // difference to tell from code.size() which of them was served when the version numbers are
  // equal.
  void ship(std::uint64_t version, const char* folder = "shipped1") {
    testing::write_bundle(root_ / folder, version, testing::scripts_for({kIdA}), key_);
  }
  // The folder name and the version in the manifest are set separately, so that a folder such as
  // "018" can hold a bundle whose manifest says 18.
  void cache(const std::string& name, std::uint64_t version) {
    testing::write_bundle(root_ / "cache" / name, version, testing::scripts_for({kIdA, kIdB}), key_);
  }
  testing::SigningKey key_;
  testing::TempFolder root_{"fvtrcache"};
  Lines lines_;
};

// In the tie case both bundles are version 17, so the version proves nothing and the script count
// of 1 shows that the shipped one won. The folders whose names are not versions hold correctly
// signed bundles of version 30; 17 is served because their names rule them out.
TEST_F(StartUpChoice, NewestVerifiedWinsAndShippedWinsATie) {
  const struct {
    const char* name;
    std::vector<std::pair<std::string, std::uint64_t>> cached;
    std::uint64_t served;
  } cases[] = {
      {"shipped 17, cached 17", {{"17", 17}}, 17},
      {"cached 18", {{"17", 17}, {"18", 18}}, 18},
      {"cached +18", {{"+18", 18}}, 18},
      {"cached 018", {{"018", 18}}, 18},
      {"names that are not versions", {{"latest", 30}, {"18a", 30}, {"-18", 30}, {"staging", 30}}, 17},
      {"cached older", {{"16", 16}}, 17},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty root. Otherwise the 18 cached by the second case would still
    // be there for the case "cached older" and be served instead of 17.
    fs::remove_all(root_.path());
    fs::create_directories(root_.path());
    lines_.clear();
    ship(17);
    for (const auto& [name, version] : c.cached) cache(name, version);
    const auto index = refresh(key_.public_key());
    EXPECT_EQ(index.version, c.served) << c.name;
    EXPECT_EQ(index.code.size(), c.served == 17 ? 1u : 2u) << c.name;
    EXPECT_TRUE(lines_.empty()) << c.name;
  }
}

// Version 19 keeps its valid manifest and signature, but one script no longer matches, so the
// choice moves on to 18. The cached 17 is broken too, yet adds no second warning: the search has
// already ended at 18.
TEST_F(StartUpChoice, AlteredNewestIsLoggedOnceAndTheNextIsServed) {
  ship(17);
  cache("19", 19);
  testing::write_file(root_ / "cache" / "19" / (std::string(kIdB) + ".js"), "altered");
  cache("18", 18);
  cache("17", 17);
  testing::write_file(root_ / "cache" / "17" / "manifest.json", "not even looked at");
  const auto index = refresh(key_.public_key());
  EXPECT_EQ(index.version, 18u);
  EXPECT_EQ(lines_, (Lines{{LogLevel::warning,
                            "Cached translators rejected: " + std::string(kIdB) + " does not match the manifest"}}));
}

// A missing key and a key of white space count the same. The cached 18 is passed over, and the
// shipped bundle reports version 0 although its manifest says 17, because an unverified version
// number is not taken over.
TEST_F(StartUpChoice, WithoutKeyShippedLoadsUnverified) {
  ship(17);
  cache("18", 18);
  for (const auto& key : {std::optional<std::string>(), std::optional<std::string>(" \n")}) {
    const auto index = refresh(key);
    EXPECT_EQ(index.version, 0u);
    EXPECT_EQ(index.code.size(), 1u);
    EXPECT_FALSE(index.manifest_text.empty());
  }
  EXPECT_TRUE(lines_.empty());
}

TEST_F(StartUpChoice, SecondShippedCandidateAndNothingVerifying) {
  ship(17);
  // Replacing the signature makes the first candidate fail. The second is then served although 15
  // is lower than 17, and nothing is logged because one shipped candidate did verify.
  testing::write_file(root_ / "shipped1" / "manifest.sig", "AAAA");
  ship(15, "shipped2");
  EXPECT_EQ(refresh(key_.public_key()).version, 15u);
  EXPECT_TRUE(lines_.empty());

  // With both signatures broken the scripts are still served, but as version 0 and with one
  // warning. The exact comparison of lines_ works because the refresh before this one logged
  // nothing.
  testing::write_file(root_ / "shipped2" / "manifest.sig", "AAAA");
  const auto unverified = refresh(key_.public_key());
  EXPECT_EQ(unverified.version, 0u);
  EXPECT_EQ(unverified.code.size(), 1u);
  EXPECT_EQ(lines_, (Lines{{LogLevel::warning, "Bundled translators did not verify; serving them unverified"}}));

  // With no shipped folder and no cache the result is still a usable index whose list is an empty
  // JSON array, not an empty text.
  fs::remove_all(root_ / "shipped1");
  fs::remove_all(root_ / "shipped2");
  const auto empty = refresh(key_.public_key());
  EXPECT_EQ(empty.list_text, "[]");
  EXPECT_TRUE(empty.code.empty());
}

// A reader's shared pointer keeps the old index alive after replace, so a request that started
// with version 1 finishes with version 1. A cell built without an index still hands out an empty
// one, so readers need no null check.
TEST(SharedIndex, SnapshotOutlivesAReplacement) {
  auto first = std::make_shared<TranslatorIndex>();
  first->version = 1;
  SharedTranslatorIndex cell(first);
  const auto snapshot = cell.get();
  auto second = std::make_shared<TranslatorIndex>();
  second->version = 2;
  cell.replace(second);
  EXPECT_EQ(snapshot->version, 1u);
  EXPECT_EQ(cell.get()->version, 2u);
  EXPECT_EQ(SharedTranslatorIndex().get()->list_text, "[]");
}

}  // namespace
}  // namespace app_lib::translator_silo
