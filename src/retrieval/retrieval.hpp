// The retrieval run's shared state: the current run (settings, queue, pacing data, run
// state) behind one poisonable lock, with the counts store beside it. The Get papers page
// reaches it through the retrieval commands, the browser extension through the connector's
// retrieval endpoints; both call the operations here and in plan.hpp, next_action.hpp and
// report.hpp. Every operation reads nothing of the clock: the caller passes `now`.
//
// Invariants of a RetrievalRun (checked in debug by check_invariants):
//   1. in_progress is set only while the run is running or paused;
//   2. then the item it names is active and opened_at is set;
//   3. every other item is queued or final.
//
// Run states and the operation behind each move:
//   idle/finished/stopped --plan_retrieval--> running (or finished at once)
//   running --retrieval_pause--> paused --retrieval_continue--> running
//   running/paused --stop_retrieval--> stopped
//   running/paused --finish_if_done (nothing queued or in progress)--> finished
//
// Lock order: Retrieval before Vault (the counts store takes the vault lock inside); nothing
// that holds the vault lock waits for this one, and no operation keeps it across a wait.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/guarded.hpp"
#include "base/result.hpp"
#include "retrieval/inputs.hpp"
#include "retrieval/instants.hpp"
#include "vault/vault.hpp"

namespace app_lib::retrieval {

inline constexpr const char* kUnavailable = "Retrieval is unavailable.";
inline constexpr const char* kNothingRunning = "Nothing is running.";
inline constexpr const char* kNothingPaused = "Nothing is paused.";
inline constexpr const char* kStopped = "Stopped.";
inline constexpr const char* kPaused = "Paused. The paper in progress will finish first.";
inline constexpr const char* kDone = "Done.";

enum class RunState : std::uint8_t { Idle, Running, Paused, Finished, Stopped };
enum class ItemState : std::uint8_t { Queued, Active, Saved, NoPdf, Challenge, NoAccess, Limit, Error };

const char* run_state_name(RunState state);
const char* item_state_name(ItemState state);
inline bool is_final(ItemState state) { return state != ItemState::Queued && state != ItemState::Active; }
inline bool is_live(RunState state) { return state == RunState::Running || state == RunState::Paused; }

struct RetrievalItem {
  std::string id;
  std::string title;
  std::string doi;
  std::string pmcid;
  std::string url;
  std::string message;
  std::string domain;
  std::vector<std::string> vault_ids;
  std::string reason;
  std::string oa_status;  // at most 16 characters
  std::string free_try;   // at most 24 characters
  nlohmann::json diag;    // null at first
  std::uint32_t challenges = 0;
  bool counted = false;
  bool free_checking = false;
  bool free_found = false;
  ItemState state = ItemState::Queued;
};

// Domain collections are ordered maps: the extension names the domains, so no hash it could
// aim at, and replies list them in a stable order.
struct RetrievalRun {
  std::optional<std::size_t> in_progress;
  RunSettings settings;
  std::vector<RetrievalItem> items;
  Counts counts;
  std::string message;
  std::optional<Instant> opened_at;
  std::optional<Instant> last_done_at;
  std::optional<Instant> browser_seen_at;
  std::map<std::string, Instant> paused_domains;  // domain -> resume instant
  std::map<std::string, std::uint32_t> challenge_counts;
  std::set<std::string> blocked_domains;
  std::uint64_t run_id = 0;
  std::uint64_t free_total = 0;
  RunState state = RunState::Idle;
};

using RunLock = Guarded<RetrievalRun>::Lock;

class Retrieval {
 public:
  explicit Retrieval(std::shared_ptr<CountsStore> counts_store) : counts_store_(std::move(counts_store)) {}
  Retrieval(const Retrieval&) = delete;
  Retrieval& operator=(const Retrieval&) = delete;

  CountsStore& counts_store() const { return *counts_store_; }
  // The run, or "Retrieval is unavailable." when an earlier holder failed inside.
  Result<RunLock> lock();
  bool held_here() const { return run_.held(); }

 private:
  std::shared_ptr<CountsStore> counts_store_;
  Guarded<RetrievalRun> run_;
};

// The state the frame manages and every holder copies.
using RetrievalHandle = std::shared_ptr<Retrieval>;

// A fresh, idle state whose counts live in the vault setting retrieval_counts.
RetrievalHandle new_retrieval(vault::VaultHandle vault);
// The same over any counts store (tests give their own).
RetrievalHandle new_retrieval(std::shared_ptr<CountsStore> counts_store);

inline Result<RunLock> lock_retrieval(Retrieval& retrieval) { return retrieval.lock(); }

// ---- the controls; each replies the status record at now.
// Running or paused: the active paper goes back to the queue, the run is stopped. Otherwise
// nothing changes; never refused.
Result<nlohmann::json> stop_retrieval(Retrieval& retrieval, Instant now);
// Running only, else "Nothing is running.".
Result<nlohmann::json> retrieval_pause(Retrieval& retrieval, Instant now);
// Paused only, else "Nothing is paused."; the paper still out gets its full report time again.
Result<nlohmann::json> retrieval_continue(Retrieval& retrieval, Instant now);
Result<nlohmann::json> retrieval_status(Retrieval& retrieval, Instant now);

// ---- for the free-copy lookups; none of them fails.
bool is_run_active(Retrieval& retrieval, std::uint64_t run_id);
struct FreeLookupEntry {
  std::string id;
  std::string title;
  std::string doi;
  std::string pmcid;
};
struct FreeLookupWork {
  std::uint64_t run_id = 0;
  std::vector<FreeLookupEntry> entries;
};
Result<FreeLookupWork> free_lookup_work(Retrieval& retrieval);
void note_free_progress(Retrieval& retrieval, std::uint64_t run_id, std::string_view item_id,
                        std::string_view oa_status, std::string_view free_try);
void finish_free_lookup(Retrieval& retrieval, std::uint64_t run_id, std::string_view item_id,
                        std::optional<std::string> saved_id);

// ---- shared with the plan, the next action and the reports; the caller holds the lock.
// Running or paused with nothing in progress and nothing queued: finished with "Done.".
bool finish_if_done(RetrievalRun& run);
// Ends the paper in progress: no paper out, the pacing reference now.
void end_paper_in_progress(RetrievalRun& run, Instant now);
std::uint64_t done_count(const RetrievalRun& run);
// Members in ascending key order; see the page's progress display.
nlohmann::json retrieval_status_record(const RetrievalRun& run, Instant now);
nlohmann::json item_status_record(const RetrievalRun& run, const RetrievalItem& item, Instant now);
// Debug check of the invariants above.
bool check_invariants(const RetrievalRun& run);

// The first n Unicode scalar values of valid UTF-8 text.
std::string first_chars(std::string_view text, std::size_t n);

}  // namespace app_lib::retrieval
