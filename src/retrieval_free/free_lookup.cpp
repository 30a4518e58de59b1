/*
 * Looks for a free PDF of one paper and stores it in the vault. free_retrieval_task asks OpenAlex
 * by DOI, turns to Crossref only when no OpenAlex record comes, and last tries the PMC addresses
 * when an id is known. The helpers read those records defensively: a missing or mistyped field
 * means no candidate, not an error. The outcome goes back to the run through note_free_progress
 * and then finish_free_lookup, which every path must reach so that the item stops counting as
 * being checked.
 */
#include "retrieval_free/free_lookup.hpp"

#include <algorithm>
#include <array>
#include <cctype>

#include "base/ascii.hpp"
#include "retrieval/identifiers.hpp"
#include "retrieval_free/address_rules.hpp"
#include "url/whatwg_url.hpp"
#include "vault/pdf_file_name.hpp"
#include "vault/pdf_store.hpp"

namespace app_lib::retrieval_free {

namespace {

using Json = nlohmann::json;

// Bounds the downloads one record can cause, however many addresses it lists.
constexpr std::size_t kCandidatesPerRecord = 6;

const Json* at_pointer(const Json& record, const char* pointer) {
  const Json::json_pointer p(pointer);
  if (!record.contains(p)) return nullptr;
  return &record.at(p);
}

std::string trim(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n\f\v");
  if (first == std::string_view::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n\f\v");
  return std::string(text.substr(first, last - first + 1));
}

// The JSON library can throw while resolving a pointer against a value of another shape, such as a
// name used on an array; that counts as absent.
bool contains_pointer(const Json& record, const char* pointer) {
  try {
    return record.contains(Json::json_pointer(pointer));
  } catch (const Json::exception&) { return false; }
}

// The result points into record and is valid only while record lives unchanged.
const Json* find(const Json& record, const char* pointer) {
  if (!contains_pointer(record, pointer)) return nullptr;
  return at_pointer(record, pointer);
}

// A record: any JSON value of a 2xx body within the record limit; absent otherwise.
std::optional<Json> fetch_record(const FreeClient& client, const std::string& url) {
  Fetched got = client.get(url, "", kRecordBodyLimit);
  if (!got.ok()) return std::nullopt;
  // The last argument turns exceptions off: broken JSON gives a discarded value, tested next.
  Json parsed = Json::parse(got.body.begin(), got.body.end(), nullptr, false);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// The address is kept beside the bytes because the vault is given it when the PDF is stored.
struct Found {
  std::string url;
  std::vector<std::uint8_t> pdf;
};

// Tries each address in turn; the first code of the lookup is kept.
std::optional<Found> try_candidates(const FreeClient& client, const std::vector<std::string>& urls, std::size_t most,
                                    std::string& first_failure) {
  for (std::size_t i = 0; i < urls.size() && i < most; ++i) {
    Fetched got = fetch_pdf(client, urls[i]);
    if (got.ok()) return Found{urls[i], std::move(got.body)};
    // first_failure is shared by all sources of a lookup, so "http_403" from the first address
    // outlasts a later "not_pdf".
    if (first_failure.empty()) first_failure = got.code;
  }
  return std::nullopt;
}

}  // namespace

// Only the listed words pass; other text becomes empty, so outside wording never reaches the
// status record.
std::string openalex_oa_status(const Json& record) {
  const Json* value = find(record, "/open_access/oa_status");
  if (!value || !value->is_string()) return {};
  static constexpr std::array<std::string_view, 6> kWords = {"gold", "green", "hybrid", "bronze", "closed", "diamond"};
  const auto& text = value->get_ref<const std::string&>();
  return std::find(kWords.begin(), kWords.end(), text) != kWords.end() ? text : std::string();
}

// Trims before judging and comparing, so one address with stray spaces is not tried twice. The
// list keeps the order of arrival, which is the order of the attempts.
void push_pdf_candidate(std::vector<std::string>& list, const Json& value) {
  if (!value.is_string()) return;
  std::string text = trim(value.get_ref<const std::string&>());
  if (!is_fetchable_url(text)) return;
  if (std::find(list.begin(), list.end(), text) != list.end()) return;
  list.push_back(std::move(text));
}

std::vector<std::string> openalex_pdf_urls(const Json& record) {
  std::vector<std::string> list;
  // Pushed first so that it is tried first; the same address among the locations below is then
  // dropped as a duplicate.
  if (const Json* best = find(record, "/best_oa_location/pdf_url")) push_pdf_candidate(list, *best);
  if (record.is_object() && record.contains("oa_locations") && record["oa_locations"].is_array())
    for (const Json& location : record["oa_locations"])
      if (location.is_object() && location.contains("pdf_url")) push_pdf_candidate(list, location["pdf_url"]);
  return list;
}

// Accepts a bare id or an address ending in one: "articles/pmc1234567/" loses its slash, is cut
// after the last remaining one and becomes "PMC1234567". The length bounds leave room for 1 to 12
// digits after the prefix.
std::optional<std::string> openalex_pmcid(const Json& record) {
  const Json* value = find(record, "/ids/pmcid");
  if (!value || !value->is_string()) return std::nullopt;
  std::string text = value->get<std::string>();
  while (!text.empty() && text.back() == '/') text.pop_back();
  if (const auto slash = text.rfind('/'); slash != std::string::npos) text = text.substr(slash + 1);
  text = base::ascii_upper(text);
  if (text.size() < 4 || text.size() > 15 || !text.starts_with("PMC")) return std::nullopt;
  if (!std::all_of(text.begin() + 3, text.end(), [](unsigned char c) { return c >= '0' && c <= '9'; }))
    return std::nullopt;
  return text;
}

// One matching licence is enough. Only the record's address is lowered, so open_licence_domain
// must be lower case to match.
bool crossref_has_open_licence(const Json& record, const FreeSourceSettings& settings) {
  const Json* licences = find(record, "/message/license");
  if (!licences || !licences->is_array()) return false;
  return std::any_of(licences->begin(), licences->end(), [&](const Json& l) {
    return l.is_object() && l.contains("URL") && l["URL"].is_string() &&
           base::ascii_lower(l["URL"].get<std::string>()).find(settings.open_licence_domain) != std::string::npos;
  });
}

std::vector<std::string> crossref_pdf_links(const Json& record, const FreeSourceSettings& settings) {
  std::vector<std::string> list;
  const Json* links = find(record, "/message/link");
  if (!links || !links->is_array()) return list;
  for (const Json& link : *links) {
    if (!link.is_object()) continue;
    const bool is_pdf = link.contains("content-type") && link["content-type"].is_string() &&
                        base::ascii_lower(trim(link["content-type"].get<std::string>())) == "application/pdf";
    if (!link.contains("URL") || !link["URL"].is_string()) continue;
    const std::string text = trim(link["URL"].get<std::string>());
    if (const auto parsed = url::Url::parse(text); parsed && parsed->has_host() && !parsed->host().empty()) {
      const std::string host = base::ascii_lower(parsed->host());
      if (host.starts_with("api.") && host.ends_with("." + settings.refused_publisher_api_domain)) continue;
    }
    if (!is_pdf) continue;
    if (is_fetchable_url(text) && std::find(list.begin(), list.end(), text) == list.end()) list.push_back(text);
  }
  return list;
}

std::string openalex_work_url(std::string_view doi, const FreeSourceSettings& s) {
  return "https://" + s.openalex_api_host + "/works/doi:" + retrieval::percent_encode(doi) + "?mailto=" + s.contact;
}

std::string crossref_work_url(std::string_view doi, const FreeSourceSettings& s) {
  return "https://" + s.crossref_api_host + "/works/" + retrieval::percent_encode(doi) + "?mailto=" + s.contact;
}

// Listed in the order they are tried; the caller's limit of 2 covers both, so an address added
// here needs that limit raised.
std::vector<std::string> pmc_pdf_urls(std::string_view pmcid, const FreeSourceSettings& s) {
  const std::string id(pmcid);
  return {"https://" + s.europepmc_host + "/articles/" + id + "?pdf=render",
          "https://" + s.pmc_host + "/pmc/articles/" + id + "/pdf/"};
}

void free_retrieval_task(const retrieval::FreeLookupEntry& entry, const LookupContext& context) {
  retrieval::Retrieval& run = *context.retrieval;
  const FreeSourceSettings& settings = context.shared->settings;
  // A run stopped or replaced before this lookup began costs no request.
  if (!retrieval::is_run_active(run, context.run_id)) {
    retrieval::note_free_progress(run, context.run_id, entry.id, "", "");
    retrieval::finish_free_lookup(run, context.run_id, entry.id, std::nullopt);
    return;
  }
  std::string pmcid = entry.pmcid;
  std::string oa_status;
  std::string free_try;
  std::string first_failure;
  bool got_metadata = false;
  std::optional<Found> found;
  const FreeClient& client = *context.client;

  if (!entry.doi.empty()) {
    if (auto record = fetch_record(client, openalex_work_url(entry.doi, settings))) {
      got_metadata = true;
      oa_status = openalex_oa_status(*record);
      found = try_candidates(client, openalex_pdf_urls(*record), kCandidatesPerRecord, first_failure);
      // An id that came with the entry wins; the record's id only fills a gap.
      if (!found && pmcid.empty()) pmcid = openalex_pmcid(*record).value_or("");
    } else {
      std::optional<Json> crossref;
      {
        // Lookups sharing this context ask Crossref one at a time. The gate covers the record
        // alone and is released before the PDF downloads, which would otherwise hold up the other
        // lookups.
        std::lock_guard gate(context.shared->crossref_gate);
        crossref = fetch_record(client, crossref_work_url(entry.doi, settings));
      }
      if (crossref) {
        got_metadata = true;
        // Crossref gives no status word here, so an open licence stands in for one; otherwise
        // oa_status stays empty.
        if (crossref_has_open_licence(*crossref, settings)) oa_status = "gold";
        found = try_candidates(client, crossref_pdf_links(*crossref, settings), kCandidatesPerRecord, first_failure);
      }
    }
  }
  if (!found && !pmcid.empty()) found = try_candidates(client, pmc_pdf_urls(pmcid, settings), 2, first_failure);

  // A download's code comes first, then "none_listed" when a record came without a usable address.
  // With no record and no PMC id the text stays empty.
  if (!found) {
    if (!first_failure.empty())
      free_try = first_failure;
    else if (got_metadata || !pmcid.empty())
      free_try = "none_listed";
  }
  // Written before the lookup is finished, so a reader who sees free_checking cleared also sees
  // the final code.
  retrieval::note_free_progress(run, context.run_id, entry.id, oa_status, free_try);
  if (!found) {
    retrieval::finish_free_lookup(run, context.run_id, entry.id, std::nullopt);
    return;
  }
  // This lookup already runs on a thread of its own, off the task threads.
  auto stored = vault::add_standalone_pdf(*context.vault, found->pdf, entry.title, found->url,
                                          vault::sanitize_file_name(entry.title));
  // When storing fails, the item is finished without an id and, if queued, stays so for the
  // browser.
  if (!stored) {
    retrieval::finish_free_lookup(run, context.run_id, entry.id, std::nullopt);
    return;
  }
  if (context.shared->emit_vault_changed) {
    vault::ImportSummary summary;
    // A PDF the vault already had counts as 0 added, though the listener is still called.
    summary.added = stored->is_new ? 1 : 0;
    try {
      context.shared->emit_vault_changed(summary);
    } catch (...) {
      // A failed announcement changes nothing of what was stored.
    }
  }
  // If the run was stopped during the download, this call changes nothing, but the PDF stays in
  // the vault.
  retrieval::finish_free_lookup(run, context.run_id, entry.id, stored->id);
}

}  // namespace app_lib::retrieval_free
