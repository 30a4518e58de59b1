// vault_delete_items' body on 10,000 references that have stored PDFs, review links and
// 100,000 collection memberships between them: once alone in the library, and once beside as
// many references again (with their own memberships) that stay, where any per-reference
// scan of the membership table would show. Then vault_delete_collection's body on a
// collection of 10,000 references deleted with it, in the same larger library.
//
// Usage: folvendrix_vault_delete_bench [work folder] [references]
//   default: a temporary folder, 10000
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "vault/collections.hpp"
#include "vault/delete_items.hpp"
#include "vault/text.hpp"
#include "vault/transaction.hpp"
#include "vault/vault.hpp"

namespace fs = std::filesystem;
using namespace app_lib;
using Clock = std::chrono::steady_clock;

namespace {

// The stride of 7 in fill, taken modulo this count, must give ten different collections per
// reference. With 100 the offsets 0, 7, ... 63 never meet; with 7 collections all ten would land
// on the same one.
constexpr int kCollections = 100;
constexpr int kMembershipsPerItem = 10;

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "vault_delete_bench: %s\n", what.c_str());
  std::exit(1);
}

// Unwraps a result or ends the process through fail. std::exit does not unwind the stack, so after
// a failure the vault folder stays on disk.
template <class T>
T must(Result<T> result) {
  if (!result) fail(result.message());
  return std::move(result).value();
}
void must(Result<void> result) {
  if (!result) fail(result.message());
}

// count references, each with a small stored PDF and one review link, each in ten of the
// collections. Returns their ids.
std::vector<std::string> fill(vault::Vault& v, int count, const std::vector<std::string>& collections) {
  std::vector<std::string> ids;
  // Held until fill returns, so all the inserts run under one hold of the lock. count_of takes the
  // lock itself and is called only after this one is gone.
  auto lock = must(v.lock());
  vault::sql::Connection& db = *lock;
  // One transaction spans all the rows, which spares a commit per reference. An error returned
  // from the lambda comes out through must and stops the benchmark.
  must(vault::in_transaction(db, [&]() -> Result<void> {
    auto item = db.prepare("INSERT INTO items(id,title,filename,size,hash) VALUES(?,?,?,?,?)");
    auto link = db.prepare("INSERT INTO review_links VALUES(?,'bench|user',?,'Bench review')");
    auto member = db.prepare("INSERT INTO collection_items VALUES(?,?)");
    if (!item || !link || !member) return make_error("prepare failed");
    for (int i = 0; i < count; ++i) {
      const std::string id = vault::new_uuid();
      const std::string name = id + ".pdf";
      // The temporary stream closes at the end of this statement, so the file is written out
      // before its row is inserted. The hash bound below is taken from the id alone, not from the
      // file's bytes, and so differs from row to row.
      std::ofstream(v.files_dir() / name, std::ios::binary) << "%PDF-1.7\n" << id << "\n%%EOF";
      if (auto r = item->bind_all(id, std::string("Paper ") + std::to_string(i), name, std::int64_t(50),
                                  vault::sha256_hex({reinterpret_cast<const std::uint8_t*>(id.data()), id.size()}));
          !r)
        return r;
      if (auto r = item->run(); !r) return r;
      // SQLite refuses new bindings on a statement that has been stepped and not reset, so each of
      // the three is reset before its next use.
      item->reset();
      if (auto r = link->bind_all(id, vault::new_uuid()); !r) return r;
      if (auto r = link->run(); !r) return r;
      link->reset();
      for (int k = 0; k < kMembershipsPerItem; ++k) {
        // Reference 98 goes into collections 98, 5, 12 and on to 61, wrapping past 100. Successive
        // references shift by one, which spreads the memberships evenly over the collections.
        if (auto r = member->bind_all(collections[(i + k * 7) % collections.size()], id); !r) return r;
        if (auto r = member->run(); !r) return r;
        member->reset();
      }
      ids.push_back(id);
    }
    return {};
  }));
  return ids;
}

std::vector<std::string> make_collections(vault::Vault& v) {
  std::vector<std::string> ids;
  auto lock = must(v.lock());
  for (int i = 0; i < kCollections; ++i) {
    ids.push_back(vault::new_uuid());
    must(
        (*lock).execute("INSERT INTO collections(id,name) VALUES(?,?)", ids.back(), "Collection " + std::to_string(i)));
  }
  return ids;
}

// For queries that yield one row with an integer first, as count(*) does even on an empty table.
// The statement is declared after the lock, so it is destroyed while the lock is still held.
std::int64_t count_of(vault::Vault& v, const char* sql) {
  auto lock = must(v.lock());
  auto statement = must((*lock).prepare(sql));
  must(statement.row());
  return must(statement.integer(0));
}

void run(const fs::path& root, int count, bool with_neighbours) {
  fs::remove_all(root);
  auto v = must(vault::open_vault(root));
  const auto collections = make_collections(*v);
  const auto doomed = fill(*v, count, collections);
  if (with_neighbours) (void)fill(*v, count, collections);
  // Counted before the deletion, for the report: 10,000 references give 100,000 memberships alone
  // and 200,000 with neighbours.
  const std::int64_t memberships = count_of(*v, "SELECT count(*) FROM collection_items");

  // Only the delete call lies between the two clock readings; filling and checking stay outside.
  const auto start = Clock::now();
  const std::uint64_t deleted = must(vault::delete_items(*v, doomed));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();

  if (deleted != std::uint64_t(count)) fail("deleted " + std::to_string(deleted));
  // Each staying reference has exactly one stored file, so rows and files must both equal count
  // with neighbours and both be 0 without.
  const std::int64_t left = count_of(*v, "SELECT count(*) FROM items");
  std::size_t files_left = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(v->files_dir())) ++files_left;
  if (left != (with_neighbours ? count : 0) || files_left != std::size_t(left)) fail("wrong rows or files left");
  std::printf("delete %d references (%lld memberships in the library, %s): %.3f s\n", count,
              static_cast<long long>(memberships), with_neighbours ? "as many references staying" : "alone", seconds);
  // The vault handle is dropped before the folder beneath it is removed.
  v.reset();
  fs::remove_all(root);
}

// A collection holding the doomed references only, beside the shared collections.
void run_collection(const fs::path& root, int count) {
  fs::remove_all(root);
  auto v = must(vault::open_vault(root));
  const auto collections = make_collections(*v);
  const auto doomed = fill(*v, count, collections);
  (void)fill(*v, count, collections);
  const std::string own = must(vault::save_collection(*v, std::nullopt, "Doomed"));
  must(vault::collect_items(*v, own, doomed, false));
  // Only in the one collection: out of the shared ones.
  for (const auto& shared : collections) must(vault::collect_items(*v, shared, doomed, true));
  // For 10,000 references this is 110,000: one membership for each doomed reference and ten for
  // each neighbour.
  const std::int64_t memberships = count_of(*v, "SELECT count(*) FROM collection_items");

  const auto start = Clock::now();
  const vault::DeleteSummary summary = must(vault::delete_collection(*v, own, true));
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  // No doomed reference belongs to another collection by now, so none may be kept.
  if (summary.deleted != std::uint64_t(count) || summary.kept != 0) fail("wrong summary");
  std::printf("delete a collection with its %d references (%lld memberships in the library): %.3f s\n", count,
              static_cast<long long>(memberships), seconds);
  v.reset();
  fs::remove_all(root);
}

}  // namespace

int main(int argc, char** argv) {
  const fs::path work =
      argc > 1 ? fs::path(argv[1]) : fs::temp_directory_path() / ("vault-delete-bench-" + std::to_string(::getpid()));
  const int count = argc > 2 ? std::atoi(argv[2]) : 10'000;
  // All the ids go to delete_items in one call, hence its limit as the upper bound. Text that is
  // not a number becomes 0 in atoi and is turned away here too.
  if (count <= 0 || count > int(vault::kMaxDeleteIds)) fail("references must be 1 to 10,000");
  run(work / "alone", count, false);
  run(work / "beside", count, true);
  run_collection(work / "collection", count);
  fs::remove_all(work);
  return 0;
}
