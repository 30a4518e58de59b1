// The resolved command authority: which windows may call which command, looked up for every
// call a page makes before the dispatcher sees it.
#pragma once

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace app_lib::frame {

// A label glob: "*" matches any run of characters (the empty run too); everything else
// matches itself, case-sensitively, against the whole label.
class LabelPattern {
 public:
  explicit LabelPattern(std::string pattern);
  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

 private:
  std::string text_;
  std::vector<std::string> pieces_;  // literal runs between the stars
  bool leading_star_ = false;
  bool trailing_star_ = false;
};

// Where the calling page came from: the frame's own embedded files, or somewhere else.
struct Origin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Remote;
  std::string url;

  static Origin local() { return Origin{Kind::Local, {}}; }
  static Origin remote(std::string url) { return Origin{Kind::Remote, std::move(url)}; }
};

struct ExecutionContext {
  Origin::Kind kind = Origin::Kind::Local;
  std::optional<LabelPattern> remote_url;  // only for remote contexts
};

struct ResolvedCommand {
  ExecutionContext context;
  std::vector<LabelPattern> windows;
  std::vector<LabelPattern> webviews;
  std::optional<std::size_t> scope_id;
};

// What a permission allows and denies; each names commands of its own manifest.
struct Permission {
  std::string identifier;
  std::vector<std::string> allow;
  std::vector<std::string> deny;
};

struct PermissionSet {
  std::string identifier;
  std::string description;
  std::vector<std::string> permissions;  // bare identifiers, or "manifest:set" of another manifest
};

struct PermissionManifest {
  std::optional<PermissionSet> default_set;
  std::map<std::string, Permission> permissions;
  std::map<std::string, PermissionSet> sets;
};

struct CommandAuthority {
  // The data the table was resolved from, by manifest identifier.
  std::map<std::string, PermissionManifest> manifests;
  bool has_app_acl = false;
  std::map<std::string, std::vector<ResolvedCommand>> allowed;
  std::map<std::string, std::vector<ResolvedCommand>> denied;

  // The entries that allow this call, or nothing when it is refused.
  std::optional<std::vector<const ResolvedCommand*>> resolve_access(std::string_view key, std::string_view window,
                                                                    std::string_view webview,
                                                                    const Origin& origin) const;
};

// The text a refused call is answered with.
std::string not_allowed_message(std::string_view key);

}  // namespace app_lib::frame
