// The shipped bundle verifies under the build's key setting and serves its nested-option
// headers as plain metadata.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "config/build_settings.hpp"
#include "translator_silo/translator_cache.hpp"

namespace app_lib::translator_silo {
namespace {

// The key comes from the build settings, so a build without one skips the test instead of failing
// it.
TEST(ShippedBundle, VerifiesUnderTheKeySetting) {
  const std::string key = config::settings::translator_public_key;
  if (key.empty()) GTEST_SKIP() << "this build has no translator key";
  auto index = verify_translator_dir(SHIPPED_BUNDLE_DIR, key);
  ASSERT_TRUE(index) << index.message();
  EXPECT_GE(index->version, 1u);
  EXPECT_FALSE(index->code.empty());
  const auto list = nlohmann::json::parse(index->list_text);
  // Equal sizes together with the lookup of each translatorID tie the listed metadata to the
  // scripts that can be served.
  ASSERT_EQ(list.size(), index->code.size());
  for (const auto& metadata : list) {
    EXPECT_FALSE(metadata.contains("configOptions"));
    EXPECT_TRUE(index->code.contains(metadata["translatorID"].get<std::string>()));
  }
  // The start-up path must reach the same version with no cache present. Since that version is at
  // least 1, a fallback to the unverified bundle, which reports 0, would show up here.
  const auto chosen = refresh_translators({SHIPPED_BUNDLE_DIR}, "/nonexistent-translator-cache", key);
  EXPECT_EQ(chosen.version, index->version);
}

}  // namespace
}  // namespace app_lib::translator_silo
