/*
 * Checks label patterns and the allow and deny tables that decide whether a window or webview may
 * run a command. The pattern cases go through matches as a table. The authority cases fill the
 * maps by hand and ask resolve_access, which takes the window label second and the webview label
 * third.
 */
#include <gtest/gtest.h>

#include "frame/authority.hpp"

namespace app_lib::frame {
namespace {

TEST(LabelPattern, MatchesWholeLabelCaseSensitively) {
  struct Case {
    const char* pattern;
    const char* label;
    bool match;
  };
  // A star may stand for no characters, so "a-*" takes "a-" but not "a", which lacks the dash.
  const Case cases[] = {
      {"main", "main", true},
      {"main", "Main", false},
      {"main", "main-1", false},
      {"main", "mai", false},
      {"main", "", false},
      {"", "", true},
      {"*", "", true},
      {"*", "anything", true},
      {"a-*", "a-", true},
      {"a-*", "a-7", true},
      {"a-*", "a", false},
      {"a-*", "A-7", false},
      {"*-x", "a-x", true},
      {"*-x", "-x", true},
      {"*-x", "a-xy", false},
      {"a*b*c", "abc", true},
      {"a*b*c", "a1b2c", true},
      {"a*b*c", "acb", false},
      {"ab*ba", "aba", false},  // the two literals may not share a
                                // character
      {"ab*ba", "abba", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(LabelPattern(c.pattern).matches(c.label), c.match) << c.pattern << " vs " << c.label;
}

TEST(CommandAuthority, DenyWinsAndAbsenceDenies) {
  CommandAuthority a;
  ResolvedCommand entry;
  entry.windows.emplace_back("main");
  a.allowed["x"].push_back(entry);
  a.allowed["y"].push_back(entry);
  a.denied["y"].push_back(entry);
  // x is allowed, y is both allowed and denied by the same entry, and z is in neither table.
  EXPECT_TRUE(a.resolve_access("x", "main", "main", Origin::local()));
  EXPECT_FALSE(a.resolve_access("y", "main", "main", Origin::local()));
  EXPECT_FALSE(a.resolve_access("z", "main", "main", Origin::local()));
  EXPECT_EQ(not_allowed_message("vault_list"), "Command vault_list not allowed by ACL");
}

TEST(CommandAuthority, WebviewPatternAlsoAdmits) {
  CommandAuthority a;
  ResolvedCommand entry;
  entry.webviews.emplace_back("side-*");
  a.allowed["x"].push_back(entry);
  EXPECT_TRUE(a.resolve_access("x", "other", "side-1", Origin::local()));
  // The same two labels swapped: a webview pattern does not admit a window label.
  EXPECT_FALSE(a.resolve_access("x", "side-1", "other", Origin::local()));
}

}  // namespace
}  // namespace app_lib::frame
