// The download location as the local build runs it: a bundle signed by the build's signing
// script, served by the translator stand-in (standin/translators.mjs) and installed by an
// update attempt through the HTTPS client.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/node_standin.hpp"
#include "support/scholarly_standin.hpp"
#include "support/temp_folder.hpp"
#include "translator_silo/bundle_fixture.hpp"
#include "translator_update/translator_update.hpp"

namespace app_lib::translator_update {
namespace {

// Runs a shell command and returns what it wrote to standard output, joined from pieces of up to
// 255 characters. The result is empty if the pipe cannot be opened. The exit status is not passed
// on, so callers judge by the text.
std::string run_output(const std::string& command) {
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::fgets(buffer, sizeof buffer, pipe)) out += buffer;
    ::pclose(pipe);
  }
  return out;
}

using testing::NodeStandIn;

// The number 7 has to agree in three places: the folder under the location, the version given to
// the signing script and latest.json. An update refuses a manifest whose version differs from
// latest.json.
TEST(DownloadLocation, SignedByTheBuildScriptServedAndInstalled) {
  testing::TempFolder root("fvtrloc");
  const std::string src = FOLVENDRIX_SOURCE_DIR;
  const std::string location = (root / "location").string();
  const std::string key = run_output("bash " + src + "/scripts/sign_translator_bundle.sh " + src +
                                     "/resources/translators " + location + "/7 " + (root / "k.pem").string() + " 7");
  // The script's whole output is used as the key. The length counts every character, so an
  // additional message or line break from the script fails here and not later as a signature
  // error.
  ASSERT_EQ(key.size(), 44u) << key;
  testing::write_file(root / "location" / "latest.json", "{\"version\": 7}\n");

  NodeStandIn standin("translators.mjs", {"--dir", location});
  ASSERT_TRUE(standin.started());
  const auto& info = standin.info();

  const auto client = translator_client_options(std::make_shared<testing::StandInPolicy>(
      std::set<std::string>{"127.0.0.1"}, info["port"].get<std::uint16_t>(), info["ca"].get<std::string>()));
  const std::string base = info["base"];
  // Client and base are captured by reference; both must outlive the update attempt, which calls
  // this for each file.
  const FetchFile fetch = [&](std::string_view path, std::size_t limit) {
    return fetch_translator_file(client, base, path, limit);
  };
  SharedTranslatorIndex cell;
  const auto outcome = update_translators(cell, root / "cache", key, fetch);
  const auto* index = std::get_if<std::shared_ptr<const TranslatorIndex>>(&outcome);
  ASSERT_NE(index, nullptr) << std::get<Error>(outcome).message;
  EXPECT_EQ((*index)->version, 7u);
  EXPECT_FALSE((*index)->code.empty());
  // The installed folder carries the plain version number as its name, which is what the next
  // start looks for.
  EXPECT_TRUE(std::filesystem::is_directory(root / "cache" / "7"));
}

}  // namespace
}  // namespace app_lib::translator_update
