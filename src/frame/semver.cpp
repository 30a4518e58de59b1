/*
 * Turns a version into dotted text and back; parse() accepts just the form that text() writes.
 */
#include <charconv>

#include "frame/config.hpp"

namespace app_lib::frame {

std::string SemVer::text() const {
  return std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
}

// Plain major.minor.patch: the program's own version literals need nothing more.
Result<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  const char* p = text.data();
  const char* end = text.data() + text.size();
  for (int i = 0; i < 3; ++i) {
    if (i > 0) {
      if (p == end || *p != '.') return make_error("invalid version: " + std::string(text));
      ++p;
    }
    // A zero must stand alone in its part: 1.0.3 passes because a dot follows the zero, 1.02.3
    // fails.
    if (p != end && *p == '0' && p + 1 != end && p[1] != '.')
      return make_error("invalid version: " + std::string(text));
    auto [next, ec] = std::from_chars(p, end, *parts[i]);
    // Catches an empty part, a sign or other non-digit, and a number too large for 64 bits.
    if (ec != std::errc() || next == p) return make_error("invalid version: " + std::string(text));
    p = next;
  }
  // Text left after the third number is refused, as in 1.2.3-beta.
  if (p != end) return make_error("invalid version: " + std::string(text));
  return v;
}

}  // namespace app_lib::frame
