// The program's own embedded front end matches the web build it was made from.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "frame/asset_protocol.hpp"
#include "frame/embedded_files.hpp"
#include "embedded_web_files.hpp"

namespace app_lib {
namespace {

namespace fs = std::filesystem;

// Binary mode keeps line endings and zero bytes as they are on disk, which the byte-for-byte
// comparison needs. A file that cannot be opened reads as empty.
std::vector<unsigned char> read_file(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(EmbeddedWebFiles, EveryBuiltFileIsEmbeddedByteForByte) {
  const frame::EmbeddedFileTable table = generated::embedded_web_files();
  const fs::path dist = FOLVENDRIX_WEB_DIST;
  std::size_t files = 0, scripts = 0;
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    // Keys are the path below the build folder with forward slashes and a leading one, so
    // dist/index.html is looked up as /index.html.
    const std::string key = "/" + fs::relative(entry.path(), dist).generic_string();
    if (frame::is_script_key(key)) ++scripts;
    const frame::EmbeddedFile* file = table.find(key);
    ASSERT_NE(file, nullptr) << key;
    // Stored entries have to be unpacked before they can be compared with the file on disk.
    auto bytes = frame::decompress(*file);
    ASSERT_TRUE(bytes) << key;
    EXPECT_TRUE(bytes.value() == read_file(entry.path())) << key;
  }
  // The loop proves that each built file is in the table. Equal counts prove the reverse, that the
  // table holds no entry without a file. The script count does the same for the shared hashes, one
  // for each script file.
  EXPECT_EQ(files, table.file_map.entries.size());
  EXPECT_EQ(scripts, table.global_script_hashes.size());
}

TEST(EmbeddedWebFiles, PagesAndTheirPolicies) {
  const frame::EmbeddedFileTable table = generated::embedded_web_files();
  ASSERT_NE(table.find("/index.html"), nullptr);
  ASSERT_NE(table.find("/connector-approval.html"), nullptr);
  // A page's hashes are the shared script hashes plus one for each inline script of its own; the
  // approval page adds none.
  EXPECT_EQ(table.script_hashes_for("/index.html").size(), table.global_script_hashes.size() + 1)
      << "the application page has exactly one inline script";
  EXPECT_EQ(table.script_hashes_for("/connector-approval.html").size(), table.global_script_hashes.size());

  const std::string policy = "default-src 'self'; script-src 'self'; font-src 'self' data:;";
  // /workspace/ names no built file and is answered with the application page, while
  // /connector-approval gets its own page by adding .html.
  auto app_route = frame::serve_asset(table, "/workspace/", policy);
  ASSERT_TRUE(app_route);
  EXPECT_EQ(app_route->key, "/index.html");
  ASSERT_TRUE(app_route->content_security_policy);
  // A SHA-256 digest is 32 bytes, which base64 writes as 43 characters and one equals sign. The
  // pattern also requires the hashes to follow 'self' inside script-src, before the semicolon.
  EXPECT_TRUE(std::regex_search(*app_route->content_security_policy,
                                std::regex("script-src 'self'( 'sha256-[A-Za-z0-9+/]{43}=')+;")));
  auto approval = frame::serve_asset(table, "/connector-approval", policy);
  ASSERT_TRUE(approval);
  EXPECT_EQ(approval->key, "/connector-approval.html");
}

}  // namespace
}  // namespace app_lib
