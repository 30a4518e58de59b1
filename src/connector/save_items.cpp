// saveItems; see save_items.hpp. The items are stored in order through the library's save
// with its rule for finding an earlier copy, all in one transaction: one disk flush for the
// request rather than one per item. Requests that run side by side take turns, whole request
// by whole request, and the duplicate rule still holds.
#include "connector/save_items.hpp"

#include <string>
#include <string_view>
#include <vector>

#include "connector/save_endpoints.hpp"
#include "connector/save_sessions.hpp"
#include "connector/save_steps.hpp"
#include "vault/text.hpp"

namespace app_lib::connector {

namespace {

using nlohmann::json;

// Counted in bytes of the compact JSON; a record of exactly this size still fits.
constexpr std::size_t kCitationLimit = vault::kCitationBound;

// The member as sent when it is a JSON string, else empty; for the few members used exactly.
std::string exact_member(const json& object, std::string_view key) {
  const json* value = member(object, key);
  return value != nullptr && value->is_string() ? value->get<std::string>() : std::string();
}

// Compares the whole name, case included: "preprint" gives "article", while "Preprint", an empty
// type or one not in the table gives "document".
std::string csl_type(const std::string& item_type) {
  static const std::pair<const char*, const char*> kTypes[] = {
      {"book", "book"},
      {"thesis", "thesis"},
      {"report", "report"},
      {"patent", "patent"},
      {"webpage", "webpage"},
      {"dataset", "dataset"},
      {"preprint", "article"},
      {"blogPost", "post-weblog"},
      {"manuscript", "manuscript"},
      {"bookSection", "chapter"},
      {"journalArticle", "article-journal"},
      {"magazineArticle", "article-magazine"},
      {"conferencePaper", "paper-conference"},
      {"newspaperArticle", "article-newspaper"},
  };
  for (const auto& [from, to] : kTypes)
    if (item_type == from) return to;
  return "document";
}

// The trimmed name parts of one creator: a last and first name, or one undivided name. Those that
// creator_names returns have at least one part filled.
struct CreatorNames {
  std::string last;
  std::string first;
  std::string name;
};

// A creator whose type is missing or not a string counts as primary, so items that leave roles out
// keep their creators.
bool primary_creator_filter(const json& creator) {
  const json* type = member(creator, "creatorType");
  if (type == nullptr || !type->is_string()) return true;
  const auto& text = type->get_ref<const std::string&>();
  return text == "author" || text == "editor" || text == "contributor" || text == "inventor";
}

// Chooses by role first and drops creators without any name part afterwards. The chosen pointers
// refer into the item, which must stay unchanged meanwhile; the returned names are copies.
std::vector<CreatorNames> creator_names(const json& item) {
  const json* creators = member(item, "creators");
  std::vector<const json*> chosen;
  if (creators != nullptr && creators->is_array()) {
    for (const json& creator : *creators)
      if (primary_creator_filter(creator)) chosen.push_back(&creator);
    // Only secondary creators (translators, reviewers): better named than nameless.
    if (chosen.empty())
      for (const json& creator : *creators) chosen.push_back(&creator);
  }
  std::vector<CreatorNames> names;
  for (const json* creator : chosen) {
    CreatorNames parts{trimmed_member(*creator, "lastName"), trimmed_member(*creator, "firstName"),
                       trimmed_member(*creator, "name")};
    if (parts.last.empty() && parts.first.empty() && parts.name.empty()) continue;
    names.push_back(std::move(parts));
  }
  return names;
}

// Gives "Doe, Jane" from last and first, or the one part that is there. An undivided name is used
// only when there is no last name.
std::string creator_display_name(const CreatorNames& c) {
  if (!c.name.empty() && c.last.empty()) return c.name;
  if (c.first.empty()) return c.last;
  if (!c.last.empty()) return c.last + ", " + c.first;
  return c.first;
}

// CSL keeps divided names as family and given; literal is the form for a name that cannot be
// divided, used here when both parts are empty.
json creator_csl_name(const CreatorNames& c) {
  if (!c.last.empty() || !c.first.empty()) return json{{"family", c.last}, {"given", c.first}};
  return json{{"literal", c.name}};
}

// The first run of at least four ASCII digits gives its first four.
std::string year_of(std::string_view date) {
  // "12/05/2019" skips the runs "12" and "05" and gives "2019"; "20190512" is one run of eight and
  // gives "2019" too.
  std::size_t i = 0;
  while (i < date.size()) {
    if (date[i] < '0' || date[i] > '9') {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < date.size() && date[end] >= '0' && date[end] <= '9') ++end;
    if (end - i >= 4) return std::string(date.substr(i, 4));
    // Jumps past the whole short run, so its tail is not examined again.
    i = end;
  }
  return {};
}

// Setting bit 0x20 folds ASCII capitals to small letters, so "DOI", "doi" and "Doi" all match.
bool is_doi_key(std::string_view key) {
  return key.size() == 3 && (key[0] | 0x20) == 'd' && (key[1] | 0x20) == 'o' && (key[2] | 0x20) == 'i';
}

// A "DOI: ..." line of the free-text extra field, as translators leave it when the item type
// has no DOI field of its own.
std::string doi_from_extra(std::string_view extra) {
  extra = vault::trim_unicode(extra);
  for (;;) {
    const std::size_t newline = extra.find('\n');
    // Without a newline find gives npos, and substr then takes all that remains; the check at the
    // end of the loop stops after that last line.
    std::string_view line = extra.substr(0, newline);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    line = vault::trim_unicode(line);
    if (const std::size_t colon = line.find(':'); colon != std::string_view::npos) {
      const std::string_view value = vault::trim_unicode(line.substr(colon + 1));
      // Only the first colon divides the line, so "DOI: 10.1/a:b" gives "10.1/a:b". A DOI line
      // with nothing after the colon is passed over and the search goes on.
      if (is_doi_key(vault::trim_unicode(line.substr(0, colon))) && !value.empty()) return std::string(value);
    }
    if (newline == std::string_view::npos) return {};
    extra.remove_prefix(newline + 1);
  }
}

std::string journal_of(const json& item) {
  // The order is the precedence: the first title that is not blank wins.
  for (const char* key : {"publicationTitle", "bookTitle", "proceedingsTitle", "websiteTitle", "blogTitle"}) {
    std::string text = trimmed_member(item, key);
    if (!text.empty()) return text;
  }
  return {};
}

std::string join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

// The replace handler puts U+FFFD in place of invalid UTF-8, where the default handler would
// throw.
std::string compact(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::replace); }

std::string cut(std::string text, std::size_t limit) {
  // Only the length of the cut view is used, and it is read before resize changes the text it
  // points into.
  text.resize(vault::cut_to_bytes(text, limit).size());
  return text;
}

// The connector id of an item: a string as sent, a number as the writer prints it, else the
// item's position.
std::string connector_id(const json& item, std::size_t position) {
  const json* id = member(item, "id");
  if (id != nullptr && id->is_string()) return id->get<std::string>();
  // The number 7 and the string "7" give the same id. Positions count from 0, so a third item
  // without an id becomes "2".
  if (id != nullptr && id->is_number()) return id->dump();
  return std::to_string(position);
}

}  // namespace

vault::Reference item_to_reference(const json& item) {
  vault::Reference ref;
  ref.url = trimmed_member(item, "url");
  ref.title = trimmed_member(item, "title");
  // A stored title is never empty: the URL stands in for it, and "Untitled" when there is no URL
  // either.
  if (ref.title.empty()) ref.title = ref.url.empty() ? std::string("Untitled") : ref.url;
  const std::vector<CreatorNames> creators = creator_names(item);
  {
    std::vector<std::string> display;
    for (const auto& c : creators) display.push_back(creator_display_name(c));
    ref.authors = join(display, "; ");
  }
  ref.year = year_of(trimmed_member(item, "date"));
  ref.doi = trimmed_member(item, "DOI");
  if (ref.doi.empty()) ref.doi = doi_from_extra(trimmed_member(item, "extra"));
  ref.abstract_text = trimmed_member(item, "abstractNote");
  ref.journal = journal_of(item);
  const std::vector<std::string> tags = normalize_tags(member(item, "tags"));

  json record;
  // A citation record sent with the item is taken as it is, in place of one built from the fields;
  // only the keyword and size steps below still apply to it.
  if (const json* csl = member(item, "csl"); csl != nullptr && csl->is_object()) {
    record = *csl;
  } else {
    record = json::object();
    record["type"] = csl_type(exact_member(item, "itemType"));
    record["title"] = ref.title;
    if (!creators.empty()) {
      json authors = json::array();
      for (const auto& c : creators) authors.push_back(creator_csl_name(c));
      record["author"] = std::move(authors);
    }
    // year_of returns nothing or exactly four digits, so stoi cannot fail here. The year 2019
    // becomes [[2019]], a list of dates that each are a list of parts.
    if (!ref.year.empty()) record["issued"] = json{{"date-parts", json::array({json::array({std::stoi(ref.year)})})}};
    if (!ref.doi.empty()) record["DOI"] = ref.doi;
    if (!ref.url.empty()) record["URL"] = ref.url;
    if (!ref.journal.empty()) record["container-title"] = ref.journal;
    if (!ref.abstract_text.empty()) record["abstract"] = ref.abstract_text;
  }
  // Replaces a keyword that came with a sent record; without tags that keyword stays.
  if (!tags.empty()) record["keyword"] = join(tags, ", ");
  ref.citation_json = compact(record);
  // Too long a record first loses its abstract and is written again. If that is not enough it is
  // left empty, since JSON cut at a byte limit would no longer parse. The abstract_text field is
  // unaffected.
  if (ref.citation_json.size() > kCitationLimit) {
    record.erase("abstract");
    ref.citation_json = compact(record);
    if (ref.citation_json.size() > kCitationLimit) ref.citation_json.clear();
  }

  // The cuts come last because the citation record is built from the full texts. The year needs
  // none, having four characters at most.
  ref.title = cut(std::move(ref.title), vault::kTitleBound);
  ref.authors = cut(std::move(ref.authors), vault::kAuthorsBound);
  ref.doi = cut(std::move(ref.doi), vault::kDoiBound);
  ref.abstract_text = cut(std::move(ref.abstract_text), vault::kAbstractBound);
  ref.journal = cut(std::move(ref.journal), vault::kJournalBound);
  ref.url = cut(std::move(ref.url), vault::kUrlBound);
  return ref;
}

// Checks the whole request before touching the vault, then converts, stores, files and records the
// items in that order. The later steps need the library ids that storing gives.
ConnectorReply save_items(const ConnectorContext& context, std::span<const std::uint8_t> body) {
  auto request = parse_json_body(body);
  if (!request) return connector_error_reply(400, request.message());
  auto session_id = check_session_id(member(*request, "sessionID"));
  if (!session_id) return connector_error_reply(400, session_id.message());
  const json* items = member(*request, "items");
  if (items == nullptr || !items->is_array()) return connector_error_reply(400, kItemsMustBeArray);
  if (items->size() > kMaxItemsPerSave) return connector_error_reply(400, kTooManyItems);

  // A session already known keeps its first target, even if the user has since chosen another.
  auto target = session_target(context, *session_id);
  if (!target) return server_error_reply(target.message());

  std::vector<vault::Reference> references;
  references.reserve(items->size());
  for (const json& item : *items) references.push_back(item_to_reference(item));
  vault::SavedReferences run = vault::save_references_in_order(*context.vault, references);
  // The converted texts can be large and are not needed again, so they go before the remaining
  // steps.
  references = {};

  // A reference matched to an earlier copy is not new and does not count here, though its id is
  // still filed and recorded.
  std::uint64_t inserted = 0;
  for (const vault::SavedReference& saved : run.saved)
    if (saved.is_new) ++inserted;
  if (!run.outcome) {
    // What earlier items stored stays stored; the page still hears of it.
    if (inserted > 0) announce_change(context, inserted);
    return server_error_reply(run.outcome.message());
  }
  std::vector<std::string> ids;
  SessionPairs pairs;
  ids.reserve(run.saved.size());
  pairs.reserve(run.saved.size());
  for (std::size_t position = 0; position < run.saved.size(); ++position) {
    // Results are matched to items by position, so run.saved must keep the order of the request.
    // The id is copied here before the next line moves it away.
    pairs.emplace_back(connector_id((*items)[position], position), run.saved[position].id);
    ids.push_back(std::move(run.saved[position].id));
  }

  file_into_target(context, *target, ids);
  if (auto recorded = record_session_items(context, *session_id, *target, pairs); !recorded) {
    // Stored and filed all the same: tell the page before refusing.
    if (inserted > 0 || (!target->empty() && target->front() == 'C' && !ids.empty()))
      announce_change(context, inserted);
    return server_error_reply(recorded.message());
  }
  // Announced even when inserted is 0, as copies already in the library may just have been filed
  // into the target.
  announce_change(context, inserted);
  return connector_json_reply(201, json::object());
}

}  // namespace app_lib::connector
