// Text rules of the library: UTF-8 validation and repair, boundaries, trimming, ids, digests.
#include "vault/text.hpp"

#include <nlohmann/json.hpp>

#include <uuid/uuid.h>

#include "base/ascii.hpp"
#include "base/white_space.hpp"

namespace app_lib::vault {

namespace {

bool is_hyphenated_uuid(std::string_view t) {
  if (t.size() != 36) return false;
  for (std::size_t i = 0; i < 36; ++i) {
    // Hyphens at 8, 13, 18 and 23 split the text into groups of 8, 4, 4, 4 and 12. Version and
    // variant digits are not checked.
    const bool hyphen_place = i == 8 || i == 13 || i == 18 || i == 23;
    if (hyphen_place ? t[i] != '-' : !base::is_ascii_hex_digit(t[i])) return false;
  }
  return true;
}

}  // namespace

std::string_view trim_unicode(std::string_view text) { return base::trim_white_space(text); }

std::string new_uuid() {
  uuid_t id;
  uuid_generate_random(id);
  // The 36 characters plus the terminating zero that uuid_unparse_lower writes.
  char text[37];
  uuid_unparse_lower(id, text);
  return std::string(text, 36);
}

// The length selects the form, so each substr stays in range: 38 is 36 plus two braces, 45 is 36
// after the nine characters of "urn:uuid:", a prefix matched in lower case only.
bool is_uuid_text(std::string_view t) {
  if (t.size() == 32) {
    for (char c : t)
      if (!base::is_ascii_hex_digit(c)) return false;
    return true;
  }
  if (t.size() == 36) return is_hyphenated_uuid(t);
  if (t.size() == 38) return t.front() == '{' && t.back() == '}' && is_hyphenated_uuid(t.substr(1, 36));
  if (t.size() == 45) return t.substr(0, 9) == "urn:uuid:" && is_hyphenated_uuid(t.substr(9));
  return false;
}

bool is_one_json_value(std::string_view text) {
  constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
  if (text.starts_with(kByteOrderMark)) return false;
  // accept reports bad syntax as false without throwing, and refuses anything but white space
  // after the value.
  return nlohmann::json::accept(text);
}

}  // namespace app_lib::vault
