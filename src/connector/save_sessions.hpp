// The save sessions of the browser extension: under one session id of the extension's
// choosing, where a save put its references (the save target) and which library item each of
// the extension's item ids became, so that later attachments find their parent. In memory
// only, behind a lock of their own that is never held together with the vault's.
//
// Also the save target itself (the library root "L1" or "C" + a collection id, with the
// setting connector_target that remembers the user's last choice) and the tag-list rule that
// item saves and updateSession share.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/guarded.hpp"
#include "base/result.hpp"
#include "connector/connector_context.hpp"
#include "connector_transport/connector_reply.hpp"
#include "connector_transport/connector_request.hpp"

namespace app_lib::connector {

inline constexpr std::size_t kMaxSessions = 1'000;
inline constexpr std::chrono::seconds kSessionLifetime{3'600};
inline constexpr std::size_t kMaxSessionItems = 10'000;
inline constexpr std::size_t kMaxSessionIdBytes = 256;
inline constexpr std::size_t kMaxTags = 1'000;
inline constexpr std::size_t kMaxTagBytes = 256;

inline constexpr const char* kLibraryTarget = "L1";
inline constexpr const char* kLibraryName = "Folvendrix Library";
inline constexpr const char* kTargetSetting = "connector_target";

inline constexpr const char* kSessionIdRequired = "sessionID is required";
inline constexpr const char* kUnknownSession = "Unknown session";
inline constexpr const char* kSessionFull = "Session is full; begin a new save";

using SessionClock = std::chrono::steady_clock;

struct SaveSession {
  std::string target;                        // "L1" or "C" + collection id
  SessionClock::time_point created;          // never changed afterwards
  std::map<std::string, std::string> items;  // extension item id -> library item id
};

// Ordered by id: the extension chooses the ids, so no hash it could aim at.
using SessionMap = std::map<std::string, SaveSession, std::less<>>;

class SaveSessionTable {
 public:
  using Clock = std::function<SessionClock::time_point()>;
  using Lock = Guarded<SessionMap>::Lock;

  // Without a clock, steady_clock; tests pass their own.
  explicit SaveSessionTable(Clock clock = {});
  SaveSessionTable(const SaveSessionTable&) = delete;
  SaveSessionTable& operator=(const SaveSessionTable&) = delete;

  // The locked map with every session 3,600 s old or older already removed, or "poisoned
  // lock: another task failed inside" when an earlier holder failed.
  Result<Lock> lock();
  SessionClock::time_point now() const { return clock_ ? clock_() : SessionClock::now(); }

 private:
  Clock clock_;
  Guarded<SessionMap> sessions_;
};

// Empty; the clock as for SaveSessionTable.
std::shared_ptr<SaveSessionTable> new_save_session_table(SaveSessionTable::Clock clock = {});

// A save target: its id and the name the extension shows.
struct SaveTarget {
  std::string id;
  std::string name;
  bool operator==(const SaveTarget&) const = default;
};

// A JSON string of 1 to 256 bytes, or "sessionID is required" (the endpoints answer 400).
Result<std::string> check_session_id(const nlohmann::json* value);
// The query parameter "sessionID" (already namespaced by the pipeline), checked as above.
Result<std::string> query_session_id(const ConnectorRequest& request);

Result<SaveSessionTable::Lock> lock_sessions(const ConnectorContext& context);

// The session's own target when it exists, else the current target's id.
Result<std::string> session_target(const ConnectorContext& context, std::string_view session_id);
// The target the setting names when it is "C" + an existing collection, else the library root.
Result<SaveTarget> current_target(const ConnectorContext& context);

using SessionPairs = std::vector<std::pair<std::string, std::string>>;  // (extension id, library id)

// Adds the pairs to the session, creating it with this target first when it does not exist
// (the earliest-created session gives way in a full table). A later pair under an extension
// id replaces the earlier one. More than 10,000 pairs in all: "Session is full; begin a new
// save", nothing added.
Result<void> record_session_items(const ConnectorContext& context, std::string_view session_id, std::string_view target,
                                  const SessionPairs& pairs);

// A text split at commas or a list of texts and {"tag": text} objects: each trimmed, cut to
// 256 bytes, empties dropped, one per full Unicode lower-case form (the first kept), at most
// 1,000. Anything else, or nothing, gives no tags.
std::vector<std::string> normalize_tags(const nlohmann::json* value);

// 500 with the message of a failed vault or retrieval operation.
ConnectorReply server_error_reply(std::string_view message);

}  // namespace app_lib::connector
