/*
 * Parses strict semantic-version text into a Version, writes it back as text and orders two of
 * them. Parsing cuts off the build part, then the pre-release part, reads the three numbers from
 * what is left and checks the identifier lists last. Comparison goes through the same fields in
 * order of weight. Identifiers stay strings, so their numeric value is worked out only while
 * comparing and has no size limit, unlike the three main numbers.
 */
#include "updates/version.hpp"

#include <algorithm>
#include <charconv>

namespace app_lib::updates {

namespace {

// False for empty text, so number() refuses a missing part such as the minor number in 1..3.
bool all_digits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool identifier_chars(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
  });
}

Result<std::vector<std::string>> identifiers(std::string_view text, bool numeric_without_leading_zero,
                                             std::string_view what) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = text.find('.', start);
    const std::string_view item = text.substr(start, dot == std::string_view::npos ? text.npos : dot - start);
    // Catches a leading, trailing or doubled dot as well, since each leaves an empty item. An
    // empty text does too, which makes 1.0.0- invalid.
    if (!identifier_chars(item)) return make_error("empty or invalid " + std::string(what) + " identifier");
    // Pre-release 01 is refused, but 0, 0a and build metadata 01 pass.
    if (numeric_without_leading_zero && all_digits(item) && item.size() > 1 && item[0] == '0')
      return make_error("invalid leading zero in " + std::string(what) + " identifier");
    out.emplace_back(item);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return out;
}

Result<std::uint64_t> number(std::string_view item, std::string_view what) {
  if (!all_digits(item)) return make_error("invalid " + std::string(what) + " version number");
  if (item.size() > 1 && item[0] == '0')
    return make_error("invalid leading zero in " + std::string(what) + " version number");
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
  // from_chars reports overflow instead of wrapping: 18446744073709551615 is accepted, one more is
  // refused.
  if (ec != std::errc() || end != item.data() + item.size())
    return make_error(std::string(what) + " version number is too large");
  return value;
}

// Two digit strings by value, without a width limit.
std::strong_ordering compare_numeric(std::string_view a, std::string_view b) {
  const auto strip = [](std::string_view s) {
    const std::size_t nz = s.find_first_not_of('0');
    return nz == std::string_view::npos ? std::string_view() : s.substr(nz);
  };
  const std::string_view x = strip(a), y = strip(b);
  // Without leading zeros the longer string is the larger number, so 10 beats 9; equal lengths
  // compare digit by digit. All zeros strip to empty text and are equal.
  if (x.size() != y.size()) return x.size() <=> y.size();
  const int c = x.compare(y);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

std::strong_ordering compare_text(std::string_view a, std::string_view b) {
  const int c = a.compare(b);
  return c < 0 ? std::strong_ordering::less : c > 0 ? std::strong_ordering::greater : std::strong_ordering::equal;
}

// Identifier lists: numeric ones by value (on a tie, fewer leading zeros first, which only
// build metadata can have), numeric before alphanumeric, alphanumeric in ASCII order, then
// the shorter list first.
std::strong_ordering compare_identifiers(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // rc.2 comes before rc.10 by value, and rc.5 before rc.x because a number ranks below text.
    const bool an = all_digits(a[i]), bn = all_digits(b[i]);
    std::strong_ordering c = std::strong_ordering::equal;
    if (an && bn) {
      c = compare_numeric(a[i], b[i]);
      // Equal value: the longer text has more leading zeros and comes after.
      if (c == 0) c = a[i].size() <=> b[i].size();
    } else if (an != bn) {
      c = an ? std::strong_ordering::less : std::strong_ordering::greater;
    } else {
      c = compare_text(a[i], b[i]);
    }
    if (c != 0) return c;
  }
  // A shared beginning is decided by length: alpha comes before alpha.1.
  return a.size() <=> b.size();
}

// An empty list adds nothing, not even its lead character, so 1.2.3 gets no trailing sign.
void append_joined(std::string& out, char lead, const std::vector<std::string>& parts) {
  if (parts.empty()) return;
  out += lead;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (i) out += '.';
    out += parts[i];
  }
}

}  // namespace

std::string Version::text() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  append_joined(out, '-', pre);
  append_joined(out, '+', build);
  return out;
}

Result<Version> Version::parse(std::string_view text) {
  const auto fail = [&](const std::string& why) {
    return make_error("invalid semantic version \"" + std::string(text) + "\": " + why);
  };
  std::string_view rest = text;
  std::string_view build_text, pre_text;
  bool has_build = false, has_pre = false;
  // The build part is cut first because it may contain "-": 1.0.0+a-b has build a-b and no
  // pre-release.
  if (const std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    build_text = rest.substr(plus + 1);
    rest = rest.substr(0, plus);
    has_build = true;
  }
  if (const std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    pre_text = rest.substr(dash + 1);
    rest = rest.substr(0, dash);
    has_pre = true;
  }
  Version v;
  std::uint64_t* numbers[] = {&v.major, &v.minor, &v.patch};
  const char* names[] = {"major", "minor", "patch"};
  for (int i = 0; i < 3; ++i) {
    const std::size_t dot = rest.find('.');
    const bool last = i == 2;
    if (last != (dot == std::string_view::npos))
      return fail(last ? "unexpected text after the patch number" : "expected major.minor.patch");
    auto n = number(last ? rest : rest.substr(0, dot), names[i]);
    if (!n) return fail(n.message());
    *numbers[i] = *n;
    if (!last) rest = rest.substr(dot + 1);
  }
  // The flag, not the text, tells whether a part was given, so an empty one after its sign reaches
  // identifiers() and fails.
  if (has_pre) {
    auto ids = identifiers(pre_text, true, "pre-release");
    if (!ids) return fail(ids.message());
    v.pre = std::move(*ids);
  }
  if (has_build) {
    auto ids = identifiers(build_text, false, "build metadata");
    if (!ids) return fail(ids.message());
    v.build = std::move(*ids);
  }
  return v;
}

std::strong_ordering compare_versions(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // A release outranks its own pre-releases: 1.0.0-rc.1 is below 1.0.0.
  if (a.pre.empty() != b.pre.empty()) return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
  if (auto c = compare_identifiers(a.pre, b.pre); c != 0) return c;
  // The reverse of the pre-release rule: 1.0.0 is below 1.0.0+1. Semantic versioning itself gives
  // build metadata no rank, so this order is particular to this code.
  if (a.build.empty() != b.build.empty())
    return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
  return compare_identifiers(a.build, b.build);
}

// Build 01 and build 1 count as different here, since the identifiers are compared as text.
bool identical(const Version& a, const Version& b) {
  return a.major == b.major && a.minor == b.minor && a.patch == b.patch && a.pre == b.pre && a.build == b.build;
}

}  // namespace app_lib::updates
