// The frame's asset protocol:
// path rules, fallbacks, content types and the Content-Security-Policy header,
// over the generated web_small fixture table and small hand-built tables.
#include "frame/asset_protocol.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "asset_test_support.hpp"
#include "embed_core.hpp"
#include "folvendrix_test_web_small.hpp"

namespace {

namespace fs = std::filesystem;
using app_lib::frame::AssetResponse;
using app_lib::frame::EmbeddedFile;
using app_lib::frame::EmbeddedFileTable;
using app_lib::frame::PageScriptHashes;
using app_lib::frame::policy_with_hash_sources;
using app_lib::frame::ScriptHashSource;
using app_lib::frame::serve_asset;
using asset_test::read_file;

// The fixture files on disk, against which the bodies served from the embedded table are compared.
const fs::path kSmallDir = FOLVENDRIX_WEB_SMALL_DIR;
// script-src stands between two other directives, so the tests can see that sources are added
// inside it and not at the end of the policy.
constexpr std::string_view kPolicy = "default-src 'self'; script-src 'self'; connect-src ipc: http://ipc.localhost;";

EmbeddedFileTable table() { return app_lib::generated::folvendrix_test_web_small(); }

// Uses EXPECT because ASSERT cannot return from a function with a value. After a failure the
// caller gets an empty response and its own checks go on.
AssetResponse serve(std::string_view path, std::string_view policy = kPolicy) {
  auto r = serve_asset(table(), path, policy);
  EXPECT_TRUE(r.ok()) << path << ": " << r.message();
  return r.ok() ? std::move(r).value() : AssetResponse{};
}

// The policy the page must get: kPolicy with the page's sources (globals
// first) appended to script-src.
std::string expected_policy(std::string_view page) {
  // Writes out kPolicy by hand with the sources in the middle, so a change to kPolicy has to be
  // repeated here.
  std::string script_src = "script-src 'self'";
  for (const ScriptHashSource& s : table().script_hashes_for(page)) {
    script_src += " ";
    script_src += s.text;
  }
  return "default-src 'self'; " + script_src + "; connect-src ipc: http://ipc.localhost;";
}

// Checks the whole answer for an HTML page: the key the path resolved to, the type, the policy for
// that key and the body. The key, not the requested path, decides the policy, so "/login" must
// carry the sources of "/index.html".
void expect_page(std::string_view path, std::string_view key) {
  SCOPED_TRACE(path);
  const AssetResponse r = serve(path);
  EXPECT_EQ(r.key, key);
  EXPECT_EQ(r.content_type, "text/html");
  ASSERT_TRUE(r.content_security_policy.has_value());
  EXPECT_EQ(*r.content_security_policy, expected_policy(key));
  // The leading "/" is cut off because joining an absolute path would replace kSmallDir instead of
  // extending it.
  EXPECT_EQ(asset_test::as_string(r.body), read_file(kSmallDir / std::string(key.substr(1))));
}

// A path that is empty or made only of slashes comes down to the root, which stands for the index
// page.
TEST(AssetProtocol, RootAndEmptyServeTheApplicationPage) {
  expect_page("", "/index.html");
  expect_page("/", "/index.html");
  expect_page("//", "/index.html");
  expect_page("/index.html", "/index.html");
}

// A path that matches nothing is left to the application's own routing and gets the index page.
// That holds for a missing script too, so such a request is answered with HTML and not with an
// error.
TEST(AssetProtocol, RoutesOfTheSinglePageApplicationGetIndex) {
  expect_page("/login", "/index.html");
  expect_page("/workspace/", "/index.html");
  expect_page("/workspace", "/index.html");
  expect_page("/library/items/42", "/index.html");
  expect_page("/Approval", "/index.html");  // the lookup is exact: no case folding
  expect_page("/assets/missing-chunk.js", "/index.html");
}

// A path without a file of its own is also tried with ".html" and as a folder with an index page.
// For "/approval.html//" one slash is removed, the remaining "/approval.html/" matches nothing,
// and the index page is served.
TEST(AssetProtocol, HtmlAndFolderFallbacks) {
  expect_page("/approval", "/approval.html");
  expect_page("/approval/", "/approval.html");
  expect_page("/approval.html", "/approval.html");
  expect_page("/approval.html/", "/approval.html");  // one trailing "/" is removed
  expect_page("/approval.html//", "/index.html");    // only one
  expect_page("approval", "/approval.html");         // a leading "/" is added
  expect_page("///approval", "/approval.html");      // and there is a single one
  expect_page("/docs", "/docs/index.html");
  expect_page("/docs/", "/docs/index.html");
}

// Reads the page's own sources and the globals straight from the table's fields, whereas
// expected_policy relies on script_hashes_for. A lookup that mixed up the pages would therefore
// show here.
TEST(AssetProtocol, IndexPolicyAdmitsItsInlineScriptAndApprovalOnlyTheGlobals) {
  const EmbeddedFileTable t = table();
  const std::string index = *serve("/").content_security_policy;
  const std::string approval = *serve("/approval").content_security_policy;
  const auto* page = t.page_script_hashes.find("/index.html");
  ASSERT_NE(page, nullptr);
  ASSERT_EQ(page->sources.size(), 1u);
  EXPECT_NE(index.find(page->sources[0].text), std::string::npos);
  // The hash of the index page's inline script must not be admitted on another page.
  EXPECT_EQ(approval.find(page->sources[0].text), std::string::npos);
  for (const ScriptHashSource& s : t.global_script_hashes) {
    EXPECT_NE(index.find(s.text), std::string::npos);
    EXPECT_NE(approval.find(s.text), std::string::npos);
  }
  // The approval page's policy is exactly the policy plus the globals.
  std::string want = "default-src 'self'; script-src 'self'";
  for (const ScriptHashSource& s : t.global_script_hashes) want += " " + std::string(s.text);
  EXPECT_EQ(approval, want + "; connect-src ipc: http://ipc.localhost;");
}

struct TypeCase {
  std::string_view path;
  std::string_view content_type;
};

// A file found under its exact path keeps that path as its key, and only its type is derived. None
// of these is an HTML page, so none carries a policy. The empty file checks that a body of no
// bytes is a success.
TEST(AssetProtocol, FilesAreServedAsThemselvesWithTheirTypeAndNoPolicy) {
  const TypeCase cases[] = {
      {"/assets/index-Fx1Ab2cD.js", "text/javascript"},
      {"/assets/pdf.worker.min-Zz9Yy8Xx.mjs", "text/javascript"},
      {"/approval.js", "text/javascript"},
      {"/assets/index-Bv3nM4kL.css", "text/css"},
      {"/favicon.svg", "image/svg+xml"},
      {"/brand/logo.png", "image/png"},
      {"/assets/inter-latin-400-normal-C38fXH4l.woff2", "font/woff2"},
      {"/assets/inter-latin-400-normal-CyCys3Eg.woff", "font/woff"},
      {"/example_files/example.csv", "text/csv"},
      {"/example_files/example.ris", "application/x-research-info-systems"},
      {"/example_files/example.bib", "application/x-bibtex"},
      {"/example_files/example.nbib", "application/nbib"},
      {"/example_files/nested/deeper/notes.txt", "text/plain"},
      {"/assets/empty.txt", "text/plain"},
      {"/assets/noise-R4nd0m.bin", "application/octet-stream"},
  };
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.path);
    const AssetResponse r = serve(c.path);
    EXPECT_EQ(r.key, c.path);
    EXPECT_EQ(r.content_type, c.content_type);
    EXPECT_FALSE(r.content_security_policy.has_value());
    EXPECT_EQ(asset_test::as_string(r.body), read_file(kSmallDir / std::string(c.path.substr(1))));
  }
}

// An encoded path must find the same file as its plain form, and an encoded leading "/" counts as
// the real one. The incomplete "%2" stays as written, so that path names no file and ends at the
// index page.
TEST(AssetProtocol, PercentEncodedPathsAreDecodedFirst) {
  EXPECT_EQ(serve("/example_files/my%20sample.ris").key, "/example_files/my sample.ris");
  EXPECT_EQ(serve("/example_files/my%20sample.ris/").key, "/example_files/my sample.ris");
  EXPECT_EQ(serve("/%61pproval").key, "/approval.html");
  EXPECT_EQ(serve("%2Fapproval").key, "/approval.html");
  EXPECT_EQ(serve("/example_files/my sample.ris").key, "/example_files/my sample.ris");
  EXPECT_EQ(serve("/example_files/my%2").key, "/index.html");
  // The trailing "/" is removed before decoding, so an encoded one stays.
  EXPECT_EQ(serve("/approval%2F").key, "/index.html");
}

// Only "%" followed by two hex digits is decoded, in either case; anything else is kept as it is.
// In "%g1%1g%%41" the first three signs start no valid escape and stay, while the last one gives
// "A".
TEST(AssetProtocol, PercentDecode) {
  using app_lib::frame::percent_decode;
  EXPECT_EQ(percent_decode("%41%2f%2F"), "A//");
  // The decoded "%" is not looked at again, so decoding happens once.
  EXPECT_EQ(percent_decode("100%25"), "100%");
  EXPECT_EQ(percent_decode("%"), "%");
  EXPECT_EQ(percent_decode("%4"), "%4");
  EXPECT_EQ(percent_decode("%g1%1g%%41"), "%g1%1g%A");
  EXPECT_EQ(percent_decode("a%C3%A9b"),
            "a\xC3\xA9"
            "b");
  // A zero byte is an ordinary result with length 1, which is why the expected string is built
  // with a count.
  EXPECT_EQ(percent_decode("%00"), std::string(1, '\0'));
  EXPECT_EQ(percent_decode(""), "");
}

// The type follows the last extension of the last path segment, without regard to case:
// "/a.js.map" is judged by "map", and the dot in "/dir.js/file" belongs to the folder. Without a
// known extension the type is the general binary one.
TEST(AssetProtocol, ContentTypes) {
  using app_lib::frame::content_type_for;
  EXPECT_EQ(content_type_for("/a.html"), "text/html");
  EXPECT_EQ(content_type_for("/A.JS"), "text/javascript");
  EXPECT_EQ(content_type_for("/a.json"), "application/json");
  EXPECT_EQ(content_type_for("/a.js.map"), "application/json");
  EXPECT_EQ(content_type_for("/a.wasm"), "application/wasm");
  EXPECT_EQ(content_type_for("/favicon.ico"), "image/x-icon");
  EXPECT_EQ(content_type_for("/LICENSE"), "application/octet-stream");
  EXPECT_EQ(content_type_for("/dir.js/file"), "application/octet-stream");
}

// --- The policy rule -------------------------------------------------------

constexpr ScriptHashSource kA{ScriptHashSource::Kind::Script, "'sha256-A'"};
constexpr ScriptHashSource kB{ScriptHashSource::Kind::Script, "'sha256-B'"};
// The kind decides which directive a source is added to; the text is copied into the policy as it
// stands, quotes included.
constexpr ScriptHashSource kStyle{ScriptHashSource::Kind::Style, "'sha256-S'"};
// The order here is the order in which the sources must appear in the expected policies.
constexpr ScriptHashSource kBoth[] = {kA, kB};

// When there are sources to add, the policy is rebuilt directive by directive with single spaces
// and a ";" after each, so untidy input changes its spacing but not its meaning. An empty list of
// sources skips all that.
TEST(AssetPolicy, AppendsToScriptSrcKeepingTheStructure) {
  EXPECT_EQ(policy_with_hash_sources("default-src 'self'; script-src 'self' ipc:; img-src data:;", kBoth),
            "default-src 'self'; script-src 'self' ipc: 'sha256-A' 'sha256-B'; img-src data:;");
  // A policy without the final ";" and with untidy spaces is written tidily.
  EXPECT_EQ(policy_with_hash_sources("  script-src   'self'  ;img-src data: ", kBoth),
            "script-src 'self' 'sha256-A' 'sha256-B'; img-src data:;");
  // Directive names are compared without regard to case; the first one counts.
  EXPECT_EQ(policy_with_hash_sources("Script-Src 'self'; script-src 'none';", kBoth),
            "Script-Src 'self' 'sha256-A' 'sha256-B'; script-src 'none';");
  // script-src-elem is another directive.
  EXPECT_EQ(policy_with_hash_sources("script-src-elem 'self'; script-src 'none'", {&kA, 1}),
            "script-src-elem 'self'; script-src 'none' 'sha256-A';");
  // No sources: the policy as it is.
  EXPECT_EQ(policy_with_hash_sources("default-src 'self';", {}), "default-src 'self';");
}

// A script-src replaces default-src for scripts, so an added one has to repeat what default-src
// allowed. With only the two hashes in it, the page's own files from 'self' would be blocked.
TEST(AssetPolicy, MissingScriptSrc) {
  // With default-src: a script-src is added that keeps what default-src allowed.
  EXPECT_EQ(policy_with_hash_sources("default-src 'self' ipc:; img-src data:;", kBoth),
            "default-src 'self' ipc:; img-src data:; script-src 'self' ipc: 'sha256-A' 'sha256-B';");
  // Without it scripts are unrestricted; a directive would only take away.
  EXPECT_EQ(policy_with_hash_sources("img-src data:; frame-ancestors 'none'", kBoth),
            "img-src data:; frame-ancestors 'none';");
}

// A list of both kinds is split: each source goes to the directive of its kind and leaves the
// other one alone.
TEST(AssetPolicy, StyleSourcesGoToStyleSrc) {
  const ScriptHashSource mixed[] = {kA, kStyle};
  EXPECT_EQ(policy_with_hash_sources("script-src 'self'; style-src 'self'", mixed),
            "script-src 'self' 'sha256-A'; style-src 'self' 'sha256-S';");
}

// " ; ;" holds separators but no directive, so it counts as empty. The response then has no policy
// at all, which differs from having an empty one.
TEST(AssetPolicy, EmptyPolicySetsNoHeader) {
  EXPECT_FALSE(serve("/", "").content_security_policy.has_value());
  EXPECT_FALSE(serve("/", " ; ;").content_security_policy.has_value());
  EXPECT_FALSE(serve("/favicon.svg", "").content_security_policy.has_value());
}

// --- Hand-built tables -----------------------------------------------------

std::vector<unsigned char> brotli(std::string_view text) {
  // Hand-built tables need their bodies compressed, because serve_asset decompresses what it finds
  // in an entry.
  return embed_assets::brotli_compress({reinterpret_cast<const unsigned char*>(text.data()), text.size()}, 5, true);
}

// The last fallback is the index page, so without one even "/" resolves to null. The error names
// the requested path, which tells a reader of the message what was asked for.
TEST(AssetProtocol, NoIndexToFallBackToIsAnError) {
  const EmbeddedFileTable empty{};
  auto r = serve_asset(empty, "/login", kPolicy);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.message().find("/login"), std::string::npos) << r.message();
  EXPECT_EQ(app_lib::frame::resolve_asset(empty, "/"), nullptr);
}

// The 32 equal bytes are not valid compressed data for the 100 bytes the entry claims. This has to
// end in an error and not in a partial body, and the error names the entry's key although the
// request was for "/".
TEST(AssetProtocol, CorruptEntryIsAnError) {
  static const std::vector<unsigned char> garbage(32, 0xAB);
  const EmbeddedFile files[] = {{"/index.html", garbage, 100}};
  const std::pair<std::uint32_t, std::uint32_t> pairs[] = {{0, 0}};
  const EmbeddedFileTable t{{42, pairs, files}, {}, {}};
  auto r = serve_asset(t, "/", kPolicy);
  EXPECT_FALSE(r.ok());
  EXPECT_NE(r.message().find("/index.html"), std::string::npos) << r.message();
}

// Joins the rules in one answer: "/anything" falls back to the index page, the style source goes
// to the existing style-src, and the missing script-src is made from default-src. The global
// 'sha256-A' comes before the page's own 'sha256-B'.
TEST(AssetProtocol, HandBuiltTableWithStyleSources) {
  const std::vector<unsigned char> page = brotli("<p>hi</p>");
  // The 9 is the length of "<p>hi</p>" before compression: 3 + 2 + 4.
  const EmbeddedFile files[] = {{"/index.html", page, 9}};
  const std::pair<std::uint32_t, std::uint32_t> pairs[] = {{0, 0}};
  // The style source is listed first on purpose of the check below: the position in this list must
  // not decide the directive.
  const ScriptHashSource page_sources[] = {kStyle, kB};
  const PageScriptHashes pages[] = {{"/index.html", page_sources}};
  const ScriptHashSource globals[] = {kA};
  const EmbeddedFileTable t{{7, pairs, files}, globals, {9, pairs, pages}};
  auto r = serve_asset(t, "/anything", "default-src 'self'; style-src 'self';");
  ASSERT_TRUE(r.ok()) << r.message();
  EXPECT_EQ(r->key, "/index.html");
  EXPECT_EQ(asset_test::as_string(r->body), "<p>hi</p>");
  EXPECT_EQ(*r->content_security_policy,
            "default-src 'self'; style-src 'self' 'sha256-S'; script-src 'self' 'sha256-A' "
            "'sha256-B';");
}

}  // namespace
