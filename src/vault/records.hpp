// The library's records as they cross to the page: plain values, written as compact JSON
// with their keys in declaration order and every field present, and the two that the page
// sends back (Item, ReviewLink) read with the messages the page shows inside the argument
// error of the command.
//
// The writers are hand-written: the listing writes the whole library at once, and a
// tree of JSON values for a hundred thousand items would cost more than the reads.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_string.hpp"
#include "base/result.hpp"
#include "vault/sqlite.hpp"

namespace app_lib::vault {

struct Item {
  std::string id;
  std::string title;
  std::string authors;
  std::string year;
  std::string doi;
  std::string abstract_text;
  std::string collection;
  std::string filename;
  std::int64_t size = 0;
  std::string hash;
  std::string added;
  std::string journal;
  std::string url;
  std::string citation_json;  // JSON carried as text, never nested
  std::vector<std::string> collection_ids;
  bool operator==(const Item&) const = default;
};

struct Collection {
  std::string id;
  std::string name;
  bool pinned = false;
  std::string last_used;
  bool operator==(const Collection&) const = default;
};

struct ImportSummary {
  std::uint64_t added = 0;
  std::uint64_t duplicates = 0;
  std::uint64_t linked = 0;
  std::vector<std::string> errors;
  bool operator==(const ImportSummary&) const = default;
};

struct DeleteSummary {
  std::uint64_t deleted = 0;
  std::uint64_t kept = 0;
  bool operator==(const DeleteSummary&) const = default;
};

struct ReviewLink {
  std::string item_id;
  std::string account;
  std::string job_id;
  std::string title;
  bool operator==(const ReviewLink&) const = default;
};

struct VaultSnapshot {
  std::vector<Item> items;
  std::vector<Collection> collections;
  std::vector<ReviewLink> links;
  std::string root;
  std::string watch_folder;
  std::string watch_error;
};

// ---- writing: compact JSON, appended to out.
using base::write_json_string;
void write_json(std::string& out, const Item& item);
void write_json(std::string& out, const Collection& collection);
void write_json(std::string& out, const ImportSummary& summary);
void write_json(std::string& out, const DeleteSummary& summary);
void write_json(std::string& out, const ReviewLink& link);
void write_json(std::string& out, const VaultSnapshot& snapshot);

template <class Record>
std::string to_json_text(const Record& record) {
  std::string out;
  write_json(out, record);
  return out;
}

// ---- reading from the page's JSON.
// An object (keys examined in ascending byte order, unknown keys skipped, then the first
// field without a value reported in declaration order) or an array of the fields in order.
Result<Item> read_item(const nlohmann::json& value);
Result<ReviewLink> read_review_link(const nlohmann::json& value);
// The same from JSON text, where a field given twice is refused with "duplicate field `{}`"
// (a parsed value has already kept only the last of them).
Result<Item> read_item_text(std::string_view json_text);

// The reading's wording, shared with the other readers of page input.
namespace json_read {
std::string describe(const nlohmann::json& value);  // "null", "string \"a\"", "map" ...
std::string invalid_type(const nlohmann::json& found, std::string_view expected);
std::string invalid_value(const nlohmann::json& found, std::string_view expected);
std::string invalid_length(std::size_t length, std::string_view expected);
std::string missing_field(std::string_view field);
std::string duplicate_field(std::string_view field);
inline constexpr const char* kI64 = "i64";
}  // namespace json_read

// ---- rows of the vault's tables (column positions as in the listing's statements).
Result<Item> item_from_row(const sql::Statement& row);
Result<Collection> collection_from_row(const sql::Statement& row);
Result<ReviewLink> review_link_from_row(const sql::Statement& row);

}  // namespace app_lib::vault
