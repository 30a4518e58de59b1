/*
 * Trims and checks identifiers given as free text, and escapes text for use in an address. The
 * three identifier functions return a new string, or an empty result when the input does not fit.
 * The DOI check decodes UTF-8 to find spaces and control characters, but a DOI that passes may
 * still hold characters such as "#" or "?", which only percent_encode turns into escapes.
 */
#include "retrieval/identifiers.hpp"

#include <array>

#include "base/ascii.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace app_lib::retrieval {

namespace {

bool starts_with_ascii_nocase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && base::ascii_iequals(text.substr(0, prefix.size()), prefix);
}

// True for empty text as well, so callers must check the length themselves.
bool all_digits(std::string_view text) {
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// The code point of the well-formed character at i, or nullopt.
std::optional<char32_t> code_point_at(std::string_view text, std::size_t i, std::size_t& width) {
  std::size_t skip = 1;
  width = base::utf8_char_at(text, i, skip);
  if (width == 0) {
    // Malformed bytes still yield a width, so the caller's loop steps past them.
    width = skip;
    return std::nullopt;
  }
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
  switch (width) {
    case 1: return char32_t(byte(0));
    // For example, C2 A0 gives (0x02 << 6) | 0x20 = 0xA0, the no-break space.
    case 2: return char32_t(((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu));
    case 3: return char32_t(((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu));
    default:
      return char32_t(((byte(0) & 0x07u) << 18) | ((byte(1) & 0x3Fu) << 12) | ((byte(2) & 0x3Fu) << 6) |
                      (byte(3) & 0x3Fu));
  }
}

}  // namespace

bool has_space_or_control(std::string_view text) {
  // The increment uses the width that code_point_at sets in the body, so it must be called before
  // any continue.
  for (std::size_t i = 0, width = 0; i < text.size(); i += width) {
    const auto c = code_point_at(text, i, width);
    if (!c) continue;
    if (*c <= 0x1F || (*c >= 0x7F && *c <= 0x9F) || base::is_white_space(*c)) return true;
  }
  return false;
}

std::string normalize_doi(std::string_view text) {
  std::string_view doi = base::trim_white_space(text);
  const std::string resolver(kDoiResolverHost), alt(kDoiResolverAltHost);
  const std::array<std::string, 5> prefixes = {"https://" + resolver + "/", "http://" + resolver + "/",
                                               "https://" + alt + "/", "http://" + alt + "/", "doi:"};
  for (const auto& prefix : prefixes)
    if (doi.size() > prefix.size() && starts_with_ascii_nocase(doi, prefix)) {
      doi.remove_prefix(prefix.size());
      break;
    }
  // Removing the prefix can expose a space, as in "doi: 10.1000/x", so the text is trimmed again.
  doi = base::trim_white_space(doi);
  if (doi.size() < 3 || !doi.starts_with("10.") || doi.find('/') == std::string_view::npos || doi.size() > 300 ||
      has_space_or_control(doi))
    return {};
  return std::string(doi);
}

std::optional<std::string> normalize_pmcid(std::string_view text) {
  const std::string_view trimmed = base::trim_white_space(text);
  if (trimmed.empty()) return std::nullopt;
  std::string upper(trimmed);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  // Three letters and 1 to 12 digits make 4 to 15 bytes; "pmc123" becomes "PMC123", while a bare
  // "123" is refused. The length test comes first, which keeps substr(3) in range.
  if (upper.size() < 4 || upper.size() > 15 || !upper.starts_with("PMC") ||
      !all_digits(std::string_view(upper).substr(3)))
    return std::nullopt;
  return upper;
}

std::optional<std::string> pubmed_id(std::string_view text) {
  const std::string_view trimmed = base::trim_white_space(text);
  if (trimmed.empty() || trimmed.size() > 10 || !all_digits(trimmed)) return std::nullopt;
  return std::string(trimmed);
}

std::string percent_encode(std::string_view text) {
  constexpr std::string_view kKept = "-._~/:;()@,+*!$&'=";
  constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Where char is signed, bytes from 0x80 up are negative and would index kHex out of range.
    const auto byte = static_cast<unsigned char>(c);
    if ((byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9') ||
        kKept.find(c) != std::string_view::npos) {
      out.push_back(c);
    } else {
      // "<" (0x3C) becomes "%3C". "%" is not kept either, so encoding twice turns "%3C" into
      // "%253C"; pass raw text, once.
      out.push_back('%');
      out.push_back(kHex[byte >> 4]);
      out.push_back(kHex[byte & 0x0F]);
    }
  }
  return out;
}

}  // namespace app_lib::retrieval
