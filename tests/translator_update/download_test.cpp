// Downloads from the translator location over loopback HTTPS under the test CA, through the
// HTTPS client with redirects off: limits before and while reading, statuses, paths.
#include <gtest/gtest.h>

#include <string>

#include "support/scholarly_standin.hpp"
#include "support/temp_folder.hpp"
#include "translator_silo/bundle_fixture.hpp"
#include "translator_update/translator_update.hpp"

namespace app_lib::translator_update {
namespace {

class Download : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(standin_.started()) << "the stand-in did not start (node?)";
    standin_.reset();
    client_ = translator_client_options(standin_.policy());
  }
  Result<std::string> get(std::string_view path, std::size_t limit) {
    return fetch_translator_file(client_, base_, path, limit);
  }
  // Folds both outcomes into one string for table comparisons. The prefix keeps a body that
  // happens to read "HTTP 302" from passing for the error of that name.
  static std::string text_of(const Result<std::string>& got) { return got ? "body:" + got.value() : got.message(); }

  static testing::ScholarlyStandIn standin_;
  https::ClientOptions client_;
  const std::string base_ = std::string("https://") + testing::kRepoHost + "/desktop/translators/";
};
// The static member is constructed before any test runs, where no assertion can be made; SetUp
// therefore checks started() later.
testing::ScholarlyStandIn Download::standin_;

// The limit is inclusive: 4096 bytes pass and 4097 do not. A declared length can be refused before
// reading, but a chunked body carries no length, so that case needs the count kept while reading.
// A 204 is reported as an error too, although it is a success status.
TEST_F(Download, StatusesAndLimits) {
  const std::string dir = "/desktop/translators/";
  const struct {
    const char* name;
    nlohmann::json answer;
    std::string result;
  } cases[] = {
      {"exactly the limit", {{"bytes", 4'096}}, "body:" + std::string(4'096, 'a')},
      {"one byte over, declared", {{"bytes", 4'097}}, "response too large"},
      {"one byte over, chunked", {{"bytes", 4'097}, {"chunked", true}}, "response too large"},
      {"redirect", {{"status", 302}, {"location", base_ + "elsewhere.json"}}, "HTTP 302"},
      {"moved for good", {{"status", 301}, {"location", base_ + "elsewhere.json"}}, "HTTP 301"},
      {"not found", {{"status", 404}, {"body", "no"}}, "HTTP 404"},
      {"no content", {{"status", 204}}, "HTTP 204"},
  };
  for (const auto& c : cases) {
    // Resetting per case leaves just this case's request in asked(). The comparison below then
    // also proves that a redirect to elsewhere.json was not followed.
    standin_.reset();
    standin_.answer(testing::kRepoHost, dir + "latest.json", c.answer);
    EXPECT_EQ(text_of(get("latest.json", kLatestLimit)), c.result) << c.name;
    EXPECT_EQ(standin_.asked(), std::vector<std::string>{std::string(testing::kRepoHost) + dir + "latest.json"})
        << c.name;
  }
}

// The paths are refused before a request goes out. "18/..js" stays inside the base, yet it is
// refused as well: two dots at the start of a name are enough.
TEST_F(Download, PathsThatLeaveTheBaseAreNotAsked) {
  for (const char* path : {"../latest.json", "/latest.json", "18/../../x", "18/..js"})
    EXPECT_EQ(text_of(get(path, kLatestLimit)), "bad path") << path;
  EXPECT_TRUE(standin_.asked().empty());
}

// A whole attempt over HTTPS: the redirect ends it and nothing else is asked.
TEST_F(Download, RedirectedLatestEndsTheAttempt) {
  testing::SigningKey key;
  testing::TempFolder root("fvtrdl");
  SharedTranslatorIndex cell;
  // The redirect points to a different host. One recorded request in total means that neither that
  // host nor the manifest was asked for after the 302.
  standin_.answer(testing::kRepoHost, "/desktop/translators/latest.json",
                  {{"status", 302}, {"location", "https://" + std::string(testing::kOtherRepoHost) + "/latest.json"}});
  // The lambda adapts the fixture's get() to the callback an update attempt expects. It captures
  // this, which is fine because the attempt calls it while the test is still running.
  const FetchFile fetch = [this](std::string_view path, std::size_t limit) { return get(path, limit); };
  const auto outcome = update_translators(cell, root / "cache", key.public_key(), fetch);
  ASSERT_TRUE(std::holds_alternative<Error>(outcome));
  EXPECT_EQ(std::get<Error>(outcome).message, "HTTP 302");
  EXPECT_EQ(standin_.asked().size(), 1u);
}

// The new cell serves version 0, so the published 18 counts as newer and the attempt goes through
// latest.json, manifest, signature and then the scripts.
TEST_F(Download, InstallsABundleServedOverHttps) {
  testing::SigningKey key;
  testing::TempFolder root("fvtrdl");
  SharedTranslatorIndex cell;
  const auto scripts = testing::scripts_for({testing::kIdA, testing::kIdB});
  const std::string manifest = testing::manifest_for(18, scripts);
  const std::string dir = "/desktop/translators/";
  standin_.answer(testing::kRepoHost, dir + "latest.json", {{"json", {{"version", 18}}}});
  standin_.answer(testing::kRepoHost, dir + "18/manifest.json", {{"body", manifest}});
  // The signature is served with a line break at its end, as a text file would have it, and the
  // update must accept that.
  standin_.answer(testing::kRepoHost, dir + "18/manifest.sig", {{"body", key.sign(manifest) + "\n"}});
  for (const auto& s : scripts) standin_.answer(testing::kRepoHost, dir + "18/" + s.id + ".js", {{"body", s.text}});
  const FetchFile fetch = [this](std::string_view path, std::size_t limit) { return get(path, limit); };
  const auto outcome = update_translators(cell, root / "cache", key.public_key(), fetch);
  const auto* index = std::get_if<std::shared_ptr<const TranslatorIndex>>(&outcome);
  ASSERT_NE(index, nullptr) << std::get<Error>(outcome).message;
  EXPECT_EQ((*index)->version, 18u);
  EXPECT_EQ((*index)->code.at(std::string(testing::kIdB)), scripts[1].text);
}

}  // namespace
}  // namespace app_lib::translator_update
