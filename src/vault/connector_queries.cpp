// The connector's queries of saved references; see connector_queries.hpp.
#include "vault/connector_queries.hpp"

#include <cassert>
#include <unordered_set>

#include <nlohmann/json.hpp>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "base/ascii.hpp"
#include "vault/references.hpp"
#include "vault/text.hpp"

namespace app_lib::vault {

// Lowercases UTF-8 text, with a shortcut for pure ASCII. The result can differ in length from the
// input: the two bytes of U+0130 become "i" plus a combining dot, three bytes.
std::string unicode_lower(std::string_view text) {
  // ASCII needs no tables; it is most of what the extension sends.
  bool ascii = true;
  // In UTF-8 every byte of a character beyond ASCII is 0x80 or higher, so one such byte settles
  // it: "É" is C3 89.
  for (unsigned char c : text)
    if (c >= 0x80) {
      ascii = false;
      break;
    }
  std::string out;
  if (ascii) { return base::ascii_lower(text); }
  // The root locale's full mapping: no Turkish or Lithuanian special cases.
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), std::int32_t(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
}

// Returns the ids whose item has a non-empty filename, in the order given. An id listed twice is
// returned twice, and an unknown one is left out.
Result<std::vector<std::string>> item_has_pdf(Vault& vault, std::span<const std::string> ids) {
  // The lock is taken just below, so the caller must not already hold it; the assert checks this
  // in debug builds only.
  assert(!vault.held_here());
  auto lock = vault.lock();
  if (!lock) return lock.error();
  auto exists = (*lock)->prepare("SELECT EXISTS(SELECT 1 FROM items WHERE id=? AND filename<>'')");
  if (!exists) return exists.error();
  std::vector<std::string> found;
  for (const std::string& id : ids) {
    // One prepared statement serves all ids, and SQLite refuses a new binding on a statement that
    // has been stepped and not reset.
    exists->reset();
    if (auto bound = exists->bind(1, id); !bound) return bound.error();
    if (auto row = exists->row(); !row) return row.error();
    auto has = exists->integer(0);
    if (!has) return has.error();
    if (*has == 1) found.push_back(id);
  }
  return found;
}

// An absent item gives nullopt, while an item whose citation is the empty text gives an empty
// string; callers can tell the two apart.
Result<std::optional<std::string>> get_citation_json(Vault& vault, std::string_view id) {
  assert(!vault.held_here());
  auto lock = vault.lock();
  if (!lock) return lock.error();
  auto select = (*lock)->prepare("SELECT citation_json FROM items WHERE id=?");
  if (!select) return select.error();
  if (auto bound = select->bind(1, id); !bound) return bound.error();
  auto row = select->step();
  if (!row) return row.error();
  if (!*row) return std::optional<std::string>();
  auto text = select->text(0);
  if (!text) return text.error();
  return std::optional<std::string>(std::move(*text));
}

Result<void> set_citation_json(Vault& vault, std::string_view id, std::string_view json_text) {
  assert(!vault.held_here());
  // The size first: an oversized text is refused as such whatever it holds.
  if (json_text.size() > kCitationBound) return make_error(kCitationTooLarge);
  // Empty text skips the JSON check and so clears the citation. Both checks run before the lock,
  // so parsing holds nobody up.
  if (!json_text.empty() && !is_one_json_value(json_text)) return make_error(kInvalidCitation);
  auto lock = vault.lock();
  if (!lock) return lock.error();
  return (*lock)->execute("UPDATE items SET citation_json=? WHERE id=?", json_text, id);
}

Result<std::vector<std::string>> list_keywords(Vault& vault, std::size_t limit) {
  assert(!vault.held_here());
  std::vector<std::string> keywords;
  // The limit is tested only after a keyword is added, so without this return a limit of 0 would
  // still yield one.
  if (limit == 0) return keywords;
  auto lock = vault.lock();
  if (!lock) return lock.error();
  // No ORDER BY: a full scan of items comes in rowid order, which is the order of first saving.
  auto select = (*lock)->prepare(
      "SELECT json_extract(citation_json,'$.keyword') FROM items WHERE CASE WHEN citation_json<>'' AND "
      "json_valid(citation_json) THEN json_type(citation_json,'$.keyword')='text' ELSE 0 END");
  if (!select) return select.error();
  // Holds lowercased forms for comparison, while keywords keeps the first spelling met: "Stroke,
  // AF,,stroke" gives "Stroke" and "AF".
  std::unordered_set<std::string> seen;
  for (;;) {
    auto row = select->step();
    if (!row) return row.error();
    if (!*row) break;
    // The view is used up before the next step, and emplace_back copies each piece, so no keyword
    // refers to the row.
    auto text = select->text_view(0);
    if (!text) return text.error();
    std::string_view rest = *text;
    for (;;) {
      const std::size_t comma = rest.find(',');
      // Without a comma, comma is npos and substr takes all that remains, so the last piece is
      // handled like the others before the break.
      const std::string_view piece = trim_unicode(rest.substr(0, comma));
      if (!piece.empty() && seen.insert(unicode_lower(piece)).second) {
        keywords.emplace_back(piece);
        if (keywords.size() >= limit) return keywords;
      }
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 1);
    }
  }
  return keywords;
}

}  // namespace app_lib::vault
