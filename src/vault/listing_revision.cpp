/*
 * Counts changes to the listed tables with temporary triggers and turns the count into part of a
 * validator text. install_listing_revision has to run first on a connection, because the validator
 * reads the table it creates and pausing raises that table's row and drops one of its triggers.
 * Pause and resume are a pair for one open transaction. The count is the middle part of the
 * validator, between the caller's run tag and SQLite's data version.
 */
#include "vault/listing_revision.hpp"

#include <cassert>
#include <string_view>

#include "vault/text.hpp"

namespace app_lib::vault {

namespace {

// The row is inserted only into an empty table, so running the batch again keeps the count already
// reached.
constexpr const char* kCounter =
    "CREATE TEMP TABLE IF NOT EXISTS listing_revision(n INTEGER NOT NULL);"
    "INSERT INTO temp.listing_revision SELECT 0 WHERE NOT EXISTS(SELECT 1 FROM temp.listing_revision);";

// Only these two settings are part of the listing.
constexpr const char* kListedSetting = "IN ('watch_folder','watch_error')";

// Creating and dropping both take the name from here, so pausing finds the trigger that was
// installed: items and INSERT give listing_revision_items_INSERT.
std::string trigger_name(std::string_view table, std::string_view event) {
  std::string name = "listing_revision_";
  return name.append(table).append("_").append(event);
}

std::string trigger(std::string_view table, std::string_view event, std::string_view when) {
  const std::string name = trigger_name(table, event);
  std::string sql = "CREATE TEMP TRIGGER IF NOT EXISTS ";
  sql.append(name).append(" AFTER ").append(event).append(" ON main.").append(table);
  if (!when.empty()) sql.append(" WHEN ").append(when);
  // SQLite takes no schema-qualified table name in an UPDATE inside a trigger, so the name stands
  // bare.
  sql.append(" BEGIN UPDATE listing_revision SET n=n+1; END;");
  return sql;
}

}  // namespace

Result<void> install_listing_revision(sql::Connection& db) {
  std::string batch = kCounter;
  for (std::string_view table : {"items", "collections", "collection_items", "review_links"})
    for (std::string_view event : {"INSERT", "UPDATE", "DELETE"}) batch += trigger(table, event, "");
  const std::string listed = kListedSetting;
  // An absent listed setting is listed as the empty text, so writing that first changes nothing
  // (the watched-folder pass writes its empty message at every start).
  batch += trigger("settings", "INSERT", "NEW.key " + listed + " AND NEW.value<>''");
  // IS NOT treats NULL as a value, where <> would give NULL and leave the trigger silent.
  batch += trigger(
      "settings", "UPDATE",
      "(OLD.key " + listed + " OR NEW.key " + listed + ") AND (OLD.key IS NOT NEW.key OR OLD.value IS NOT NEW.value)");
  batch += trigger("settings", "DELETE", "OLD.key " + listed + " AND OLD.value<>''");
  return db.execute_batch(batch.c_str());
}

Result<void> pause_item_insert_count(sql::Connection& db) {
  assert(db.in_transaction());
  // Only inserts into items stop counting row by row; updates and deletes there still raise the
  // counter.
  const std::string sql =
      "UPDATE temp.listing_revision SET n=n+1; DROP TRIGGER temp." + trigger_name("items", "INSERT");
  return db.execute_batch(sql.c_str());
}

Result<void> resume_item_insert_count(sql::Connection& db) {
  assert(db.in_transaction());
  return db.execute_batch(trigger("items", "INSERT", "").c_str());
}

Result<std::string> listing_validator(sql::Connection& db, const std::string& run_tag) {
  auto statement =
      db.prepare("SELECT (SELECT n FROM temp.listing_revision), (SELECT data_version FROM pragma_data_version)");
  if (!statement) return statement.error();
  if (auto row = statement->row(); !row) return row.error();
  auto revision = statement->integer(0);
  if (!revision) return revision.error();
  auto data_version = statement->integer(1);
  if (!data_version) return data_version.error();
  // Tag ab, count 7 and data version 3 give "ab-7-3".
  return run_tag + "-" + std::to_string(*revision) + "-" + std::to_string(*data_version);
}

std::string new_run_tag() {
  // A UUID's random bits, without the hyphens: quoted into an HTTP validator as it stands.
  std::string tag;
  for (char c : new_uuid())
    if (c != '-') tag.push_back(c);
  return tag;
}

}  // namespace app_lib::vault
