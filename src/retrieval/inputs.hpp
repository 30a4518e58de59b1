// What a run is started with and what it counts: the papers (ItemInput) and settings
// (SettingsInput) of retrieval_start as read from the page's JSON, the settings a run keeps
// once resolved, and the per-publisher counts of one day with their stored form.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "vault/vault.hpp"

namespace app_lib::retrieval {

// One chosen paper; every field is text, empty when absent.
struct ItemInput {
  std::string id;
  std::string title;
  std::string doi;
  std::string pmid;
  std::string pmcid;
};

// The settings of one run as the page sent them; numbers absent or null are nullopt.
struct SettingsInput {
  std::optional<std::uint64_t> delay_seconds;
  std::optional<std::uint32_t> daily_cap;
  std::optional<std::uint64_t> pdf_wait_seconds;
  std::string library_link;
  std::string day;
};

// Readers of parsed values. Only the snake_case field names are fields; other keys are
// ignored. A present string field must be a JSON string; a present number must be null or
// an integer in its range. The messages are the argument reader's ("invalid type: ...").
Result<std::vector<ItemInput>> read_item_inputs(const nlohmann::json& value);
Result<SettingsInput> read_settings_input(const nlohmann::json& value);

// A parsed value has kept only the last of repeated keys, so repeats are found in the text:
// the first field named twice in the record under `key` of the payload object (the value
// itself when it is an object, each element when it is an array), as "duplicate field `x`".
std::optional<std::string> repeated_field(std::string_view payload_text, std::string_view key);

inline constexpr std::uint64_t kDefaultDelaySeconds = 20;
inline constexpr std::uint64_t kMinDelaySeconds = 10;
inline constexpr std::uint32_t kDefaultDailyCap = 100;
inline constexpr std::uint32_t kMaxDailyCap = 500;
inline constexpr std::uint64_t kDefaultPdfWaitSeconds = 60;
inline constexpr std::uint64_t kMinPdfWaitSeconds = 20;
inline constexpr std::uint64_t kMaxPdfWaitSeconds = 180;

// What a run keeps. The delay has no upper bound: every use of it saturates.
struct RunSettings {
  std::string library_link;
  std::string day;
  std::uint64_t delay_seconds = kDefaultDelaySeconds;
  std::uint64_t pdf_wait_seconds = kDefaultPdfWaitSeconds;
  std::uint32_t daily_cap = kDefaultDailyCap;
};

// Delay at least 10 s, cap 1..500, PDF wait 20..180 s, link trimmed, day as given. Never fails.
RunSettings resolve_settings(const SettingsInput& input);

// Papers counted against each publisher domain on one day.
struct Counts {
  std::string day;
  std::map<std::string, std::uint32_t> domains;  // byte-wise ascending
  bool operator==(const Counts&) const = default;
};

inline constexpr const char* kCountsSetting = "retrieval_counts";

// {"day":...,"domains":{...}} without white space, domains in ascending order.
std::string counts_text(const Counts& counts);
// The stored text read back: both keys required in any order, other keys ignored, counts
// 0..4,294,967,295, nothing but white space after the value; anything else is nullopt.
std::optional<Counts> read_counts(std::string_view text);
// The counts a run on `day` starts from: the stored ones when they are of that day, else none.
Counts counts_for_day(std::string_view stored_text, std::string_view day);

// Where the counts text is kept between runs. A failure is nobody's business but the
// store's: load gives empty text and save gives up quietly.
class CountsStore {
 public:
  virtual ~CountsStore() = default;
  virtual std::string load_counts() = 0;
  virtual void save_counts(std::string_view text) = 0;
};

// The program's store: the vault setting retrieval_counts. Takes the vault lock inside, so
// the caller may hold the Retrieval lock but never the vault's.
std::shared_ptr<CountsStore> vault_counts_store(vault::VaultHandle vault);

}  // namespace app_lib::retrieval
