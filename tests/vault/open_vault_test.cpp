// Opening the vault on real files: a first start, the migrations from older vaults (and a
// failure inside the second one), a newer vault refused, leftovers cleaned, fingerprints.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <future>
#include <map>
#include <set>

#include "vault/errors.hpp"
#include "vault/import.hpp"
#include "vault/pdf_store.hpp"
#include "vault/vault.hpp"
#include "vault_fixture.hpp"

namespace app_lib::testing {
namespace {

using vault::open_vault;

// name, type, notnull, default, pk of each column, as SQLite reports them.
const std::map<std::string, Rows> kSchema = {
    {"items",
     {{"id", "TEXT", "0", "NULL", "1"},
      {"title", "TEXT", "1", "NULL", "0"},
      {"authors", "TEXT", "1", "''", "0"},
      {"year", "TEXT", "1", "''", "0"},
      {"doi", "TEXT", "1", "''", "0"},
      {"abstract_text", "TEXT", "1", "''", "0"},
      {"collection", "TEXT", "1", "''", "0"},
      {"filename", "TEXT", "1", "NULL", "0"},
      {"size", "INTEGER", "1", "NULL", "0"},
      {"hash", "TEXT", "1", "NULL", "0"},
      {"added", "TEXT", "1", "CURRENT_TIMESTAMP", "0"},
      {"journal", "TEXT", "1", "''", "0"},
      {"url", "TEXT", "1", "''", "0"},
      {"citation_json", "TEXT", "1", "''", "0"}}},
    {"settings", {{"key", "TEXT", "0", "NULL", "1"}, {"value", "TEXT", "1", "NULL", "0"}}},
    {"seen", {{"path", "TEXT", "0", "NULL", "1"}, {"fingerprint", "TEXT", "1", "NULL", "0"}}},
    {"review_links",
     {{"item_id", "TEXT", "1", "NULL", "1"},
      {"account", "TEXT", "1", "NULL", "2"},
      {"job_id", "TEXT", "1", "NULL", "3"},
      {"title", "TEXT", "1", "NULL", "0"}}},
    {"collections",
     {{"id", "TEXT", "0", "NULL", "1"},
      {"name", "TEXT", "1", "NULL", "0"},
      {"pinned", "INTEGER", "1", "0", "0"},
      {"last_used", "TEXT", "1", "''", "0"}}},
    {"collection_items", {{"collection_id", "TEXT", "1", "NULL", "1"}, {"item_id", "TEXT", "1", "NULL", "2"}}},
    {"files_in_flight", {{"name", "TEXT", "0", "NULL", "1"}}},
};

// The items table of the oldest vaults: the opening batch's, without the later columns.
constexpr const char* kVersion0Items =
    "CREATE TABLE items(id TEXT PRIMARY KEY, title TEXT NOT NULL, authors TEXT NOT NULL DEFAULT '', "
    "year TEXT NOT NULL DEFAULT '', doi TEXT NOT NULL DEFAULT '', abstract_text TEXT NOT NULL DEFAULT '', "
    "collection TEXT NOT NULL DEFAULT '', filename TEXT NOT NULL, size INTEGER NOT NULL, hash TEXT NOT NULL UNIQUE, "
    "added TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP);";

// Opens vaults from many starting states and checks what is on disk afterwards. A test lays out a
// state with raw SQLite and plain file calls, opens the vault, and looks at the result through the
// vault's connection or a fresh raw one. The schema number in user_version marks how far a
// migration got: 0 for the oldest vaults, 2 after the first step, 3 when current. Forked children
// play other running instances; where a test needs one to hold something, it reports by a byte
// through a pipe before the parent goes on. Children leave by _exit, so they never run the
// parent's remaining tests or teardown.
class OpenVault : public VaultFolder {
 protected:
  // A version-0 vault whose items carry the old free-text collection labels.
  void make_version_0(const std::vector<std::string>& labels) {
    // SQLite creates a missing database file but not a missing folder.
    fs::create_directories(root_);
    RawDatabase db(database());
    db.exec(kVersion0Items);
    int n = 0;
    for (const std::string& label : labels) {
      // Counts from 1, so the ids are item-1, item-2 and so on in the order of the labels.
      ++n;
      sqlite3_stmt* stmt = nullptr;
      // The label is bound and not pasted into the SQL, so its blanks and case reach the table
      // exactly as given.
      sqlite3_prepare_v2(db.raw(), "INSERT INTO items(id,title,collection,filename,size,hash) VALUES(?,?,?,'',0,?)", -1,
                         &stmt, nullptr);
      const std::string id = "item-" + std::to_string(n);
      sqlite3_bind_text(stmt, 1, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 2, id.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(stmt, 3, label.c_str(), -1, SQLITE_TRANSIENT);
      // SQLITE_TRANSIENT makes SQLite copy the text at once. This temporary string is gone by the
      // time the statement runs.
      sqlite3_bind_text(stmt, 4, ("manual:" + id).c_str(), -1, SQLITE_TRANSIENT);
      EXPECT_EQ(sqlite3_step(stmt), SQLITE_DONE);
      // A statement left unfinalized would keep the connection from closing properly.
      sqlite3_finalize(stmt);
    }
  }
  // Reads through a connection of its own, so it sees what is committed in the file.
  std::string version() { return RawDatabase(database()).one("PRAGMA user_version"); }
};

TEST_F(OpenVault, FirstStartCreatesTheFoldersAndTheCurrentSchema) {
  auto vault = open();
  ASSERT_TRUE(vault);
  EXPECT_EQ(vault->root(), root_);
  EXPECT_TRUE(fs::is_directory(files()));
  EXPECT_EQ(on_vault(*vault, "PRAGMA journal_mode"), (Rows{{"wal"}}));
  // This setting belongs to a connection and not to the file, so it has to be asked on the vault's
  // own.
  EXPECT_EQ(on_vault(*vault, "PRAGMA foreign_keys"), (Rows{{"1"}}));
  EXPECT_EQ(on_vault(*vault, "PRAGMA user_version"), (Rows{{"3"}}));

  for (const auto& [table, columns] : kSchema)
    EXPECT_EQ(on_vault(*vault, "SELECT name,type,\"notnull\",coalesce(dflt_value,'NULL'),pk FROM pragma_table_info('" +
                                   table + "')"),
              columns)
        << table;
  // Equals the number of tables in kSchema, so a table not described there makes the test fail.
  EXPECT_EQ(on_vault(*vault, "SELECT count(*) FROM sqlite_master WHERE type='table'"), (Rows{{"7"}}));
  // Besides the indexes SQLite makes for keys and UNIQUE columns, only those of the duplicate
  // lookups and of memberships by reference.
  EXPECT_EQ(on_vault(*vault, "SELECT name FROM sqlite_master WHERE type='index' AND sql IS NOT NULL ORDER BY name"),
            (Rows{{"collection_items_item"}, {"items_doi_key"}, {"items_url_title"}}));
  // Foreign keys hold on the vault's connection.
  auto lock = vault->lock();
  ASSERT_TRUE(lock);
  // No item has the id nobody. Without enforcement on this connection SQLite would take the row
  // without complaint.
  auto refused = (*lock)->execute("INSERT INTO review_links VALUES('nobody','a','j','t')");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), "FOREIGN KEY constraint failed");
}

// The first opening is a temporary inside the block, so that vault is closed before the schema is
// read.
TEST_F(OpenVault, ACurrentVaultOpensWithoutChangingItsSchema) {
  { ASSERT_TRUE(open()); }
  const Rows before = RawDatabase(database()).rows("SELECT type,name,sql FROM sqlite_master ORDER BY name");
  RawDatabase watcher(database());
  // SQLite raises this number on each change of the schema. It would reveal a table dropped and
  // made again with the same SQL, which the comparison of rows alone would miss.
  const std::string schema_version = watcher.one("PRAGMA schema_version");
  auto vault = open();
  ASSERT_TRUE(vault);
  EXPECT_EQ(RawDatabase(database()).rows("SELECT type,name,sql FROM sqlite_master ORDER BY name"), before);
  EXPECT_EQ(watcher.one("PRAGMA schema_version"), schema_version);
}

TEST_F(OpenVault, OldCollectionLabelsBecomeOneCollectionWhateverTheirCaseAndBlanks) {
  // The first three labels are one name once blanks and case are ignored; the last two are blank
  // and give no collection.
  make_version_0({"  Reading  ", "Reading", "reading", "", "   "});
  auto vault = open();
  ASSERT_TRUE(vault);
  EXPECT_EQ(version(), "3");
  RawDatabase db(database());
  const Rows collections = db.rows("SELECT id,name,pinned,last_used FROM collections");
  ASSERT_EQ(collections.size(), 1u);
  // Either spelling is accepted, since the test does not fix which item's label names the
  // collection.
  EXPECT_TRUE(collections[0][1] == "Reading" || collections[0][1] == "reading") << collections[0][1];
  EXPECT_EQ(collections[0][2], "0");
  EXPECT_EQ(collections[0][3], "");
  // The length of a UUID as text: 32 hex digits and 4 hyphens.
  EXPECT_EQ(collections[0][0].size(), 36u);
  EXPECT_EQ(
      db.rows("SELECT item_id FROM collection_items WHERE collection_id='" + collections[0][0] + "' ORDER BY item_id"),
      (Rows{{"item-1"}, {"item-2"}, {"item-3"}}));
  // The total equals the three memberships above, so the two items with blank labels belong to
  // nothing.
  EXPECT_EQ(db.one("SELECT count(*) FROM collection_items"), "3");
  // The labels themselves stay as they were.
  EXPECT_EQ(db.rows("SELECT collection FROM items ORDER BY id"),
            (Rows{{"  Reading  "}, {"Reading"}, {"reading"}, {""}, {"   "}}));
}

// Two starts of the program at once (a second instance, say) on an old vault: each opens it
// and the migration happens once.
TEST_F(OpenVault, StartsAtOnceMigrateOnce) {
  // Two of the labels differ only in case, so one migration gives two collections and three
  // memberships. A second run over the same rows must not add to them.
  make_version_0({"Reading", "reading", "Trials"});
  std::vector<pid_t> children;
  for (int n = 0; n < 6; ++n) {
    const pid_t pid = fork();
    if (pid == 0) {
      auto opened = open_vault(root_);
      // A failed expectation in a child would not reach the parent's results, so the child prints
      // its message and reports through its exit code.
      if (!opened) std::fprintf(stderr, "%s\n", opened.message().c_str());
      _exit(opened ? 0 : 1);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Checks for a normal exit first, so a child ended by a signal fails the test too.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  EXPECT_EQ(version(), "3");
  RawDatabase db(database());
  EXPECT_EQ(db.one("SELECT count(*) FROM collections"), "2");
  EXPECT_EQ(db.one("SELECT count(*) FROM collection_items"), "3");
}

// Another process in the middle of its opening (held there, say, by a slow disk): this opening
// waits for its turn as long as its limit allows, and then says the library is busy.
TEST_F(OpenVault, AnOpeningWaitsForAnotherProcesssOpeningAtMostItsLimit) {
  // This opening leaves the folder and the lock file behind; the child opens the lock file without
  // creating it.
  ASSERT_TRUE(open());
  // One pipe carries the child's word that it holds the lock, the other the parent's permission to
  // let go.
  int held[2], release[2];
  ASSERT_EQ(::pipe(held), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t other = ::fork();
  if (other == 0) {
    const int fd = ::open((root_ / ".opening.lock").c_str(), O_RDWR);
    // The byte is y only if the file was opened and the exclusive lock obtained. The child then
    // blocks on its read, and its exit closes the descriptor and so releases the lock.
    char byte = fd >= 0 && ::flock(fd, LOCK_EX) == 0 ? 'y' : 'n';
    (void)!::write(held[1], &byte, 1);
    (void)!::read(release[0], &byte, 1);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(held[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');

  auto turn = vault::try_opening_turn(root_);
  ASSERT_TRUE(turn) << turn.message();
  // A turn held elsewhere is not an error: the call succeeds with an empty value, which sets it
  // apart from a failure to try.
  EXPECT_FALSE(turn->has_value()) << "the other process has the turn";
  // Tries every 10 ms and gives up after 150 ms, while the child still holds the lock.
  auto refused = open_vault(
      root_, vault::OpeningWait{.limit = std::chrono::milliseconds(150), .poll = std::chrono::milliseconds(10)});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.message(), vault::kVaultBusy);

  // With time enough, the opening goes on once the other lets go.
  auto waiting = std::async(std::launch::async, [&] { return open_vault(root_); });
  // A timeout here means the opening is still waiting after 200 ms, neither refused nor let
  // through while the lock is held.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  (void)!::write(release[1], &byte, 1);
  int status = 0;
  ::waitpid(other, &status, 0);
  // The child has been waited for, so its lock is gone and the result depends only on the opening
  // itself.
  auto opened = waiting.get();
  EXPECT_TRUE(opened) << opened.message();
  for (int fd : {held[0], held[1], release[0], release[1]}) ::close(fd);
}

TEST_F(OpenVault, ANewerVaultIsRefusedAfterTheOpeningBatch) {
  fs::create_directories(root_);
  {
    RawDatabase db(database());
    // A schema number one above the current 3, and an items table with just two columns, so that
    // any change to it would show.
    db.exec("CREATE TABLE items(id TEXT PRIMARY KEY, custom TEXT); PRAGMA user_version=4;");
  }
  auto opened = open_vault(root_);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.message(), "This vault needs a newer version of Folvendrix");
  RawDatabase db(database());
  // The refusal leaves the number alone; lowering it would let a later opening take the vault for
  // an older one.
  EXPECT_EQ(db.one("PRAGMA user_version"), "4");
  // Missing tables of the opening batch exist now; the existing one is untouched.
  EXPECT_EQ(db.rows("SELECT name FROM sqlite_master WHERE type='table' ORDER BY name"),
            (Rows{{"items"}, {"review_links"}, {"seen"}, {"settings"}}));
  // Still the two columns it was made with: no migration step added any of its own.
  EXPECT_EQ(db.one("SELECT count(*) FROM pragma_table_info('items')"), "2");
}

TEST_F(OpenVault, AVersion2VaultWithPinnedGainsOnlyLastUsed) {
  fs::create_directories(root_);
  {
    RawDatabase db(database());
    // This vault already has pinned but not last_used, although its number is 2. The next step
    // therefore has to look at which columns exist, since adding pinned again would fail as a
    // duplicate.
    db.exec(std::string(kVersion0Items) +
            "ALTER TABLE items ADD COLUMN journal TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE items ADD COLUMN url TEXT NOT NULL DEFAULT '';"
            "ALTER TABLE items ADD COLUMN citation_json TEXT NOT NULL DEFAULT '';"
            "CREATE TABLE collections(id TEXT PRIMARY KEY, name TEXT NOT NULL COLLATE NOCASE UNIQUE, "
            "pinned INTEGER NOT NULL DEFAULT 0);"
            "CREATE TABLE collection_items(collection_id TEXT NOT NULL REFERENCES collections(id) ON DELETE CASCADE, "
            "item_id TEXT NOT NULL REFERENCES items(id) ON DELETE CASCADE, PRIMARY KEY(collection_id,item_id));"
            "INSERT INTO collections VALUES('c1','Kept',1);"
            "PRAGMA user_version=2;");
  }
  auto vault = open();
  ASSERT_TRUE(vault);
  EXPECT_EQ(on_vault(*vault, "SELECT name FROM pragma_table_info('collections')"),
            (Rows{{"id"}, {"name"}, {"pinned"}, {"last_used"}}));
  // The row keeps its pinned value of 1, and the new column starts as empty text.
  EXPECT_EQ(on_vault(*vault, "SELECT id,name,pinned,last_used FROM collections"), (Rows{{"c1", "Kept", "1", ""}}));
  EXPECT_EQ(on_vault(*vault, "PRAGMA user_version"), (Rows{{"3"}}));
}

TEST_F(OpenVault, AFailedFirstStepLeavesNothingOfTheMigration) {
  fs::create_directories(root_);
  {
    RawDatabase db(database());
    // The number is still 0 but journal already exists, so the first step fails when it tries to
    // add that column.
    db.exec(std::string(kVersion0Items) + "ALTER TABLE items ADD COLUMN journal TEXT NOT NULL DEFAULT '';");
  }
  auto opened = open_vault(root_);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.message(), "duplicate column name: journal");
  RawDatabase db(database());
  EXPECT_EQ(db.one("PRAGMA user_version"), "0");
  // The oldest table's 11 columns plus the journal added above; url and citation_json are not
  // there.
  EXPECT_EQ(db.one("SELECT count(*) FROM pragma_table_info('items')"), "12");
  // The collection tables belong to the same step, so they must be absent along with its columns.
  EXPECT_EQ(db.one("SELECT count(*) FROM sqlite_master WHERE name IN ('collections','collection_items')"), "0");
}

// The second step's statements are refused by an authorizer that every new connection of
// this test program gets, standing in for a disk that fills up half-way.
int refuse_altering_collections(void*, int action, const char*, const char* table, const char*, const char*) {
  // For an ALTER TABLE SQLite passes the database name first and the table name second, which is
  // why the fourth parameter is compared. The first step still gets through, because it alters
  // items and only creates collections.
  return action == SQLITE_ALTER_TABLE && table != nullptr && std::strcmp(table, "collections") == 0 ? SQLITE_DENY
                                                                                                    : SQLITE_OK;
}
// SQLite calls this for each connection as it opens. Returning SQLITE_OK lets the opening itself
// succeed, so the refusal comes later, at the ALTER.
int install_refusal(sqlite3* db, char**, const sqlite3_api_routines*) {
  sqlite3_set_authorizer(db, &refuse_altering_collections, nullptr);
  return SQLITE_OK;
}

TEST_F(OpenVault, AFailureInTheSecondStepKeepsTheFirstAndTheNextStartFinishes) {
  make_version_0({"Reading"});
  // The registration holds for the whole process, and the cast gives the function the plain type
  // the call expects.
  sqlite3_auto_extension(reinterpret_cast<void (*)()>(&install_refusal));
  auto failed = open_vault(root_);
  // Taken back before anything else opens a connection; otherwise the second opening below would
  // be refused as well.
  sqlite3_reset_auto_extension();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.message(), "not authorized");
  {
    RawDatabase db(database());
    // The first step was committed on its own, number included, so the next start can go on from
    // 2.
    EXPECT_EQ(db.one("PRAGMA user_version"), "2");
    EXPECT_EQ(db.rows("SELECT name FROM pragma_table_info('collections')"), (Rows{{"id"}, {"name"}}));
    // The old label has already become a membership, which the second opening must neither lose
    // nor repeat.
    EXPECT_EQ(db.one("SELECT count(*) FROM collection_items"), "1");
  }
  auto vault = open();
  ASSERT_TRUE(vault);
  EXPECT_EQ(on_vault(*vault, "PRAGMA user_version"), (Rows{{"3"}}));
  EXPECT_EQ(on_vault(*vault, "SELECT name FROM pragma_table_info('collections')"),
            (Rows{{"id"}, {"name"}, {"pinned"}, {"last_used"}}));
  // The first step did not run twice.
  EXPECT_EQ(on_vault(*vault, "SELECT count(*) FROM collections"), (Rows{{"1"}}));
}

TEST_F(OpenVault, FailuresOfTheFolderAndTheFileAreTheirOwnTexts) {
  // The files folder cannot be made under a plain file.
  write_file(base_ / "blocker", {'x'});
  auto under_file = open_vault(base_ / "blocker" / "vault");
  ASSERT_FALSE(under_file);
  EXPECT_EQ(under_file.message(), "Not a directory (os error 20)");

  // A page of bytes without SQLite's header. A file of zero length would not do here, because
  // SQLite takes that for a new database.
  write_file(database(), std::vector<std::uint8_t>(4096, 'j'));
  auto not_database = open_vault(root_);
  ASSERT_FALSE(not_database);
  EXPECT_EQ(not_database.message(), "file is not a database");
}

TEST_F(OpenVault, OnlyFilesAnIntakeAbandonedAreRemovedAtTheNextOpen) {
  // Both ids get a row in items, but the second row has an empty filename and so lays no claim to
  // a file.
  const std::string with_pdf = "0f8e1c52-7a39-4d0e-9b1a-3c5d7e9f1a2b",
                    without_pdf = "1a2b3c4d-5e6f-4a1b-8c2d-3e4f5a6b7c8d";
  {
    auto vault = open();
    ASSERT_TRUE(vault);
    on_vault(*vault, "INSERT INTO items(id,title,filename,size,hash) VALUES('" + with_pdf + "','a','a.pdf',1,'" +
                         std::string(64, 'a') + "'),('" + without_pdf + "','b','',0,'manual:" + without_pdf + "')");
  }
  // Named just as the store names its files but placed in the root, one level above the files
  // folder, to catch a record that climbs out of it.
  const std::string outside = "7b8c9d0e-1f2a-4b3c-8d4e-5f6a7b8c9d0e.pdf";
  struct Case {
    std::string name;
    bool recorded;  // in flight: an intake placed it, or a row gave it up
    bool kept;
  };
  // A PDF goes only if it is recorded and no row claims it. A .part file with a UUID for a name
  // goes without a record, and a file with any other kind of name stays.
  const std::vector<Case> cases = {
      {with_pdf + ".pdf", true, true},                              // recorded, and its row committed
      {without_pdf + ".pdf", true, false},                          // an attach cut short before its commit
      {"2b3c4d5e-6f7a-4b2c-9d3e-4f5a6b7c8d9e.pdf", true, false},    // an intake killed before its commit
      {"8c9d0e1f-2a3b-4c4d-9e5f-6a7b8c9d0e1f.pdf", false, true},    // no row, but nothing says it is ours
      {"3c4d5e6f-7a8b-4c3d-8e4f-5a6b7c8d9e0f.part", false, false},  // a write that never finished
      {"notes.part", false, true},                                  // not named as the store names
      {"readme.txt", false, true},
      {"4d5e6f7a-8b9c-4d4e-9f5a-6b7c8d9e0f1a.pdf.bak", false, true},
  };
  // Both names have the store's form, but one is a directory and the other a symbolic link, and
  // both must stay even when recorded.
  const std::string folder = "5e6f7a8b-9c0d-4e5f-8a6b-7c8d9e0f1a2b.pdf",
                    link = "6f7a8b9c-0d1e-4f6a-9b7c-8d9e0f1a2b3c.pdf";
  // Records that name nothing the store makes, or things it never makes, touch nothing.
  const std::vector<std::string> odd_records = {folder, link, "../" + outside, "readme.txt"};
  // The name is the table's key, so recording one twice changes nothing.
  auto record = [&](const std::string& name) {
    RawDatabase(database()).exec("INSERT OR IGNORE INTO files_in_flight VALUES('" + name + "')");
  };
  auto lay_out = [&] {
    for (const Case& c : cases) {
      write_file(files() / c.name, {'%', 'P'});
      if (c.recorded) record(c.name);
    }
    fs::create_directories(files() / folder);
    // The target is never created, so the link dangles; what counts is that the link itself
    // remains.
    fs::create_symlink(base_ / "elsewhere.pdf", files() / link);
    write_file(root_ / outside, {'%', 'P'});
    for (const std::string& name : odd_records) record(name);
  };
  // The expected listings come from the table of cases, so a new case needs only a new row. The
  // folder and the link are in both, because no opening may remove them.
  std::vector<std::string> all, kept;
  for (const Case& c : cases) {
    all.push_back(c.name);
    if (c.kept) kept.push_back(c.name);
  }
  for (auto* names : {&all, &kept}) {
    names->push_back(folder);
    names->push_back(link);
    std::sort(names->begin(), names->end());
  }
  auto records = [&] { return RawDatabase(database()).rows("SELECT name FROM files_in_flight ORDER BY name"); };

  // While another process has the vault open, its uncommitted files look just like these.
  int ready[2], done[2];
  ASSERT_EQ(::pipe(ready), 0);
  ASSERT_EQ(::pipe(done), 0);
  // The child opens the vault before the leftovers are laid out, so its own opening cannot be the
  // one that clears them.
  const pid_t other = ::fork();
  if (other == 0) {
    auto vault = open_vault(root_);
    char byte = vault ? 'y' : 'n';
    (void)!::write(ready[1], &byte, 1);
    (void)!::read(done[0], &byte, 1);
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  lay_out();
  EXPECT_TRUE(open());
  EXPECT_EQ(files_in(files()), all) << "another process has the vault open";
  // Three recorded cases and four odd records: while the other process is there, the records stay
  // as well as the files.
  EXPECT_EQ(records().size(), 7u);
  (void)!::write(done[1], &byte, 1);
  int status = 0;
  ::waitpid(other, &status, 0);
  // The child has ended by now, so the next opening is the vault's sole user and may clean up.
  for (int fd : {ready[0], ready[1], done[0], done[1]}) ::close(fd);

  {
    auto vault = open();
    ASSERT_TRUE(vault);
    EXPECT_EQ(files_in(files()), kept);
    EXPECT_TRUE(fs::exists(root_ / outside));
    // Records go whatever became of their file: removed, kept for its row, or never one of the
    // store's.
    EXPECT_EQ(records(), Rows{}) << "every record is settled";
    // A second opening in this process is another user of the vault too.
    write_file(files() / (without_pdf + ".pdf"), {'%', 'P'});
    record(without_pdf + ".pdf");
    EXPECT_TRUE(open());
    EXPECT_TRUE(fs::exists(files() / (without_pdf + ".pdf")));
  }
  // Both earlier openings are closed, so the file spared a moment ago is removed now and the
  // folder is back to the kept names.
  EXPECT_TRUE(open());
  EXPECT_EQ(files_in(files()), kept);
}

// The library file lost, emptied, or put back from a copy older than the latest imports: the
// PDFs in the files folder are the user's all the same, and none of them goes.
TEST_F(OpenVault, StoredPdfsOutliveALibraryFileThatIsEmptyMissingOrOlder) {
  enum class Mishap { Emptied, Missing, RestoredFromAnOlderCopy };
  const std::vector<std::pair<Mishap, std::string>> cases = {
      {Mishap::Emptied, "zero-byte library file, its -wal and -shm gone"},
      {Mishap::Missing, "library file and its -wal and -shm gone"},
      {Mishap::RestoredFromAnOlderCopy, "library file from before the last imports put back"},
  };
  // Runs on through all cases, so each PDF gets a name, size and content of its own and none is
  // turned away as a duplicate of another.
  int salt = 0;
  // Stores one PDF more than count: those imported from the folder, and one handed over as bytes.
  auto import_some = [&](vault::Vault& vault, const fs::path& folder, int count) {
    fs::create_directories(folder);
    for (int i = 0; i < count; ++i, ++salt)
      write_file(folder / ("paper_" + std::to_string(salt) + ".pdf"), pdf_bytes(3'000 + salt, std::to_string(salt)));
    const vault::ImportSummary summary = vault::import_paths(vault, {folder}, std::nullopt);
    EXPECT_EQ(summary.added, std::uint64_t(count));
    // And one as the connector and the retrieval store theirs.
    ++salt;
    EXPECT_TRUE(vault::add_standalone_pdf(vault, pdf_bytes(2'000 + salt, "web" + std::to_string(salt)), "From the web",
                                          "", "web.pdf"));
  };
  // Maps each name to its size, so comparing two maps shows a PDF that is missing, new or cut
  // short.
  auto pdfs_in = [](const fs::path& folder) {
    std::map<std::string, std::uintmax_t> found;
    for (const auto& entry : fs::directory_iterator(folder))
      if (entry.path().extension() == ".pdf") found[entry.path().filename().string()] = entry.file_size();
    return found;
  };

  for (const auto& [mishap, label] : cases) {
    SCOPED_TRACE(label);
    // Each case has a root of its own, numbered by the enum value, so no damage carries over to
    // the next.
    const fs::path root = base_ / ("case-" + std::to_string(int(mishap))), db = root / "library.sqlite3";
    const fs::path copy = base_ / ("copy-" + std::to_string(int(mishap)));
    {
      auto vault = open_vault(root);
      ASSERT_TRUE(vault) << vault.message();
      import_some(**vault, base_ / ("first-" + std::to_string(int(mishap))), 4);
    }
    fs::copy_file(db, copy);  // closed: nothing of it is left in a -wal
    {
      auto vault = open_vault(root);
      ASSERT_TRUE(vault) << vault.message();
      import_some(**vault, base_ / ("later-" + std::to_string(int(mishap))), 3);
    }
    const auto stored = pdfs_in(root / "files");
    // Four imported and one added directly in the first round, then three and one in the second.
    ASSERT_EQ(stored.size(), 9u);

    // A -wal left beside the file could bring back pages the mishap is meant to have lost.
    // Removing a companion that does not exist is not an error.
    for (const char* companion : {"-wal", "-shm"}) fs::remove(db.string() + companion);
    if (mishap == Mishap::Emptied) fs::resize_file(db, 0);
    if (mishap == Mishap::Missing) fs::remove(db);
    if (mishap == Mishap::RestoredFromAnOlderCopy) fs::copy_file(copy, db, fs::copy_options::overwrite_existing);
    // A write killed before its rename leaves its temporary file: that one goes.
    const fs::path part = root / "files" / "9d0e1f2a-3b4c-4d5e-8f6a-7b8c9d0e1f2a.part";
    write_file(part, {'%', 'P'});

    auto reopened = open_vault(root);
    ASSERT_TRUE(reopened) << reopened.message();
    EXPECT_EQ(pdfs_in(root / "files"), stored) << "every stored PDF stays";
    EXPECT_FALSE(fs::exists(part));
    if (mishap == Mishap::RestoredFromAnOlderCopy) {
      // The older copy knows the five PDFs of the first round. The four of the second have no row
      // any more and still keep their files.
      EXPECT_EQ(on_vault(**reopened, "SELECT count(*) FROM items WHERE filename<>''"), (Rows{{"5"}}));
    }
  }
}

TEST_F(OpenVault, FingerprintsFollowSizeAndWriteTime) {
  const fs::path file = base_ / "a.pdf";
  write_file(file, {'a', 'b', 'c'});
  ::timespec times[2] = {{1'700'000'000, 123'456'789}, {1'700'000'000, 123'456'789}};
  // The first entry is the access time and the second the write time. The fingerprint is the size,
  // a colon and the write time in nanoseconds: 3 bytes and 1700000000 s plus 123456789 ns give the
  // text below.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(ok(vault::file_fingerprint(file)), "3:1700000000123456789");
  EXPECT_EQ(ok(vault::file_fingerprint(file)), ok(vault::file_fingerprint(file)));

  write_file(file, {'a', 'b', 'c', 'd'});
  // Writing moved the file's time, so it is put back; only the size differs from before.
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(ok(vault::file_fingerprint(file)), "4:1700000000123456789");
  // One nanosecond later with the same size must already count as a change. This needs a temporary
  // folder whose file system keeps times that fine.
  times[1].tv_nsec = 123'456'790;
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(ok(vault::file_fingerprint(file)), "4:1700000000123456790");

  // Links are followed to their target.
  fs::create_symlink(file, base_ / "link.pdf");
  EXPECT_EQ(ok(vault::file_fingerprint(base_ / "link.pdf")), "4:1700000000123456790");

  // Ten seconds before 1970: such a time gives an error and not a negative number in the
  // fingerprint.
  times[1] = {-10, 0};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
  EXPECT_EQ(vault::file_fingerprint(file).message(), "second time provided was later than self");
  EXPECT_EQ(vault::file_fingerprint(base_ / "missing.pdf").message(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace app_lib::testing
