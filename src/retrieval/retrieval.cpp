/*
 * Carries out the operations on the single retrieval run: the user's controls, the results of the
 * free-copy lookups and the status record that the controls reply with. Functions taking a
 * Retrieval lock it for their whole body and change the run in place; those taking a RetrievalRun
 * rely on the caller holding that lock. A lookup receives copied entries with a run id and hands
 * the id back with its results, so results for a replaced run are dropped. Items move between
 * states here only together with in_progress and opened_at, as check_invariants demands.
 */
#include "retrieval/retrieval.hpp"

#include <cassert>
#include <limits>

namespace app_lib::retrieval {

using Json = nlohmann::json;

namespace {

constexpr std::uint64_t kBrowserSeenSeconds = 20;

}  // namespace

const char* run_state_name(RunState state) {
  switch (state) {
    case RunState::Idle: return "idle";
    case RunState::Running: return "running";
    case RunState::Paused: return "paused";
    case RunState::Finished: return "finished";
    case RunState::Stopped: return "stopped";
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  return "idle";
}

const char* item_state_name(ItemState state) {
  switch (state) {
    case ItemState::Queued: return "queued";
    case ItemState::Active: return "active";
    case ItemState::Saved: return "saved";
    case ItemState::NoPdf: return "no_pdf";
    case ItemState::Challenge: return "challenge";
    case ItemState::NoAccess: return "no_access";
    case ItemState::Limit: return "limit";
    case ItemState::Error: return "error";
  }
  return "error";
}

// The lock itself is moved into the result, so a caller holds the run until its local result goes
// out of scope.
Result<RunLock> Retrieval::lock() {
  auto lock = run_.lock();
  if (!lock) return make_error(kUnavailable);
  return std::move(*lock);
}

RetrievalHandle new_retrieval(vault::VaultHandle vault) { return new_retrieval(vault_counts_store(std::move(vault))); }

RetrievalHandle new_retrieval(std::shared_ptr<CountsStore> counts_store) {
  return std::make_shared<Retrieval>(std::move(counts_store));
}

// Steps over one lead byte and then its continuation bytes (10xxxxxx), so a cut never splits a
// character: "é1" with n = 1 gives the two bytes of "é". A text shorter than n comes back whole.
std::string first_chars(std::string_view text, std::size_t n) {
  std::size_t at = 0;
  for (std::size_t count = 0; at < text.size() && count < n; ++count) {
    ++at;
    while (at < text.size() && (static_cast<unsigned char>(text[at]) & 0xC0u) == 0x80) ++at;
  }
  return std::string(text.substr(0, at));
}

bool check_invariants(const RetrievalRun& run) {
  if (run.in_progress) {
    if (!is_live(run.state) || *run.in_progress >= run.items.size() || !run.opened_at) return false;
    if (run.items[*run.in_progress].state != ItemState::Active) return false;
  }
  // An empty in_progress differs from every index, so an active item that nobody names fails here
  // too.
  for (std::size_t i = 0; i < run.items.size(); ++i)
    if (run.items[i].state == ItemState::Active && run.in_progress != i) return false;
  return true;
}

// Returns true only on the call that makes the change. Items still marked free_checking do not
// hold the run open unless they are queued, and an empty list finishes at once.
bool finish_if_done(RetrievalRun& run) {
  if (!is_live(run.state) || run.in_progress) return false;
  for (const auto& item : run.items)
    if (item.state == ItemState::Queued) return false;
  run.state = RunState::Finished;
  run.message = kDone;
  return true;
}

// Leaves the item's own state alone: the caller must also move it out of Active, or
// check_invariants finds an active item without an in_progress.
void end_paper_in_progress(RetrievalRun& run, Instant now) {
  run.in_progress.reset();
  run.opened_at.reset();
  run.last_done_at = now;
}

// Failures count as done as well: one saved, one no_pdf and one queued item give 2.
std::uint64_t done_count(const RetrievalRun& run) {
  std::uint64_t done = 0;
  for (const auto& item : run.items) done += is_final(item.state) ? 1 : 0;
  return done;
}

namespace {

// Only queued items rest. An entry whose resume instant has come stays in the map but no longer
// counts, so nothing has to clear it on time.
bool resting(const RetrievalRun& run, const RetrievalItem& item, Instant now) {
  if (item.state != ItemState::Queued) return false;
  const auto found = run.paused_domains.find(item.domain);
  return found != run.paused_domains.end() && found->second > now;
}

}  // namespace

Json item_status_record(const RetrievalRun& run, const RetrievalItem& item, Instant now) {
  Json record = Json::object();
  record["diag"] = item.diag;
  record["domain"] = item.domain;
  // A lookup ending after the run stopped leaves its flag set, because finish_free_lookup returns
  // early then; without the is_live test the item would show as checking for good.
  record["free_checking"] = is_live(run.state) && item.free_checking;
  record["free_try"] = item.free_try;
  record["id"] = item.id;
  record["message"] = item.message;
  record["oa_status"] = item.oa_status;
  record["reason"] = item.reason;
  record["resting"] = resting(run, item, now);
  record["source"] = item.free_found ? "free" : item.state == ItemState::Saved ? "browser" : "";
  record["state"] = item_state_name(item.state);
  record["title"] = item.title;
  record["url"] = item.url;
  record["vault_ids"] = item.vault_ids;
  return record;
}

Json retrieval_status_record(const RetrievalRun& run, Instant now) {
  Json record = Json::object();
  record["blocked_domains"] = Json(run.blocked_domains);
  // The bound is strict: a browser last seen exactly 20 seconds ago is already reported as gone.
  record["browser_seen"] =
      run.browser_seen_at.has_value() && time_since(now, *run.browser_seen_at) < Span{kBrowserSeenSeconds, 0};
  Json counts = Json::object();
  for (const auto& [domain, count] : run.counts.domains) counts[domain] = count;
  record["counts"] = std::move(counts);
  record["daily_cap"] = run.settings.daily_cap;
  record["delay_seconds"] = run.settings.delay_seconds;
  std::uint64_t free_found = 0, free_pending = 0;
  Json items = Json::array();
  items.get_ref<Json::array_t&>().reserve(run.items.size());
  for (const auto& item : run.items) {
    free_found += item.free_found ? 1 : 0;
    free_pending += item.free_checking ? 1 : 0;
    items.push_back(item_status_record(run, item, now));
  }
  record["done"] = done_count(run);
  record["free_found"] = free_found;
  record["free_pending"] = is_live(run.state) ? free_pending : 0;
  record["free_total"] = run.free_total;
  record["items"] = std::move(items);
  record["message"] = run.message;
  // Stays null before the first paper has ended and once no whole second of the delay is left.
  record["pace_seconds"] = nullptr;
  if (run.last_done_at) {
    const std::uint64_t pace = time_until_after(now, *run.last_done_at, run.settings.delay_seconds).seconds;
    if (pace != 0) record["pace_seconds"] = pace;
  }
  record["pause_reason"] = run.state == RunState::Paused ? Json("user") : Json(nullptr);
  Json paused = Json::array();
  for (const auto& [domain, resume] : run.paused_domains)
    if (resume > now) {
      // The whole seconds are raised by one so that a rest with less than a second to go shows 1,
      // not 0; 899 is sent as 900. The largest value is sent unchanged, since adding one would
      // wrap it to 0.
      const std::uint64_t seconds = time_until(now, resume).seconds;
      paused.push_back(
          {{"domain", domain},
           {"resume_in_seconds", seconds == std::numeric_limits<std::uint64_t>::max() ? seconds : seconds + 1}});
    }
  record["paused_domains"] = std::move(paused);
  record["status"] = run_state_name(run.state);
  record["total"] = run.items.size();
  return record;
}

Result<Json> stop_retrieval(Retrieval& retrieval, Instant now) {
  auto run = retrieval.lock();
  if (!run) return run.error();
  RetrievalRun& r = **run;
  if (is_live(r.state)) {
    // The index is used before it is reset below. The requeued paper loses its message, and
    // last_done_at stays, so stopping does not move the pacing reference.
    if (r.in_progress && r.items[*r.in_progress].state == ItemState::Active) {
      r.items[*r.in_progress].state = ItemState::Queued;
      r.items[*r.in_progress].message.clear();
    }
    r.in_progress.reset();
    r.opened_at.reset();
    r.state = RunState::Stopped;
    r.message = kStopped;
  }
  assert(check_invariants(r));
  return retrieval_status_record(r, now);
}

// Leaves in_progress and opened_at as they are, so the paper already out can still be reported
// while the run is paused.
Result<Json> retrieval_pause(Retrieval& retrieval, Instant now) {
  auto run = retrieval.lock();
  if (!run) return run.error();
  RetrievalRun& r = **run;
  if (r.state != RunState::Running) return make_error(kNothingRunning);
  r.state = RunState::Paused;
  r.message = kPaused;
  return retrieval_status_record(r, now);
}

Result<Json> retrieval_continue(Retrieval& retrieval, Instant now) {
  auto run = retrieval.lock();
  if (!run) return run.error();
  RetrievalRun& r = **run;
  if (r.state != RunState::Paused) return make_error(kNothingPaused);
  r.state = RunState::Running;
  r.message.clear();
  // Set even with no paper out, which the invariants allow: they ask for opened_at only alongside
  // in_progress.
  r.opened_at = now;
  return retrieval_status_record(r, now);
}

Result<Json> retrieval_status(Retrieval& retrieval, Instant now) {
  auto run = retrieval.lock();
  if (!run) return run.error();
  return retrieval_status_record(**run, now);
}

// A lock that cannot be had reads as not active, so a lookup stops instead of failing.
bool is_run_active(Retrieval& retrieval, std::uint64_t run_id) {
  auto run = retrieval.lock();
  return run && (*run)->run_id == run_id && is_live((*run)->state);
}

// Copies what a lookup needs, so the network work can go on without the lock.
Result<FreeLookupWork> free_lookup_work(Retrieval& retrieval) {
  auto run = retrieval.lock();
  if (!run) return run.error();
  FreeLookupWork work;
  work.run_id = (*run)->run_id;
  for (const auto& item : (*run)->items)
    if (item.free_checking) work.entries.push_back({item.id, item.title, item.doi, item.pmcid});
  return work;
}

// Does not ask whether the run is live: a stopped run still records the outcome as long as its id
// matches. Empty texts overwrite earlier ones.
void note_free_progress(Retrieval& retrieval, std::uint64_t run_id, std::string_view item_id,
                        std::string_view oa_status, std::string_view free_try) {
  auto run = retrieval.lock();
  if (!run || (*run)->run_id != run_id) return;
  for (auto& item : (*run)->items)
    if (item.id == item_id) {
      item.oa_status = first_chars(oa_status, 16);
      item.free_try = first_chars(free_try, 24);
      return;
    }
}

void finish_free_lookup(Retrieval& retrieval, std::uint64_t run_id, std::string_view item_id,
                        std::optional<std::string> saved_id) {
  auto run = retrieval.lock();
  if (!run || (*run)->run_id != run_id || !is_live((*run)->state)) return;
  RetrievalRun& r = **run;
  for (auto& item : r.items)
    if (item.id == item_id) {
      item.free_checking = false;
      // Only a queued item becomes saved. An active one is named by in_progress, and changing it
      // here would break the invariant that the named item is active; a final one keeps its
      // outcome.
      if (saved_id && item.state == ItemState::Queued) {
        item.state = ItemState::Saved;
        item.free_found = true;
        item.vault_ids = {std::move(*saved_id)};
        item.message.clear();
      }
      break;
    }
  // Saving may have taken the last queued item, in which case no further browser report would come
  // to finish the run.
  finish_if_done(r);
}

}  // namespace app_lib::retrieval
