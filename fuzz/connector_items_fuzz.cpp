// The citation metadata reader of saveItems on any JSON: every item (an array's elements, or
// the value itself) becomes a reference within the library's bounds, in whole UTF-8, with a
// four-digit year or none and a citation record that is one JSON value or empty.
#include <cstddef>
#include <cstdint>
#include <string>

#include "base/json_document.hpp"
#include "base/utf8.hpp"
#include "connector/save_items.hpp"
#include "fuzz_check.hpp"
#include "fuzz_text.hpp"
#include "vault/references.hpp"

using namespace app_lib;

namespace {

void check_field(const std::string& text, std::size_t bound) {
  FUZZ_CHECK(text.size() <= bound);
  FUZZ_CHECK(base::is_utf8(text));
}

void check_item(const nlohmann::json& item) {
  const auto ref = connector::item_to_reference(item);
  check_field(ref.title, vault::kTitleBound);
  check_field(ref.authors, vault::kAuthorsBound);
  check_field(ref.doi, vault::kDoiBound);
  check_field(ref.abstract_text, vault::kAbstractBound);
  check_field(ref.journal, vault::kJournalBound);
  check_field(ref.url, vault::kUrlBound);
  FUZZ_CHECK(ref.year.empty() ||
             (ref.year.size() == 4 && ref.year.find_first_not_of("0123456789") == std::string::npos));
  FUZZ_CHECK(ref.citation_json.size() <= vault::kCitationBound);
  if (!ref.citation_json.empty()) FUZZ_CHECK(base::parse_json_document(ref.citation_json));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = base::parse_json_document(fuzz::as_text(data, size));
  if (!value) return 0;
  if (value->is_array())
    for (const auto& item : *value) check_item(item);
  else
    check_item(*value);
  return 0;
}
