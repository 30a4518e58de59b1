// The generated constant tables, read back through the same builder the program uses, for
// fixture folders with denies, webviews and sets of other manifests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "config/acl_table.hpp"
#include "config/app_config.hpp"
#include "support/temp_folder.hpp"

namespace app_lib::config {

// A const object at namespace scope is local to its file unless declared extern. The declarations
// stand outside the unnamed namespace so that they name the tables defined in app_lib::config.
extern const AclTable k_granting_acl;
extern const AclTable k_bare_acl;

namespace {

namespace fs = std::filesystem;
using frame::Origin;

// Reduces patterns to their text, so that whole lists compare in one check and print readably when
// they differ.
std::vector<std::string> texts_of(const std::vector<frame::LabelPattern>& patterns) {
  std::vector<std::string> out;
  for (const auto& p : patterns) out.push_back(p.text());
  return out;
}

TEST(AclTable, FixtureLookups) {
  const auto a = command_authority_from(k_granting_acl);
  struct Case {
    const char *key, *window, *webview;
    bool allowed;
  };
  // "open" has two grants: one for window main, one for windows panel-* or webviews side-*. So
  // other/side-2 passes by its webview alone, while other/other matches neither. "close" is
  // granted to main but denied for panel-*, and the denial wins even in main.
  const Case cases[] = {
      {"open", "main", "main", true},
      {"open", "panel-1", "panel-1", true},
      {"open", "other", "side-2", true},  // the webview pattern admits alone
      {"open", "other", "other", false},
      {"close", "main", "main", false},  // denied for the panels, so for every window
      {"peek", "panel-3", "panel-3", true},
      {"peek", "main", "main", false},
      {"plugin:side|show", "main", "main", true},  // through side's default set
      {"plugin:side|show", "panel-1", "panel-1", false},
      {"plugin:extra|ping", "main", "main", true},  // a set naming another manifest's set
      {"plugin:side|hide", "other", "side-1", true},
      {"plugin:side|hide", "main", "main", false},
      {"show", "main", "main", false},  // another manifest's command keeps its prefix
  };
  for (const Case& c : cases)
    EXPECT_EQ(a.resolve_access(c.key, c.window, c.webview, Origin::local()).has_value(), c.allowed)
        << c.key << " from " << c.window << "/" << c.webview;
  // The same key, window and webview as the first row, which is allowed. Only the origin differs,
  // so the origin alone causes the refusal.
  EXPECT_FALSE(a.resolve_access("open", "main", "main", Origin::remote("http://127.0.0.1:1")));
}

TEST(AclTable, FixtureShape) {
  const auto a = command_authority_from(k_granting_acl);
  EXPECT_TRUE(a.has_app_acl);

  std::vector<std::string> allowed_keys, denied_keys;
  for (const auto& [key, entries] : a.allowed) allowed_keys.push_back(key);
  for (const auto& [key, entries] : a.denied) denied_keys.push_back(key);
  // "close" stays among the allowed keys although it is also denied. The lists are not subtracted
  // from each other, so a lookup has to consult both.
  EXPECT_EQ(allowed_keys, (std::vector<std::string>{"close", "open", "peek", "plugin:extra|ping", "plugin:side|hide",
                                                    "plugin:side|show"}));
  EXPECT_EQ(denied_keys, std::vector<std::string>{"close"});

  // One entry per granting capability, in order of capability identifier.
  const auto& open = a.allowed.at("open");
  // Fatal, because open[0] and open[1] are read next.
  ASSERT_EQ(open.size(), 2u);
  EXPECT_EQ(texts_of(open[0].windows), std::vector<std::string>{"main"});
  // The first grant names no webviews, so it can match by window only. The second names both
  // kinds, and a match on either is enough.
  EXPECT_TRUE(open[0].webviews.empty());
  EXPECT_EQ(texts_of(open[1].windows), std::vector<std::string>{"panel-*"});
  EXPECT_EQ(texts_of(open[1].webviews), std::vector<std::string>{"side-*"});
  for (const auto& e : open) {
    // The local context is what keeps remote pages out: no entry for "open" carries a remote one.
    EXPECT_EQ(e.context.kind, Origin::Kind::Local);
    EXPECT_FALSE(e.scope_id.has_value());
  }
  // The denial names panel-* and the grant names main, so their windows do not overlap. That
  // "close" is still refused in main shows that a denial holds beyond the windows it lists.
  ASSERT_EQ(a.denied.at("close").size(), 1u);
  EXPECT_EQ(texts_of(a.denied.at("close")[0].windows), std::vector<std::string>{"panel-*"});
  ASSERT_EQ(a.allowed.at("close").size(), 1u);
  EXPECT_EQ(texts_of(a.allowed.at("close")[0].windows), std::vector<std::string>{"main"});

  std::vector<std::string> manifest_ids;
  for (const auto& [id, m] : a.manifests) manifest_ids.push_back(id);
  EXPECT_EQ(manifest_ids, (std::vector<std::string>{"__app-acl__", "core:extra", "side"}));
  const auto& app = a.manifests.at("__app-acl__");
  EXPECT_FALSE(app.default_set.has_value());
  // An allow- and a deny- permission for each of close, open and peek: 3 * 2 = 6.
  EXPECT_EQ(app.permissions.size(), 6u);
  EXPECT_EQ(app.permissions.at("allow-close").identifier, "allow-close");
  EXPECT_EQ(app.permissions.at("allow-close").allow, std::vector<std::string>{"close"});
  EXPECT_TRUE(app.permissions.at("allow-close").deny.empty());
  // A deny- permission carries its command in the deny list and leaves the allow list empty, the
  // mirror image of its allow- twin.
  EXPECT_TRUE(app.permissions.at("deny-close").allow.empty());
  EXPECT_EQ(app.permissions.at("deny-close").deny, std::vector<std::string>{"close"});
  EXPECT_EQ(app.permissions.at("allow-peek").allow, std::vector<std::string>{"peek"});

  const auto& side = a.manifests.at("side");
  std::vector<std::string> side_ids;
  for (const auto& [pid, p] : side.permissions) side_ids.push_back(pid);
  EXPECT_EQ(side_ids, (std::vector<std::string>{"allow-hide", "allow-show", "deny-hide", "deny-show"}));
  ASSERT_TRUE(side.default_set);
  EXPECT_EQ(side.default_set->identifier, "default");
  // A member is either a permission of the same manifest, by its bare name, or another manifest's
  // set, by its full name: "core:extra:default" is the set "default" of "core:extra". Through this
  // link main is granted plugin:extra|ping, whose key has no "core:".
  EXPECT_EQ(side.default_set->permissions, (std::vector<std::string>{"allow-show", "core:extra:default"}));
  ASSERT_TRUE(a.manifests.at("core:extra").default_set);
  EXPECT_EQ(a.manifests.at("core:extra").default_set->permissions, std::vector<std::string>{"allow-ping"});
}

// Commands none, grants none: the arrays that would be empty are left out of the table.
TEST(AclTable, NothingGrantedGrantsNothing) {
  // The smallest table: the lists are empty, yet has_app_acl is true and the application's own
  // manifest is present. An empty table must therefore refuse, not count as having no rules.
  const auto a = command_authority_from(k_bare_acl);
  EXPECT_TRUE(a.has_app_acl);
  EXPECT_TRUE(a.allowed.empty());
  EXPECT_TRUE(a.denied.empty());
  ASSERT_EQ(a.manifests.size(), 1u);
  EXPECT_TRUE(a.manifests.at("__app-acl__").permissions.empty());
  EXPECT_FALSE(a.resolve_access("anything", "main", "main", Origin::local()));
}

// Binary mode, so that the comparison is byte for byte. A file that cannot be opened reads as
// empty text, so check that the tool succeeded before comparing.
std::string read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The command goes through a shell and its parts are joined by plain spaces, so no path may
// contain one. The result is 0 only if the tool ran and exited with 0.
int resolve(const fs::path& fixture, const fs::path& out, const std::string& table) {
  const std::string command = std::string(RESOLVE_ACL) + " " + (fixture / "permissions").string() + " " +
                              (fixture / "capabilities").string() + " " + out.string() + " " + table;
  return std::system(command.c_str());
}

// The build reruns the tool whenever an input changes; identical output must leave the file
// alone so nothing that depends on it is compiled again.
TEST(PermissionResolver, SameInputSameFileUntouched) {
  const testing::TempFolder dir("acl-same");
  const fs::path out = dir / "out.cpp";
  ASSERT_EQ(resolve(fs::path(ACL_FIXTURES) / "granting", out, "k_granting_acl"), 0);
  EXPECT_EQ(read(out), read(GRANTING_ACL_CPP));

  // Setting the time back by an hour makes a rewrite visible however coarse the file system's
  // clock is. Without it, two quick runs could leave equal times and hide the write.
  const auto old = fs::last_write_time(out) - std::chrono::hours(1);
  fs::last_write_time(out, old);
  ASSERT_EQ(resolve(fs::path(ACL_FIXTURES) / "granting", out, "k_granting_acl"), 0);
  // The second run succeeded with the same input, so an unchanged time means that the tool
  // compared its text with the file and skipped the write.
  EXPECT_EQ(fs::last_write_time(out), old);

  // Another table name is another text, and is written.
  ASSERT_EQ(resolve(fs::path(ACL_FIXTURES) / "granting", out, "k_other"), 0);
  EXPECT_NE(fs::last_write_time(out), old);
  // The tool's last argument becomes the name of the constant, so it must be a valid C++
  // identifier that matches the extern declaration of whoever uses the table.
  EXPECT_NE(read(out).find("constinit const AclTable k_other = {"), std::string::npos);
}

}  // namespace
}  // namespace app_lib::config
