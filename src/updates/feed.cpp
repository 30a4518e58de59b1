/*
 * Turns a parsed JSON feed into a FeedDocument and picks the package for a platform from it.
 * Reading stops at the first problem and returns it as an error. A feed that was read holds either
 * the platforms map or the single top-level package, and choose_package depends on that. The
 * caller builds its keys with platform_keys, most specific first.
 */
#include "updates/feed.hpp"

#include "url/whatwg_url.hpp"

namespace app_lib::updates {

namespace {

using Json = nlohmann::json;

// A null value is treated like a missing key. The pointer refers into the object, so it is valid
// only while that object lives unchanged.
const Json* member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return nullptr;
  return &*it;
}

// Keeps absence and a wrong type apart: an absent key gives an empty optional, a number or list
// gives an error.
Result<std::optional<std::string>> optional_string(const Json& object, const char* key) {
  const Json* v = member(object, key);
  if (!v) return std::optional<std::string>();
  if (!v->is_string()) return make_error(std::string("invalid type for `") + key + "`: expected a string");
  return std::optional<std::string>(v->get<std::string>());
}

// Parsing serves only as a test; the text is returned as written, not in a normalised form.
Result<std::string> absolute_url(const std::string& text, const char* key) {
  if (!url::Url::parse(text))
    return make_error(std::string("invalid value for `") + key + "`: " + text + " is not an absolute URL");
  return text;
}

// One package entry: url and signature both required.
Result<PackageEntry> read_entry(const Json& object) {
  auto url = optional_string(object, "url");
  if (!url) return url.error();
  // A missing url is reported before a missing signature, and the address syntax is checked last.
  // An empty signature string counts as set.
  if (!*url) return make_error("the `url` field was not set on the updater response");
  auto signature = optional_string(object, "signature");
  if (!signature) return signature.error();
  if (!*signature) return make_error("the `signature` field was not set on the updater response");
  auto checked = absolute_url(**url, "url");
  if (!checked) return checked.error();
  return PackageEntry{**url, **signature};
}

// Checks the bounds as well as the characters, which is what allows two to index without checks of
// its own.
bool digits(std::string_view s, std::size_t at, std::size_t n) {
  if (at + n > s.size()) return false;
  for (std::size_t i = at; i < at + n; ++i)
    if (s[i] < '0' || s[i] > '9') return false;
  return true;
}

int two(std::string_view s, std::size_t at) { return (s[at] - '0') * 10 + (s[at + 1] - '0'); }

// 2024 and 2000 are leap years, 1900 is not.
bool leap(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

}  // namespace

bool is_rfc3339_date_time(std::string_view s) {
  // YYYY-MM-DDTHH:MM:SS[.frac](Z|+HH:MM|-HH:MM)
  if (!digits(s, 0, 4) || s.size() < 20 || s[4] != '-' || !digits(s, 5, 2) || s[7] != '-' || !digits(s, 8, 2))
    return false;
  // A space is accepted in place of the T.
  if (s[10] != 'T' && s[10] != 't' && s[10] != ' ') return false;
  if (!digits(s, 11, 2) || s[13] != ':' || !digits(s, 14, 2) || s[16] != ':' || !digits(s, 17, 2)) return false;
  const int year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + two(s, 2);
  const int month = two(s, 5), day = two(s, 8), hour = two(s, 11), minute = two(s, 14), second = two(s, 17);
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  if (day > kDays[month - 1] + (month == 2 && leap(year) ? 1 : 0)) return false;
  // Second 60 is let through for leap seconds, at any hour and minute.
  if (hour > 23 || minute > 59 || second > 60) return false;
  std::size_t at = 19;
  if (at < s.size() && s[at] == '.') {
    ++at;
    const std::size_t start = at;
    while (at < s.size() && s[at] >= '0' && s[at] <= '9') ++at;
    if (at == start) return false;
  }
  if (at == s.size()) return false;
  if (s[at] == 'Z' || s[at] == 'z') return at + 1 == s.size();
  if (s[at] != '+' && s[at] != '-') return false;
  // The offset must end the text. In "2024-02-29T10:00:00.5+01:00" the "+" is at 21, and 21 + 6 is
  // the full length of 27.
  if (at + 6 != s.size() || !digits(s, at + 1, 2) || s[at + 3] != ':' || !digits(s, at + 4, 2)) return false;
  return two(s, at + 1) <= 23 && two(s, at + 4) <= 59;
}

Result<FeedDocument> read_feed(const Json& value) {
  if (!value.is_object()) return make_error("invalid type: expected the updater response to be a JSON object");
  FeedDocument feed;
  // The whole value is kept, including keys that are not read below.
  feed.raw = value;

  const Json* version = member(value, "version");
  const Json* name = member(value, "name");
  // Only two non-null values clash; a null name beside a version passes.
  if (version && name) return make_error("duplicate field `version`");
  if (!version) version = name;
  if (!version) return make_error("missing field `version`");
  if (!version->is_string()) return make_error("invalid type for `version`: expected a string");
  std::string_view text = version->get_ref<const std::string&>();
  while (text.starts_with('v')) text.remove_prefix(1);
  auto parsed = Version::parse(text);
  if (!parsed) return parsed.error();
  feed.version = std::move(*parsed);

  auto notes = optional_string(value, "notes");
  if (!notes) return notes.error();
  feed.notes = std::move(*notes);
  auto pub_date = optional_string(value, "pub_date");
  if (!pub_date) return pub_date.error();
  if (*pub_date && !is_rfc3339_date_time(**pub_date)) return make_error("invalid value for `pub_date`: " + **pub_date);
  feed.pub_date = std::move(*pub_date);

  // With platforms present, a top-level url and signature are not looked at. Every entry is
  // checked, so one faulty entry rejects the feed even for other platforms.
  if (const Json* platforms = member(value, "platforms")) {
    if (!platforms->is_object()) return make_error("invalid type for `platforms`: expected a JSON object");
    std::map<std::string, PackageEntry> entries;
    for (const auto& [key, entry] : platforms->items()) {
      if (!entry.is_object()) return make_error("invalid type for platform `" + key + "`: expected a JSON object");
      auto read = read_entry(entry);
      if (!read) return read.error();
      entries.emplace(key, std::move(*read));
    }
    feed.platforms = std::move(entries);
  } else {
    auto entry = read_entry(value);
    if (!entry) return entry.error();
    feed.package = std::move(*entry);
  }
  return feed;
}

// For "linux", "x86_64" and "deb" this gives "linux-x86_64-deb", then "linux-x86_64". An empty
// kind gives only the second, as "unknown" does.
std::vector<std::string> platform_keys(std::string_view target, std::string_view arch, std::string_view kind) {
  const std::string base = std::string(target) + "-" + std::string(arch);
  if (kind == "unknown" || kind.empty()) return {base};
  return {base + "-" + std::string(kind), base};
}

Result<PackageEntry> choose_package(const FeedDocument& feed, const std::vector<std::string>& keys) {
  // The package is dereferenced without a test, so a FeedDocument filled by hand must set one of
  // the two. The keys play no part here.
  if (!feed.platforms) return *feed.package;
  // The order of keys decides, not the order of the map.
  for (const std::string& key : keys)
    if (auto it = feed.platforms->find(key); it != feed.platforms->end()) return it->second;
  std::string listed = "[";
  for (std::size_t i = 0; i < keys.size(); ++i) listed += (i ? ", \"" : "\"") + keys[i] + "\"";
  listed += "]";
  return make_error("None of the fallback platforms `" + listed + "` were found in the response `platforms` object");
}

}  // namespace app_lib::updates
