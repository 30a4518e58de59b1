// The bridge record, its sealed file as the host reads it, and the private-file writer.
#include "native_connection/bridge.hpp"
#include "platform/local_pipe.hpp"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "native_connection/native_settings.hpp"
#include "platform/data_protection.hpp"
#include "support/run_task.hpp"
#include "support/temp_folder.hpp"

namespace app_lib::native_connection {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempFolder;

// Follows a bridge record, a pipe name with its key, from JSON text into a sealed file and back
// out through read_bridge. The plain tests hand text straight to bridge_json and parse_bridge,
// while the BridgeFile fixture points LOCALAPPDATA at a temporary folder and puts sealed bytes
// where read_bridge looks. The seal depends on the LOCALAPPDATA in force when it is made, so the
// order of changing the variable, sealing and reading decides the outcome. The remaining tests
// cover the choice of data folder from the environment and write_private_file by itself.
const std::string kPipe = std::string(platform::kPipePrefix) + "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
const std::string kKey(64, 'a');

// The expected text is a raw string compared byte for byte, so its backslashes are those of the
// JSON itself: the two that begin the pipe name become four. Parsing must undo the doubling.
TEST(BridgeJson, WritesPipeThenKeyCompactWithEscapedBackslashes) {
  EXPECT_EQ(bridge_json({kPipe, kKey}),
            R"({"pipe":"\\\\.\\pipe\\folvendrix-connect-0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9","key":")" + kKey + "\"}");
  auto back = parse_bridge(bridge_json({kPipe, kKey}));
  ASSERT_TRUE(back.ok());
  EXPECT_EQ(back->pipe, kPipe);
  EXPECT_EQ(back->key, kKey);
}

// The inner pipe sits one level down and key2 only begins like key, so neither may be taken for a
// member of the record.
TEST(ParseBridge, AcceptsAnyOrderWhiteSpaceAndOtherMembers) {
  auto parsed = parse_bridge(R"(  {"key":"k","extra":{"pipe":1},"pipe":"p","key2":[]} )");
  ASSERT_TRUE(parsed.ok());
  EXPECT_EQ(parsed->pipe, "p");
  EXPECT_EQ(parsed->key, "k");
}

// A repeated member is refused even when both values agree, and so is a leading byte order mark.
// By default the nlohmann parser keeps the last duplicate and skips the mark, so a plain parse
// would let both through.
TEST(ParseBridge, RefusesWhatIsNotOneBridge) {
  for (const char* text : {R"({"pipe":"p"})", R"({"key":"k"})", R"({"pipe":"p","key":"k","key":"k"})",
                           R"({"pipe":"p","pipe":"p","key":"k"})", R"({"pipe":"p","key":5})",
                           R"({"pipe":null,"key":"k"})", R"([{"pipe":"p","key":"k"}])", R"("pipe")",
                           R"({"pipe":"p","key":"k"} x)", "\xEF\xBB\xBF{\"pipe\":\"p\",\"key\":\"k\"}", ""}) {
    auto parsed = parse_bridge(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.message(), kInvalidBridge) << text;
  }
  // Whatever follows a NUL byte is text the reader would not look at.
  for (const std::string text :
       {std::string("{\"pipe\":\"p\",\"key\":\"k\"}\0x", 24), std::string("{\"pipe\":\"p\",\"key\":\"k\"}\0", 23)}) {
    // The texts carry explicit lengths because a string made from the bare literal would end at
    // the NUL. The object takes 22 bytes, so 23 keeps the NUL alone and 24 keeps the x behind it.
    auto parsed = parse_bridge(text);
    ASSERT_FALSE(parsed.ok()) << text;
    EXPECT_EQ(parsed.message(), kInvalidBridge) << text;
  }
}

// A user's data folder with its own data-protection key.
class BridgeFile : public ::testing::Test {
 protected:
  fs::path folder() const { return root.path() / std::string(kHostName); }

  // The folder has to exist first, since write_private_file fails without it. A failed ASSERT
  // leaves only this helper, and the calling test goes on.
  void write_file(const std::vector<std::uint8_t>& bytes) {
    fs::create_directories(folder());
    ASSERT_TRUE(write_private_file(folder() / std::string(kBridgeFileName), bytes).ok());
  }

  // ASSERT cannot be used in a function that returns a value, so a failed seal is recorded by
  // EXPECT and gives an empty vector.
  std::vector<std::uint8_t> sealed(const std::string& text) {
    auto result = platform::seal_for_user(std::vector<std::uint8_t>(text.begin(), text.end()));
    EXPECT_TRUE(result.ok()) << result.message();
    return result.ok() ? *result : std::vector<std::uint8_t>{};
  }

  // A bridge whose sealed form is exactly `size` bytes, by padding an ignored member.
  std::vector<std::uint8_t> sealed_of_size(std::size_t size) {
    const std::string pipe = nlohmann::json(kPipe).dump();
    const std::string empty = R"({"pipe":)" + pipe + R"(,"key":")" + kKey + R"(","pad":""})";
    // One trial with an empty pad measures what sealing adds, taken to be the same for longer
    // text. If it added 60 bytes to a 200-byte text, a size of 1000 would need 740 pad characters.
    // A size below that sum would wrap around in the unsigned subtraction.
    const std::size_t overhead = sealed(empty).size() - empty.size();
    const std::string text = R"({"pipe":)" + pipe + R"(,"key":")" + kKey + R"(","pad":")" +
                             std::string(size - overhead - empty.size(), 'x') + "\"}";
    auto bytes = sealed(text);
    EXPECT_EQ(bytes.size(), size);
    return bytes;
  }

  // Must stay above local, whose initializer reads this path.
  TempFolder root;
  ScopedEnv local{"LOCALAPPDATA", root.path().string()};
};

TEST_F(BridgeFile, ReadsWhatTheDesktopSealed) {
  EXPECT_EQ(bridge_path().value(), folder() / "browser-native-bridge.bin");
  write_file(sealed(bridge_json({kPipe, kKey})));
  auto bridge = read_bridge();
  ASSERT_TRUE(bridge.ok()) << bridge.message();
  EXPECT_EQ(bridge->pipe, kPipe);
  EXPECT_EQ(bridge->key, kKey);
}

TEST_F(BridgeFile, NoFileMeansTheDesktopNeverRan) {
  auto missing = read_bridge();
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.message(), kOpenDesktopFirst);
  // A directory under the file's own name must give the same answer as no file at all.
  fs::create_directories(folder() / std::string(kBridgeFileName));
  auto folder_instead = read_bridge();
  ASSERT_FALSE(folder_instead.ok());
  EXPECT_EQ(folder_instead.message(), kOpenDesktopFirst);
}

TEST_F(BridgeFile, ReadsUpToTheLimitAndRefusesOneByteMore) {
  write_file(sealed_of_size(kBridgeFileLimit));
  auto at_limit = read_bridge();
  ASSERT_TRUE(at_limit.ok()) << at_limit.message();
  EXPECT_EQ(at_limit->pipe, kPipe);

  // Just as valid once unsealed, so only its size refuses it.
  write_file(sealed_of_size(kBridgeFileLimit + 1));
  auto over = read_bridge();
  ASSERT_FALSE(over.ok());
  EXPECT_EQ(over.message(), kInvalidBridge);
}

TEST_F(BridgeFile, SealedForAnotherUserGivesTheUnsealMessageUnchanged) {
  std::vector<std::uint8_t> foreign;
  {
    // This scope ends before the file is read, so LOCALAPPDATA names the fixture's folder again
    // and only the seal belongs to the other one.
    TempFolder other;
    ScopedEnv other_user("LOCALAPPDATA", other.path().string());
    foreign = sealed(bridge_json({kPipe, kKey}));
  }
  write_file(foreign);
  auto result = read_bridge();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), platform::kSignInCacheLocked);
}

TEST_F(BridgeFile, SealedTextThatIsNoBridgeIsInvalid) {
  // The unsealing succeeds here and the missing key is what refuses it, hence a different message
  // from that of a foreign seal.
  write_file(sealed(R"({"pipe":"p"})"));
  auto result = read_bridge();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), kInvalidBridge);
}

TEST(AppDataFolder, WithoutAnyUserFolderIsUnavailable) {
  // All three variables are cleared, because the lookup can fall back from LOCALAPPDATA to another
  // one.
  ScopedEnv local("LOCALAPPDATA", std::nullopt), data("XDG_DATA_HOME", std::nullopt), home("HOME", std::nullopt);
  for (auto result : {app_data_folder(), bridge_path()}) {
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), kAppDataUnavailable);
  }
  auto bridge = read_bridge();
  ASSERT_FALSE(bridge.ok());
  EXPECT_EQ(bridge.message(), kAppDataUnavailable);
}

TEST(AppDataFolder, FallsBackToTheUserDataFolderLikeTheDesktop) {
  ScopedEnv local("LOCALAPPDATA", std::nullopt), data("XDG_DATA_HOME", "/srv/data");
  EXPECT_EQ(app_data_folder().value(), fs::path("/srv/data/com.folvendrix.desktop"));
}

std::string contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The old text is longer and its mode wider, so overwriting only the start of the file or keeping
// its mode would show.
TEST(WritePrivateFile, ReplacesTheWholeFileWithAPrivateOne) {
  TempFolder folder;
  const fs::path path = folder.path() / "com.folvendrix.desktop.chrome.json";
  { std::ofstream(path) << "an older and much longer text that must not survive"; }
  ::chmod(path.c_str(), 0644);
  const std::string text = "{\"name\":\"new\"}";
  ASSERT_TRUE(write_private_file(path, std::vector<std::uint8_t>(text.begin(), text.end())).ok());
  EXPECT_EQ(contents(path), text);
  struct stat info {};
  ASSERT_EQ(::stat(path.c_str(), &info), 0);
  // The mask drops the file type but keeps the set-id and sticky bits, so those must be clear too.
  EXPECT_EQ(info.st_mode & 07777, 0600u);
  // Nothing is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder.path()), fs::directory_iterator()), 1);
}

TEST(WritePrivateFile, FailsWhenTheFolderIsMissing) {
  TempFolder folder;
  const std::uint8_t byte = 1;
  EXPECT_FALSE(write_private_file(folder.path() / "missing" / "file.bin", std::span(&byte, 1)).ok());
}

}  // namespace
}  // namespace app_lib::native_connection
