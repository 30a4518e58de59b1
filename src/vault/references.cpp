// References without a PDF: validation, the row, the content key and the connector's saves.
#include "vault/references.hpp"

#include <algorithm>
#include <array>
#include <cassert>

#include <nlohmann/json.hpp>

#include "vault/records.hpp"
#include "vault/listing_revision.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"

namespace app_lib::vault {

namespace {

// The statements of the single save, prepared once for every save under one hold of the lock.
struct SaveStatements {
  sql::Statement by_doi;
  sql::Statement by_url_and_title;
  sql::Statement insert;

  static Result<SaveStatements> prepare(sql::Connection& db) {
    auto by_doi = db.prepare("SELECT id FROM items WHERE doi<>'' AND lower(trim(doi))=lower(?) ORDER BY rowid LIMIT 1");
    if (!by_doi) return by_doi.error();
    auto by_url_and_title = db.prepare("SELECT id FROM items WHERE url=? AND title=? ORDER BY rowid LIMIT 1");
    if (!by_url_and_title) return by_url_and_title.error();
    auto insert = db.prepare(kInsertReference);
    if (!insert) return insert.error();
    return SaveStatements{std::move(*by_doi), std::move(*by_url_and_title), std::move(*insert)};
  }
};

// The earliest matching item's id, or an empty text; the statement is left reset.
template <class... Args>
Result<std::string> first_match(sql::Statement& query, const Args&... args) {
  Result<std::string> found = std::string();
  auto bound = query.bind_all(args...);
  if (!bound) {
    found = bound.error();
  } else if (auto row = query.step(); !row) {
    found = row.error();
  } else if (*row) {
    found = query.text(0);
  }
  query.reset();
  return found;
}

// One save with the lock held; the reference is valid. A failure leaves no row behind: the
// insert is the only write.
Result<SavedReference> save_valid(SaveStatements& statements, const Reference& reference) {
  const std::string_view doi = trim_unicode(reference.doi);
  const std::string_view url = trim_unicode(reference.url);
  const std::string_view title = trim_unicode(reference.title);
  // A DOI decides alone; URL and title are consulted only for a reference without one.
  Result<std::string> found = std::string();
  if (!doi.empty())
    found = first_match(statements.by_doi, doi);
  else if (!url.empty() && !title.empty())
    found = first_match(statements.by_url_and_title, url, title);
  if (!found) return found.error();
  if (!found->empty()) return SavedReference{std::move(*found), false};

  std::string id = new_uuid();
  if (auto inserted = insert_reference_row(statements.insert, id, reference, "manual:" + id); !inserted)
    return inserted.error();
  return SavedReference{std::move(id), true};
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
  // No transaction: the lock keeps every other vault operation between lookup and insert out.
  auto statements = SaveStatements::prepare(**lock);
  if (!statements) return statements.error();
  return save_valid(*statements, reference);
}

SavedReferences save_references_in_order(Vault& vault, std::span<const Reference> references,
                                         std::size_t per_transaction) {
  assert(!vault.held_here() && per_transaction > 0);
  SavedReferences run;
  run.saved.reserve(references.size());
  std::size_t end = references.size();
  bool tried_again = false;
  for (std::size_t next = 0; next < end;) {
    const std::size_t stop = std::min(end, next + per_transaction);
    auto lock = vault.lock();
    if (!lock) {
      run.outcome = lock.error();
      return run;
    }
    sql::Connection& db = **lock;
    // Immediate: another process's write cannot come between a lookup and its insert.
    auto transaction = Transaction::begin_immediate(db);
    if (!transaction) {
      run.outcome = transaction.error();
      return run;
    }
    Result<void> stopped = pause_item_insert_count(db);
    std::size_t at = next;
    if (stopped) {
      auto statements = SaveStatements::prepare(db);
      if (!statements) stopped = statements.error();
      for (; stopped && at < stop; ++at) {
        if (auto valid = validate_reference(references[at]); !valid) {
          stopped = valid.error();
          break;
        }
        auto saved = save_valid(*statements, references[at]);
        if (!saved) {
          stopped = saved.error();
          break;
        }
        run.saved.push_back(std::move(*saved));
      }
    }
    if (!db.in_transaction()) {
      // SQLite ended the transaction itself (a full disk, an I/O error, a statement that asked
      // for it): the saves before the failure went with it. They are tried once more, in a
      // transaction of their own, and then the failure is told.
      run.saved.resize(next);
      if (at > next && !tried_again) {
        tried_again = true;
        end = at;
        run.outcome = stopped;
        continue;
      }
      run.outcome = stopped;
      return run;
    }
    if (auto resumed = resume_item_insert_count(db); !resumed) {
      run.saved.resize(next);
      run.outcome = resumed.error();
      return run;
    }
    if (auto committed = transaction->commit(); !committed) {
      run.saved.resize(next);
      run.outcome = committed.error();
      return run;
    }
    if (!stopped) {
      run.outcome = stopped;
      return run;
    }
    next = stop;
  }
  return run;
}

}  // namespace app_lib::vault
