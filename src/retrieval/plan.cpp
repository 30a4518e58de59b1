/*
 * Checks a request and builds a complete new run from it, which replaces the stored one only after
 * the last refusal is past. Settings are resolved and tested before the lock is taken; the live
 * check, the building of the queue and the replacement share one lock, so two starts cannot both
 * succeed. A paper without an address stays in the queue as an error, while an entry with an
 * unusable or repeated id is left out.
 */
#include "retrieval/plan.hpp"

#include <cassert>
#include <unordered_set>

#include "base/white_space.hpp"
#include "retrieval/identifiers.hpp"
#include "url/whatwg_url.hpp"

namespace app_lib::retrieval {

std::string library_link_message() {
  return "Use your library's link as given, for example https://" + std::string(kLibraryLinkExampleHost) +
         "/login?url=";
}

std::string too_many_papers_message() { return "Choose " + std::to_string(kMaxPapers) + " papers or fewer at a time."; }

bool library_link_acceptable(std::string_view link) {
  // Tested on the raw text because a WHATWG parser drops tabs and newlines, while paper_address
  // later uses the text as given.
  if (link.size() > kMaxLibraryLinkBytes || has_space_or_control(link)) return false;
  const auto parsed = url::Url::parse(link);
  if (!parsed || parsed->scheme() != "https") return false;
  if (!parsed->has_host() || parsed->host().empty()) return false;
  if (!parsed->username().empty() || !parsed->password().empty()) return false;
  if (parsed->fragment().has_value()) return false;
  // The paper's address is appended directly to the link, so it becomes the value of the last
  // query parameter. A fragment, refused above, would have taken it in instead.
  return link.ends_with('=') && parsed->query().has_value();
}

namespace {

// Tests the shape only, digits with hyphens at positions 4 and 7; no calendar check is made.
bool day_readable(std::string_view day) {
  if (day.size() != 10) return false;
  for (std::size_t i = 0; i < day.size(); ++i) {
    const bool hyphen = i == 4 || i == 7;
    if (hyphen ? day[i] != '-' : (day[i] < '0' || day[i] > '9')) return false;
  }
  return true;
}

}  // namespace

// Fills doi and pmcid with their normalised forms, or empty text, whichever identifier the address
// comes from.
std::string paper_address(const ItemInput& item, std::string_view library_link, std::string& doi, std::string& pmcid) {
  doi = normalize_doi(item.doi);
  pmcid = normalize_pmcid(item.pmcid).value_or(std::string());
  std::string address;
  if (!doi.empty()) {
    address = "https://" + std::string(kDoiResolverHost) + "/" + percent_encode(doi);
  } else if (!pmcid.empty()) {
    address = "https://" + std::string(kPmcArticleHost) + "/articles/" + pmcid + "/";
  } else if (auto pmid = pubmed_id(item.pmid)) {
    address = "https://" + std::string(kPubmedHost) + "/" + *pmid + "/";
  }
  if (!address.empty() && !library_link.empty() && address.find(kNcbiDomain) == std::string::npos)
    address = std::string(library_link) + address;
  return address;
}

Result<nlohmann::json> plan_retrieval(Retrieval& retrieval, std::vector<ItemInput> items, SettingsInput input,
                                      Instant now, bool free_lookup) {
  RunSettings settings = resolve_settings(input);
  if (!settings.library_link.empty() && !library_link_acceptable(settings.library_link))
    return make_error(library_link_message());
  if (!day_readable(settings.day)) return make_error(kUnreadableDay);
  if (items.empty()) return make_error(kChooseOnePaper);
  if (items.size() > kMaxPapers) return make_error(too_many_papers_message());

  auto lock = retrieval.lock();
  if (!lock) return lock.error();
  RetrievalRun& current = **lock;
  if (is_live(current.state)) return make_error(kAlreadyRunning);

  std::vector<RetrievalItem> queue;
  queue.reserve(items.size());
  std::unordered_set<std::string> taken;
  taken.reserve(items.size());
  for (auto& input_item : items) {
    const std::string id(base::trim_white_space(input_item.id));
    // The insert stands last so that empty and over-long ids never enter the set. For the ids a,
    // b, a the second a is dropped and the first one's data stays.
    if (id.empty() || id.size() > kMaxIdBytes || !taken.insert(id).second) continue;
    RetrievalItem item;
    item.id = id;
    item.title = first_chars(input_item.title, kMaxTitleChars);
    item.url = paper_address(input_item, settings.library_link, item.doi, item.pmcid);
    // Such a paper never gets free_checking, so it is not part of free_total below.
    if (item.url.empty()) {
      item.state = ItemState::Error;
      item.message = kNoAddress;
    } else {
      item.free_checking = free_lookup;
    }
    queue.push_back(std::move(item));
  }
  if (queue.empty()) return make_error(kChooseOnePaper);

  Counts counts = counts_for_day(retrieval.counts_store().load_counts(), settings.day);

  RetrievalRun next;
  next.settings = std::move(settings);
  next.items = std::move(queue);
  next.counts = std::move(counts);
  // Read from the old run, so it must come before the assignment that replaces it.
  next.run_id = current.run_id + 1;
  for (const auto& item : next.items) next.free_total += item.free_checking ? 1 : 0;
  next.state = RunState::Running;
  current = std::move(next);
  // Papers without an address leave nothing to open, so a queue of only those can end here, before
  // the status record is made.
  finish_if_done(current);
  assert(check_invariants(current));
  return retrieval_status_record(current, now);
}

}  // namespace app_lib::retrieval
