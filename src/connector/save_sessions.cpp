// The save-session table, the save target and the tag rule; see save_sessions.hpp.
#include "connector/save_sessions.hpp"

#include <algorithm>
#include <cassert>
#include <unordered_set>

#include "vault/connector_queries.hpp"
#include "vault/listing.hpp"
#include "vault/settings.hpp"
#include "vault/text.hpp"

namespace app_lib::connector {

SaveSessionTable::SaveSessionTable(Clock clock) : clock_(std::move(clock)) {}

Result<SaveSessionTable::Lock> SaveSessionTable::lock() {
  auto lock = sessions_.lock();
  if (!lock) return lock.error();
  // A walk of at most 1,000 sessions on every lock; there is no timer.
  const auto now = this->now();
  SessionMap& sessions = **lock;
  std::erase_if(sessions, [&](const auto& entry) {
    // The cast drops fractions, so 3,599.9 seconds counts as 3,599 and stays. Age runs from
    // creation, and later saves into a session do not extend it.
    return std::chrono::duration_cast<std::chrono::seconds>(now - entry.second.created) >= kSessionLifetime;
  });
  return lock;
}

std::shared_ptr<SaveSessionTable> new_save_session_table(SaveSessionTable::Clock clock) {
  return std::make_shared<SaveSessionTable>(std::move(clock));
}

Result<std::string> check_session_id(const nlohmann::json* value) {
  // A null pointer stands for a missing member and gets the same message as a wrong kind or
  // length.
  if (value == nullptr || !value->is_string()) return make_error(kSessionIdRequired);
  const auto& text = value->get_ref<const std::string&>();
  if (text.empty() || text.size() > kMaxSessionIdBytes) return make_error(kSessionIdRequired);
  return text;
}

Result<std::string> query_session_id(const ConnectorRequest& request) {
  const auto found = request.query.find("sessionID");
  if (found == request.query.end()) return make_error(kSessionIdRequired);
  // Wrapped as JSON so that the query and body forms of the id pass the same check.
  const nlohmann::json value = found->second;
  return check_session_id(&value);
}

Result<SaveSessionTable::Lock> lock_sessions(const ConnectorContext& context) {
  // The context must carry a session table; assert checks this in debug builds only.
  assert(context.sessions);
  return context.sessions->lock();
}

Result<SaveTarget> current_target(const ConnectorContext& context) {
  auto stored = vault::get_setting(*context.vault, kTargetSetting);
  if (!stored) return stored.error();
  if (!stored->empty() && stored->front() == 'C') {
    auto collections = vault::list_collections(*context.vault);
    if (!collections) return collections.error();
    // The id follows the "C": "Cab12" looks for collection "ab12". If that collection is gone the
    // library root is returned, and the setting is left as it was.
    const std::string_view wanted = std::string_view(*stored).substr(1);
    for (const auto& collection : *collections)
      if (collection.id == wanted) return SaveTarget{*stored, collection.name};
  }
  return SaveTarget{kLibraryTarget, kLibraryName};
}

Result<std::string> session_target(const ConnectorContext& context, std::string_view session_id) {
  {
    auto sessions = lock_sessions(context);
    if (!sessions) return sessions.error();
    const SessionMap& map = **sessions;
    const auto found = map.find(session_id);
    // Returns a copy, since the session may change or expire once the lock is released.
    if (found != map.end()) return found->second.target;
  }
  // The vault is read with the session lock let go: the two are never held together.
  auto target = current_target(context);
  if (!target) return target.error();
  return std::move(target->id);
}

Result<void> record_session_items(const ConnectorContext& context, std::string_view session_id, std::string_view target,
                                  const SessionPairs& pairs) {
  auto locked = lock_sessions(context);
  if (!locked) return locked.error();
  SessionMap& sessions = **locked;
  auto found = sessions.find(session_id);
  // The target is used only when the session is created here; an existing session keeps its own.
  if (found == sessions.end()) {
    if (sessions.size() >= kMaxSessions) {
      // All sessions are scanned for the earliest creation time, but only when a new one meets a
      // full table.
      const auto oldest = std::min_element(sessions.begin(), sessions.end(), [](const auto& a, const auto& b) {
        return a.second.created < b.second.created;
      });
      sessions.erase(oldest);
    }
    found =
        sessions.emplace(std::string(session_id), SaveSession{std::string(target), context.sessions->now(), {}}).first;
  }
  auto& items = found->second.items;
  // Counted before any replacement, so a full session refuses even a repeated id.
  if (items.size() + pairs.size() > kMaxSessionItems) return make_error(kSessionFull);
  for (const auto& [extension_id, library_id] : pairs) items.insert_or_assign(extension_id, library_id);
  return {};
}

namespace {

// Duplicates are judged on the trimmed and cut form, so long tags that differ only past the cut
// count as one. Of "Physics" and "physics" the first keeps its spelling.
void add_tag(std::vector<std::string>& tags, std::unordered_set<std::string>& keys, std::string_view candidate) {
  if (tags.size() >= kMaxTags) return;
  std::string_view tag = vault::trim_unicode(candidate);
  tag = vault::cut_to_bytes(tag, kMaxTagBytes);
  if (tag.empty()) return;
  if (keys.insert(vault::unicode_lower(tag)).second) tags.emplace_back(tag);
}

}  // namespace

std::vector<std::string> normalize_tags(const nlohmann::json* value) {
  std::vector<std::string> tags;
  std::unordered_set<std::string> keys;
  if (value == nullptr) return tags;
  if (value->is_string()) {
    std::string_view rest = value->get_ref<const std::string&>();
    // "a, b,,A" splits into "a", " b", "" and "A" and gives the tags "a" and "b": the blank piece
    // is dropped and "A" repeats "a".
    for (;;) {
      const std::size_t comma = rest.find(',');
      add_tag(tags, keys, rest.substr(0, comma));
      if (comma == std::string_view::npos || tags.size() >= kMaxTags) break;
      rest.remove_prefix(comma + 1);
    }
  } else if (value->is_array()) {
    for (const auto& element : *value) {
      // Once the list is full the remaining elements are not looked at. Elements that are neither
      // text nor an object with a text "tag" are skipped without failing the rest.
      if (tags.size() >= kMaxTags) break;
      if (element.is_string()) {
        add_tag(tags, keys, element.get_ref<const std::string&>());
      } else if (element.is_object()) {
        const auto tag = element.find("tag");
        if (tag != element.end() && tag->is_string()) add_tag(tags, keys, tag->get_ref<const std::string&>());
      }
    }
  }
  return tags;
}

ConnectorReply server_error_reply(std::string_view message) { return connector_error_reply(500, message); }

}  // namespace app_lib::connector
