// The paired-browser store and its operations; see browser_connections.hpp.
#include "connector_pairing/browser_connections.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/rand.h>

#include <array>
#include <cerrno>
#include <limits>
#include <set>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "base/decimal.hpp"
#include "base/digest.hpp"
#include "base/siphash.hpp"
#include "base/white_space.hpp"
#include "connector_pairing/proof.hpp"
#include "connector_pairing/uuid_text.hpp"
#include "platform/data_protection.hpp"

namespace app_lib::connector {

namespace fs = std::filesystem;
using Json = nlohmann::json;

// ---------------------------------------------------------------- clocks and hashing

std::uint64_t ConnectorClock::unix_now() const {
  // A supplied function replaces the system clock, so callers can set the time.
  if (unix_seconds) return unix_seconds();
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(since).count();
  // A system clock set before 1970 counts as 0; the cast alone would turn -1 into a huge time.
  return seconds < 0 ? 0 : std::uint64_t(seconds);
}

std::chrono::steady_clock::time_point ConnectorClock::monotonic_now() const {
  return monotonic ? monotonic() : std::chrono::steady_clock::now();
}

namespace {

std::array<std::uint64_t, 2> hash_seed() {
  std::array<std::uint64_t, 2> seed{};
  if (RAND_bytes(reinterpret_cast<unsigned char*>(seed.data()), int(sizeof seed)) != 1)
    throw std::runtime_error("no random source for the replay set");
  return seed;
}

}  // namespace

std::size_t SeededHash::operator()(std::string_view text) const noexcept {
  // The seed is drawn once, on first use, and kept for the process. Hashes therefore differ
  // between runs and must not be stored. This function is noexcept, so a failing random source
  // here ends the process.
  static const std::array<std::uint64_t, 2> seed = hash_seed();
  // Half of the 128-bit result is enough for a table index.
  return std::size_t(base::siphash13_128(text, seed[0], seed[1]).first);
}

std::string random_uuid(bool hyphenated) {
  std::array<std::uint8_t, 16> bytes{};
  if (RAND_bytes(bytes.data(), int(bytes.size())) != 1) throw std::runtime_error("no random source");
  // These two lines set the version (4, random) and variant bits of a UUID: 0xab in byte 6 becomes
  // 0x4b, and 0xff in byte 8 becomes 0xbf. The other 122 bits stay random.
  bytes[6] = std::uint8_t((bytes[6] & 0x0f) | 0x40);
  bytes[8] = std::uint8_t((bytes[8] & 0x3f) | 0x80);
  const std::string hex = base::hex_lower(bytes);
  if (!hyphenated) return hex;
  return hex.substr(0, 8) + "-" + hex.substr(8, 4) + "-" + hex.substr(12, 4) + "-" + hex.substr(16, 4) + "-" +
         hex.substr(20);
}

// ---------------------------------------------------------------- JSON forms

void write_json(std::string& out, const ConnectorStatus& status) {
  // The ordered form keeps members in the order they are added; plain json would sort them by
  // name.
  nlohmann::ordered_json browsers = nlohmann::ordered_json::array();
  for (const auto& browser : status.browsers)
    browsers.push_back({{"id", browser.id}, {"name", browser.name}, {"created", browser.created}});
  nlohmann::ordered_json record;
  record["browsers"] = std::move(browsers);
  record["status"] = status.status;
  record["last_seen"] = status.last_seen;
  out += record.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

// The text includes the pairing keys, so save_pair_store seals it before it reaches the disk.
std::string pairs_json(std::span<const Pair> pairs) {
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& pair : pairs)
    list.push_back({{"id", pair.id},
                    {"name", pair.name},
                    {"key", pair.key},
                    {"created", pair.created},
                    {"install", pair.install}});
  return list.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

namespace {

// A JSON document in which no object names a member twice (the reader alone keeps the last).
std::optional<Json> parse_without_repeats(std::string_view text) {
  // One set of names for each object now open, innermost last. A name may recur at another depth:
  // {"a":{"a":1}} passes, {"a":1,"a":2} does not.
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;
  auto watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: open_objects.emplace_back(); break;
      case Json::parse_event_t::object_end:
        if (!open_objects.empty()) open_objects.pop_back();
        break;
      case Json::parse_event_t::key:
        if (!open_objects.empty() && !open_objects.back().insert(parsed.get<std::string>()).second) repeated = true;
        break;
      default: break;
    }
    // Returning false would drop the value from the document; the callback only watches, so it
    // keeps each one.
    return true;
  };
  // Without exceptions a syntax error yields a discarded value, tested on the next line.
  Json document = Json::parse(text, watch, /*allow_exceptions=*/false);
  if (document.is_discarded() || repeated) return std::nullopt;
  return document;
}

std::optional<Pair> read_pair(const Json& value) {
  if (!value.is_object()) return std::nullopt;
  // A missing member fails only when required, but one of the wrong type fails even when optional.
  const auto text = [&](const char* name, bool required, std::string& into) {
    const auto found = value.find(name);
    if (found == value.end()) return !required;
    if (!found->is_string()) return false;
    into = found->get<std::string>();
    return true;
  };
  Pair pair;
  if (!text("id", true, pair.id) || !text("name", true, pair.name) || !text("key", true, pair.key) ||
      !text("install", false, pair.install))
    return std::nullopt;
  if (const auto created = value.find("created"); created != value.end()) {
    // The parser stores non-negative integers as unsigned. Negative numbers, fractions and other
    // types are refused.
    if (created->is_number_unsigned())
      pair.created = created->get<std::uint64_t>();
    else if (created->is_number_integer() && created->get<std::int64_t>() >= 0)
      pair.created = created->get<std::uint64_t>();
    else
      return std::nullopt;
  }
  return pair;
}

// The whole file, or nullopt when it cannot be read; stops one byte past `limit`.
std::optional<std::string> read_bounded(const fs::path& path, std::size_t limit) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  std::string bytes;
  char buffer[8192];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      // A read interrupted by a signal has failed at nothing and is repeated.
      if (errno == EINTR) continue;
      ::close(fd);
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, std::size_t(n));
    // Whole chunks are appended, so the result may exceed the limit by up to one buffer. Callers
    // that care compare the size with the limit themselves.
    if (bytes.size() > limit) break;
  }
  ::close(fd);
  return bytes;
}

// A marker that is missing, unreadable or not a decimal number counts as 0.
std::uint64_t read_marker(const fs::path& path) {
  const auto text = read_bounded(path, 64);
  if (!text) return 0;
  return base::parse_decimal_u64(base::trim_white_space(*text)).value_or(0);
}

bool write_all(int fd, const std::uint8_t* data, std::size_t size) {
  // One write may take only part of the data, so the loop moves on by what was accepted until
  // nothing is left.
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= std::size_t(n);
  }
  return true;
}

// An empty id passes: it stands for a browser that names no install. Capital hex digits are
// refused, so one id has one spelling.
bool is_install_id(std::string_view install) {
  if (install.size() > kMaxInstallChars) return false;
  for (char c : install)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

// ---------------------------------------------------------------- the state

BrowserConnections::BrowserConnections(fs::path store_path, std::vector<Pair> list, std::uint64_t seen,
                                       ConnectorClock clock)
    : browsers(std::move(list)), store_path_(std::move(store_path)), clock_(std::move(clock)) {
  last_seen = seen;
  // Starting from the stored time keeps the first request after a restart from rewriting a marker
  // that is still recent.
  last_marked = seen;
}

// Only the extension changes, so "dir/store.bin" gives "dir/store.tmp". Both lie in one directory,
// which keeps the later rename within one file system.
fs::path BrowserConnections::temporary_path() const { return fs::path(store_path_).replace_extension("tmp"); }
fs::path BrowserConnections::marker_path() const { return fs::path(store_path_).replace_extension("seen"); }

// Loads all or nothing: one bad entry refuses the whole store, because the next save would write a
// shortened list over the others. Only a store that does not exist gives an empty list.
Result<BrowserConnectionsHandle> load_pair_store(const fs::path& store_path, ConnectorClock clock) {
  std::vector<Pair> pairs;
  struct stat info {};
  if (::stat(store_path.c_str(), &info) == 0) {
    const auto sealed = read_bounded(store_path, kMaxStoreBytes);
    if (!sealed) return make_error(kCannotReadStore);
    // This size test tells a store that was cut off while reading from one read to its end.
    if (sealed->size() > kMaxStoreBytes) return make_error(kStoreTooLarge);
    auto text = platform::unseal_for_user(std::vector<std::uint8_t>(sealed->begin(), sealed->end()));
    if (!text) return text.error();
    const auto document = parse_without_repeats(*text);
    if (!document || !document->is_array()) return make_error(kCannotReadStore);
    for (const auto& entry : *document) {
      auto pair = read_pair(entry);
      if (!pair) return make_error(kCannotReadStore);
      pairs.push_back(std::move(*pair));
    }
    if (pairs.size() > kMaxPairs) return make_error(kInvalidStore);
    for (const auto& pair : pairs)
      if (!decode_key_hex(pair.key) || !parse_uuid(pair.id)) return make_error(kInvalidStore);
  } else if (errno != ENOENT) {
    // Anything but "not there" may hide a store that exists: refuse rather than start empty.
    return make_error(kCannotReadStore);
  }
  // Built with 0 first, because the marker's path comes from the state itself; the real times are
  // filled in right after.
  auto state = std::make_shared<BrowserConnections>(store_path, std::move(pairs), 0, std::move(clock));
  const std::uint64_t seen = read_marker(state->marker_path());
  state->last_seen = seen;
  state->last_marked = seen;
  return state;
}

// Replaces the store by writing a sealed temporary file, flushing it and renaming it over the old
// one, so a crash leaves the old list or the new one. Both callers here hold the browsers lock,
// which keeps two saves from writing the same temporary file at once.
Result<void> save_pair_store(const BrowserConnections& state, std::span<const Pair> pairs) {
  const std::string text = pairs_json(pairs);
  auto sealed = platform::seal_for_user(std::vector<std::uint8_t>(text.begin(), text.end()));
  if (!sealed) return sealed.error();

  const fs::path temporary = state.temporary_path();
  // O_NOFOLLOW refuses a symbolic link in the file's place. The mode given here applies only when
  // the file is created.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return make_error(kCannotSaveStore);
  // An earlier file of ours may have other bits; the store is the user's alone.
  const bool written = ::fchmod(fd, 0600) == 0 && write_all(fd, sealed->data(), sealed->size()) && ::fsync(fd) == 0;
  // close comes first in the test so that it runs even after a failed write, and its own error
  // counts as a failed save.
  if (::close(fd) != 0 || !written) return make_error(kCannotSaveStore);
  if (::rename(temporary.c_str(), state.store_path().c_str()) != 0) return make_error(kCannotSaveStore);
  // The rename itself must survive a crash too.
  const int dir = ::open(state.store_path().parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // By now the new store is in place, so a directory that cannot be opened does not fail the save.
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return {};
}

Result<std::string> pair_browser(BrowserConnections& state, std::string_view name, std::string_view install) {
  const std::string_view trimmed = base::trim_white_space(name);
  if (trimmed.empty() || trimmed.size() > kMaxNameBytes) return make_error(kNameYourBrowser);
  // The check at pairing keeps ids that break the form out of the store, where they are later
  // compared as plain text.
  if (!is_install_id(install)) return make_error(kInvalidInstall);

  // Drawn before the lock: a failing random source must not leave the list refused.
  Pair pair{random_uuid(true), std::string(trimmed), random_uuid(false) + random_uuid(false), 0, std::string(install)};

  auto browsers = state.browsers.lock();
  if (!browsers) return make_error(kConnectionsUnavailable);
  std::vector<Pair> next;
  // Pairing again from the same install replaces its earlier entry. Without an install id nothing
  // can be matched, so all entries stay.
  for (const auto& existing : **browsers)
    if (install.empty() || existing.install != install) next.push_back(existing);
  // Counted after the replaced entry is gone, so a browser can pair again even when the list is
  // full.
  if (next.size() >= kMaxPairs) return make_error(kRemoveOldBrowser);
  pair.created = state.clock().unix_now();
  // The code is put together before the pair is moved into the list. It is the hyphenated id, a
  // colon and 64 hex digits of key, from two 32-digit halves.
  std::string code = pair.id + ":" + pair.key;
  next.push_back(std::move(pair));
  // The file is saved before the list in memory changes, so a failed save leaves the old pairs in
  // force and hands out no code.
  if (auto saved = save_pair_store(state, next); !saved) return saved.error();
  **browsers = std::move(next);
  return code;
}

// An id that is not in the list is no error: the same list is saved again and the call succeeds.
Result<void> revoke_browser(BrowserConnections& state, std::string_view id) {
  auto browsers = state.browsers.lock();
  if (!browsers) return make_error(kConnectionsUnavailable);
  std::vector<Pair> next;
  for (const auto& existing : **browsers)
    if (existing.id != id) next.push_back(existing);
  if (auto saved = save_pair_store(state, next); !saved) return saved.error();
  **browsers = std::move(next);
  return {};
}

Result<ConnectorStatus> connector_status(BrowserConnections& state) {
  auto browsers = state.browsers.lock();
  if (!browsers) return make_error(kConnectionsUnavailable);
  ConnectorStatus answer;
  // Key and install id are left out of the answer.
  for (const auto& pair : **browsers) answer.browsers.push_back({pair.id, pair.name, pair.created});
  // The status lock is taken while the browsers lock is held. Code that needs both must take them
  // in this order, or two threads could wait for each other.
  auto status = state.status.lock();
  if (!status) return make_error(kConnectionsUnavailable);
  answer.status = **status;
  answer.last_seen = state.last_seen.load();
  return answer;
}

// Key and id must both match. A list that cannot be locked counts as not paired, so the answer in
// doubt is no.
bool is_still_paired(BrowserConnections& state, const Pair& pair) {
  auto browsers = state.browsers.lock();
  if (!browsers) return false;
  for (const auto& existing : **browsers)
    if (existing.id == pair.id && existing.key == pair.key) return true;
  return false;
}

void mark_connector_seen(BrowserConnections& state) {
  const std::uint64_t now = state.clock().unix_now();
  // The time in memory moves with each call, while the file is rewritten at most once per
  // interval.
  state.last_seen = now;
  const std::uint64_t marked = state.last_marked.load();
  // A clock set back gives 0 instead of wrapping round to a huge gap, so no marker is written
  // until the clock is a full interval past the last mark.
  const std::uint64_t since = now > marked ? now - marked : 0;
  if (since < kMarkerInterval) return;
  // Noted before the file is opened, so a marker that cannot be written is tried again only after
  // the next interval, not on each request.
  state.last_marked = now;
  const int fd = ::open(state.marker_path().c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return;
  const std::string text = std::to_string(now);
  write_all(fd, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
  ::close(fd);
}

}  // namespace app_lib::connector
