// updateSession and getSelectedCollection: the extension moves a save session's references to
// another target and gives them tags, and asks where saves go now and which targets and tags
// there are to choose from.
//
// Neither holds the session lock while the vault works: updateSession copies what it needs,
// lets the lock go, and takes it again only to store the new target.
#include <algorithm>
#include <cstdio>
#include <string>
#include <unordered_set>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_document.hpp"
#include "connector/save_endpoints.hpp"
#include "connector/save_sessions.hpp"
#include "connector/save_steps.hpp"
#include "vault/collections.hpp"
#include "vault/connector_queries.hpp"
#include "vault/listing.hpp"
#include "vault/settings.hpp"
#include "vault/text.hpp"

namespace app_lib::connector {

namespace {

using nlohmann::json;

// The most keywords asked of the vault for one answer.
constexpr std::size_t kKeywordsOffered = 5'000;
constexpr const char* kUnknownTarget = "Unknown target";
constexpr const char* kCollectionGone = "This collection no longer exists";

// Empty pieces are dropped and order and spelling are kept: "a, ,b" gives "a" and "b", and an
// empty text gives no pieces.
std::vector<std::string> split_keywords(std::string_view text) {
  std::vector<std::string> pieces;
  for (;;) {
    const std::size_t comma = text.find(',');
    const std::string_view piece = vault::trim_unicode(text.substr(0, comma));
    if (!piece.empty()) pieces.emplace_back(piece);
    // Without a further comma the piece just taken was the whole rest of the text, so the last
    // piece is handled before the loop ends.
    if (comma == std::string_view::npos) return pieces;
    text.remove_prefix(comma + 1);
  }
}

// Merges the tags into one reference's "keyword" text. A failed read ends the request; a
// failed write is only reported.
Result<void> tag_item(const ConnectorContext& context, const std::string& id, const std::vector<std::string>& tags) {
  auto stored = vault::get_citation_json(*context.vault, id);
  if (!stored) return stored.error();
  if (!*stored) return {};  // deleted since it was saved
  // A blank stored record stays this empty object, so tagging it creates a record that holds
  // nothing but the keywords.
  json record = json::object();
  std::vector<std::string> keywords;
  if (!vault::trim_unicode(**stored).empty()) {
    auto parsed = base::parse_json_document(**stored);
    // Someone else's citation record that is no object (or too deep to rewrite): left as it is.
    if (!parsed || !parsed->is_object()) return {};
    record = *std::move(parsed);
    if (const json* keyword = member(record, "keyword"); keyword != nullptr && keyword->is_string())
      keywords = split_keywords(keyword->get_ref<const std::string&>());
  }
  // Keywords are compared in lower case but stored as spelled: with "Physics" present, the tag
  // "physics" adds nothing and the old spelling stays.
  std::unordered_set<std::string> keys;
  for (const auto& keyword : keywords) keys.insert(vault::unicode_lower(keyword));
  const std::size_t existing = keywords.size();
  // Each tag enters the key set as it is tested, so two tags that differ only in case add one
  // keyword. New ones go after the existing ones, in the order given.
  for (const auto& tag : tags)
    if (keys.insert(vault::unicode_lower(tag)).second) keywords.push_back(tag);
  // Nothing new means no write, which leaves the stored text exactly as it was, spacing included.
  if (keywords.size() == existing) return {};
  std::string joined;
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    if (i > 0) joined += ", ";
    joined += keywords[i];
  }
  // The other members of the record are carried over; only this one is replaced. Existing "a,b"
  // with the new tag "c" becomes "a, b, c".
  record["keyword"] = std::move(joined);
  auto written =
      vault::set_citation_json(*context.vault, id, record.dump(-1, ' ', false, json::error_handler_t::replace));
  if (!written) std::fprintf(stderr, "Folvendrix connector: could not save tags: %s\n", written.message().c_str());
  return {};
}

bool is_collection(std::string_view target) { return !target.empty() && target.front() == 'C'; }

}  // namespace

// Works in three stages: copy the session's references and target under the lock, check and apply
// a new target, then merge the tags. Target and tags are both optional and independent. The steps
// are not one transaction, so an error reply can follow changes that have already been made.
ConnectorReply update_session(const ConnectorContext& context, std::span<const std::uint8_t> body) {
  auto request = parse_json_body(body);
  if (!request) return connector_error_reply(400, request.message());
  auto session_id = check_session_id(member(*request, "sessionID"));
  if (!session_id) return connector_error_reply(400, session_id.message());

  std::vector<std::string> ids;
  std::string old_target;
  {
    // The inner block bounds the lock: it is released at the closing brace, before the first vault
    // call.
    auto locked = lock_sessions(context);
    if (!locked) return server_error_reply(locked.message());
    const SessionMap& sessions = **locked;
    const auto found = sessions.find(*session_id);
    // An unknown session is refused before anything is changed.
    if (found == sessions.end()) return connector_error_reply(400, kUnknownSession);
    for (const auto& [extension_id, library_id] : found->second.items) ids.push_back(library_id);
    old_target = found->second.target;
  }
  // Several extension ids may point to one reference. Sorting brings equal ids together, since
  // unique removes only neighbours, and each reference is then moved and tagged once.
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());

  // A target that is absent or not a string is no error: the move is skipped and the request goes
  // on to the tags.
  if (const json* target_value = member(*request, "target"); target_value != nullptr && target_value->is_string()) {
    const std::string& target = target_value->get_ref<const std::string&>();
    if (target.empty()) return connector_error_reply(400, kUnknownTarget);
    if (target != kLibraryTarget) {
      if (!is_collection(target)) return connector_error_reply(400, kUnknownTarget);
      // The collection is looked up before any reference moves, so a stale choice in the extension
      // is turned down while the old filing is still intact.
      auto collections = vault::list_collections(*context.vault);
      if (!collections) return server_error_reply(collections.message());
      const std::string_view wanted = std::string_view(target).substr(1);
      if (std::none_of(collections->begin(), collections->end(), [&](const auto& c) { return c.id == wanted; }))
        return connector_error_reply(400, kCollectionGone);
    }
    // An unchanged target skips the collection work but is still stored below as the setting.
    if (target != old_target) {
      // Moved out first: a failure to take them out of the old collection is not the user's loss.
      if (is_collection(old_target))
        (void)vault::collect_items(*context.vault, std::string_view(old_target).substr(1), ids, /*remove=*/true);
      // A move to the library needs no adding step; taking the references out of the old
      // collection is all there is to it.
      if (is_collection(target)) {
        auto added = vault::collect_items(*context.vault, std::string_view(target).substr(1), ids, /*remove=*/false);
        if (!added) return server_error_reply(added.message());
      }
    }
    // The choice also goes into the vault's settings, apart from the session's own copy, which is
    // updated next.
    if (auto stored = vault::set_setting(*context.vault, kTargetSetting, target); !stored)
      return server_error_reply(stored.message());
    // The lock was free during the vault work, so the map may have changed and the session is
    // searched for again; the earlier iterator is not valid to reuse.
    auto locked = lock_sessions(context);
    if (!locked) return server_error_reply(locked.message());
    SessionMap& sessions = **locked;
    // It may have expired meanwhile; then there is nothing to change.
    if (auto found = sessions.find(*session_id); found != sessions.end()) found->second.target = target;
  }

  const std::vector<std::string> tags = normalize_tags(member(*request, "tags"));
  // References are tagged one by one. A failed read stops the loop, and those before it keep their
  // new tags.
  if (!tags.empty())
    for (const auto& id : ids)
      if (auto tagged = tag_item(context, id, tags); !tagged) return server_error_reply(tagged.message());

  // The count is 0 because moving and tagging add no references. It is sent even when the request
  // held neither a target nor tags.
  announce_change(context, 0);
  return connector_json_reply(200, json::object());
}

// All three vault reads come first, and a failure in any of them gives an error reply, so the
// extension never gets a partly filled list.
ConnectorReply get_selected_collection(const ConnectorContext& context) {
  auto current = current_target(context);
  if (!current) return server_error_reply(current.message());
  auto collections = vault::list_collections(*context.vault);
  if (!collections) return server_error_reply(collections.message());
  auto keywords = vault::list_keywords(*context.vault, kKeywordsOffered);
  if (!keywords) return server_error_reply(keywords.message());

  json tags = json::array();
  for (const auto& keyword : *keywords) tags.push_back(json{{"tag", keyword}, {"type", 0}});
  json targets = json::array();
  // The library heads the list at level 0 and the collections follow flat at level 1, in the order
  // the vault lists them.
  targets.push_back(json{{"filesEditable", true}, {"id", kLibraryTarget}, {"level", 0}, {"name", kLibraryName}});
  for (const auto& collection : *collections) {
    // This is the same "C" + id form that update_session takes back as a target, so the extension
    // can return an id unchanged.
    const std::string id = "C" + collection.id;
    // "recent" is true just for the collection that saves go to now; with the library as target it
    // is false for each of them.
    targets.push_back(json{
        {"filesEditable", true}, {"id", id}, {"level", 1}, {"name", collection.name}, {"recent", id == current->id}});
  }
  return connector_json_reply(200, json{{"editable", true},
                                        {"filesEditable", true},
                                        {"id", current->id},
                                        {"libraryEditable", true},
                                        {"libraryID", 1},
                                        {"libraryName", kLibraryName},
                                        {"name", current->name},
                                        {"tags", json{{"L1", std::move(tags)}}},
                                        {"targets", std::move(targets)}});
}

}  // namespace app_lib::connector
