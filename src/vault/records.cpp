// Writing the library's records as compact JSON, reading the two the page sends, and filling
// them from rows.
#include "vault/records.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>
#include <optional>
#include <set>

#include "base/json_describe.hpp"
#include "vault/text.hpp"

namespace app_lib::vault {

using Json = nlohmann::json;

// ---------------------------------------------------------------- writing

namespace {

// Appends the text as it stands, with no escaping, so a caller passes a literal that already holds
// its quotation marks, its colon and the leading comma or brace. A key that needed escaping would
// break the JSON here.
void write_key(std::string& out, const char* key_with_quotes_and_colon) { out += key_with_quotes_and_colon; }

void write_uint(std::string& out, std::uint64_t value) { out += std::to_string(value); }

void write_texts(std::string& out, const std::vector<std::string>& texts) {
  out += '[';
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The comma goes before each element but the first, so an empty list comes out as "[]" and no
    // comma trails.
    if (i > 0) out += ',';
    write_json_string(out, texts[i]);
  }
  out += ']';
}

// The same bracket and comma pattern for whole records. The write_json overload is picked by the
// element type, so a new kind of record needs its own overload before it can be listed.
template <class Record>
void write_list(std::string& out, const std::vector<Record>& records) {
  out += '[';
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) out += ',';
    write_json(out, records[i]);
  }
  out += ']';
}

// Roughly what an item takes when written, so the listing's reply grows once.
std::size_t item_size_hint(const Item& item) {
  // The fixed part of an item, its keys, quotation marks, brackets and a size of up to 20
  // characters, comes to about 211 bytes, so 260 leaves some room for escapes in the texts.
  std::size_t n = 260 + item.id.size() + item.title.size() + item.authors.size() + item.year.size() + item.doi.size() +
                  item.abstract_text.size() + item.collection.size() + item.filename.size() + item.hash.size() +
                  item.added.size() + item.journal.size() + item.url.size() + item.citation_json.size();
  // Three more bytes for each id: two quotation marks and a comma.
  for (const std::string& c : item.collection_ids) n += c.size() + 3;
  return n + item.citation_json.size() / 4;  // its quotation marks are escaped
}

}  // namespace

// Appends to what out already holds. The keys are those of kItemFields, all of them written even
// when empty, because read_record refuses an object that lacks one.
void write_json(std::string& out, const Item& item) {
  write_key(out, "{\"id\":");
  write_json_string(out, item.id);
  write_key(out, ",\"title\":");
  write_json_string(out, item.title);
  write_key(out, ",\"authors\":");
  write_json_string(out, item.authors);
  write_key(out, ",\"year\":");
  write_json_string(out, item.year);
  write_key(out, ",\"doi\":");
  write_json_string(out, item.doi);
  write_key(out, ",\"abstract_text\":");
  write_json_string(out, item.abstract_text);
  write_key(out, ",\"collection\":");
  write_json_string(out, item.collection);
  write_key(out, ",\"filename\":");
  write_json_string(out, item.filename);
  write_key(out, ",\"size\":");
  // The size is signed; write_uint would turn a negative one into a huge number.
  out += std::to_string(item.size);
  write_key(out, ",\"hash\":");
  write_json_string(out, item.hash);
  write_key(out, ",\"added\":");
  write_json_string(out, item.added);
  write_key(out, ",\"journal\":");
  write_json_string(out, item.journal);
  write_key(out, ",\"url\":");
  write_json_string(out, item.url);
  write_key(out, ",\"citation_json\":");
  // The citation is JSON itself but is written as a string, escaped, and take_item_field reads it
  // back as text without parsing it.
  write_json_string(out, item.citation_json);
  write_key(out, ",\"collection_ids\":");
  write_texts(out, item.collection_ids);
  out += '}';
}

void write_json(std::string& out, const Collection& collection) {
  write_key(out, "{\"id\":");
  write_json_string(out, collection.id);
  write_key(out, ",\"name\":");
  write_json_string(out, collection.name);
  write_key(out, ",\"pinned\":");
  out += collection.pinned ? "true" : "false";
  write_key(out, ",\"last_used\":");
  write_json_string(out, collection.last_used);
  out += '}';
}

void write_json(std::string& out, const ImportSummary& summary) {
  write_key(out, "{\"added\":");
  write_uint(out, summary.added);
  write_key(out, ",\"duplicates\":");
  write_uint(out, summary.duplicates);
  write_key(out, ",\"linked\":");
  write_uint(out, summary.linked);
  write_key(out, ",\"errors\":");
  write_texts(out, summary.errors);
  out += '}';
}

void write_json(std::string& out, const DeleteSummary& summary) {
  write_key(out, "{\"deleted\":");
  write_uint(out, summary.deleted);
  write_key(out, ",\"kept\":");
  write_uint(out, summary.kept);
  out += '}';
}

// Writes the four keys of kLinkFields, so read_review_link accepts the result.
void write_json(std::string& out, const ReviewLink& link) {
  write_key(out, "{\"item_id\":");
  write_json_string(out, link.item_id);
  write_key(out, ",\"account\":");
  write_json_string(out, link.account);
  write_key(out, ",\"job_id\":");
  write_json_string(out, link.job_id);
  write_key(out, ",\"title\":");
  write_json_string(out, link.title);
  out += '}';
}

void write_json(std::string& out, const VaultSnapshot& snapshot) {
  // The hint only sizes the buffer: one that is too low costs another growth of the string, never
  // a wrong reply. Items are measured one by one because their texts vary widely, while
  // collections and links get a flat 160 and 200 bytes each.
  std::size_t hint = 200 + snapshot.root.size() + snapshot.watch_folder.size() + snapshot.watch_error.size();
  for (const Item& item : snapshot.items) hint += item_size_hint(item);
  hint += snapshot.collections.size() * 160 + snapshot.links.size() * 200;
  // reserve takes a total capacity, so what out already holds is added to the hint.
  out.reserve(out.size() + hint);
  write_key(out, "{\"items\":");
  write_list(out, snapshot.items);
  write_key(out, ",\"collections\":");
  write_list(out, snapshot.collections);
  write_key(out, ",\"links\":");
  write_list(out, snapshot.links);
  write_key(out, ",\"root\":");
  write_json_string(out, snapshot.root);
  write_key(out, ",\"watch_folder\":");
  write_json_string(out, snapshot.watch_folder);
  write_key(out, ",\"watch_error\":");
  write_json_string(out, snapshot.watch_error);
  out += '}';
}

// ---------------------------------------------------------------- reading

namespace json_read {

std::string describe(const Json& v) { return base::describe_json(v); }

// For a value of the wrong JSON kind; invalid_value is for one of the right kind that is out of
// range. take_i64 uses both.
std::string invalid_type(const Json& found, std::string_view expected) {
  return "invalid type: " + describe(found) + ", expected " + std::string(expected);
}
std::string invalid_value(const Json& found, std::string_view expected) {
  return "invalid value: " + describe(found) + ", expected " + std::string(expected);
}
std::string invalid_length(std::size_t length, std::string_view expected) {
  return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}
std::string missing_field(std::string_view field) { return "missing field `" + std::string(field) + "`"; }
std::string duplicate_field(std::string_view field) { return "duplicate field `" + std::string(field) + "`"; }

}  // namespace json_read

namespace {

// The order is part of the contract: a name's position is the case number in take_item_field and
// the place of the value when a record arrives as an array. Moving or inserting a name means
// renumbering the cases there.
constexpr std::array<const char*, 15> kItemFields = {
    "id",   "title", "authors", "year",    "doi", "abstract_text", "collection",    "filename",
    "size", "hash",  "added",   "journal", "url", "citation_json", "collection_ids"};
// Tied to the cases of take_link_field in the same way.
constexpr std::array<const char*, 4> kLinkFields = {"item_id", "account", "job_id", "title"};

// The take functions return nothing on success and the message on failure. A null is not a string,
// so it is refused rather than read as empty.
std::optional<std::string> take_text(const Json& v, std::string& into) {
  if (!v.is_string()) return json_read::invalid_type(v, "a string");
  into = v.get<std::string>();
  return std::nullopt;
}

std::optional<std::string> take_i64(const Json& v, std::int64_t& into) {
  // is_number_integer is true for unsigned numbers too, and the parser stores integers without a
  // minus sign as unsigned. This branch therefore gets the negative ones, which always fit.
  if (v.is_number_integer() && !v.is_number_unsigned()) {
    into = v.get<std::int64_t>();
    return std::nullopt;
  }
  if (v.is_number_unsigned()) {
    const std::uint64_t u = v.get<std::uint64_t>();
    // Checked before the cast: 9223372036854775807 passes, while 9223372036854775808 gets the
    // invalid value message instead of wrapping to a negative size.
    if (u > std::uint64_t(std::numeric_limits<std::int64_t>::max()))
      return json_read::invalid_value(v, json_read::kI64);
    into = std::int64_t(u);
    return std::nullopt;
  }
  // Fractions end here as well, even whole ones: 1.0 is stored as floating point and is refused.
  return json_read::invalid_type(v, json_read::kI64);
}

std::optional<std::string> take_texts(const Json& v, std::vector<std::string>& into) {
  if (!v.is_array()) return json_read::invalid_type(v, "a sequence");
  // Collected apart and moved over at the end, so a bad element leaves the target as it was.
  std::vector<std::string> out;
  out.reserve(v.size());
  for (const Json& e : v) {
    if (!e.is_string()) return json_read::invalid_type(e, "a string");
    out.push_back(e.get<std::string>());
  }
  into = std::move(out);
  return std::nullopt;
}

std::optional<std::string> take_item_field(Item& item, std::size_t index, const Json& v) {
  switch (index) {
    case 0: return take_text(v, item.id);
    case 1: return take_text(v, item.title);
    case 2: return take_text(v, item.authors);
    case 3: return take_text(v, item.year);
    case 4: return take_text(v, item.doi);
    case 5: return take_text(v, item.abstract_text);
    case 6: return take_text(v, item.collection);
    case 7: return take_text(v, item.filename);
    case 8: return take_i64(v, item.size);
    case 9: return take_text(v, item.hash);
    case 10: return take_text(v, item.added);
    case 11: return take_text(v, item.journal);
    case 12: return take_text(v, item.url);
    case 13: return take_text(v, item.citation_json);
    // Index 14, collection_ids. An index past the table would land here too, so callers must pass
    // one below the table's length.
    default: return take_texts(v, item.collection_ids);
  }
}

std::optional<std::string> take_link_field(ReviewLink& link, std::size_t index, const Json& v) {
  switch (index) {
    case 0: return take_text(v, link.item_id);
    case 1: return take_text(v, link.account);
    case 2: return take_text(v, link.job_id);
    default: return take_text(v, link.title);
  }
}

// One reading for both records: the fields' names, how a field is taken, and what the
// record is called in the messages.
template <class Record, std::size_t N, class Take>
Result<Record> read_record(const Json& value, const std::array<const char*, N>& fields, Take take,
                           const char* struct_name, const std::set<std::string>* repeated) {
  Record record;
  if (value.is_object()) {
    // Marks which fields have arrived, so that a missing one can be told from one that is present
    // but empty.
    std::array<bool, N> taken{};
    // The object keeps its keys sorted, so with several bad fields the one reported is the first
    // by name, not the first in the text.
    for (const auto& [key, v] : value.items()) {
      std::size_t index = N;
      for (std::size_t i = 0; i < N; ++i)
        if (key == fields[i]) index = i;
      // Unknown keys are skipped before the check for repeats, so an unknown key may also appear
      // twice.
      if (index == N) continue;
      // The value is taken before the repeat is looked up: if the last value of a repeated key has
      // the wrong type, the type message wins.
      if (auto fault = take(record, index, v)) return make_error(*fault);
      if (repeated != nullptr && repeated->count(key) > 0) return make_error(json_read::duplicate_field(key));
      taken[index] = true;
    }
    for (std::size_t i = 0; i < N; ++i)
      if (!taken[i]) return make_error(json_read::missing_field(fields[i]));
    return record;
  }
  // An array is read by position, in the order of the fields table, and must have exactly N
  // elements.
  if (value.is_array()) {
    for (std::size_t i = 0; i < N; ++i) {
      // Reached only after the elements before it were taken, so a bad type among them is reported
      // first. A link given as three good texts yields "invalid length 3, expected struct
      // ReviewLink with 4 elements".
      if (i >= value.size())
        return make_error(json_read::invalid_length(
            value.size(), std::string("struct ") + struct_name + " with " + std::to_string(N) + " elements"));
      if (auto fault = take(record, i, value[i])) return make_error(*fault);
    }
    if (value.size() > N) return make_error(json_read::invalid_length(value.size(), "fewer elements in array"));
    return record;
  }
  return make_error(json_read::invalid_type(value, std::string("struct ") + struct_name));
}

}  // namespace

Result<Item> read_item(const Json& value) {
  // No set of repeats is passed: a value that is already parsed holds each key once, so repeats
  // can no longer be seen. read_item_text finds them while parsing.
  return read_record<Item>(value, kItemFields, &take_item_field, "Item", nullptr);
}

Result<ReviewLink> read_review_link(const Json& value) {
  return read_record<ReviewLink>(value, kLinkFields, &take_link_field, "ReviewLink", nullptr);
}

Result<Item> read_item_text(std::string_view json_text) {
  // The parser keeps the last of repeated keys; note which keys of the outer object repeat.
  std::set<std::string> seen, repeated;
  Json::parser_callback_t note = [&](int depth, Json::parse_event_t event, Json& parsed) {
    // Depth 1 is the inside of the outermost object or array. Keys of nested objects come deeper
    // and are ignored, so the same name inside a nested value is no repeat.
    if (event == Json::parse_event_t::key && depth == 1) {
      const std::string key = parsed.get<std::string>();
      if (!seen.insert(key).second) repeated.insert(key);
    }
    // Returning false would make the parser discard the element; the callback only watches.
    return true;
  };
  Json value;
  try {
    value = Json::parse(json_text.begin(), json_text.end(), note);
  } catch (const Json::parse_error& e) { return make_error(e.what()); }
  // A repeated key becomes an error only here, once the whole text has parsed, and only if it
  // names a field of the item.
  return read_record<Item>(value, kItemFields, &take_item_field, "Item", &repeated);
}

// ---------------------------------------------------------------- rows

Result<Item> item_from_row(const sql::Statement& row) {
  Item item;
  // The row's columns must come in the order of kItemFields: eight texts, the size at 8, then five
  // texts at 9 to 13. collection_ids has no column here and stays empty.
  std::string* texts[] = {&item.id,  &item.title,         &item.authors,    &item.year,
                          &item.doi, &item.abstract_text, &item.collection, &item.filename};
  for (int i = 0; i < 8; ++i) {
    auto v = row.text_view(i);
    if (!v) return v.error();
    // Copies the characters, so the item doesn't depend on the row's view of them.
    texts[i]->assign(*v);
  }
  auto size = row.integer(8);
  if (!size) return size.error();
  item.size = *size;
  std::string* rest[] = {&item.hash, &item.added, &item.journal, &item.url, &item.citation_json};
  for (int i = 0; i < 5; ++i) {
    auto v = row.text_view(9 + i);
    if (!v) return v.error();
    rest[i]->assign(*v);
  }
  return item;
}

// Expects the columns id, name, pinned, last_used. The first one that can't be read ends the
// reading with its error, and no partly filled collection is returned.
Result<Collection> collection_from_row(const sql::Statement& row) {
  Collection c;
  auto id = row.text(0);
  if (!id) return id.error();
  auto name = row.text(1);
  if (!name) return name.error();
  auto pinned = row.boolean(2);
  if (!pinned) return pinned.error();
  auto last_used = row.text(3);
  if (!last_used) return last_used.error();
  c.id = std::move(*id);
  c.name = std::move(*name);
  c.pinned = *pinned;
  c.last_used = std::move(*last_used);
  return c;
}

Result<ReviewLink> review_link_from_row(const sql::Statement& row) {
  ReviewLink link;
  // Columns 0 to 3, in the order of kLinkFields.
  std::string* fields[] = {&link.item_id, &link.account, &link.job_id, &link.title};
  for (int i = 0; i < 4; ++i) {
    auto v = row.text_view(i);
    if (!v) return v.error();
    fields[i]->assign(*v);
  }
  return link;
}

}  // namespace app_lib::vault
