// The library state: the vault folder and the program's one database connection behind the
// vault lock, its opening with the schema and its migrations, and the file fingerprint.
//
// One Vault exists per run, shared by reference counting between the commands, the connector
// service, the retrieval run and the watched-folder thread. The lock serialises all database
// work and the writing of stored PDFs. It is not re-entrant: an operation that has it runs
// its statements on the held connection and never calls an entry point that locks again.
// A holder that fails abnormally (throws) leaves it poisoned for the rest of the run.
#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <mutex>
#include <string>
#include <utility>

#include "base/guarded.hpp"
#include "base/result.hpp"
#include "base/unique_fd.hpp"
#include "vault/sqlite.hpp"

namespace app_lib::vault {

// The schema version this program writes; a newer database is refused.
inline constexpr std::int64_t kSchemaVersion = 3;
inline constexpr const char* kNewerVault = "This vault needs a newer version of Folvendrix";
inline constexpr const char* kDatabaseFile = "library.sqlite3";
inline constexpr const char* kFilesFolder = "files";
inline constexpr int kBusyTimeoutMs = 15'000;

class Vault {
 public:
  using Lock = Guarded<sql::Connection>::Lock;

  // The last listing as written for the page, with the validator it was read under.
  struct CachedListing {
    std::string validator;
    std::shared_ptr<const std::string> json;
  };

  // claim: this process's hold on the vault folder (vault/stray_files.hpp), kept while it lives.
  Vault(std::filesystem::path root, sql::Connection connection, std::string run_tag = {},
        base::UniqueFd claim = base::UniqueFd())
      : root_(std::move(root)),
        run_tag_(std::move(run_tag)),
        claim_(std::move(claim)),
        connection_(std::move(connection)) {}
  Vault(const Vault&) = delete;
  Vault& operator=(const Vault&) = delete;

  // The folder given to open_vault, unchanged; read without the lock.
  const std::filesystem::path& root() const { return root_; }
  std::filesystem::path files_dir() const { return root_ / kFilesFolder; }

  // Exclusive use of the connection for one operation, or "poisoned lock: another task
  // failed inside" (nothing touched) when an earlier holder failed.
  Result<Lock> lock() { return connection_.lock(); }
  bool poisoned() const { return connection_.poisoned(); }
  // For asserts: whether this thread has the lock.
  bool held_here() const { return connection_.held(); }

  // Tags this opening's listing validators, so none is trusted by another run or vault.
  const std::string& run_tag() const { return run_tag_; }

  // The last listing while anyone still holds it (a reply on its way to the page): a request
  // meanwhile shares it, and once the last holder lets go its memory goes back at once rather
  // than staying for a request that may never come (a page that knows it asks with the
  // validator alone). Its own mutex, taken only briefly and never while waiting for the lock.
  CachedListing cached_listing() const {
    std::lock_guard<std::mutex> held(listing_mutex_);
    return {listing_validator_, listing_.lock()};
  }
  void cache_listing(const CachedListing& listing) {
    std::lock_guard<std::mutex> held(listing_mutex_);
    listing_validator_ = listing.validator;
    listing_ = listing.json;
  }

 private:
  const std::filesystem::path root_;
  const std::string run_tag_;
  base::UniqueFd claim_;
  Guarded<sql::Connection> connection_;
  mutable std::mutex listing_mutex_;
  std::string listing_validator_;
  std::weak_ptr<const std::string> listing_;
};

// The handle the frame manages and every holder copies.
using VaultHandle = std::shared_ptr<Vault>;

// How long an opening waits while another process opens the same vault (normally a moment).
inline constexpr std::chrono::milliseconds kOpeningWaitLimit{60'000};
inline constexpr std::chrono::milliseconds kOpeningWaitPoll{50};
inline constexpr const char* kVaultBusy =
    "The library is busy in another copy of Folvendrix, which is still opening it. Close the other copy, then "
    "start Folvendrix again";

// This process's turn to open the vault folder: no other process opens it meanwhile. Released
// when it ends (or when the opening it is given to ends).
class OpeningTurn {
 public:
  OpeningTurn(OpeningTurn&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OpeningTurn& operator=(OpeningTurn&&) = delete;
  OpeningTurn(const OpeningTurn&) = delete;
  ~OpeningTurn();

 private:
  friend Result<std::optional<OpeningTurn>> try_opening_turn(const std::filesystem::path& root);
  explicit OpeningTurn(int fd) : fd_(fd) {}
  int fd_;
};

// Creates root/files (with missing parents) and takes the turn to open the vault in root if no
// other process has it, without waiting: nothing when another has it, a failure text when the
// folder cannot be made.
Result<std::optional<OpeningTurn>> try_opening_turn(const std::filesystem::path& root);

// How open_vault waits for its turn: at most limit, looking again every poll. Past the limit
// the opening fails with kVaultBusy.
struct OpeningWait {
  std::chrono::milliseconds limit = kOpeningWaitLimit;
  std::chrono::milliseconds poll = kOpeningWaitPoll;
};

// Creates root/files (with missing parents), opens or creates root/library.sqlite3, applies
// the connection settings and the opening batch, refuses a schema newer than 3 and migrates
// older ones, each step in a transaction of its own. Once the database is usable, files of the
// PDF store that interrupted intakes of this program left (vault/stray_files.hpp) are removed,
// unless another process has the vault open. On failure nothing stays open and the text is the
// first failure's.
// Waits for the turn as wait says, then opens.
Result<VaultHandle> open_vault(std::filesystem::path root, const OpeningWait& wait = {});
// The same with the turn already taken (try_opening_turn); it is released before this returns.
Result<VaultHandle> open_vault(std::filesystem::path root, OpeningTurn turn);

// A file's size and last-write time as "<bytes>:<nanoseconds since 1970>", following links.
// Two fingerprints are compared as whole texts. Takes no lock.
Result<std::string> file_fingerprint(const std::filesystem::path& path);
// The same of the entry name of an open folder: one name looked up instead of the whole path.
Result<std::string> file_fingerprint_at(int folder_fd, const char* name);

}  // namespace app_lib::vault
