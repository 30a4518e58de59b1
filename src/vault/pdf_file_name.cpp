/*
 * Builds a file name from a title in one pass over its UTF-8 characters, then trims it, shortens
 * it and adds the extension. Trimming comes before the length limit, and the extension last, so
 * shortening cannot cut it off.
 */
#include "vault/pdf_file_name.hpp"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <cstdint>

#include "base/ascii.hpp"
#include "vault/text.hpp"

namespace app_lib::vault {

namespace {

// U8_NEXT gives a negative value for malformed UTF-8, which is refused here before any property
// lookup.
bool kept_in_file_name(UChar32 c) {
  if (c < 0) return false;
  switch (c) {
    case ' ':
    case '-':
    case '_':
    case '.':
    case ',':
    case '(':
    case ')':
    case '[':
    case ']':
    case '\'': return true;
    default: break;
  }
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
  const auto type = u_charType(c);
  return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

std::string_view trim_dots(std::string_view text) {
  while (!text.empty() && text.front() == '.') text.remove_prefix(1);
  while (!text.empty() && text.back() == '.') text.remove_suffix(1);
  return text;
}

// Until neither is left at either end: trimmed once each, ". .x" would keep a leading dot.
std::string_view trim_dots_and_space(std::string_view text) {
  // Each further turn works on a shorter text, so the loop ends.
  for (;;) {
    const std::string_view trimmed = trim_unicode(trim_dots(text));
    if (trimmed.size() == text.size()) return text;
    text = trimmed;
  }
}

bool ends_in_pdf(std::string_view name) {
  return name.size() >= 4 && base::ascii_lower(name.substr(name.size() - 4)) == ".pdf";
}

}  // namespace

std::string sanitize_file_name(std::string_view title) {
  std::string safe;
  safe.reserve(title.size());
  for (std::int32_t i = 0, length = std::int32_t(title.size()); i < length;) {
    const std::int32_t begin = i;
    UChar32 c = 0;
    U8_NEXT(title.data(), i, length, c);
    if (kept_in_file_name(c))
      safe.append(title.substr(std::size_t(begin), std::size_t(i - begin)));
    else
      safe += '_';
  }
  std::string_view name = trim_dots_and_space(safe);
  // The limit leaves out the extension: a 150-byte name can become 154 bytes.
  if (name.size() > 150) name = trim_unicode(cut_to_bytes(name, 150));
  std::string result = name.empty() ? std::string("attachment") : std::string(name);
  // The title ".pdf" loses its dot, no longer counts as ending in the extension, and becomes
  // "pdf.pdf".
  if (!ends_in_pdf(result)) result += ".pdf";
  return result;
}

}  // namespace app_lib::vault
