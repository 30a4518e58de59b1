/*
 * Builds the text that proofs are computed over, decides which browser origins are accepted, and
 * extracts two request fields. These are pure functions of their arguments and the build settings,
 * so both ends get identical results from identical input. Unusable fields become empty strings
 * instead of errors, which leaves the caller unable to tell a missing field from a refused one.
 */
#include "native_connection/native_exchange.hpp"

#include <algorithm>

#include "base/white_space.hpp"
#include "native_connection/native_settings.hpp"

namespace app_lib::native_connection {

namespace {

constexpr std::string_view kChromiumScheme = "chrome-extension://";
constexpr std::string_view kFirefoxPrefix = "firefox:";

// Length of the UTF-8 sequence led by this byte; the text is valid UTF-8 (it came out of a JSON
// reader), so the lead byte alone decides.
std::size_t sequence_length(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  return 2;
}

}  // namespace

std::string native_signed_text(std::string_view kind, std::string_view challenge, std::string_view nonce,
                               std::string_view origin, std::string_view last) {
  // Nothing is escaped, so the fields before last must hold no line feed, or the boundaries
  // between them would blur; last may contain some because nothing follows it.
  std::string text;
  text.reserve(kNativeProofLabel.size() + kind.size() + challenge.size() + nonce.size() + origin.size() + last.size() +
               5);
  for (std::string_view line : {kNativeProofLabel, kind, challenge, nonce, origin}) {
    text.append(line);
    text.push_back('\n');
  }
  text.append(last);
  return text;
}

bool allowed_browser_origin(std::string_view origin) {
  if (origin.size() < 8) return false;
  if (origin.starts_with(kFirefoxPrefix))
    return origin.size() == kFirefoxPrefix.size() + kFirefoxExtensionId.size() &&
           origin.substr(kFirefoxPrefix.size()) == kFirefoxExtensionId;
  // The full length is 19 + 32 + 1 = 52 characters, so a missing slash or anything after it is
  // refused before the id is cut out.
  if (origin.size() != kChromiumScheme.size() + 32 + 1 || !origin.starts_with(kChromiumScheme) ||
      !origin.ends_with('/'))
    return false;
  const std::string_view id = origin.substr(kChromiumScheme.size(), 32);
  if (!std::all_of(id.begin(), id.end(), [](char c) { return c >= 'a' && c <= 'p'; })) return false;
  const auto ids = allowed_chromium_ids();
  return std::find(ids.begin(), ids.end(), id) != ids.end();
}

std::string request_browser_field(const nlohmann::json& request) {
  if (!request.is_object()) return {};
  const auto member = request.find("browser");
  if (member == request.end() || !member->is_string()) return {};
  const std::string& browser = member->get_ref<const std::string&>();
  // Counts characters but advances in bytes, so the cut never splits a character: 32 four-byte
  // characters keep 128 bytes. Trimming comes after the cut, so 32 leading spaces followed by a
  // name give an empty result.
  std::size_t end = 0;
  for (int taken = 0; taken < 32 && end < browser.size(); ++taken)
    end = std::min(browser.size(), end + sequence_length(static_cast<unsigned char>(browser[end])));
  return std::string(base::trim_white_space(std::string_view(browser).substr(0, end)));
}

std::string request_install_field(const nlohmann::json& request) {
  if (!request.is_object()) return {};
  const auto member = request.find("install");
  if (member == request.end() || !member->is_string()) return {};
  const std::string& install = member->get_ref<const std::string&>();
  if (install.size() > 32) return {};
  // Capitals fail: "0a" is kept, "0A" gives an empty string.
  const bool hex = std::all_of(install.begin(), install.end(),
                               [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
  return hex ? install : std::string();
}

}  // namespace app_lib::native_connection
