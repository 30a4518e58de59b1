// The batch save of references: reading them from JSON, the limits, and one transaction.
#include "vault/save_references.hpp"

#include <array>
#include <cassert>

#include "vault/text.hpp"
#include "vault/transaction.hpp"

namespace app_lib::vault {

using Json = nlohmann::json;

namespace {

// Reads references from JSON and stores a batch of them with their places in collections.
// read_references builds the records through read_reference, and save_reference_batch takes them
// with the chosen collection ids. It checks limits and contents before locking the vault, then
// does all its database work in one transaction, reusing one prepared statement per task. The key,
// the validation and the row itself come from the functions shared with the single save.
constexpr std::array<const char*, 8> kFields = {"title",         "authors", "year", "doi",
                                                "abstract_text", "journal", "url",  "citation_json"};

// The order here must match kFields, since one index picks both the JSON key and the member it
// fills. A mismatch would store one field's text under another. The index is not checked; callers
// keep it below 8.
std::string* field(Reference& r, std::size_t index) {
  std::array<std::string*, 8> fields = {&r.title,         &r.authors, &r.year, &r.doi,
                                        &r.abstract_text, &r.journal, &r.url,  &r.citation_json};
  return fields[index];
}

}  // namespace

Result<Reference> read_reference(const Json& value) {
  Reference reference;
  auto take = [&](std::size_t index, const Json& v) -> Result<void> {
    // A null counts as present and is refused like a number; only leaving the key out gives an
    // empty field.
    if (!v.is_string()) return make_error(json_read::invalid_type(v, "a string"));
    *field(reference, index) = v.get<std::string>();
    return {};
  };
  if (value.is_object()) {
    // Walking kFields rather than the object's own keys makes the first wrong type in declaration
    // order the one reported, and passes over unknown keys.
    for (std::size_t i = 0; i < kFields.size(); ++i) {
      auto it = value.find(kFields[i]);
      if (it == value.end()) continue;
      if (auto taken = take(i, *it); !taken) return taken.error();
    }
    return reference;
  }
  if (value.is_array()) {
    if (value.size() > kFields.size())
      return make_error(json_read::invalid_length(value.size(), "fewer elements in array"));
    // A shorter array fills the leading fields: ["A","B"] sets title and authors and leaves the
    // other six empty.
    for (std::size_t i = 0; i < value.size(); ++i)
      if (auto taken = take(i, value[i]); !taken) return taken.error();
    return reference;
  }
  return make_error(json_read::invalid_type(value, "struct Reference"));
}

Result<std::vector<Reference>> read_references(const Json& value) {
  if (!value.is_array()) return make_error(json_read::invalid_type(value, "a sequence"));
  std::vector<Reference> references;
  references.reserve(value.size());
  for (const Json& element : value) {
    // One unreadable element fails the whole argument; the references read before it are dropped.
    auto reference = read_reference(element);
    if (!reference) return reference.error();
    references.push_back(std::move(*reference));
  }
  return references;
}

Result<ImportSummary> save_reference_batch(Vault& vault, const std::vector<Reference>& references,
                                           const std::vector<std::string>& collection_ids, bool deduplicate) {
  assert(!vault.held_here());
  if (references.empty() || references.size() > kMaxBatchReferences) return make_error(kBatchCount);
  if (collection_ids.size() > kMaxBatchCollections) return make_error(kBatchCollections);
  std::size_t total = 0;
  // Sums the bytes as received, before trimming. References with every field at its bound take
  // 734,484 bytes each, so 14 of them fit and 15 do not.
  for (const Reference& reference : references) total += reference_bytes(reference);
  if (total > kMaxBatchBytes) return make_error(kBatchTooLarge);
  for (const Reference& reference : references)
    if (auto valid = validate_reference(reference); !valid) return valid.error();

  // Declared outside the transaction call, so the lock is held until the transaction has ended.
  auto lock = vault.lock();
  if (!lock) return lock.error();
  sql::Connection& db = **lock;
  return in_transaction(db, [&]() -> Result<ImportSummary> {
    auto exists = db.prepare("SELECT id FROM collections WHERE id=?");
    if (!exists) return make_error(kSelectedCollectionGone);
    // All collections are looked up before the first write.
    for (const std::string& id : collection_ids) {
      auto bound = exists->bind(1, id);
      if (!bound || !exists->row()) return make_error(kSelectedCollectionGone);
      exists->reset();
    }
    auto touch = db.prepare("UPDATE collections SET last_used=strftime('%Y-%m-%dT%H:%M:%fZ','now') WHERE id=?");
    if (!touch) return touch.error();
    for (const std::string& id : collection_ids) {
      auto bound = touch->bind(1, id);
      if (bound) bound = touch->run();
      if (!bound) return bound.error();
      touch->reset();
    }

    auto lookup = db.prepare("SELECT id FROM items WHERE hash=?");
    if (!lookup) return lookup.error();
    auto insert = db.prepare(kInsertReference);
    if (!insert) return insert.error();
    auto place = db.prepare("INSERT OR IGNORE INTO collection_items VALUES(?,?)");
    if (!place) return place.error();

    ImportSummary summary;
    for (const Reference& reference : references) {
      std::string id = new_uuid();
      // A hand-entered key names a fresh id, so no stored row can have it.
      const std::string key = deduplicate ? content_key(reference) : "manual:" + id;
      bool duplicate = false;
      // The lookup also sees rows inserted earlier in this transaction. Two equal references in
      // one batch, not stored before, count as 1 added and 1 duplicate.
      if (deduplicate) {
        if (auto bound = lookup->bind(1, key); !bound) return bound.error();
        auto row = lookup->step();
        if (!row) return row.error();
        if (*row) {
          auto existing = lookup->text(0);
          if (!existing) return existing.error();
          // The fresh id gives way to the stored one, so the placements below go to the existing
          // item.
          id = std::move(*existing);
          duplicate = true;
        }
        lookup->reset();
      }
      if (duplicate) {
        ++summary.duplicates;
      } else {
        if (auto inserted = insert_reference_row(*insert, id, reference, key); !inserted) return inserted.error();
        ++summary.added;
      }
      // Runs for duplicates too, so importing a file again into another collection adds its items
      // there. OR IGNORE lets a pair that is already stored pass without an error.
      for (const std::string& collection : collection_ids) {
        auto bound = place->bind_all(collection, id);
        if (bound) bound = place->run();
        if (!bound) return bound.error();
        place->reset();
      }
    }
    return summary;
  });
}

}  // namespace app_lib::vault
