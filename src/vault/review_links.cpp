// Storing review links.
#include "vault/review_links.hpp"

#include <array>
#include <cassert>

#include "base/ascii.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"

namespace app_lib::vault {

namespace {

// Turns the page's JSON into review links, checks how their job ids are written and inserts them
// as one batch. link_reviews refuses oversized batches before it takes the vault lock. Inside the
// transaction it calls uuid_text_fault on each link just before that link's insert. The first
// error ends the loop, so no later link is checked or tried.
constexpr std::string_view kUrnPrefix = "urn:uuid:";
constexpr std::array<std::size_t, 5> kGroupLengths = {8, 4, 4, 4, 12};

// The character at a byte offset, whole, for the message (the text is UTF-8 from JSON).
std::string character_at(std::string_view text, std::size_t at) {
  std::size_t skip = 1;
  const std::size_t width = utf8_char_at(text, at, skip);
  return std::string(text.substr(at, width == 0 ? skip : width));
}

}  // namespace

Result<std::vector<ReviewLink>> read_review_links(const nlohmann::json& value) {
  if (!value.is_array()) return make_error(json_read::invalid_type(value, "a sequence"));
  std::vector<ReviewLink> links;
  links.reserve(value.size());
  for (const nlohmann::json& element : value) {
    auto link = read_review_link(element);
    if (!link) return link.error();
    links.push_back(std::move(*link));
  }
  return links;
}

// Strips one wrapper, then checks characters, length and groups in that order, so a text with
// several faults reports only the first. The prefix must match in lower case; "URN:uuid:..." fails
// as an invalid character at position 1.
std::optional<std::string> uuid_text_fault(std::string_view text) {
  // Where the digits start inside the text, for positions that count from the text's start.
  std::size_t offset = 0;
  std::string_view body = text;
  bool wrapped = false;
  if (body.starts_with(kUrnPrefix)) {
    offset = kUrnPrefix.size();
    body.remove_prefix(kUrnPrefix.size());
    wrapped = true;
  } else if (body.size() >= 2 && body.front() == '{' && body.back() == '}') {
    offset = 1;
    body = body.substr(1, body.size() - 2);
    wrapped = true;
  }
  // Everything before the first fault is one-byte ASCII, so the byte offset doubles as the
  // character position. For "{g}" the fault is at i = 0 with offset 1, reported as position 2.
  for (std::size_t i = 0; i < body.size(); ++i)
    if (body[i] != '-' && !base::is_ascii_hex_digit(body[i]))
      return "invalid character: expected a hexadecimal digit or a hyphen, found `" + character_at(text, offset + i) +
             "` at position " + std::to_string(offset + i + 1);
  // Only bare text may omit the hyphens. 32 digits in braces go on to the group check and are
  // refused there as 1 group.
  if (body.find('-') == std::string_view::npos && !wrapped) {
    if (body.size() == 32) return std::nullopt;
    return "invalid length: expected 32 hexadecimal digits or a hyphenated UUID of 36 characters, found " +
           std::to_string(text.size()) + " characters";
  }
  std::array<std::size_t, 5> lengths{};
  std::size_t groups = 1, current = 0;
  for (char c : body) {
    if (c == '-') {
      // Groups past the fifth are still counted for the message but have no slot, so this test
      // keeps the write inside the array.
      if (groups <= lengths.size()) lengths[groups - 1] = current;
      ++groups;
      current = 0;
    } else {
      ++current;
    }
  }
  if (groups <= lengths.size()) lengths[groups - 1] = current;
  if (groups != kGroupLengths.size())
    return "invalid group count: expected 5 groups separated by hyphens, found " + std::to_string(groups);
  for (std::size_t g = 0; g < kGroupLengths.size(); ++g)
    if (lengths[g] != kGroupLengths[g])
      return "invalid group length in group " + std::to_string(g + 1) + ": expected " +
             std::to_string(kGroupLengths[g]) + " digits, found " + std::to_string(lengths[g]);
  assert(is_uuid_text(text));
  return std::nullopt;
}

Result<void> link_reviews(Vault& vault, const std::vector<ReviewLink>& links) {
  assert(!vault.held_here());
  if (links.size() > kMaxReviewLinks) return make_error(kReviewBatchTooLarge);
  for (const ReviewLink& link : links)
    if (link.account.size() > kReviewAccountBound || link.title.size() > kReviewTitleBound)
      return make_error(kReviewBatchTooLarge);

  auto lock = vault.lock();
  if (!lock) return lock.error();
  sql::Connection& db = **lock;
  return in_transaction(db, [&]() -> Result<void> {
    auto insert = db.prepare("INSERT OR IGNORE INTO review_links VALUES(?,?,?,?)");
    if (!insert) return insert.error();
    for (const ReviewLink& link : links) {
      // A bad job id in the third link returns after two inserts have run; undoing those is left
      // to the surrounding transaction.
      if (auto fault = uuid_text_fault(link.job_id)) return make_error(*fault);
      // OR IGNORE keeps a stored link and its title; a missing reference still breaks the
      // foreign key and ends the whole batch.
      auto done = insert->bind_all(link.item_id, link.account, link.job_id, link.title);
      if (done) done = insert->run();
      if (!done) return done;
      // SQLite takes no new bindings on a statement that has run until it is reset.
      insert->reset();
    }
    return {};
  });
}

}  // namespace app_lib::vault
