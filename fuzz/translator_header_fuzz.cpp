// The translator header parser on any script: the header it finds is a piece of the script
// that starts with "{" and ends with "}", and when it is JSON the metadata taken from it and
// the translatorID check hold their promises.
#include <cstddef>
#include <cstdint>

#include "base/json_document.hpp"
#include "fuzz_check.hpp"
#include "fuzz_text.hpp"
#include "translator_silo/translator_header.hpp"

using namespace app_lib;
using namespace app_lib::translator_silo;

namespace {

bool id_shape(std::string_view id) {
  if (id.empty() || id.size() > 36) return false;
  int groups = 1;
  std::size_t run = 0;
  for (char c : id) {
    if (c == '-') {
      if (run == 0) return false;
      ++groups;
      run = 0;
    } else if (std::isxdigit(static_cast<unsigned char>(c)) && ++run <= 12) {
    } else {
      return false;
    }
  }
  return groups == 5 && run > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto script = fuzz::as_text(data, size);
  FUZZ_CHECK(is_valid_translator_id(script) == id_shape(script));

  const auto header = parse_translator_header(script);
  if (!header) return 0;
  FUZZ_CHECK(header->data() >= script.data() && header->data() + header->size() <= script.data() + script.size());
  FUZZ_CHECK(header->size() >= 2 && header->front() == '{' && header->back() == '}');

  const auto value = base::parse_json_document(*header);
  if (!value || !value->is_object()) return 0;
  const auto metadata = translator_metadata(*value);
  FUZZ_CHECK(metadata.is_object());
  for (const auto& [name, member] : metadata.items()) {
    FUZZ_CHECK(value->contains(name));
    FUZZ_CHECK(value->at(name) == member);
  }
  if (const auto id = value->find("translatorID"); id != value->end() && id->is_string())
    FUZZ_CHECK(is_valid_translator_id(id->get_ref<const std::string&>()) ==
               id_shape(id->get_ref<const std::string&>()));
  return 0;
}
