// Manifest signatures (keys made here and by the real tools), the manifest's own rules, and
// bundle folders checked against the manifest that signs them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bundle_fixture.hpp"
#include "support/temp_folder.hpp"
#include "translator_silo/translator_bundle.hpp"

namespace app_lib::translator_silo {
namespace {
namespace fs = std::filesystem;
using testing::kIdA;
using testing::kIdB;
using testing::kIdC;

// Checks translator bundles from the signature inwards: first the signed manifest text, then the
// rules for its contents, then a folder of scripts against its manifest. The manifest tests work
// on strings in memory, with keys made on the spot, a published vector, or keys and signatures
// from command-line tools. The folder tests write a valid bundle, change one thing and compare the
// exact error text, so a check that fires in the wrong order shows up as a different message.
// Loading a folder without verification is tested separately, because verification builds on which
// scripts qualify.
std::string from_hex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out.push_back(char(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16)));
  return out;
}

// Turns success into an empty string, so tables can hold the accepted and the refused cases in one
// error column.
std::string verify_error(std::string_view manifest, std::string_view signature, std::string_view key) {
  auto result = verify_translator_manifest(manifest, signature, key);
  return result ? "" : result.message();
}

// Each test gets a new key and an unsigned manifest of version 7 listing kIdA and kIdB; the tests
// sign it themselves.
class ManifestSignature : public ::testing::Test {
 protected:
  testing::SigningKey key_;
  std::string manifest_ = testing::manifest_for(7, testing::scripts_for({kIdA, kIdB}));
};

TEST_F(ManifestSignature, VerifiesAndReadsEntriesInOrder) {
  // The line ending after the signature and the whitespace around the key imitate values read from
  // text files. They must be trimmed before the base64 is decoded.
  auto verified = verify_translator_manifest(manifest_, key_.sign(manifest_) + "\r\n", " " + key_.public_key() + "\n");
  ASSERT_TRUE(verified) << verified.message();
  EXPECT_EQ(verified->version, 7u);
  ASSERT_EQ(verified->entries.size(), 2u);
  EXPECT_EQ(verified->entries[0].translator_id, kIdA);
  EXPECT_EQ(verified->entries[1].translator_id, kIdB);
}

TEST_F(ManifestSignature, AnySingleChangedByteDoesNotVerify) {
  const std::string signature = key_.sign(manifest_);
  for (std::size_t i = 0; i < manifest_.size(); ++i) {
    std::string altered = manifest_;
    // Flipping the lowest bit always changes the byte, but would turn a space into '!'. A tab is
    // used there instead: the spaces of this manifest lie outside its strings, so the altered text
    // is still the same JSON. That it is refused shows that the signature covers the raw bytes and
    // not the parsed value.
    altered[i] = altered[i] == ' ' ? '\t' : char(altered[i] ^ 0x01);
    ASSERT_EQ(verify_error(altered, signature, key_.public_key()), "manifest signature does not verify")
        << "byte " << i;
  }
  // A space after the end would not matter to a JSON parser either, yet it must break the
  // signature.
  EXPECT_EQ(verify_error(manifest_ + " ", signature, key_.public_key()), "manifest signature does not verify");
  // Manifest and signature are both intact here; only the key is foreign.
  testing::SigningKey other;
  EXPECT_EQ(verify_error(manifest_, signature, other.public_key()), "manifest signature does not verify");
}

// Pins the order of the checks by the message that comes back. A key or signature of the wrong
// form has its own message, distinct from that of a well-formed signature that does not verify.
TEST_F(ManifestSignature, KeyAndSignatureFormsAreCheckedFirst) {
  const std::string signature = key_.sign(manifest_);
  const std::string key = key_.public_key();
  // Each key or signature row breaks one value and leaves the others good. The last row also has
  // an empty key, which alone would give "bad public key", so its message proves that the size
  // limit is applied before the key is looked at.
  const struct {
    const char* name;
    std::string manifest, signature, key, error;
  } cases[] = {
      {"31-byte key", manifest_, signature, testing::base64_text(std::string(31, 'k')), "bad public key"},
      {"33-byte key", manifest_, signature, testing::base64_text(std::string(33, 'k')), "bad public key"},
      {"key not base64", manifest_, signature, "not base64 at all!!", "bad public key"},
      {"empty key", manifest_, signature, "", "bad public key"},
      {"63-byte signature", manifest_, testing::base64_text(std::string(63, 's')), key, "bad signature"},
      {"signature not base64", manifest_, "****", key, "bad signature"},
      {"manifest too large", std::string(kManifestLimit + 1, ' '), signature, "", "manifest too large"},
  };
  for (const auto& c : cases) EXPECT_EQ(verify_error(c.manifest, c.signature, c.key), c.error) << c.name;
}

TEST(ManifestSignatureVector, FirstEd25519TestVectorOfRfc8032) {
  // Empty message: the signature verifies, and only then does the manifest fail to parse.
  const std::string key =
      testing::base64_text(from_hex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a"));
  const std::string signature =
      testing::base64_text(from_hex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb8821590a33bacc6"
                                    "1e39701cf9b46bd25bf5f0595bbe24655141438e7a100b"));
  EXPECT_EQ(verify_error("", signature, key), "manifest is not JSON");
  // "x" is not JSON either, so this message shows that the signature is judged before any parsing.
  EXPECT_EQ(verify_error("x", signature, key), "manifest signature does not verify");
}

// Signatures made by the command-line tools over a manifest file, read back as the tools wrote them.
TEST(ManifestSignatureTools, SignaturesFromRealToolsVerify) {
  testing::TempFolder dir("fvtrsig");
  const std::string manifest = testing::manifest_for(3, testing::scripts_for({kIdA}));
  testing::write_file(dir / "manifest.json", manifest);
  const std::string d = dir.path().string();
  const std::string openssl = std::string(OPENSSL_TOOL);
  // The steps are joined with &&, so the first tool that fails stops the chain and gives a nonzero
  // status. -rawin makes openssl sign the file itself and not a digest of it. For minisign, -W
  // makes a key without a password, and -l asks for the legacy signature over the file's own
  // bytes; its default signs a hash of the file, which would not match the manifest text.
  const std::string commands = openssl + " genpkey -algorithm ed25519 -out " + d + "/k.pem && " + openssl +
                               " pkey -in " + d + "/k.pem -pubout -outform DER -out " + d + "/pub.der && " + openssl +
                               " pkeyutl -sign -inkey " + d + "/k.pem -rawin -in " + d + "/manifest.json -out " + d +
                               "/sig.bin && " + "echo | " MINISIGN_TOOL " -G -W -p " + d + "/m.pub -s " + d +
                               "/m.key >/dev/null && " + MINISIGN_TOOL " -S -l -s " + d + "/m.key -m " + d +
                               "/manifest.json -x " + d + "/m.sig >/dev/null";
  ASSERT_EQ(std::system(commands.c_str()), 0) << commands;

  const std::string der = testing::read_whole(dir / "pub.der");
  // The DER form of an Ed25519 public key is a fixed 12-byte prefix followed by the 32 raw bytes,
  // 44 in all, so substr(12) below leaves just the key.
  ASSERT_EQ(der.size(), 44u);
  auto by_openssl = verify_translator_manifest(manifest, testing::base64_text(testing::read_whole(dir / "sig.bin")),
                                               testing::base64_text(der.substr(12)));
  EXPECT_TRUE(by_openssl) << by_openssl.message();

  // A legacy minisign signature is the raw Ed25519 signature after "Ed" and the 8-byte key id.
  const auto second_line = [](const std::string& text) {
    // minisign files open with a comment line and carry the base64 on the second. For "a\nbc\nd"
    // the newlines are at 1 and 4, so the length is 4 - 1 - 1 = 2 and the result is "bc".
    const auto first = text.find('\n');
    return text.substr(first + 1, text.find('\n', first + 1) - first - 1);
  };
  const auto decode = [](const std::string& b64) {
    std::string raw(b64.size(), '\0');
    // EVP_DecodeBlock counts padding as zero bytes. The 74-byte signature record is 100 characters
    // of base64 and comes back as 75 bytes, so the callers cut out fields by fixed offset and
    // length and do not rely on the total size.
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(raw.data()),
                                  reinterpret_cast<const unsigned char*>(b64.data()), int(b64.size()));
    raw.resize(std::size_t(n));
    return raw;
  };
  const std::string sig = decode(second_line(testing::read_whole(dir / "m.sig")));
  const std::string pub = decode(second_line(testing::read_whole(dir / "m.pub")));
  // "Ed" marks the legacy form; the hashed form is marked "ED" and could not be checked against
  // the raw manifest.
  ASSERT_EQ(sig.substr(0, 2), "Ed");
  // Both records begin with 2 bytes of algorithm and 8 of key id, so the signature and the key
  // each start at offset 10.
  auto by_minisign = verify_translator_manifest(manifest, testing::base64_text(sig.substr(10, 64)),
                                                testing::base64_text(pub.substr(10, 32)));
  EXPECT_TRUE(by_minisign) << by_minisign.message();
}

TEST_F(ManifestSignature, ManifestRulesTable) {
  // Makes an entry with the right structure around a given ID and hash. Rows that need a wrong
  // type or an absent member spell the entry out instead.
  const auto entry = [](std::string id, std::string hash) {
    return nlohmann::json{{"metadata", {{"translatorID", id}}}, {"sha256", hash}};
  };
  // 64 hexadecimal digits, the length of a SHA-256. The rows for bad hashes derive from it: one
  // digit short, or the last digit replaced by 'g'.
  const std::string hash(64, 'a');
  // Version must be a positive integer: 0, -3, 2.5 and the string "1" are refused with the same
  // message as an absent version. A translators member that is missing or not an array differs
  // from an empty array, which fails the count check. The ID "1-2-3-4" is malformed for having
  // four groups instead of five.
  const struct {
    const char* name;
    nlohmann::json manifest;
    std::string error;
  } cases[] = {
      {"version 1", {{"version", 1}, {"translators", {entry(std::string(kIdA), hash)}}}, ""},
      {"version 0", {{"version", 0}, {"translators", {entry(std::string(kIdA), hash)}}}, "manifest has no version"},
      {"version 2.5", {{"version", 2.5}, {"translators", {entry(std::string(kIdA), hash)}}}, "manifest has no version"},
      {"version \"1\"",
       {{"version", "1"}, {"translators", {entry(std::string(kIdA), hash)}}},
       "manifest has no version"},
      {"version -3", {{"version", -3}, {"translators", {entry(std::string(kIdA), hash)}}}, "manifest has no version"},
      {"no version", {{"translators", {entry(std::string(kIdA), hash)}}}, "manifest has no version"},
      {"not an object", nlohmann::json::array({1}), "manifest has no version"},
      {"no translators", {{"version", 1}}, "manifest has no translators"},
      {"translators an object",
       {{"version", 1}, {"translators", nlohmann::json::object()}},
       "manifest has no translators"},
      {"empty translators",
       {{"version", 1}, {"translators", nlohmann::json::array()}},
       "manifest translator count out of range"},
      {"entry not an object", {{"version", 1}, {"translators", {1}}}, "manifest entry without ID"},
      {"numeric id",
       {{"version", 1}, {"translators", {{{"metadata", {{"translatorID", 5}}}, {"sha256", hash}}}}},
       "manifest entry without ID"},
      {"no hash",
       {{"version", 1}, {"translators", {{{"metadata", {{"translatorID", kIdA}}}}}}},
       "manifest entry without hash"},
      {"short hash",
       {{"version", 1}, {"translators", {entry(std::string(kIdA), hash.substr(1))}}},
       "manifest entry malformed"},
      {"hash not hex",
       {{"version", 1}, {"translators", {entry(std::string(kIdA), std::string(63, 'a') + "g")}}},
       "manifest entry malformed"},
      {"bad id", {{"version", 1}, {"translators", {entry("1-2-3-4", hash)}}}, "manifest entry malformed"},
  };
  for (const auto& c : cases) {
    const std::string text = c.manifest.dump();
    // Every manifest is signed just as it is, so the signature passes and only the rule named in
    // the row can decide the result.
    EXPECT_EQ(verify_error(text, key_.sign(text), key_.public_key()), c.error) << c.name;
  }
  // Cut-off text cannot be produced by dumping a JSON value, so this case stands outside the
  // table.
  const std::string not_json = "{\"version\": 1,";
  EXPECT_EQ(verify_error(not_json, key_.sign(not_json), key_.public_key()), "manifest is not JSON");
}

// Tests both sides of the count limit, 3000 accepted and 3001 refused, and in the accepted case
// that hashes are normalised to lower case.
TEST_F(ManifestSignature, CountLimitAndUpperCaseHash) {
  for (const auto& [count, error] :
       {std::pair<std::size_t, std::string>{3000, ""}, {3001, "manifest translator count out of range"}}) {
    nlohmann::json manifest = {{"version", 2}, {"translators", nlohmann::json::array()}};
    // The counter makes every ID distinct while keeping five groups, from 1-2-3-4-0 upwards, so
    // the count is the one thing that can be refused.
    for (std::size_t i = 0; i < count; ++i)
      manifest["translators"].push_back(
          {{"metadata", {{"translatorID", "1-2-3-4-" + std::to_string(i)}}}, {"sha256", std::string(64, 'A')}});
    const std::string text = manifest.dump();
    auto verified = verify_translator_manifest(text, key_.sign(text), key_.public_key());
    EXPECT_EQ(verified ? "" : verified.message(), error) << count;
    if (verified) { EXPECT_EQ(verified->entries.back().sha256, std::string(64, 'a')); }
  }
}

// Gives each test its own key and temporary folder. dir_ is only a path at first: a test creates
// the folder itself, and root_ removes it at the end.
class BundleFolder : public ::testing::Test {
 protected:
  // The folder counterpart of verify_error: an empty string means that the whole bundle was
  // accepted under the fixture's key.
  std::string error_of(const fs::path& dir) {
    auto result = verify_translator_dir(dir, key_.public_key());
    return result ? "" : result.message();
  }
  testing::SigningKey key_;
  testing::TempFolder root_{"fvtrbundle"};
  // Computed from root_, which therefore has to be declared first.
  fs::path dir_ = root_ / "b";
};

TEST_F(BundleFolder, VerifiedIndexServesTheListedScripts) {
  // Given out of order, C, A, B, so that the ascending list checked below must come from sorting
  // and not from the manifest's order. scripts[0] is thus the text of kIdC.
  const auto scripts = testing::scripts_for({kIdC, kIdA, kIdB});
  testing::write_bundle(dir_, 17, scripts, key_);
  auto index = verify_translator_dir(dir_, key_.public_key());
  ASSERT_TRUE(index) << index.message();
  EXPECT_EQ(index->version, 17u);
  ASSERT_EQ(index->code.size(), 3u);
  EXPECT_EQ(index->code.at(std::string(kIdC)), scripts[0].text);
  const auto list = nlohmann::json::parse(index->list_text);
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]["translatorID"], kIdA);  // ascending translatorID
  EXPECT_EQ(list[2]["translatorID"], kIdC);
  // The script header does contain configOptions; the list must leave it out.
  EXPECT_FALSE(list[0].contains("configOptions"));
  const auto manifest = nlohmann::json::parse(index->manifest_text);
  // manifest_text is a JSON object that carries the manifest as a string. The signature covers
  // exact bytes, so the text must come back with its indentation and final newline intact.
  EXPECT_EQ(manifest["manifest"], testing::read_whole(dir_ / "manifest.json"));
  // Signing again gives the same value because Ed25519 is deterministic. The newline stored after
  // the signature must be gone.
  EXPECT_EQ(manifest["signature"], key_.sign(testing::read_whole(dir_ / "manifest.json")));
  // The 12 characters of {"manifest": pin that member to the front, with no whitespace before it.
  EXPECT_EQ(index->manifest_text.substr(0, 12), "{\"manifest\":");
}

// Each row alters a valid bundle after it was signed. Anything that counts as a script must be
// listed, and each listed script must be present, a regular file and unchanged; other files such
// as README.txt are ignored.
TEST_F(BundleFolder, FolderMustHoldExactlyTheSignedScripts) {
  const struct {
    const char* name;
    std::function<void(const fs::path&)> change;
    std::string error;
  } cases[] = {
      {"unchanged", [](const fs::path&) {}, ""},
      {"extra unlisted valid script",
       [](const fs::path& d) {
         // A well-formed script whose name matches its ID, so it does load; being absent from the
         // manifest is the reason for refusal.
         testing::write_file(d / (std::string(kIdC) + ".js"), testing::translator_script(kIdC));
       },
       "directory does not match the manifest"},
      {"unlisted file that is not a script", [](const fs::path& d) { testing::write_file(d / "README.txt", "x"); }, ""},
      {"script changed",
       [](const fs::path& d) {
         // Still a valid script with the same ID and name. Only the label differs, so it is the
         // hash that catches it.
         testing::write_file(d / (std::string(kIdA) + ".js"), testing::translator_script(kIdA, "Other"));
       },
       std::string(kIdA) + " does not match the manifest"},
      {"script missing", [](const fs::path& d) { fs::remove(d / (std::string(kIdB) + ".js")); },
       "No such file or directory"},
      {"manifest missing", [](const fs::path& d) { fs::remove(d / "manifest.json"); }, "No such file or directory"},
      {"signature missing", [](const fs::path& d) { fs::remove(d / "manifest.sig"); }, "No such file or directory"},
      {"signature not UTF-8", [](const fs::path& d) { testing::write_file(d / "manifest.sig", "\xff\xfe"); },
       "bad signature file"},
      {"signature too large",
       [](const fs::path& d) { testing::write_file(d / "manifest.sig", std::string(kSignatureLimit + 1, 'A')); },
       "file too large"},
      {"listed script a link",
       [](const fs::path& d) {
         // The link leads to the very bytes that were signed, so the refusal is due to the link
         // and not to the contents. The text is the system's message for ELOOP.
         const fs::path file = d / (std::string(kIdB) + ".js");
         fs::rename(file, d / "elsewhere.txt");
         fs::create_symlink(d / "elsewhere.txt", file);
       },
       "Too many levels of symbolic links"},
  };
  for (const auto& c : cases) {
    // Starting from nothing keeps files added by one row, such as the extra script, from reaching
    // the next.
    fs::remove_all(dir_);
    testing::write_bundle(dir_, 4, testing::scripts_for({kIdA, kIdB}), key_);
    c.change(dir_);
    EXPECT_EQ(error_of(dir_), c.error) << c.name;
  }
}

// The listed script whose header does not load, with an unlisted script making up the count:
// the index must not serve the unlisted one.
TEST_F(BundleFolder, UnlistedScriptCannotStandInForOneThatFailsToLoad) {
  auto scripts = testing::scripts_for({kIdA, kIdB});
  // The nested object's closing brace stands on a line of its own, so the header is cut there and
  // is no longer valid JSON. The manifest is made from this same text, so its hash still matches.
  scripts[1].text = "{\n\"translatorID\": \"" + std::string(kIdB) + "\",\n\"o\": {\n\"x\": 1\n}\n}\ncode();\n";
  testing::write_bundle(dir_, 5, scripts, key_);
  testing::write_file(dir_ / (std::string(kIdC) + ".js"), testing::translator_script(kIdC));
  // kIdA and kIdC load and kIdB does not: two scripts, just as many as the manifest lists.
  // Comparing counts would accept this folder; the IDs themselves have to be compared.
  EXPECT_EQ(load_translator_dir(dir_).code.size(), 2u);
  EXPECT_EQ(error_of(dir_), "directory does not match the manifest");
}

TEST_F(BundleFolder, UpperCaseIdsLoadFromLowerCaseNames) {
  // The upper-case form of kIdC. write_bundle lower-cases it for the file name only, so the header
  // and the manifest keep the capitals.
  const std::string upper = "ABCDEF01-2345-6789-ABCD-EF0123456789";
  auto scripts = testing::scripts_for({upper});
  testing::write_bundle(dir_, 2, scripts, key_);
  ASSERT_TRUE(fs::exists(dir_ / "abcdef01-2345-6789-abcd-ef0123456789.js"));
  auto index = verify_translator_dir(dir_, key_.public_key());
  ASSERT_TRUE(index) << index.message();
  // The index is keyed by the ID as the header writes it, not by the file name.
  EXPECT_TRUE(index->code.contains(upper));
  // Under an upper-case name it is never loaded.
  fs::rename(dir_ / "abcdef01-2345-6789-abcd-ef0123456789.js", dir_ / (upper + ".js"));
  EXPECT_TRUE(load_translator_dir(dir_).code.empty());
}

// Fills one folder with a good script and many near misses, and loads it without a manifest. What
// does not qualify is passed over in silence and does not make the load fail.
TEST_F(BundleFolder, LoaderSkipsWhatDoesNotQualify) {
  fs::create_directories(dir_);
  const auto put = [&](const std::string& name, const std::string& text) { testing::write_file(dir_ / name, text); };
  put(std::string(kIdA) + ".js", testing::translator_script(kIdA));
  put("1-2-3-4-5.js", testing::translator_script("1-2-3-4-6"));   // header id differs from the name
  put("1-2-3-4-7.JS", testing::translator_script("1-2-3-4-7"));   // extension not lower case
  put("1-2-3-4-8.js", "{\"translatorID\": \"1-2-3-4-8\"} code");  // no header
  put("1-2-3-4-9.js", "{\n\"translatorID\": \"1-2-3-4-9\",\n\"o\": {\n\"x\": 1\n}\n}\n");  // header cut
  put("notes.js", testing::translator_script("1-2-3-4-a"));
  // The byte 0xff never occurs in UTF-8, so the text is refused although a complete script follows
  // it.
  put("1-2-3-4-b.js", "\xff" + testing::translator_script("1-2-3-4-b"));
  // A directory and a symbolic link with fitting names: having the right name is not enough to be
  // loaded.
  fs::create_directories(dir_ / "1-2-3-4-c.js");
  fs::create_symlink(dir_ / (std::string(kIdA) + ".js"), dir_ / "1-2-3-4-d.js");
  // Exactly the limit loads; one byte more does not.
  std::string at_limit = testing::translator_script("1-2-3-4-e");
  // Padding after the code brings the file to exactly kScriptLimit bytes without touching the
  // header.
  at_limit += std::string(kScriptLimit - at_limit.size(), ' ');
  put("1-2-3-4-e.js", at_limit);
  // The short header comes on top of kScriptLimit spaces, so the file is over the limit by the
  // header's length.
  put("1-2-3-4-f.js", at_limit.substr(0, at_limit.find('\n') + 1) + "\"translatorID\": \"1-2-3-4-f\"}\n" +
                          std::string(kScriptLimit, ' '));
  const auto index = load_translator_dir(dir_);
  std::vector<std::string> ids;
  for (const auto& [id, text] : index.code) ids.push_back(id);
  // The IDs come out in ascending order without sorting here, which the comparison relies on:
  // "0a1b..." sorts before "1-2-3-4-e".
  EXPECT_EQ(ids, (std::vector<std::string>{std::string(kIdA), "1-2-3-4-e"}));
  // A load without verification has no manifest to take these from, so they stay at 0 and empty.
  EXPECT_EQ(index.version, 0u);
  EXPECT_EQ(index.manifest_text, "");
}

// The loader treats a missing folder like an empty one and returns an empty list, while
// verification reports the system error because it cannot read the manifest.
TEST_F(BundleFolder, EmptyAndMissingFolders) {
  const auto missing = load_translator_dir(root_ / "none");
  EXPECT_EQ(missing.list_text, "[]");
  EXPECT_TRUE(missing.code.empty());
  fs::create_directories(dir_);
  EXPECT_EQ(load_translator_dir(dir_).list_text, "[]");
  EXPECT_EQ(error_of(root_ / "none"), "No such file or directory");
}

TEST(BundleFiles, ReadLimitsAndNames) {
  testing::TempFolder dir("fvtrfiles");
  testing::write_file(dir / "four", "abcd");
  // The limit is inclusive: four bytes pass a limit of 4 and fail a limit of 3.
  EXPECT_EQ(read_file_limited(dir / "four", 4).value(), "abcd");
  EXPECT_EQ(read_file_limited(dir / "four", 3).message(), "file too large");
  EXPECT_EQ(read_small_text(dir.path(), "four", 4), std::optional<std::string>("abcd"));
  // This reader gives no reason for a refusal: text over the limit and invalid UTF-8 both come
  // back as nullopt.
  EXPECT_EQ(read_small_text(dir.path(), "four", 3), std::nullopt);
  // 0xc3 opens a two-byte UTF-8 sequence; with nothing after it the text is invalid, though far
  // below the limit of 10.
  testing::write_file(dir / "bin", "\xc3");
  EXPECT_EQ(read_small_text(dir.path(), "bin", 10), std::nullopt);
  EXPECT_EQ(translator_file_name("ABCdef-1-2-3-4"), "abcdef-1-2-3-4.js");
}

}  // namespace
}  // namespace app_lib::translator_silo
