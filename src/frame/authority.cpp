// Access check for command calls; patterns are compiled once, when the table is made.
#include "frame/authority.hpp"

#include <algorithm>

namespace app_lib::frame {

// Splits the pattern into the literals between stars and notes whether a star stands at either
// end. "main-*" gives the piece "main-" with a trailing star; neighbouring stars act as one, since
// empty pieces are dropped.
LabelPattern::LabelPattern(std::string pattern) : text_(std::move(pattern)) {
  leading_star_ = !text_.empty() && text_.front() == '*';
  trailing_star_ = !text_.empty() && text_.back() == '*';
  std::string piece;
  for (char c : text_) {
    if (c == '*') {
      if (!piece.empty()) pieces_.push_back(std::move(piece));
      // A moved-from string has no specified content, so it is cleared before it collects the next
      // literal.
      piece.clear();
    } else {
      piece.push_back(c);
    }
  }
  if (!piece.empty()) pieces_.push_back(std::move(piece));
}

bool LabelPattern::matches(std::string_view label) const {
  // No literals means the pattern was empty, which matches only an empty label, or made of stars
  // alone, which matches every label.
  if (pieces_.empty()) return leading_star_ || label.empty();
  std::size_t pos = 0;
  for (std::size_t i = 0; i < pieces_.size(); ++i) {
    const std::string& piece = pieces_[i];
    const bool first = i == 0, last = i + 1 == pieces_.size();
    if (first && !leading_star_) {
      if (label.substr(0, piece.size()) != piece) return false;
      pos = piece.size();
      if (last && !trailing_star_) return pos == label.size();
      continue;
    }
    // With "ab*ba" and the label "aba", pos is 2 and the size 3 is less than 2 + 2, so the shared
    // "b" cannot count twice.
    if (last && !trailing_star_) {
      // The final literal must end the label and must not overlap what was already matched.
      if (label.size() < pos + piece.size()) return false;
      return label.substr(label.size() - piece.size()) == piece;
    }
    // Taking the earliest occurrence leaves the longest rest for the later pieces, so no
    // backtracking is needed.
    const std::size_t found = label.find(piece, pos);
    if (found == std::string_view::npos) return false;
    pos = found + piece.size();
  }
  return true;
}

std::optional<std::vector<const ResolvedCommand*>> CommandAuthority::resolve_access(std::string_view key,
                                                                                    std::string_view window,
                                                                                    std::string_view webview,
                                                                                    const Origin& origin) const {
  const std::string k(key);
  // A denied key is refused for every window and origin; the entries stored under it are not
  // consulted, and it wins over allowed.
  if (denied.contains(k)) return std::nullopt;
  const auto it = allowed.find(k);
  if (it == allowed.end()) return std::nullopt;

  std::vector<const ResolvedCommand*> matched;
  for (const ResolvedCommand& entry : it->second) {
    if (entry.context.kind != origin.kind) continue;
    // A remote entry without a URL pattern matches no remote page.
    if (origin.kind == Origin::Kind::Remote &&
        !(entry.context.remote_url && entry.context.remote_url->matches(origin.url)))
      continue;
    const bool webview_ok = std::any_of(entry.webviews.begin(), entry.webviews.end(),
                                        [&](const LabelPattern& p) { return p.matches(webview); });
    const bool window_ok = std::any_of(entry.windows.begin(), entry.windows.end(),
                                       [&](const LabelPattern& p) { return p.matches(window); });
    // Either label is enough. An entry with both lists empty admits nobody.
    if (webview_ok || window_ok) matched.push_back(&entry);
  }
  if (matched.empty()) return std::nullopt;
  // The pointers refer to entries inside allowed and hold only while that table is unchanged. The
  // list is not empty, since no match is reported as a refusal.
  return matched;
}

std::string not_allowed_message(std::string_view key) { return "Command " + std::string(key) + " not allowed by ACL"; }

}  // namespace app_lib::frame
