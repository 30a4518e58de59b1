/*
 * Checks the program's own command table: which window may call which command, that pages from a
 * remote origin can call nothing, and how the entries are laid out. Each test builds the authority
 * afresh with resolved_command_authority and questions it through resolve_access or by walking its
 * allowed map. An application command belongs to one kind of window, while the plugin commands are
 * open to both the main and the approval windows.
 */
#include <gtest/gtest.h>

#include "config/app_config.hpp"

namespace app_lib::config {
namespace {

using frame::Origin;

// The window's label also serves as the webview's label, so a case describes a window whose page
// carries the same name.
bool allowed(const frame::CommandAuthority& a, const std::string& key, const std::string& window,
             Origin origin = Origin::local()) {
  return a.resolve_access(key, window, window, origin).has_value();
}

TEST(CommandAuthority, WhoMayCallWhat) {
  const auto a = resolved_command_authority();
  struct Case {
    std::string window, key;
    bool allowed;
  };
  // Labels match exactly and by case, except for the star in connector-approval-*. The star may
  // stand for nothing, but the hyphen before it is required, so "connector-approval-" matches and
  // "connector-approval" does not.
  const Case cases[] = {
      {"main", "vault_list", true},
      {"main", "connector_approve", false},
      {"main", "plugin:window|title", true},
      {"connector-approval-4", "connector_approve", true},
      {"connector-approval-4", "plugin:window|title", true},
      {"connector-approval-4", "vault_list", false},
      {"connector-approval-", "connector_approve", true},  // empty suffix still matches
      {"connector-approval", "connector_approve", false},
      {"connector-approval", "plugin:window|title", false},
      {"Main", "vault_list", false},
      {"Main", "plugin:app|version", false},
      {"main-1", "vault_list", false},
      {"main-1", "plugin:event|listen", false},
      {"", "vault_list", false},
      {"main", "plugin:app|app_hide", false},
      {"main", "plugin:updater|check", false},
      {"main", "plugin:log|log", false},
      {"main", "vault_lst", false},  // typo: no key, refused although nothing else is wrong
  };
  for (const Case& c : cases) EXPECT_EQ(allowed(a, c.key, c.window), c.allowed) << c.window << " calling " << c.key;
}

TEST(CommandAuthority, PagesFromElsewhereCallNothingInAnyWindow) {
  const auto a = resolved_command_authority();
  const Origin remote = Origin::remote("http://127.0.0.1:8123");
  // Walking the table instead of a fixed list brings newly granted commands under this check
  // without an edit here.
  for (const auto& [key, entries] : a.allowed) {
    EXPECT_FALSE(allowed(a, key, "main", remote)) << key;
    EXPECT_FALSE(allowed(a, key, "connector-approval-1", remote)) << key;
  }
}

TEST(CommandAuthority, TableShape) {
  const auto a = resolved_command_authority();
  EXPECT_TRUE(a.has_app_acl);
  EXPECT_TRUE(a.denied.empty());
  EXPECT_EQ(a.allowed.size(), 130u);
  int app = 0, builtin = 0;
  for (const auto& [key, entries] : a.allowed) {
    for (const auto& e : entries) {
      EXPECT_EQ(e.context.kind, Origin::Kind::Local) << key;
      // Fatal, because windows[0] is read below for every entry.
      ASSERT_EQ(e.windows.size(), 1u) << key;
      EXPECT_TRUE(e.webviews.empty()) << key;
      EXPECT_FALSE(e.scope_id.has_value()) << key;
    }
    if (key.rfind("plugin:", 0) == 0) {
      ++builtin;
      // One entry for each of the two kinds of window. The order matters to the next two checks:
      // the approval windows come first, then main.
      ASSERT_EQ(entries.size(), 2u) << key;
      EXPECT_EQ(entries[0].windows[0].text(), "connector-approval-*") << key;
      EXPECT_EQ(entries[1].windows[0].text(), "main") << key;
      // Every built-in key answers the main window and an approval window alike.
      EXPECT_EQ(allowed(a, key, "main"), allowed(a, key, "connector-approval-9")) << key;
    } else {
      ++app;
      ASSERT_EQ(entries.size(), 1u) << key;
      // connector_approve is the one application command kept from the main window; the others are
      // kept from the approval windows.
      EXPECT_EQ(entries[0].windows[0].text(), key == "connector_approve" ? "connector-approval-*" : "main");
    }
  }
  // Together 38 + 92 = 130, the size checked above. Granting or removing a command means changing
  // the total and one of these two.
  EXPECT_EQ(app, 38);
  EXPECT_EQ(builtin, 92);
}

}  // namespace
}  // namespace app_lib::config
