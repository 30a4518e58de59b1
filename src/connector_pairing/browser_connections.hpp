// The paired browsers: the Pair records, the sealed store file that keeps them across runs,
// the in-memory state BrowserConnections with its three locks, and the operations of the
// pairing commands and the request pipeline.
//
// Locks of BrowserConnections, each a Guarded (a holder that fails leaves it refused):
//   browsers -> the list of pairs, held across a whole save so two changes never interleave;
//   replay   -> the nonces already accepted (signed_request.cpp only);
//   status   -> the connector's status text.
// Order: browsers may be held while status is taken (connector_status); never the reverse,
// and replay is never taken together with browsers.
//
// Files, next to each other in the local data folder:
//   browser-connections.bin   the compact JSON array of pairs, sealed for the user;
//   browser-connections.tmp   the next store while it is written (0600), then renamed over;
//   browser-connections.seen  the decimal Unix time the extension was last heard from.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "base/guarded.hpp"
#include "base/result.hpp"
#include "connector_pairing/proof.hpp"

namespace app_lib::connector {

inline constexpr const char* kStoreFileName = "browser-connections.bin";
inline constexpr std::size_t kMaxPairs = 8;
inline constexpr std::size_t kMaxStoreBytes = 65'536;
inline constexpr std::size_t kMaxNameBytes = 64;
inline constexpr std::size_t kMaxInstallChars = 32;
inline constexpr std::uint64_t kMarkerInterval = 60;  // seconds between writes of the marker

inline constexpr const char* kStarting = "Starting";
inline constexpr const char* kReady = "Ready";
inline constexpr const char* kPortInUse =
    "Port 23130 is in use. Close the other connector service and restart Folvendrix.";

inline constexpr const char* kConnectionsUnavailable = "Connections unavailable";
inline constexpr const char* kCannotReadStore = "Cannot read browser connections";
inline constexpr const char* kStoreTooLarge = "Browser connection store is too large";
inline constexpr const char* kInvalidStore = "Invalid browser connection store";
inline constexpr const char* kCannotSaveStore = "Cannot save browser connections";
inline constexpr const char* kNameYourBrowser = "Name your browser (up to 64 characters)";
inline constexpr const char* kInvalidInstall = "Invalid browser install ID";
inline constexpr const char* kRemoveOldBrowser = "Remove an old browser connection first";

struct Pair {
  std::string id;    // version-4 UUID, hyphenated lower case; the client id of requests
  std::string name;  // 1 to 64 bytes, trimmed
  std::string key;   // 64 lower-case hex digits
  std::uint64_t created = 0;
  std::string install;  // empty, or up to 32 lower-case hex digits
  // The key made ready for proofs when a request first needs it, shared by the copies of the
  // pair; not part of the record.
  std::shared_ptr<const ProofSigner> signer;
  bool operator==(const Pair& other) const {
    return id == other.id && name == other.name && key == other.key && created == other.created &&
           install == other.install;
  }
};

struct BrowserSummary {
  std::string id;
  std::string name;
  std::uint64_t created = 0;
  bool operator==(const BrowserSummary&) const = default;
};

struct ConnectorStatus {
  std::vector<BrowserSummary> browsers;
  std::string status;
  std::uint64_t last_seen = 0;
};

// {"browsers":[{"id","name","created"}...],"status":...,"last_seen":...}, members in that order.
void write_json(std::string& out, const ConnectorStatus& status);

// The compact JSON array of the store, members in declared order.
std::string pairs_json(std::span<const Pair> pairs);

// The wall clock (Unix seconds, 0 before 1970) and the monotonic clock, injectable for tests.
struct ConnectorClock {
  std::function<std::uint64_t()> unix_seconds;
  std::function<std::chrono::steady_clock::time_point()> monotonic;
  std::uint64_t unix_now() const;
  std::chrono::steady_clock::time_point monotonic_now() const;
};

// Keyed with a random per-run seed, so nobody outside can aim nonces at one bucket.
struct SeededHash {
  std::size_t operator()(std::string_view text) const noexcept;
  using is_transparent = void;
};
// The accepted nonces by "client:nonce", and when each was accepted in that order (monotonic
// instants never go back), so dropping the old ones looks only at the oldest. Each key is kept
// once: the order points at the set's own copy, which a rehash leaves where it is.
struct ReplaySet {
  std::unordered_set<std::string, SeededHash, std::equal_to<>> accepted;
  std::deque<std::pair<std::chrono::steady_clock::time_point, const std::string*>> order;
};

class BrowserConnections {
 public:
  BrowserConnections(std::filesystem::path store_path, std::vector<Pair> browsers, std::uint64_t last_seen,
                     ConnectorClock clock = {});
  BrowserConnections(const BrowserConnections&) = delete;
  BrowserConnections& operator=(const BrowserConnections&) = delete;

  const std::filesystem::path& store_path() const { return store_path_; }
  std::filesystem::path temporary_path() const;
  std::filesystem::path marker_path() const;
  const ConnectorClock& clock() const { return clock_; }

  Guarded<std::vector<Pair>> browsers;
  Guarded<ReplaySet> used_nonces;
  Guarded<std::string> status{kStarting};
  std::atomic<std::uint64_t> last_seen{0};
  std::atomic<std::uint64_t> last_marked{0};

 private:
  std::filesystem::path store_path_;
  ConnectorClock clock_;
};

// The state the frame manages and every holder copies.
using BrowserConnectionsHandle = std::shared_ptr<BrowserConnections>;

// Reads the store. Only a missing file is an empty store; a file that is there but cannot be
// read is an error, so a later save can never wipe pairings it failed to read.
Result<BrowserConnectionsHandle> load_pair_store(const std::filesystem::path& store_path, ConnectorClock clock = {});

// Seals the list and replaces the store through the temporary file (written, synced,
// renamed). The caller holds the browsers lock.
Result<void> save_pair_store(const BrowserConnections& state, std::span<const Pair> pairs);

// Creates a pairing and returns its code "id:key" (101 characters). A non-empty install id
// replaces the earlier pairings of that installation.
Result<std::string> pair_browser(BrowserConnections& state, std::string_view name, std::string_view install);
// Removes every pair with the id (an unknown one is no error) and saves the store.
Result<void> revoke_browser(BrowserConnections& state, std::string_view id);
Result<ConnectorStatus> connector_status(BrowserConnections& state);
// Whether a pair with the same id and the same key is still stored; false on a broken lock.
bool is_still_paired(BrowserConnections& state, const Pair& pair);
// Records that a browser reached the service; writes the marker at most once a minute.
void mark_connector_seen(BrowserConnections& state);

// A fresh random version-4 UUID from the system's cryptographic source, lower case, with or
// without hyphens.
std::string random_uuid(bool hyphenated);

}  // namespace app_lib::connector
