// The standard's host parser: IPv6 and IPv4 addresses, opaque hosts of unknown schemes, and
// domains, which go through ICU's UTS #46 processing and the standard's own checks.
#include <unicode/uidna.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "url/whatwg_url.hpp"
#include "url/whatwg_url_internal.hpp"

namespace app_lib::url {

using namespace detail;

namespace {

// Turns the raw text of a host into one serialised form and a kind, or fails. parse_host picks the
// route from the first byte and the is_opaque flag: brackets lead to the IPv6 parser, an opaque
// host is only checked and encoded, and other text is percent-decoded, passed through
// domain_to_ascii, checked for forbidden bytes and then tested for being an IPv4 address. That
// order matters, since decoding and mapping can both produce delimiters or digits that the raw
// text did not show. Failure travels up as nullopt. The one shared state is the ICU handle inside
// domain_to_ascii.
bool is_forbidden_host_code_point(unsigned char c) {
  switch (c) {
    case 0x00:
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|': return true;
    default: return false;
  }
}

// Wider than the host set: controls, DEL and "%" are refused too. A "%" still present after
// decoding is therefore a failure, so "%2561" decodes once to "%61" and is rejected.
bool is_forbidden_domain_code_point(unsigned char c) {
  return is_forbidden_host_code_point(c) || c <= 0x1F || c == '%' || c == 0x7F;
}

// Gives at least one part, even for empty text, so callers may use back() unchecked; "a." gives
// "a" and "". The parts are views into text and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char at) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(at, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// An IPv4 number part: decimal, octal with a leading "0", or hexadecimal after "0x". Values
// beyond any address are clamped, which is enough to refuse them.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    radix = 16;
    input.remove_prefix(2);
  } else if (input.size() >= 2 && input[0] == '0') {
    radix = 8;
    input.remove_prefix(1);
  }
  // A bare "0x" counts as zero. A lone "0" never gets here, because both prefixes need two
  // characters.
  if (input.empty()) return 0;
  // The clamp lies above the largest limit in parse_ipv4, 2^32, so a clamped value still fails
  // there, while value * 16 + 15 stays far from overflowing 64 bits. The loop keeps reading after
  // clamping, so a bad digit further on is still found.
  constexpr std::uint64_t kClamp = std::uint64_t(1) << 40;
  std::uint64_t value = 0;
  for (char ch : input) {
    int digit;
    if (radix == 16 && is_ascii_hex(ch))
      digit = hex_digit_value(ch);
    else if (radix == 10 && is_ascii_digit(ch))
      digit = ch - '0';
    else if (radix == 8 && ch >= '0' && ch <= '7')
      digit = ch - '0';
    else
      return std::nullopt;
    value = value * std::uint64_t(radix) + std::uint64_t(digit);
    if (value > kClamp) value = kClamp;
  }
  return value;
}

// Decides whether the host must be an IPv4 address; once this is true, parse_host doesn't fall
// back to a domain. "foo.09" ends in digits, so it is taken as an address and then fails, as 9 is
// no octal digit.
bool ends_in_a_number(std::string_view input) {
  auto parts = split(input, '.');
  // One trailing dot is disregarded, so "1.2.3.4." is judged by its "4".
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty()) {
    bool digits = true;
    for (char ch : last) digits = digits && is_ascii_digit(ch);
    if (digits) return true;
  }
  // Plain digits have already returned, so this catches the hexadecimal forms such as "0x1f".
  return parse_ipv4_number(last).has_value();
}

std::optional<std::uint32_t> parse_ipv4(std::string_view input) {
  auto parts = split(input, '.');
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    auto n = parse_ipv4_number(part);
    if (!n) return std::nullopt;
    numbers.push_back(*n);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
    if (numbers[i] > 255) return std::nullopt;
  const std::uint64_t limit = std::uint64_t(1) << (8 * (5 - numbers.size()));
  if (numbers.back() >= limit) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) address += numbers[i] << (8 * (3 - i));
  return std::uint32_t(address);
}

std::string serialise_ipv4(std::uint32_t address) {
  std::string out;
  for (int i = 3; i >= 0; --i) {
    out += std::to_string((address >> (8 * i)) & 0xFF);
    if (i != 0) out += '.';
  }
  return out;
}

using Ipv6 = std::array<std::uint16_t, 8>;

std::optional<Ipv6> parse_ipv6(std::string_view input) {
  Ipv6 address{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t p = 0;
  // The cast to unsigned char keeps a byte of 0xFF from looking like the -1 that marks the end.
  auto c = [&]() -> int { return p < input.size() ? static_cast<unsigned char>(input[p]) : -1; };

  if (c() == ':') {
    if (p + 1 >= input.size() || input[p + 1] != ':') return std::nullopt;
    p += 2;
    // The "::" takes up one piece, left at zero, and compress holds the index just after it. The
    // final shift relies on this.
    compress = ++piece;
  }
  while (c() != -1) {
    if (piece == 8) return std::nullopt;
    if (c() == ':') {
      if (compress) return std::nullopt;
      ++p;
      compress = ++piece;
      continue;
    }
    std::uint32_t value = 0;
    std::size_t length = 0;
    while (length < 4 && is_ascii_hex(c())) {
      value = value * 0x10 + std::uint32_t(hex_digit_value(c()));
      ++p;
      ++length;
    }
    if (c() == '.') {
      if (length == 0) return std::nullopt;
      // The digits were read as hexadecimal, so step back and read them again as decimal: "192"
      // gave 0x192 but has to count as 192.
      p -= length;
      // The dotted tail fills two pieces, so it can start at piece 6 at the latest.
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (c() != -1) {
        std::optional<std::uint32_t> ipv4_piece;
        if (numbers_seen > 0) {
          if (c() == '.' && numbers_seen < 4)
            ++p;
          else
            return std::nullopt;
        }
        if (!is_ascii_digit(c())) return std::nullopt;
        while (is_ascii_digit(c())) {
          const std::uint32_t number = std::uint32_t(c() - '0');
          if (!ipv4_piece)
            ipv4_piece = number;
          else if (*ipv4_piece == 0)
            return std::nullopt;
          else
            ipv4_piece = *ipv4_piece * 10 + number;
          if (*ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        // Two decimal numbers share a piece: "192.0" gives 0xC000. Hence piece moves on only after
        // the second and the fourth.
        address[piece] = std::uint16_t(address[piece] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    } else if (c() == ':') {
      ++p;
      // A single colon at the end is refused; in "1::" the next character is the second colon, so
      // that passes.
      if (c() == -1) return std::nullopt;
    } else if (c() != -1) {
      return std::nullopt;
    }
    address[piece] = std::uint16_t(value);
    ++piece;
  }
  if (compress) {
    // Moves the pieces after "::" to the end, last one first. For "1::2", compress is 2 and piece
    // is 3, so one swap carries the 2 from index 2 to index 7 and leaves zeros between.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(address[piece], address[*compress + swaps - 1]);
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    return std::nullopt;
  }
  return address;
}

std::string serialise_ipv6(const Ipv6& address) {
  // The first longest run of two or more zero pieces is written as "::".
  std::optional<std::size_t> compress;
  // Starting at 1 leaves a single zero piece written as "0", and the strict comparison below keeps
  // the earlier of two equal runs.
  std::size_t best = 1;
  for (std::size_t i = 0; i < 8;) {
    if (address[i] != 0) {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < 8 && address[j] == 0) ++j;
    if (j - i > best) {
      best = j - i;
      compress = i;
    }
    i = j;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore0 = false;
  for (std::size_t i = 0; i < 8; ++i) {
    if (ignore0 && address[i] == 0) continue;
    ignore0 = false;
    if (compress && *compress == i) {
      // After an earlier piece its own ":" is already written, so one more completes the "::"; at
      // the start both are needed.
      out += i == 0 ? "::" : ":";
      ignore0 = true;
      continue;
    }
    std::string piece;
    // Digits come out lowest first and go in at the front, so there are no leading zeros; a zero
    // piece stays empty and is written as "0" below.
    for (std::uint16_t v = address[i]; v != 0; v = std::uint16_t(v >> 4)) piece.insert(piece.begin(), kHex[v & 0xF]);
    out += piece.empty() ? "0" : piece;
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

// An "xn--" label, in either case, is pure ASCII yet encodes other characters, so it has to go
// through ICU for validation instead of the lower-casing shortcut.
bool has_punycode_label(std::string_view domain) {
  for (std::string_view label : split(domain, '.'))
    if (label.size() >= 4 && ascii_lower(label[0]) == 'x' && ascii_lower(label[1]) == 'n' && label[2] == '-' &&
        label[3] == '-')
      return true;
  return false;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  bool ascii = true;
  for (char ch : domain) ascii = ascii && static_cast<unsigned char>(ch) < 0x80;
  if (ascii && !has_punycode_label(domain)) {
    // For such names UTS #46 processing comes down to lower-casing.
    std::string result;
    result.reserve(domain.size());
    for (char ch : domain) result.push_back(ascii_lower(ch));
    if (result.empty()) return std::nullopt;
    return result;
  }
  // Opened once and never changed, so every thread may use it at the same time.
  static const UIDNA* const idna = [] {
    UErrorCode status = U_ZERO_ERROR;
    // Nontransitional processing keeps characters such as "ß" distinct: "faß.de" becomes
    // "xn--fa-hia.de", not "fass.de".
    UIDNA* opened = uidna_openUTS46(
        UIDNA_NONTRANSITIONAL_TO_ASCII | UIDNA_NONTRANSITIONAL_TO_UNICODE | UIDNA_CHECK_BIDI | UIDNA_CHECK_CONTEXTJ,
        &status);
    return U_SUCCESS(status) ? opened : nullptr;
  }();
  // ICU takes lengths as int32_t, so a longer domain is refused before the casts below.
  if (idna == nullptr || domain.size() > std::size_t(INT32_MAX)) return std::nullopt;

  std::string result(domain.size() + 16, '\0');
  UIDNAInfo info = UIDNA_INFO_INITIALIZER;
  UErrorCode status = U_ZERO_ERROR;
  auto run = [&] {
    return uidna_nameToASCII_UTF8(idna, domain.data(), std::int32_t(domain.size()), result.data(),
                                  std::int32_t(result.size()), &info, &status);
  };
  std::int32_t length = run();
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // On overflow ICU returns the length it needs, so the second run fits. The status must be
    // reset first, because ICU functions return at once when handed a failure.
    result.assign(std::size_t(length), '\0');
    info = UIDNA_INFO_INITIALIZER;
    status = U_ZERO_ERROR;
    length = run();
  }
  if (U_FAILURE(status)) return std::nullopt;
  // The standard runs UTS #46 with CheckHyphens and VerifyDnsLength off: those errors do not count.
  constexpr std::uint32_t kIgnored = UIDNA_ERROR_LEADING_HYPHEN | UIDNA_ERROR_TRAILING_HYPHEN | UIDNA_ERROR_HYPHEN_3_4 |
                                     UIDNA_ERROR_EMPTY_LABEL | UIDNA_ERROR_LABEL_TOO_LONG |
                                     UIDNA_ERROR_DOMAIN_NAME_TOO_LONG;
  // Invalid names are reported in info.errors while status still shows success, so both have to be
  // checked.
  if ((info.errors & ~kIgnored) != 0) return std::nullopt;
  result.resize(std::size_t(length));
  if (result.empty()) return std::nullopt;
  return result;
}

std::optional<ParsedHost> parse_host(std::string_view input, bool is_opaque) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']' || input.size() < 2) return std::nullopt;
    auto address = parse_ipv6(input.substr(1, input.size() - 2));
    if (!address) return std::nullopt;
    return ParsedHost{HostKind::IPv6, serialise_ipv6(*address)};
  }
  if (is_opaque) {
    for (char ch : input)
      if (is_forbidden_host_code_point(static_cast<unsigned char>(ch))) return std::nullopt;
    std::string host = encode(input, EncodeSet::C0Control);
    // An empty opaque host is a valid result of its own kind, whereas empty input on the domain
    // route fails in domain_to_ascii.
    const HostKind kind = host.empty() ? HostKind::Empty : HostKind::Opaque;
    return ParsedHost{kind, std::move(host)};
  }
  const std::string domain = percent_decode(input);
  auto ascii = domain_to_ascii(domain);
  if (!ascii) return std::nullopt;
  // Checked on the converted name, so a delimiter hidden by encoding is caught: "a%2Fb" has become
  // "a/b" by now and fails.
  for (char ch : *ascii)
    if (is_forbidden_domain_code_point(static_cast<unsigned char>(ch))) return std::nullopt;
  if (ends_in_a_number(*ascii)) {
    auto address = parse_ipv4(*ascii);
    if (!address) return std::nullopt;
    return ParsedHost{HostKind::IPv4, serialise_ipv4(*address)};
  }
  return ParsedHost{HostKind::Domain, std::move(*ascii)};
}

}  // namespace app_lib::url
