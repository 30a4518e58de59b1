/*
 * Applies the extension's report to the paper that is out and answers whether the extension may go
 * on with it. Domain, reason and diagnostics are reduced to known forms and stored on the item,
 * and an escaped line goes to stderr. The status then picks a branch that changes the item, the
 * day's counts or the publisher's standing. A paper that lands within its limits stays out and
 * waits for a further report, while the other recognised statuses end its turn. The lock is held
 * throughout.
 */
#include "retrieval/report.hpp"

#include <array>
#include <cassert>
#include <cstdio>
#include <limits>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace app_lib::retrieval {

using Json = nlohmann::json;

namespace {

// A code missing from this list is stored as "other" by normalize_reason, so a new one must be
// added here to be kept.
constexpr std::array<std::string_view, 25> kReasonCodes = {
    "purchase",        "no_translator",     "bad_start_url",  "login_page",      "status_401",
    "status_402",      "status_403",        "password_field", "pdf_refused_401", "pdf_refused_403",
    "pdf_refused_503", "load_failed",       "check_title",    "check_text",      "check_frame",
    "check_429",       "check_not_cleared", "blocked",        "limit",           "other",
    "fallback_saved",  "blocked_site",      "off_allowlist",  "link_off_domain", "saved_without_pdf"};

// Keys outside this list are dropped by reduce_diag.
constexpr std::array<std::string_view, 12> kDiagKeys = {
    "final_url",         "title",    "translator",     "is_pdf",          "saw_purchase", "status",
    "classified_reason", "pdf_link", "fallback_tried", "fallback_result", "interstitial", "off_domain"};

}  // namespace

std::optional<std::string> normalize_domain(std::string_view text) {
  std::string domain = base::ascii_lower(base::trim_white_space(text));
  if (domain.starts_with("www.")) domain.erase(0, 4);
  if (domain.size() < 3 || domain.size() > 100 || domain.find('.') == std::string::npos || domain.front() == '.' ||
      domain.back() == '.')
    return std::nullopt;
  for (char c : domain)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.')) return std::nullopt;
  return domain;
}

std::string normalize_reason(std::string_view text) {
  // An empty reason stays empty and so remains distinct from "other".
  std::string reason = first_chars(base::trim_white_space(text), 40);
  if (reason.empty()) return reason;
  for (auto code : kReasonCodes)
    if (reason == code) return reason;
  return "other";
}

Json reduce_diag(const Json& diag) {
  if (!diag.is_object()) return nullptr;
  Json kept = Json::object();
  for (auto key : kDiagKeys) {
    const auto found = diag.find(key);
    if (found == diag.end()) continue;
    // Booleans and strings are kept for each listed key, numbers for "status" alone; nulls, arrays
    // and objects are dropped.
    if (found->is_boolean() || (found->is_number() && key == "status")) {
      kept[std::string(key)] = *found;
    } else if (found->is_string()) {
      std::string_view text = found->get_ref<const std::string&>();
      // Cuts the query and fragment from addresses. When neither is there the search gives npos
      // and substr keeps the whole text.
      if (key == "final_url" || key == "pdf_link") text = text.substr(0, text.find_first_of("#?"));
      kept[std::string(key)] = first_chars(text, key == "title" ? 120 : 200);
    }
  }
  if (kept.empty()) return nullptr;
  // The replace handler keeps dump from throwing on text that is not UTF-8. A record that is too
  // large is dropped whole, not shortened.
  if (kept.dump(-1, ' ', false, Json::error_handler_t::replace).size() > kMaxStoredDiagBytes) return nullptr;
  return kept;
}

// Writes three fields with a space between them and "-" for an empty one, as in "retrieval report:
// saved - example.org". Control characters and undecodable bytes are escaped so that a report
// stays on one line, and backslashes are doubled so that a real one cannot pass for an escape.
std::string report_line(std::string_view status, std::string_view reason, std::string_view domain) {
  std::string line = "retrieval report: ";
  const auto field = [&](std::string_view text) {
    if (text.empty()) {
      line += '-';
      return;
    }
    for (std::size_t i = 0; i < text.size();) {
      std::size_t skip = 1;
      const std::size_t width = base::utf8_char_at(text, i, skip);
      if (width == 0) {  // not UTF-8: shown byte by byte
        for (std::size_t k = 0; k < skip; ++k) {
          char hex[8];
          std::snprintf(hex, sizeof hex, "\\x%02x", static_cast<unsigned char>(text[i + k]));
          line += hex;
        }
        i += skip;
        continue;
      }
      const auto lead = static_cast<unsigned char>(text[i]);
      const bool c1 = width == 2 && lead == 0xC2 && static_cast<unsigned char>(text[i + 1]) <= 0x9F;
      if (width == 1 && (lead < 0x20 || lead == 0x7F || lead == '\\')) {
        if (lead == '\n')
          line += "\\n";
        else if (lead == '\r')
          line += "\\r";
        else if (lead == '\t')
          line += "\\t";
        else if (lead == '\\')
          line += "\\\\";
        else {
          char hex[12];
          std::snprintf(hex, sizeof hex, "\\u{%x}", lead);
          line += hex;
        }
      } else if (c1) {
        char hex[12];
        std::snprintf(hex, sizeof hex, "\\u{%x}", static_cast<unsigned char>(text[i + 1]));
        line += hex;
      } else {
        line.append(text.substr(i, width));
      }
      i += width;
    }
  };
  field(status);
  line += ' ';
  field(reason);
  line += ' ';
  field(domain);
  return line;
}

namespace {

void store_counts(Retrieval& retrieval, const Counts& counts) {
  retrieval.counts_store().save_counts(counts_text(counts));
}

Json reply(const RetrievalRun& run, bool allow) { return {{"allow", allow}, {"queue", run_state_name(run.state)}}; }

// Replaces any reported reason with "blocked"; it serves both the paper that is out and the queued
// papers of the same publisher.
void warn_off(RetrievalItem& item) {
  item.state = ItemState::Challenge;
  item.message = kWarned;
  item.reason = "blocked";
}

// A check on the publisher's side: the domain rests, and the paper goes to the back of the
// queue once before it is left to the user.
void challenge_pause(RetrievalRun& run, std::size_t index, Instant now) {
  RetrievalItem& item = run.items[index];
  if (!item.domain.empty()) {
    // A domain not seen before starts at zero, so its first challenge gives 1 and the first rest;
    // from 2 on the later rest applies. The number belongs to the domain, not the paper, and a
    // "saved" or "no_pdf" report clears it.
    const std::uint32_t seen = ++run.challenge_counts[item.domain];
    const std::uint64_t rest = seen < 2 ? kFirstChallengeRestSeconds : kLaterChallengeRestSeconds;
    run.paused_domains[item.domain] = later_by(now, rest);
  }
  ++item.challenges;
  // in_progress is an index into items, so the paper's turn ends before the erase below shifts the
  // entries behind it.
  end_paper_in_progress(run, now);
  if (item.challenges > 1) {
    item.state = ItemState::Challenge;
    item.message = kPublisherCheck;
    return;
  }
  // item refers into the vector, so its content is moved out before the erase and item is not used
  // again. With papers A, B, C and B challenged, the order becomes A, C, B.
  RetrievalItem moved = std::move(item);
  run.items.erase(run.items.begin() + std::ptrdiff_t(index));
  moved.message = kWaitingForPublisher;
  moved.state = ItemState::Queued;
  run.items.push_back(std::move(moved));
}

void block_publisher(RetrievalRun& run, std::size_t index, Instant now) {
  const std::string domain = run.items[index].domain;
  if (!domain.empty()) {
    run.blocked_domains.insert(domain);
    run.paused_domains.erase(domain);
    // Only queued papers are changed, so those already settled keep their results. The paper that
    // is out is still Active and is handled separately below.
    for (auto& queued : run.items)
      if (queued.state == ItemState::Queued && queued.domain == domain) warn_off(queued);
  }
  warn_off(run.items[index]);
  end_paper_in_progress(run, now);
}

}  // namespace

Result<Json> handle_retrieval_report(Retrieval& retrieval, Report report, Instant now) {
  auto lock = retrieval.lock();
  if (!lock) return lock.error();
  RetrievalRun& run = **lock;
  if (!is_live(run.state)) return reply(run, false);
  // A report for a paper that has already been taken back is refused here, before anything in the
  // run changes.
  if (!run.in_progress || run.items[*run.in_progress].id != report.item_id) return make_error(kNotInProgress);

  const std::size_t index = *run.in_progress;
  RetrievalItem& item = run.items[index];
  const std::optional<std::string> reported = normalize_domain(report.domain);
  // When the report has no readable domain the item keeps its earlier one, so a later "saved" can
  // still clear that publisher's challenges.
  if (reported) item.domain = *reported;
  item.reason = normalize_reason(report.reason);
  item.diag = reduce_diag(report.diag);
  const std::string line = report_line(report.status, item.reason, item.domain) + "\n";
  std::fputs(line.c_str(), stderr);

  const std::string& status = report.status;
  bool allow = true;
  if (status == "landed") {
    // Counting needs a domain, so this landing is refused and the paper stays in progress.
    if (!reported) return make_error(kAddressNotUnderstood);
    if (run.blocked_domains.contains(*reported)) {
      warn_off(item);
      end_paper_in_progress(run, now);
      // A paper is counted at most once: a repeated landing is allowed without a second count or a
      // cap check. The block test above still comes first.
      allow = false;
    } else if (item.counted) {
      return reply(run, true);
    } else if (const auto found = run.counts.domains.find(*reported);
               found != run.counts.domains.end() && found->second >= run.settings.daily_cap) {
      // With a cap of 100, a paper arriving at 99 is let in and makes it 100, and the next one
      // stops here.
      item.state = ItemState::Limit;
      item.message = kDailyLimit;
      end_paper_in_progress(run, now);
      allow = false;
    } else {
      std::uint32_t& count = run.counts.domains[*reported];
      if (count < std::numeric_limits<std::uint32_t>::max()) ++count;
      item.counted = true;
      // Saved at each counted landing and not at the end of the run, so a run cut short does not
      // lose the counts it managed to save.
      store_counts(retrieval, run.counts);
    }
  } else if (status == "no_pdf" || (status == "saved" && report.vault_ids.empty())) {
    run.challenge_counts.erase(item.domain);
    item.state = ItemState::NoPdf;
    item.message = kNoPdfFound;
    end_paper_in_progress(run, now);
  } else if (status == "saved") {
    run.challenge_counts.erase(item.domain);
    item.state = ItemState::Saved;
    item.message.clear();
    item.vault_ids = std::move(report.vault_ids);
    end_paper_in_progress(run, now);
  } else if (status == "no_access") {
    item.state = ItemState::NoAccess;
    item.message = kNeedsAccess;
    end_paper_in_progress(run, now);
  } else if (status == "limit") {
    item.state = ItemState::Limit;
    item.message = kDailyLimit;
    end_paper_in_progress(run, now);
  } else if (status == "error") {
    item.state = ItemState::Error;
    item.message = kCouldNotOpen;
    end_paper_in_progress(run, now);
  } else if (status == "challenge") {
    if (item.reason == "blocked")
      block_publisher(run, index, now);
    else
      challenge_pause(run, index, now);
    // challenge_pause may have moved the paper to the back of the queue, so item may no longer
    // refer to it; the code below uses only run.
    allow = false;
  } else {
    return make_error(kUnknownReport);
  }
  // Runs before the reply is built, so its "queue" field shows a run that has just ended.
  finish_if_done(run);
  assert(check_invariants(run));
  return reply(run, allow);
}

}  // namespace app_lib::retrieval
