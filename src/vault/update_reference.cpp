// Saving a reference's edited details.
#include "vault/update_reference.hpp"

#include <cassert>

#include "vault/references.hpp"
#include "vault/text.hpp"

namespace app_lib::vault {

Result<void> update_reference(Vault& vault, const Item& item) {
  assert(!vault.held_here());
  const Reference reference{item.title,         item.authors, item.year, item.doi,
                            item.abstract_text, item.journal, item.url,  item.citation_json};
  if (auto valid = validate_reference(reference); !valid) return valid;

  auto lock = vault.lock();
  if (!lock) return lock.error();
  sql::Connection& db = **lock;
  if (auto updated =
          db.execute("UPDATE items SET title=?,authors=?,year=?,doi=?,abstract_text=?,journal=?,url=? WHERE id=?",
                     trim_unicode(item.title), item.authors, item.year, item.doi, item.abstract_text, item.journal,
                     item.url, item.id);
      !updated)
    return updated;
  // SQLite counts a row written with its own values as changed, so only a missing id is 0.
  if (db.changes() == 0) return make_error(kReferenceNoLongerExists);
  return {};
}

}  // namespace app_lib::vault
