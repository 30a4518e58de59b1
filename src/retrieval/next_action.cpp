/*
 * Answers each poll while holding the run's lock: it settles a paper that is still out, then picks
 * the next one. Handing a paper out stores its index in in_progress and the time in opened_at, and
 * later polls measure from that time. Only when no paper is out does choose_next weigh the queued
 * papers against resting domains and the delay since last_done_at. The reply starts as a full
 * "none" answer, and later steps overwrite just the fields that differ.
 */
#include "retrieval/next_action.hpp"

#include <cassert>

namespace app_lib::retrieval {

using Json = nlohmann::json;

std::string minute_text(std::uint64_t seconds) {
  // 60 s gives 1, 61 s gives 1 + 1 = 2, and 0 is lifted to 1. Dividing before rounding up avoids
  // the overflow that adding 59 first could cause.
  const std::uint64_t minutes = std::max<std::uint64_t>(1, seconds / 60 + (seconds % 60 != 0 ? 1 : 0));
  return minutes == 1 ? std::string("1 min") : std::to_string(minutes) + " min";
}

namespace {

Json paper(const RetrievalItem& item) {
  return {{"doi", item.doi}, {"id", item.id}, {"title", item.title}, {"url", item.url}};
}

void hand_out(RetrievalRun& run, std::size_t index, Instant now, Json& reply) {
  run.items[index].state = ItemState::Active;
  run.in_progress = index;
  run.opened_at = now;
  reply["action"] = "open";
  reply["item"] = paper(run.items[index]);
}

// Steps 5 to 10: no paper is out.
void choose_next(RetrievalRun& run, Instant now, Json& reply) {
  // Ended rests must go first, because the loops below take any domain still in the map as
  // resting.
  std::erase_if(run.paused_domains, [&](const auto& entry) { return entry.second <= now; });

  std::vector<std::size_t> candidates;
  for (std::size_t i = 0; i < run.items.size(); ++i)
    if (run.items[i].state == ItemState::Queued && !run.items[i].free_checking) candidates.push_back(i);

  if (candidates.empty()) {
    // Having no candidate need not mean the run is over: papers with a pending free-copy lookup
    // were left out of the list above.
    const bool finished = finish_if_done(run);
    if (!finished)
      for (const auto& item : run.items)
        if (item.free_checking) {
          reply["message"] = kLookingForFreeCopies;
          break;
        }
    // Written again because finish_if_done may have changed the state since the reply was filled
    // in.
    reply["queue"] = run_state_name(run.state);
    return;
  }

  // How long until the delay after the last paper has passed; zero when it has or none ended.
  const Span pace = run.last_done_at ? time_until_after(now, *run.last_done_at, run.settings.delay_seconds) : Span{};

  // Takes the first paper in queue order whose publisher is not resting. The pace is looked at
  // only once such a paper is found; when all publishers rest, the code after the loop combines
  // both waits.
  for (std::size_t index : candidates) {
    if (run.paused_domains.contains(run.items[index].domain)) continue;
    if (!pace.zero()) {
      reply["action"] = "wait";
      reply["wait_ms"] = pace.whole_ms();
      return;
    }
    hand_out(run, index, now, reply);
    return;
  }

  // Every candidate's publisher rests: wait for the first to come back (the earlier in the
  // queue on a tie), or for the pacing when that is later.
  const RetrievalItem* first = nullptr;
  Instant resume = Instant::max();
  for (std::size_t index : candidates) {
    const Instant at = run.paused_domains.at(run.items[index].domain);
    // The null test accepts the first candidate even if its rest ends at Instant::max(), so first
    // is set before it is used below.
    if (first == nullptr || at < resume) {
      first = &run.items[index];
      resume = at;
    }
  }
  const Span to_resume = time_until(now, resume);
  reply["action"] = "wait";
  // With 90 s of rest and 15 s of pace left, wait_ms is 90000 and the message says 2 min.
  reply["wait_ms"] = std::max(to_resume, pace).whole_ms();
  reply["message"] = "Waiting for " + first->domain + " — back in " + minute_text(to_resume.seconds);
}

}  // namespace

Result<Json> next_retrieval_action(Retrieval& retrieval, std::optional<std::string_view> busy, Instant now) {
  auto lock = retrieval.lock();
  if (!lock) return lock.error();
  RetrievalRun& run = **lock;
  run.browser_seen_at = now;

  Json reply = Json::object();
  reply["action"] = "none";
  reply["done"] = done_count(run);
  reply["message"] = run.message;
  reply["pdf_wait_seconds"] = run.settings.pdf_wait_seconds;
  reply["queue"] = run_state_name(run.state);
  reply["total"] = run.items.size();
  if (run.state != RunState::Running) return reply;

  if (run.in_progress) {
    const std::size_t index = *run.in_progress;
    RetrievalItem& item = run.items[index];
    const Span elapsed = time_since(now, run.opened_at.value_or(now));
    const bool busy_here = busy.has_value() && *busy == item.id;
    // A PDF wait of 60 s gives a deadline of 3 × 60 + 120 = 300 s, and at exactly 300 s the paper
    // is still kept. A busy id naming this paper holds the deadline off.
    if (elapsed > Span{report_deadline_seconds(run.settings), 0} && !busy_here) {
      item.state = ItemState::Error;
      item.message = kNoReport;
      end_paper_in_progress(run, now);
      // When work remains, control goes on to choose_next, so this same poll can already return
      // the next action.
      if (finish_if_done(run)) {
        reply["queue"] = run_state_name(run.state);
        return reply;
      }
    } else {
      if (!busy_here && elapsed > Span{kHandOutAgainSeconds, 0}) {
        run.opened_at = now;
        reply["action"] = "open";
        reply["item"] = paper(item);
      }
      return reply;
    }
  }

  choose_next(run, now, reply);
  assert(check_invariants(run));
  return reply;
}

}  // namespace app_lib::retrieval
