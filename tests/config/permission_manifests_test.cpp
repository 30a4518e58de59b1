/*
 * Checks the permission manifests built into the program, the commands their default sets grant,
 * and how the resolver tool fails. The first two tests read the finished authority: its manifests
 * say which permissions exist, and its allowed map says which commands were really granted. The
 * last test runs the tool itself on a small folder written for the purpose and reads its message
 * through a pipe.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "config/app_config.hpp"
#include "support/temp_folder.hpp"

namespace app_lib::config {
namespace {

namespace fs = std::filesystem;

TEST(PermissionManifests, ShapeOfTheBuiltInData) {
  const auto a = resolved_command_authority();
  std::vector<std::string> keys;
  for (const auto& [id, m] : a.manifests) keys.push_back(id);
  EXPECT_EQ(keys, (std::vector<std::string>{"__app-acl__", "core", "core:app", "core:event", "core:image", "core:menu",
                                            "core:path", "core:resources", "core:tray", "core:webview", "core:window",
                                            "log", "updater"}));
  // A selection, not every manifest. The sizes are even because commands come with an allow- and a
  // deny- permission: 76 is two for each of the 38 application commands. "core" has none of its
  // own and only gathers the sets of others.
  const std::map<std::string, std::size_t> sizes = {{"__app-acl__", 76},   {"core", 0},          {"core:app", 30},
                                                    {"core:resources", 2}, {"core:window", 156}, {"log", 2},
                                                    {"updater", 8},        {"core:webview", 36}};
  for (const auto& [id, n] : sizes) EXPECT_EQ(a.manifests.at(id).permissions.size(), n) << id;

  EXPECT_FALSE(a.manifests.at("__app-acl__").default_set.has_value());
  const auto& core = a.manifests.at("core");
  ASSERT_TRUE(core.default_set);
  // The order is compared too, and it is not alphabetical: path comes before event.
  EXPECT_EQ(core.default_set->permissions,
            (std::vector<std::string>{"core:path:default", "core:event:default", "core:window:default",
                                      "core:webview:default", "core:app:default", "core:image:default",
                                      "core:resources:default", "core:menu:default", "core:tray:default"}));

  for (const auto& [id, m] : a.manifests) {
    // Byte order puts every allow- before every deny-.
    bool seen_deny = false;
    for (const auto& [pid, p] : m.permissions) {
      const bool allow = pid.rfind("allow-", 0) == 0;
      // Fails as soon as an allow- follows a deny-, which would mean that the identifiers are no
      // longer in order.
      EXPECT_FALSE(allow && seen_deny) << id << " " << pid;
      seen_deny = seen_deny || !allow;
      // Each permission concerns exactly one command and either allows or denies it, not both.
      EXPECT_EQ(p.allow.size() + p.deny.size(), 1u) << pid;
    }
    // The members of "core" are other manifests' sets, so the allow- rule below would wrongly fail
    // for it. Manifests without a default set have nothing to check.
    if (id == "core" || !m.default_set) continue;
    for (const std::string& member : m.default_set->permissions) {
      // Default sets only grant, and each member must exist in the same manifest; a misspelt one
      // would fail the next check.
      EXPECT_EQ(member.rfind("allow-", 0), 0u) << id << " " << member;
      EXPECT_TRUE(m.permissions.contains(member)) << id << " " << member;
    }
  }
  const auto& menu = a.manifests.at("core:menu").permissions;
  // The identifier is written with hyphens, the command it stands for with underscores.
  EXPECT_EQ(menu.at("allow-set-as-windows-menu-for-nsapp").allow,
            std::vector<std::string>{"set_as_windows_menu_for_nsapp"});
  const auto& updater = a.manifests.at("updater").permissions;
  EXPECT_TRUE(updater.at("deny-download-and-install").allow.empty());
  EXPECT_EQ(updater.at("deny-download-and-install").deny, std::vector<std::string>{"download_and_install"});
}

TEST(PermissionManifests, FrameCommandsOfTheDefaultSetsOnly) {
  const auto a = resolved_command_authority();
  // Asks as a local page whose webview has the same label as its window.
  auto allowed = [&](const std::string& key, const std::string& window) {
    return a.resolve_access(key, window, window, frame::Origin::local()).has_value();
  };
  const char* granted[] = {"plugin:app|version",
                           "plugin:event|listen",
                           "plugin:image|new",
                           "plugin:menu|popup",
                           "plugin:path|join",
                           "plugin:resources|close",
                           "plugin:webview|internal_toggle_devtools",
                           "plugin:window|title",
                           "plugin:window|inner_size",
                           "plugin:window|is_maximized",
                           "plugin:window|internal_toggle_maximize",
                           "plugin:app|frame_version"};
  // These commands get no grant. The log and updater manifests are present all the same, so
  // describing a command in a manifest does not by itself open it to any window.
  const char* refused[] = {"plugin:webview|create_webview_window",
                           "plugin:webview|webview_close",
                           "plugin:webview|set_webview_zoom",
                           "plugin:app|app_hide",
                           "plugin:app|set_app_theme",
                           "plugin:window|set_title",
                           "plugin:window|close",
                           "plugin:window|show",
                           "plugin:window|start_dragging",
                           "plugin:window|set_size",
                           "plugin:log|log",
                           "plugin:updater|check",
                           "plugin:updater|download_and_install"};
  // Both kinds of window must give the same answers for these keys.
  for (const char* window : {"main", "connector-approval-12"}) {
    for (const char* key : granted) EXPECT_TRUE(allowed(key, window)) << window << " " << key;
    for (const char* key : refused) EXPECT_FALSE(allowed(key, window)) << window << " " << key;
  }
  int window_commands = 0;
  // The comparison adds 1 for a match and 0 otherwise. Keys are counted, not entries, so a command
  // granted to two windows counts once.
  for (const auto& [key, entries] : a.allowed) window_commands += key.rfind("plugin:window|", 0) == 0;
  EXPECT_EQ(window_commands, 28);
}

// The resolver runs at build time; a capability naming a permission that does not exist
// must stop the build with a message saying which.
TEST(PermissionResolver, UnknownPermissionFailsTheBuild) {
  const testing::TempFolder dir("acl-test");
  fs::create_directories(dir / "permissions");
  fs::create_directories(dir / "capabilities");
  // The manifest offers vault_list, while the capability below asks for allow-vault-lst, one
  // letter short. Each stream is a temporary that closes at the end of its statement, so both
  // files are complete before the tool starts.
  std::ofstream(dir / "permissions" / "app.json") << R"({"identifier":"__app-acl__","commands":["vault_list"]})";
  std::ofstream(dir / "capabilities" / "main.json")
      << R"({"identifier":"main-window","local":true,"windows":["main"],"permissions":["allow-vault-lst"]})";
  // popen passes on standard output only, so 2>&1 is needed to catch a message written to the
  // error stream.
  const std::string command = std::string(RESOLVE_ACL) + " " + (dir / "permissions").string() + " " +
                              (dir / "capabilities").string() + " " + (dir / "out.cpp").string() + " 2>&1";
  FILE* pipe = popen(command.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string output;
  // fgets takes at most 511 characters at a time, and the pieces are joined, so a longer line is
  // still searched whole. Reading to the end before pclose lets the tool finish writing.
  char buffer[512];
  while (fgets(buffer, sizeof buffer, pipe)) output += buffer;
  const int status = pclose(pipe);
  // pclose gives the wait status, which is not 0 when the tool exits with an error or is killed by
  // a signal.
  EXPECT_NE(status, 0);
  EXPECT_NE(output.find("unknown permission allow-vault-lst"), std::string::npos) << output;
  // A failed run must leave no output behind that a later build step could take for a finished
  // table.
  EXPECT_FALSE(fs::exists(dir / "out.cpp"));
}

}  // namespace
}  // namespace app_lib::config
