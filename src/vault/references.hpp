// References without a PDF: the one set of bounds every reference from outside obeys, the
// row they become, the content key that recognises an imported reference again, and the
// single save of the browser connector with its two rules for finding an earlier copy, also
// for many references at once in few transactions.
//
// Kept apart from the batch save of the Library page (vault/save_references.hpp), which
// shares the bounds, the row and the key but recognises earlier copies only by the key.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "vault/vault.hpp"

namespace app_lib::vault {

// The text of one reference as a caller supplies it, in the order of its content key.
struct Reference {
  std::string title;
  std::string authors;
  std::string year;
  std::string doi;
  std::string abstract_text;
  std::string journal;
  std::string url;
  std::string citation_json;  // one JSON value as text, or empty
  bool operator==(const Reference&) const = default;
};

// Largest lengths in bytes of UTF-8, before any trimming.
inline constexpr std::size_t kTitleBound = 4'096;
inline constexpr std::size_t kAuthorsBound = 16'000;
inline constexpr std::size_t kYearBound = 100;
inline constexpr std::size_t kDoiBound = 2'000;
inline constexpr std::size_t kAbstractBound = 200'000;
inline constexpr std::size_t kJournalBound = 4'096;
inline constexpr std::size_t kUrlBound = 8'192;
inline constexpr std::size_t kCitationBound = 500'000;

inline constexpr const char* kReferenceRefused = "A title is required; one or more reference fields are too large";
inline constexpr const char* kInvalidCitation = "Invalid citation metadata";

// The outcome of a single save: the item that stands for the reference, and whether this
// call inserted it.
struct SavedReference {
  std::string id;
  bool is_new = false;
  bool operator==(const SavedReference&) const = default;
};

// A title that is not blank, every field within its bound, and a citation record that is
// empty or exactly one JSON value. Touches neither the database nor the lock.
Result<void> validate_reference(const Reference& reference);

// The sum of the eight fields' byte lengths, as received.
std::size_t reference_bytes(const Reference& reference);

// The reference as a compact JSON object of its eight fields in declaration order, escaped as
// a browser's JSON.stringify writes it: quotation mark, backslash and characters below U+0020
// escaped, everything else (U+007F, "/", non-ASCII) as its UTF-8 bytes. Stored keys are
// digests of exactly these bytes, so they must never change.
std::string reference_json_text(const Reference& reference);

// "ref:" + the SHA-256 of reference_json_text in 64 lower-case hexadecimal digits.
std::string content_key(const Reference& reference);

// The row of a reference without a PDF: the title trimmed, the other seven fields as given,
// no file, and hash as given ("manual:<id>" or a content key). Runs a statement prepared from
// kInsertReference and leaves it reset for the next row. The caller holds the lock.
inline constexpr const char* kInsertReference =
    "INSERT INTO items(id,title,authors,year,doi,abstract_text,journal,url,citation_json,filename,size,hash) "
    "VALUES(?,?,?,?,?,?,?,?,?,'',0,?)";
Result<void> insert_reference_row(sql::Statement& insert, std::string_view id, const Reference& reference,
                                  std::string_view hash);

// Adds one reference unless the library has it already: a reference with a DOI is the
// earliest item whose trimmed DOI matches it without regard to ASCII case; one without a DOI
// is the earliest item with exactly its trimmed URL and title, when it has both. Otherwise a
// new row with hash "manual:<id>". Validates before it takes the vault lock, which the caller
// must not hold. A failed call leaves the library unchanged.
Result<SavedReference> save_reference(Vault& vault, const Reference& reference);

// Saves per transaction in save_references_in_order: as many as one connector request holds,
// so a request is one commit and one checkpoint. Smaller parts would let other work in sooner
// but cost a checkpoint each, which copies the same index pages into the database again.
inline constexpr std::size_t kSavesPerTransaction = 10'000;

struct SavedReferences {
  std::vector<SavedReference> saved;  // one per reference stored or found, in order
  Result<void> outcome;               // the failure that ended the run, if one did
};

// save_reference for each reference in order, each outcome what that call would give at that
// point (earlier references of the run included), in transactions of `per_transaction` saves
// with the lock let go between them. The first failure ends the run: the references before it
// stay stored and none after it is tried. A crash leaves each transaction stored whole or not
// at all. The caller must not hold the lock.
SavedReferences save_references_in_order(Vault& vault, std::span<const Reference> references,
                                         std::size_t per_transaction = kSavesPerTransaction);

}  // namespace app_lib::vault
