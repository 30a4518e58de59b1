// References without a PDF: validation, the row, the content key and the connector's save.
#include "vault/references.hpp"

#include <array>
#include <cassert>

#include <nlohmann/json.hpp>

#include "vault/records.hpp"
#include "vault/text.hpp"

namespace app_lib::vault {

namespace {

// The SELECT ... LIMIT 1 of a rule: the earliest matching item's id, or an empty text.
template <class... Args>
Result<std::string> first_match(sql::Connection& db, std::string_view query, const Args&... args) {
  auto statement = db.prepare(query);
  if (!statement) return statement.error();
  if (auto bound = statement->bind_all(args...); !bound) return bound.error();
  auto row = statement->step();
  if (!row) return row.error();
  if (!*row) return std::string();
  return statement->text(0);
}

}  // namespace

Result<void> validate_reference(const Reference& r) {
  const bool within = r.title.size() <= kTitleBound && r.authors.size() <= kAuthorsBound &&
                      r.year.size() <= kYearBound && r.doi.size() <= kDoiBound &&
                      r.abstract_text.size() <= kAbstractBound && r.journal.size() <= kJournalBound &&
                      r.url.size() <= kUrlBound && r.citation_json.size() <= kCitationBound;
  if (!within || trim_unicode(r.title).empty()) return make_error(kReferenceRefused);
  if (!r.citation_json.empty() && !is_one_json_value(r.citation_json)) return make_error(kInvalidCitation);
  return {};
}

std::size_t reference_bytes(const Reference& r) {
  return r.title.size() + r.authors.size() + r.year.size() + r.doi.size() + r.abstract_text.size() + r.journal.size() +
         r.url.size() + r.citation_json.size();
}

std::string reference_json_text(const Reference& r) {
  const std::array<std::pair<const char*, const std::string*>, 8> fields = {{
      {"{\"title\":", &r.title},
      {",\"authors\":", &r.authors},
      {",\"year\":", &r.year},
      {",\"doi\":", &r.doi},
      {",\"abstract_text\":", &r.abstract_text},
      {",\"journal\":", &r.journal},
      {",\"url\":", &r.url},
      {",\"citation_json\":", &r.citation_json},
  }};
  std::string out;
  out.reserve(reference_bytes(r) + 128);
  for (const auto& [key, value] : fields) {
    out += key;
    write_json_string(out, *value);
  }
  out += '}';
  return out;
}

std::string content_key(const Reference& reference) {
  const std::string text = reference_json_text(reference);
  return "ref:" + sha256_hex({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()});
}

Result<void> insert_reference_row(sql::Statement& insert, std::string_view id, const Reference& r,
                                  std::string_view hash) {
  auto bound = insert.bind_all(id, trim_unicode(r.title), std::string_view(r.authors), std::string_view(r.year),
                               std::string_view(r.doi), std::string_view(r.abstract_text), std::string_view(r.journal),
                               std::string_view(r.url), std::string_view(r.citation_json), hash);
  Result<void> ran = bound ? insert.run() : bound;
  insert.reset();
  return ran;
}

Result<SavedReference> save_reference(Vault& vault, const Reference& reference) {
  assert(!vault.held_here());
  if (auto valid = validate_reference(reference); !valid) return valid.error();
  auto lock = vault.lock();
  if (!lock) return lock.error();
  sql::Connection& db = **lock;

  const std::string_view doi = trim_unicode(reference.doi);
  const std::string_view url = trim_unicode(reference.url);
  const std::string_view title = trim_unicode(reference.title);
  // A DOI decides alone; URL and title are consulted only for a reference without one.
  Result<std::string> found = std::string();
  if (!doi.empty())
    found =
        first_match(db, "SELECT id FROM items WHERE doi<>'' AND lower(trim(doi))=lower(?) ORDER BY rowid LIMIT 1", doi);
  else if (!url.empty() && !title.empty())
    found = first_match(db, "SELECT id FROM items WHERE url=? AND title=? ORDER BY rowid LIMIT 1", url, title);
  if (!found) return found.error();
  if (!found->empty()) return SavedReference{std::move(*found), false};

  // No transaction: the lock keeps every other vault operation between lookup and insert out.
  std::string id = new_uuid();
  auto insert = db.prepare(kInsertReference);
  if (!insert) return insert.error();
  if (auto inserted = insert_reference_row(*insert, id, reference, "manual:" + id); !inserted) return inserted.error();
  return SavedReference{std::move(id), true};
}

}  // namespace app_lib::vault
