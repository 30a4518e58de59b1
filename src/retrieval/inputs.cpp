/*
 * Turns the page's JSON into typed inputs, puts defaults and limits in place, and converts a day's
 * counts between text and a map. The readers stop at the first bad field, so a caller gets a
 * complete value or one message. Checking for repeated fields is a separate pass over the raw
 * text, driven by parser callbacks. Counts leave through counts_text and return through
 * read_counts, with counts_for_day deciding whether stored ones still apply; the vault-backed
 * store at the end moves that text without looking inside it.
 */
#include "retrieval/inputs.hpp"

#include <array>
#include <limits>
#include <set>

#include "base/json_document.hpp"
#include "base/json_string.hpp"
#include "base/white_space.hpp"
#include "vault/records.hpp"
#include "vault/settings.hpp"

namespace app_lib::retrieval {

namespace json_read = vault::json_read;
using Json = nlohmann::json;

namespace {

// A present text field; null and every other kind are refused.
std::optional<std::string> take_text(const Json& v, std::string& into) {
  if (!v.is_string()) return json_read::invalid_type(v, "a string");
  into = v.get<std::string>();
  return std::nullopt;
}

// Null clears the field, which leaves it as if the key were absent. The value is read at 64 bits
// and compared with the target's maximum before narrowing, so 4,294,967,296 for a 32-bit field is
// refused instead of becoming 0.
template <class Unsigned>
std::optional<std::string> take_number(const Json& v, std::optional<Unsigned>& into, const char* expected) {
  if (v.is_null()) {
    into.reset();
    return std::nullopt;
  }
  if (v.is_number_unsigned()) {
    const std::uint64_t n = v.get<std::uint64_t>();
    if (n > std::numeric_limits<Unsigned>::max()) return json_read::invalid_value(v, expected);
    into = Unsigned(n);
    return std::nullopt;
  }
  // A negative integer is the right kind with a wrong value, so it gets the value message. A
  // fraction, even 5.0, is held as a float and falls through to the type message.
  if (v.is_number_integer()) return json_read::invalid_value(v, expected);  // negative
  return json_read::invalid_type(v, expected);
}

Result<ItemInput> read_item_input(const Json& value) {
  if (!value.is_object()) return make_error(json_read::invalid_type(value, "struct ItemInput"));
  ItemInput item;
  for (const auto& [key, v] : value.items()) {
    std::string* field = key == "id"      ? &item.id
                         : key == "title" ? &item.title
                         : key == "doi"   ? &item.doi
                         : key == "pmid"  ? &item.pmid
                         : key == "pmcid" ? &item.pmcid
                                          : nullptr;
    // Skipped before the type check, so an unknown key may hold a value of any kind.
    if (field == nullptr) continue;
    if (auto fault = take_text(v, *field)) return make_error(*fault);
  }
  return item;
}

}  // namespace

Result<std::vector<ItemInput>> read_item_inputs(const Json& value) {
  if (!value.is_array()) return make_error(json_read::invalid_type(value, "a sequence"));
  std::vector<ItemInput> items;
  items.reserve(value.size());
  for (const Json& element : value) {
    auto item = read_item_input(element);
    // One bad element fails the whole list; the papers read before it are dropped with the vector.
    if (!item) return item.error();
    items.push_back(std::move(*item));
  }
  return items;
}

Result<SettingsInput> read_settings_input(const Json& value) {
  if (!value.is_object()) return make_error(json_read::invalid_type(value, "struct SettingsInput"));
  SettingsInput settings;
  for (const auto& [key, v] : value.items()) {
    // Stays empty for a key that matches no branch, so that key is passed over.
    std::optional<std::string> fault;
    if (key == "delay_seconds")
      fault = take_number(v, settings.delay_seconds, "u64");
    else if (key == "daily_cap")
      fault = take_number(v, settings.daily_cap, "u32");
    else if (key == "pdf_wait_seconds")
      fault = take_number(v, settings.pdf_wait_seconds, "u64");
    else if (key == "library_link")
      fault = take_text(v, settings.library_link);
    else if (key == "day")
      fault = take_text(v, settings.day);
    if (fault) return make_error(*fault);
  }
  return settings;
}

// Keeps a stack with one Level per open object or array while the parser runs. For
// {"settings":{"day":"a","day":"b"}} and key "settings", the outer object is no record, its key
// sets top_key, the inner object opens as a record, and the second "day" fails to insert and is
// reported.
std::optional<std::string> repeated_field(std::string_view payload_text, std::string_view key) {
  struct Level {
    bool object = false;
    bool record = false;  // an object whose keys are the record's fields
    std::set<std::string> keys;
  };
  std::vector<Level> open;
  std::string top_key;
  std::optional<std::string> repeated;
  const auto opened = [&](bool object) {
    Level level;
    level.object = object;
    // The new level is pushed only afterwards, so open holds just the enclosing ones here. One
    // enclosing level means the object is the value itself; two, the inner being an array, means
    // it is an element of the list. Objects nested deeper are not records and their repeats are
    // ignored.
    const bool under_key = open.size() >= 1 && top_key == key;
    level.record = object && under_key && (open.size() == 1 || (open.size() == 2 && !open[1].object));
    open.push_back(std::move(level));
  };
  Json::parser_callback_t watch = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: opened(true); break;
      case Json::parse_event_t::array_start: opened(false); break;
      case Json::parse_event_t::object_end:
      case Json::parse_event_t::array_end:
        if (!open.empty()) open.pop_back();
        break;
      case Json::parse_event_t::key: {
        if (open.empty()) break;
        const std::string name = parsed.get<std::string>();
        // Only keys of the outermost object change top_key, so it keeps naming the current member
        // while nested values open and close.
        if (open.size() == 1) top_key = name;
        Level& level = open.back();
        if (level.record && !level.keys.insert(name).second && !repeated) repeated = name;
        break;
      }
      default: break;
    }
    return true;
  };
  // With exceptions off, malformed text ends the parse quietly, and a repeat noticed before that
  // point is still reported.
  const Json parsed = Json::parse(payload_text, watch, /*allow_exceptions=*/false);
  (void)parsed;
  if (!repeated) return std::nullopt;
  return json_read::duplicate_field(*repeated);
}

RunSettings resolve_settings(const SettingsInput& input) {
  RunSettings settings;
  // The default goes in before the limit applies: an absent delay becomes 20, while an explicit 0
  // becomes 10.
  settings.delay_seconds = std::max(input.delay_seconds.value_or(kDefaultDelaySeconds), kMinDelaySeconds);
  const std::uint32_t cap = input.daily_cap.value_or(kDefaultDailyCap);
  // Zero is raised to 1 and not taken as absent, which would give 100; 900 comes down to 500.
  settings.daily_cap = cap == 0 ? 1 : std::min(cap, kMaxDailyCap);
  settings.pdf_wait_seconds =
      std::clamp(input.pdf_wait_seconds.value_or(kDefaultPdfWaitSeconds), kMinPdfWaitSeconds, kMaxPdfWaitSeconds);
  settings.library_link = std::string(base::trim_white_space(input.library_link));
  settings.day = input.day;
  return settings;
}

// The map's order makes equal counts give equal text. Day and domain names go through the JSON
// string writer because they may hold characters that need escaping.
std::string counts_text(const Counts& counts) {
  std::string out = "{\"day\":";
  base::write_json_string(out, counts.day);
  out += ",\"domains\":{";
  bool first = true;
  for (const auto& [domain, count] : counts.domains) {
    if (!first) out += ',';
    first = false;
    base::write_json_string(out, domain);
    out += ':';
    out += std::to_string(count);
  }
  out += "}}";
  return out;
}

std::optional<Counts> read_counts(std::string_view text) {
  auto parsed = base::parse_json_document(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto day = parsed->find("day");
  const auto domains = parsed->find("domains");
  // Each end test comes before the iterator is dereferenced, so a missing key gives nullopt.
  if (day == parsed->end() || !day->is_string() || domains == parsed->end() || !domains->is_object())
    return std::nullopt;
  Counts counts;
  counts.day = day->get<std::string>();
  for (const auto& [domain, count] : domains->items()) {
    // A single count that is negative, fractional or too large rejects the whole text. The kind is
    // tested first because get would otherwise convert a fraction without complaint.
    if (!count.is_number_unsigned() || count.get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
      return std::nullopt;
    counts.domains.emplace(domain, std::uint32_t(count.get<std::uint64_t>()));
  }
  return counts;
}

// Unreadable text and another day's counts end the same way: the asked day with no domains. Days
// are compared as plain strings.
Counts counts_for_day(std::string_view stored_text, std::string_view day) {
  auto stored = read_counts(stored_text);
  if (stored && stored->day == day) return *std::move(stored);
  Counts fresh;
  fresh.day = std::string(day);
  return fresh;
}

namespace {

class VaultCountsStore final : public CountsStore {
 public:
  explicit VaultCountsStore(vault::VaultHandle vault) : vault_(std::move(vault)) {}
  std::string load_counts() override {
    // A load without a value becomes empty text, so callers handle one kind of result and cannot
    // tell a failure from a stored empty text.
    auto text = vault::get_setting(*vault_, kCountsSetting);
    return text ? std::move(text).value() : std::string();
  }
  void save_counts(std::string_view text) override { (void)vault::set_setting(*vault_, kCountsSetting, text); }

 private:
  vault::VaultHandle vault_;
};

}  // namespace

std::shared_ptr<CountsStore> vault_counts_store(vault::VaultHandle vault) {
  return std::make_shared<VaultCountsStore>(std::move(vault));
}

}  // namespace app_lib::retrieval
