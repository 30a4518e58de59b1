// The JSON document reader on any text: what it accepts is no deeper than the limit, holds no
// NUL or byte-order mark, and reads back to the same value from its own compact text.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/json_document.hpp"
#include "fuzz_check.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace app_lib::base;
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto value = parse_json_document(text);
  if (!value) return 0;
  FUZZ_CHECK(json_text_admissible(text));
  // Text that is not UTF-8 cannot be written; the reader lets it through inside strings.
  std::string written;
  try {
    written = value->dump();
  } catch (const nlohmann::json::type_error&) { return 0; }
  FUZZ_CHECK(json_depth_within(written, kMaxJsonDepth));
  const auto again = parse_json_document(written);
  FUZZ_CHECK(again);
  FUZZ_CHECK(*again == *value);
  return 0;
}
