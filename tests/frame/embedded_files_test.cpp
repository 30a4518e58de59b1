// The embedded front-end table: the generated fixture tables,
// their lookup and script hash sources, decompression, and the embed_assets
// generator's pieces and program.
//
// Tables under test, generated at build time by folvendrix_embed_assets():
//   folvendrix_test_web_small(): tests/fixtures/web_small plus a generated
//     1 MB pseudo-random file (the folder is FOLVENDRIX_WEB_SMALL_DIR);
//   folvendrix_test_web_many(): 500 generated files (FOLVENDRIX_WEB_MANY_DIR).
#include "frame/embedded_files.hpp"

#include <brotli/decode.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "asset_test_support.hpp"
#include "embed_core.hpp"
#include "folvendrix_test_web_many.hpp"
#include "folvendrix_test_web_small.hpp"
#include "support/temp_folder.hpp"

// Passed on by run(), so that the generator gets the environment of the test process.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using app_lib::frame::EmbeddedFile;
using app_lib::frame::EmbeddedFileTable;
using app_lib::frame::PageScriptHashes;
using app_lib::frame::PerfectHashMap;
using app_lib::frame::ScriptHashSource;
using app_lib::testing::TempFolder;
using asset_test::as_string;
using asset_test::expected_source;
using asset_test::read_file;

const fs::path kSmallDir = FOLVENDRIX_WEB_SMALL_DIR;
const fs::path kManyDir = FOLVENDRIX_WEB_MANY_DIR;

// Unpacks an entry for comparison. A failure is recorded with its message but does not stop the
// test; the empty string returned then usually fails the caller's comparison too.
std::string decompressed(const EmbeddedFile& f) {
  auto r = app_lib::frame::decompress(f);
  EXPECT_TRUE(r.ok()) << r.message();
  return r.ok() ? as_string(r.value()) : std::string();
}

// Copies the source texts into strings, so that lists can be compared whole, in order.
std::vector<std::string> texts(const std::vector<ScriptHashSource>& sources) {
  std::vector<std::string> out;
  for (const auto& s : sources) out.emplace_back(s.text);
  return out;
}

// Runs a program with an argument vector (no shell); returns its exit status.
int run(const std::vector<std::string>& args) {
  // The pointers borrow the strings in args, which must stay alive and unchanged until the spawn.
  // posix_spawn takes non-const pointers, hence the cast, and needs the null at the end.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  // The first argument is used as the path itself, with no search through PATH. A failed spawn, a
  // failed wait or an end by signal gives -1, which matches none of the exit codes the tests
  // expect.
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// --- The small fixture table -------------------------------------------------

TEST(EmbeddedFiles, EveryFixtureFileIsStoredByteForByte) {
  const EmbeddedFileTable table = app_lib::generated::folvendrix_test_web_small();
  const auto files = asset_test::files_by_key(kSmallDir);
  // Guards against a wrong or empty folder, with which the loop below would pass without checking
  // anything.
  ASSERT_GE(files.size(), 20u);
  // Equal counts and a hit for every file on disk together mean that no file is missing from the
  // table.
  EXPECT_EQ(table.file_map.entries.size(), files.size());
  for (const auto& [key, path] : files) {
    const EmbeddedFile* f = table.find(key);
    ASSERT_NE(f, nullptr) << key;
    EXPECT_EQ(f->key, key);
    const std::string content = read_file(path);
    EXPECT_EQ(f->size, content.size()) << key;
    EXPECT_EQ(decompressed(*f), content) << key;
  }
  // And nothing else is stored.
  for (const EmbeddedFile& e : table.file_map.entries) EXPECT_TRUE(files.count(std::string(e.key)));
}

TEST(EmbeddedFiles, EachEntryIsOneStandardBrotliStream) {
  const EmbeddedFileTable table = app_lib::generated::folvendrix_test_web_small();
  for (const EmbeddedFile& e : table.file_map.entries) {
    // The one-shot decoder of the reference library, independent of decompress().
    std::vector<std::uint8_t> out(e.size + 16);
    // On entry the room available, on return the length written. The 16 spare bytes let a stream
    // longer than the recorded size decode and be caught by the comparison, and give an empty file
    // a real buffer.
    std::size_t out_size = out.size();
    ASSERT_EQ(BrotliDecoderDecompress(e.compressed.size(), e.compressed.data(), &out_size, out.data()),
              BROTLI_DECODER_RESULT_SUCCESS)
        << e.key;
    EXPECT_EQ(out_size, e.size) << e.key;
  }
}

TEST(EmbeddedFiles, SpecialFilesOfTheFixture) {
  const EmbeddedFileTable table = app_lib::generated::folvendrix_test_web_small();
  // An empty file is still an entry with size 0, and must not be confused with a key that is not
  // found.
  const EmbeddedFile* empty = table.find("/assets/empty.txt");
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->size, 0u);
  EXPECT_FALSE(empty->compressed.empty());  // still a complete (empty) stream
  EXPECT_EQ(decompressed(*empty), "");

  const EmbeddedFile* noise = table.find("/assets/noise-R4nd0m.bin");
  ASSERT_NE(noise, nullptr);
  // One MiB and 13 bytes: 1048576 + 13 = 1048589.
  EXPECT_EQ(noise->size, 1048589u);

  // A name with a space, a file two folders down and a second index.html: the key is the whole
  // relative path, not the file name.
  EXPECT_NE(table.find("/example_files/my sample.ris"), nullptr);
  EXPECT_NE(table.find("/example_files/nested/deeper/notes.txt"), nullptr);
  EXPECT_NE(table.find("/docs/index.html"), nullptr);
}

TEST(EmbeddedFiles, LookupIsExactAndCaseSensitive) {
  const EmbeddedFileTable table = app_lib::generated::folvendrix_test_web_small();
  // Two names that differ only in letter case. They must lead to separate entries with their own
  // content, whatever the file system would make of them.
  const EmbeddedFile* upper = table.find("/assets/citations-AbCdEf12.js");
  const EmbeddedFile* lower = table.find("/assets/citations-abcdef12.js");
  ASSERT_NE(upper, nullptr);
  ASSERT_NE(lower, nullptr);
  EXPECT_NE(upper, lower);
  EXPECT_EQ(decompressed(*upper), "export const citations = \"upper\";\n");
  EXPECT_EQ(decompressed(*lower), "export const citations = \"lower\";\n");

  // Near misses of stored keys. The lookup does no clean-up: it does not decode %20, trim spaces
  // or slashes, add a leading slash or turn a folder into its index page.
  for (std::string_view miss :
       {"/assets/CITATIONS-ABCDEF12.JS", "/assets/Citations-abcdef12.js", "/Index.html", "index.html", "//index.html",
        "/index.html/", "/index.htm", "/index.html ", " /index.html", "", "/", "/assets", "/assets/",
        "/example_files/my%20sample.ris", "/docs", "/no/such/file.js"}) {
    EXPECT_EQ(table.find(miss), nullptr) << '"' << miss << '"';
  }
  // The length is given because a plain C string would end at the zero byte. The name has 11
  // characters, so 12 takes in the zero, which counts as part of the key and makes it miss.
  EXPECT_EQ(table.find(std::string_view("/index.html\0", 12)), nullptr);
}

TEST(EmbeddedFiles, IndexHasTheExpectedShape) {
  const EmbeddedFileTable table = app_lib::generated::folvendrix_test_web_small();
  const std::size_t n = table.file_map.entries.size();
  // One displacement pair for every five keys, rounded up: 20 keys need 4 pairs and 21 need 5.
  EXPECT_EQ(table.file_map.displacements.size(), (n + 4) / 5);
  // Each stored key is found at its own slot.
  for (const EmbeddedFile& e : table.file_map.entries) EXPECT_EQ(table.find(e.key), &e);
  // Three pages: /index.html, /approval.html, /docs/index.html.
  EXPECT_EQ(table.page_script_hashes.entries.size(), 3u);
  // Three pages fit in one group of five: (3 + 4) / 5 = 1.
  EXPECT_EQ(table.page_script_hashes.displacements.size(), 1u);
}

TEST(EmbeddedFiles, GlobalSourcesOnePerScriptInTheStatedOrder) {
  const EmbeddedFileTable table = app_lib::generated::folvendrix_test_web_small();
  const auto files = asset_test::files_by_key(kSmallDir);

  std::vector<std::string> scripts;
  for (const auto& [key, path] : files) {
    if (key.ends_with(".js") || key.ends_with(".mjs")) scripts.push_back(key);
  }
  ASSERT_EQ(scripts.size(), 6u);
  // tolower needs a value in the range of unsigned char, so the characters are taken as that type;
  // a negative char would be undefined behaviour.
  auto lower = [](std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
  };
  // Scripts under /assets/ come first, then order goes by the lower-cased key, and a tie goes by
  // the bytes. Thus citations-AbCdEf12.js comes before citations-abcdef12.js, since the two are
  // equal in lower case and 'A' sorts before 'a'.
  std::sort(scripts.begin(), scripts.end(), [&](const std::string& a, const std::string& b) {
    const bool aa = a.starts_with("/assets/"), ba = b.starts_with("/assets/");
    if (aa != ba) return aa;
    return lower(a) != lower(b) ? lower(a) < lower(b) : a < b;
  });
  EXPECT_EQ(scripts.back(), "/approval.js");  // the one script outside /assets/

  ASSERT_EQ(table.global_script_hashes.size(), scripts.size());
  for (std::size_t i = 0; i < scripts.size(); ++i) {
    const ScriptHashSource& s = table.global_script_hashes[i];
    EXPECT_EQ(s.kind, ScriptHashSource::Kind::Script);
    // Eight characters of opening quote and "sha256-", 44 of Base64 for the 32 digest bytes, and
    // the closing quote: 8 + 44 + 1 = 53.
    EXPECT_EQ(s.text.size(), 53u);
    EXPECT_EQ(s.text, expected_source(read_file(files.at(scripts[i])))) << scripts[i];
  }
}

TEST(EmbeddedFiles, CrLfScriptIsHashedOverItsLineFeedText) {
  const EmbeddedFileTable table = app_lib::generated::folvendrix_test_web_small();
  const std::string stored = read_file(kSmallDir / "approval.js");
  ASSERT_NE(stored.find("\r\n"), std::string::npos);             // the fixture really has CR LF
  EXPECT_EQ(decompressed(*table.find("/approval.js")), stored);  // stored as it is

  const std::string lf_only = asset_test::replace_all(stored, "\r\n", "\n");
  const std::string want = asset_test::raw_source(lf_only);  // SHA-256 of the LF text
  // The hash that would come out if the line ends were left alone. It must be absent from the
  // list, so a table holding both hashes fails as well.
  const std::string wrong = asset_test::raw_source(stored);  // of the stored bytes
  const auto globals = texts({table.global_script_hashes.begin(), table.global_script_hashes.end()});
  EXPECT_NE(std::find(globals.begin(), globals.end(), want), globals.end());
  EXPECT_EQ(std::find(globals.begin(), globals.end(), wrong), globals.end());
}

TEST(EmbeddedFiles, PageSources) {
  const EmbeddedFileTable table = app_lib::generated::folvendrix_test_web_small();
  const auto globals = texts({table.global_script_hashes.begin(), table.global_script_hashes.end()});

  // /index.html: the globals and its one inline script.
  const std::string index = read_file(kSmallDir / "index.html");
  // The search text starts with the line feed because the hash covers all the text between the
  // tags. Leaving out the leading line end or spaces would give another hash.
  const std::size_t body = index.find("\n      window.__FOLVENDRIX_BOOT__");
  ASSERT_NE(body, std::string::npos);
  const std::string inline_script = index.substr(body, index.find("</script>", body) - body);
  auto want = globals;
  // The page's own source goes after the globals, and the comparison checks this order too.
  want.push_back(expected_source(inline_script));
  EXPECT_EQ(texts(table.script_hashes_for("/index.html")), want);

  // /approval.html: an entry with an empty list, so the globals only.
  const PageScriptHashes* approval = table.page_script_hashes.find("/approval.html");
  // Looked up directly, because script_hashes_for gives the same list for a page without inline
  // scripts as for a key that is no page.
  ASSERT_NE(approval, nullptr);
  EXPECT_TRUE(approval->sources.empty());
  EXPECT_EQ(texts(table.script_hashes_for("/approval.html")), globals);

  // /docs/index.html: an upper-case SCRIPT with CR LF and a lone CR.
  want = globals;
  // Two CR LF pairs, a lone CR and a closing CR LF. The next line checks the helper itself by
  // hashing the same text written with plain line feeds.
  want.push_back(expected_source("\r\n  var a = 1;\r\n  var b = 2;\r  var c = 3;\r\n"));
  EXPECT_EQ(want.back(), asset_test::raw_source("\n  var a = 1;\n  var b = 2;\n  var c = 3;\n"));
  EXPECT_EQ(texts(table.script_hashes_for("/docs/index.html")), want);

  // Not a page of the table: the globals only.
  EXPECT_EQ(texts(table.script_hashes_for("/nothing.html")), globals);
  EXPECT_EQ(texts(table.script_hashes_for("/assets/index-Fx1Ab2cD.js")), globals);
}

// --- The 500-file table: the CHD property on a larger key set -----------------

TEST(EmbeddedFiles, FiveHundredFilesEachInASlotOfItsOwn) {
  const EmbeddedFileTable table = app_lib::generated::folvendrix_test_web_many();
  const auto files = asset_test::files_by_key(kManyDir);
  ASSERT_EQ(files.size(), 500u);
  ASSERT_EQ(table.file_map.entries.size(), 500u);
  EXPECT_EQ(table.file_map.displacements.size(), 100u);
  // Holds the address of each entry found. A second insert of the same address would mean that two
  // keys share a slot, and insert then reports false.
  std::set<const EmbeddedFile*> seen;
  for (const auto& [key, path] : files) {
    const EmbeddedFile* f = table.find(key);
    ASSERT_NE(f, nullptr) << key;
    EXPECT_EQ(f->key, key);
    EXPECT_TRUE(seen.insert(f).second);
    EXPECT_EQ(decompressed(*f), read_file(path));
  }
  for (const auto& [key, path] : files) {
    std::string other = key;
    // Turns 'l' into 'L' or back by switching one bit. The result is skipped when it happens to be
    // the key of another file.
    other.back() ^= 0x20;  // flip the case of the last letter
    if (!files.count(other)) { EXPECT_EQ(table.find(other), nullptr) << other; }
    // One character too many and, on the next line, one too few: a shared beginning is not enough
    // for a match.
    EXPECT_EQ(table.find(key + "x"), nullptr);
    EXPECT_EQ(table.find(key.substr(0, key.size() - 1)), nullptr);
  }
  // 50 pages, 25 with one inline script each.
  EXPECT_EQ(table.page_script_hashes.entries.size(), 50u);
  EXPECT_EQ(table.page_script_hashes.displacements.size(), 10u);
  std::size_t with_script = 0;
  for (const PageScriptHashes& p : table.page_script_hashes.entries) {
    EXPECT_EQ(table.page_script_hashes.find(p.key), &p);
    // Adds up the inline sources of all pages. The total must be 25 over 50 pages, so pages
    // without a script have to contribute none.
    with_script += p.sources.size();
  }
  EXPECT_EQ(with_script, 25u);
}

// --- Hand-built maps and tables -------------------------------------------

TEST(EmbeddedFiles, EmptyMapsFindNothing) {
  // All members empty. The lookup has to answer null here without reading from either empty span.
  const EmbeddedFileTable empty{};
  EXPECT_EQ(empty.find("/index.html"), nullptr);
  EXPECT_EQ(empty.find(""), nullptr);
  EXPECT_TRUE(empty.script_hashes_for("/index.html").empty());

  // Entries but no pairs (not something the generator writes) also finds nothing.
  static constexpr EmbeddedFile kOne[] = {{"/a", {}, 0}};
  // The members are the hash key, the displacement pairs and the entries, in that order.
  const PerfectHashMap<EmbeddedFile> no_pairs{1, {}, kOne};
  EXPECT_EQ(no_pairs.find("/a"), nullptr);
}

TEST(EmbeddedFiles, TableIsAConstantExpression) {
  // The lookup works at compile time over constant data: nothing to set up at run time.
  static constexpr std::pair<std::uint32_t, std::uint32_t> kPairs[] = {{0, 0}};
  // Static storage is what makes the address of the entry usable in the static_assert below.
  static constexpr PageScriptHashes kPages[] = {{"/only.html", {}}};
  // With a single entry there is just slot 0 to land in, whatever the hash key. The miss on
  // /other.html therefore shows that the stored key is compared, not merely its slot.
  constexpr PerfectHashMap<PageScriptHashes> map{0x1234, kPairs, kPages};
  static_assert(map.find("/only.html") == &kPages[0]);
  static_assert(map.find("/other.html") == nullptr);
}

TEST(EmbeddedFiles, DecompressRejectsBadEntries) {
  const EmbeddedFileTable table = app_lib::generated::folvendrix_test_web_small();
  const EmbeddedFile* good = table.find("/index.html");
  ASSERT_NE(good, nullptr);
  // A copy of the compressed bytes, from which the damaged variants are made. These vectors stay
  // alive through each decompress call that reads them.
  const std::vector<unsigned char> bytes(good->compressed.begin(), good->compressed.end());

  // A recorded size one too small and one too large must both fail. Both directions matter, since
  // each is a separate way for the stream and the size to disagree.
  EmbeddedFile wrong_size = *good;
  wrong_size.size = good->size - 1;
  EXPECT_FALSE(app_lib::frame::decompress(wrong_size).ok());
  wrong_size.size = good->size + 1;
  auto r = app_lib::frame::decompress(wrong_size);
  EXPECT_FALSE(r.ok());
  // The message has to name the entry, so that a failure can be traced to its file.
  EXPECT_NE(r.message().find("/index.html"), std::string::npos) << r.message();

  const std::vector<unsigned char> truncated(bytes.begin(), bytes.end() - 1);
  EXPECT_FALSE(app_lib::frame::decompress({good->key, truncated, good->size}).ok());

  // A complete stream followed by one more byte: decoding the right content is not enough, the
  // input must be used up as well.
  std::vector<unsigned char> trailing = bytes;
  trailing.push_back(0);
  EXPECT_FALSE(app_lib::frame::decompress({good->key, trailing, good->size}).ok());

  const std::vector<unsigned char> garbage(64, 0xFF);
  r = app_lib::frame::decompress({"/garbage", garbage, 10});
  EXPECT_FALSE(r.ok());
  EXPECT_FALSE(r.message().empty());

  // The same copied bytes with the right size succeed, so the refusals above come from the changes
  // and not from the copying.
  EXPECT_TRUE(app_lib::frame::decompress({good->key, bytes, good->size}).ok());
}

TEST(EmbeddedFiles, KeyClassification) {
  using app_lib::frame::is_html_key;
  using app_lib::frame::is_script_key;
  using app_lib::frame::key_extension;
  // The last dot of the file name counts, so "min-Dswkl-cV" is not part of the extension. A dot in
  // a folder name does not count, as /a.b/c shows.
  EXPECT_EQ(key_extension("/assets/pdf.worker.min-Dswkl-cV.mjs"), "mjs");
  EXPECT_EQ(key_extension("/a.b/c"), "");
  EXPECT_EQ(key_extension("/noext"), "");
  EXPECT_TRUE(is_script_key("/a.js"));
  EXPECT_TRUE(is_script_key("/a.MJS"));
  EXPECT_FALSE(is_script_key("/a.json"));
  EXPECT_FALSE(is_script_key("/a.js.map"));
  EXPECT_TRUE(is_html_key("/index.html"));
  EXPECT_TRUE(is_html_key("/x/Y.HTM"));
  EXPECT_FALSE(is_html_key("/html"));
}

// --- Generator pieces ------------------------------------------------------

void expect_perfect(const std::vector<std::string>& keys) {
  // Feeds the generator's layout to the map used at run time and looks up every key, so the two
  // sides are tested against each other. The views borrow the strings in keys.
  std::vector<std::string_view> views(keys.begin(), keys.end());
  const embed_assets::PerfectHashLayout layout = embed_assets::build_perfect_hash(views);
  ASSERT_EQ(layout.displacements.size(), (keys.size() + 4) / 5);
  ASSERT_EQ(layout.slot_to_input.size(), keys.size());
  std::vector<EmbeddedFile> entries;
  // slot_to_input gives, for each slot, the index of the key that belongs there. A layout of 2, 0,
  // 1 would put keys[2] in slot 0, so entries must be pushed in slot order.
  for (std::size_t i : layout.slot_to_input) entries.push_back({views[i], {}, 0});
  // The map refers to the displacements and entries held by this function, so both are left
  // unchanged while it is in use.
  const PerfectHashMap<EmbeddedFile> map{layout.hash_key, layout.displacements, entries};
  std::set<std::size_t> used(layout.slot_to_input.begin(), layout.slot_to_input.end());
  EXPECT_EQ(used.size(), keys.size());  // a permutation
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const EmbeddedFile* e = map.find(keys[i]);
    ASSERT_NE(e, nullptr) << keys[i];
    EXPECT_EQ(e->key, keys[i]);
  }
  EXPECT_EQ(map.find("/definitely/not/a/key"), nullptr);
}

TEST(EmbedAssetsGenerator, PerfectHashForManySizes) {
  // Includes no keys at all and both sides of a group boundary: 5 keys give one displacement pair
  // and 6 give two.
  for (std::size_t n : {0u, 1u, 2u, 3u, 5u, 6u, 10u, 153u, 500u, 2000u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back("/assets/chunk-" + std::to_string(i * 7919) + ".js");
    SCOPED_TRACE(n);
    expect_perfect(keys);
  }
}

TEST(EmbedAssetsGenerator, PerfectHashTriesTheStatedKeyFirst) {
  // Pins the first candidate as a fixed number. Generated tables are built with it whenever it
  // works, so another value would change their content.
  EXPECT_EQ(embed_assets::candidate_hash_key(0), 0xE207DE9EB6020399ULL);
  EXPECT_NE(embed_assets::candidate_hash_key(1), embed_assets::candidate_hash_key(2));
  EXPECT_EQ(embed_assets::candidate_hash_key(5), embed_assets::candidate_hash_key(5));
  // One key fits under any hash key, so the first is kept.
  const std::vector<std::string_view> one = {"/index.html"};
  EXPECT_EQ(embed_assets::build_perfect_hash(one).hash_key, 0xE207DE9EB6020399ULL);
  // Where the first does not work, a later candidate of the fixed sequence does.
  const std::vector<std::string_view> two = {"/index.html", "/approval.html"};
  // Which candidate works is not fixed by the test. It asks that the key used is among the first
  // 1000 of the sequence.
  const std::uint64_t used = embed_assets::build_perfect_hash(two).hash_key;
  bool from_sequence = false;
  for (std::size_t i = 0; i < 1000 && !from_sequence; ++i) {
    from_sequence = used == embed_assets::candidate_hash_key(i);
  }
  EXPECT_TRUE(from_sequence);
}

TEST(EmbedAssetsGenerator, PerfectHashRejectsDuplicates) {
  // Equal keys hash alike under any hash key, so no candidate could part them. The builder has to
  // throw rather than go on trying.
  const std::vector<std::string_view> dup = {"/a", "/b", "/a"};
  EXPECT_THROW(embed_assets::build_perfect_hash(dup), std::runtime_error);
}

TEST(EmbedAssetsGenerator, LineEndNormalisation) {
  using embed_assets::normalize_line_ends;
  EXPECT_EQ(normalize_line_ends("a\r\nb\rc\nd"), "a\nb\nc\nd");
  // Read as a lone CR, a CR LF, an LF and a lone CR, which makes four line feeds. Turning each CR
  // into a line feed without pairing it first would give five.
  EXPECT_EQ(normalize_line_ends("\r\r\n\n\r"), "\n\n\n\n");
  EXPECT_EQ(normalize_line_ends("\n\r"), "\n\n");
  EXPECT_EQ(normalize_line_ends(""), "");
  EXPECT_EQ(embed_assets::sha256_hash_source("x\r\ny\r"), expected_source("x\r\ny\r"));
  EXPECT_EQ(embed_assets::sha256_hash_source(""), "'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='");
}

TEST(EmbedAssetsGenerator, InlineScriptExtraction) {
  using embed_assets::inline_scripts;
  using V = std::vector<std::string>;
  EXPECT_EQ(inline_scripts("<script>a()</script>"), V{"a()"});
  EXPECT_EQ(inline_scripts("<SCRIPT type=text/javascript>a()</SCRIPT >"), V{"a()"});
  // A script with a src has no inline text to hash and is left out, while a single space between
  // the tags is text and is kept.
  EXPECT_EQ(inline_scripts("<script src=x.js></script><script> </script>"), V{" "});
  // Neither a '>' nor a closing tag inside a quoted attribute value ends the opening tag.
  EXPECT_EQ(inline_scripts("<script data-x='a>b' data-y=\"</script>\">b()</script>"), V{"b()"});
  EXPECT_EQ(inline_scripts("<!-- <script>no()</script> --><script>yes()</script>"), V{"yes()"});
  // Inside title, textarea and noscript the script tags do not count as scripts, so no source may
  // be made for them.
  EXPECT_EQ(inline_scripts("<title><script>no()</script></title><style>p{}</style>"), V{});
  EXPECT_EQ(inline_scripts("<textarea><script>no()</script></textarea>"), V{});
  EXPECT_EQ(inline_scripts("<noscript><script>no()</script></noscript>"), V{});
  // A closing tag must have the whole name: </scripty> stays part of the script text.
  EXPECT_EQ(inline_scripts("<script>if (a </scripty> b) c();</script>"), V{"if (a </scripty> b) c();"});
  EXPECT_EQ(inline_scripts("<script>x = '<b>';</script><p>t</p><script>\r\ny()\r\n</script>"),
            (V{"x = '<b>';", "\r\ny()\r\n"}));
  // The slash does not close the element, so the text after it is still script.
  EXPECT_EQ(inline_scripts("<script/>a()</script>"), V{"a()"});
  EXPECT_EQ(inline_scripts("<scripts>no()</scripts>"), V{});
  // A script without a closing tag runs to the end of the input, whereas an opening tag that is
  // cut off, as in the next case, gives nothing.
  EXPECT_EQ(inline_scripts("<script>unterminated()"), V{"unterminated()"});
  EXPECT_EQ(inline_scripts("<script"), V{});
  EXPECT_EQ(inline_scripts("a < b <!doctype html> </p> <? x ?>"), V{});
}

TEST(EmbedAssetsGenerator, GlobalScriptOrder) {
  const std::vector<std::string_view> keys = {"/z.js",  "/assets/b.js", "/assets/A.mjs", "/assets/a.mjs",
                                              "/a.css", "/B.js",        "/assets/C.js"};
  // Returns indices into keys, scripts only, so /a.css has none. The expected list shows the tie
  // broken by bytes, A.mjs before a.mjs, and case ignored otherwise, b.js before C.js.
  const std::vector<std::size_t> order = embed_assets::global_script_order(keys);
  std::vector<std::string_view> got;
  for (std::size_t i : order) got.push_back(keys[i]);
  EXPECT_EQ(got, (std::vector<std::string_view>{"/assets/A.mjs", "/assets/a.mjs", "/assets/b.js", "/assets/C.js",
                                                "/B.js", "/z.js"}));
}

TEST(EmbedAssetsGenerator, Identifiers) {
  // The name given to the generator becomes the name of a function in its output, so it must be a
  // single plain identifier without a namespace.
  EXPECT_TRUE(embed_assets::is_identifier("web_assets"));
  EXPECT_TRUE(embed_assets::is_identifier("_x1"));
  EXPECT_FALSE(embed_assets::is_identifier("1x"));
  EXPECT_FALSE(embed_assets::is_identifier("a-b"));
  EXPECT_FALSE(embed_assets::is_identifier("a::b"));
  EXPECT_FALSE(embed_assets::is_identifier(""));
}

// --- The generator program ---------------------------------------------------

TEST(EmbedAssetsProgram, OutputIsReproducible) {
  const TempFolder tmp("embed-assets-test");
  const std::string tool = FOLVENDRIX_EMBED_ASSETS_TOOL;
  // Both runs use the same file name in different folders, so the output may differ only if the
  // folder or the way of running affects it.
  const fs::path a = tmp.path() / "a" / "folvendrix_test_web_small.cpp";
  const fs::path b = tmp.path() / "b" / "folvendrix_test_web_small.cpp";
  fs::create_directories(a.parent_path());
  fs::create_directories(b.parent_path());
  ASSERT_EQ(run({tool, kSmallDir.string(), a.string(), "folvendrix_test_web_small"}), 0);
  // The second run is held to one job. The bytes must not depend on how the work is shared out.
  ASSERT_EQ(run({tool, "--jobs", "1", kSmallDir.string(), b.string(), "folvendrix_test_web_small"}), 0);
  const std::string first = read_file(a);
  ASSERT_FALSE(first.empty());
  EXPECT_EQ(first, read_file(b));
  EXPECT_EQ(read_file(tmp.path() / "a" / "folvendrix_test_web_small.hpp"),
            read_file(tmp.path() / "b" / "folvendrix_test_web_small.hpp"));
  // The same as the build's own run over the same folder.
  EXPECT_EQ(first, read_file(FOLVENDRIX_WEB_SMALL_CPP));
  // No absolute path of the build leaks into the output.
  EXPECT_EQ(first.find(kSmallDir.string()), std::string::npos);
}

TEST(EmbedAssetsProgram, UnchangedOutputIsNotRewritten) {
  const TempFolder tmp("embed-assets-test");
  const std::string tool = FOLVENDRIX_EMBED_ASSETS_TOOL;
  const fs::path out = tmp.path() / "t.cpp";
  const fs::path hpp = tmp.path() / "t.hpp";
  const fs::path dep = tmp.path() / "t.d";
  const std::vector<std::string> args = {tool, "--depfile", dep.string(), kSmallDir.string(), out.string(), "web"};
  ASSERT_EQ(run(args), 0);
  // Both outputs are set a day back, so that a rewrite shows in the time stamp even where the file
  // system keeps coarse times.
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(24);
  fs::last_write_time(out, old_time);
  fs::last_write_time(hpp, old_time);
  ASSERT_EQ(run(args), 0);
  EXPECT_EQ(fs::last_write_time(out), old_time);
  EXPECT_EQ(fs::last_write_time(hpp), old_time);

  const std::string good = read_file(out);
  { std::ofstream(out, std::ios::trunc) << "stale"; }
  // With other content in the file, the same command must write it again; leaving an existing file
  // alone regardless of its content would fail here.
  ASSERT_EQ(run(args), 0);
  EXPECT_EQ(read_file(out), good);

  // The dependency file names every input file and folder.
  const std::string depfile = read_file(dep);
  // Position 0 means that the dependency file begins with the output path as its target.
  EXPECT_EQ(depfile.find(out.string() + ":"), 0u);
  EXPECT_NE(depfile.find((kSmallDir / "approval.js").string()), std::string::npos);
  // The folder itself is listed besides the files, so that a build can notice when a file is added
  // to it.
  EXPECT_NE(depfile.find((kSmallDir / "example_files" / "nested" / "deeper").string()), std::string::npos);
  // A space would separate two names in a dependency file, so it is written with a backslash
  // before it.
  EXPECT_NE(depfile.find("my\\ sample.ris"), std::string::npos);
  EXPECT_NE(read_file(hpp).find("EmbeddedFileTable web();"), std::string::npos);
}

TEST(EmbedAssetsProgram, EmptyFolderGivesAnEmptyTable) {
  const TempFolder tmp("embed-assets-test");
  // The input folder is a subfolder, so that the output written beside it is not taken as input.
  fs::create_directories(tmp.path() / "in");
  const fs::path out = tmp.path() / "empty.cpp";
  // Having no files is not an error: the program succeeds and still writes a table, with an empty
  // span in it.
  ASSERT_EQ(run({FOLVENDRIX_EMBED_ASSETS_TOOL, (tmp.path() / "in").string(), out.string(), "e"}), 0);
  const std::string text = read_file(out);
  EXPECT_NE(text.find("std::span<const EmbeddedFile>()"), std::string::npos);
  EXPECT_NE(text.find("0 files"), std::string::npos);
}

TEST(EmbedAssetsProgram, Failures) {
  const TempFolder tmp("embed-assets-test");
  const std::string tool = FOLVENDRIX_EMBED_ASSETS_TOOL;
  const std::string out = (tmp.path() / "x.cpp").string();
  // A folder that cannot be found gives 1, while arguments that are refused give 2: a name that is
  // no identifier, a missing name, and the quality values 12 and 8.
  EXPECT_EQ(run({tool, (tmp.path() / "missing").string(), out, "x"}), 1);
  EXPECT_EQ(run({tool, kSmallDir.string(), out, "not-an-identifier"}), 2);
  EXPECT_EQ(run({tool, kSmallDir.string(), out}), 2);
  EXPECT_EQ(run({tool, "--quality", "12", kSmallDir.string(), out, "x"}), 2);
  EXPECT_EQ(run({tool, "--quality", "8", kSmallDir.string(), out, "x"}), 2);
  // None of the failed runs may leave an output behind, which a later build step could take for a
  // finished one.
  EXPECT_FALSE(fs::exists(out));
}

}  // namespace
