/*
 * Fills a vault with generated references that repeat from run to run, because one generator with
 * a fixed seed feeds every random choice. The seeding function opens the vault, takes its lock,
 * and inserts the collections, items and memberships in a single transaction. For each item it
 * asks a helper for a full reference, which is built from the word and name tables plus the item's
 * index. The item and collection ids come from the vault's own id function instead of that
 * generator. Adding, removing or reordering a random draw changes all text generated after it.
 */
#include "realistic_library.hpp"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "vault/text.hpp"
#include "vault/transaction.hpp"
#include "vault/vault.hpp"

namespace app_lib::bench {

namespace fs = std::filesystem;

namespace {

// Lower-case ASCII throughout: the title code upper-cases a single byte and the file name is cut
// at a byte count, and both would break a multi-byte letter.
const char* const kWords[] = {
    "randomised",   "controlled", "trial",    "of",        "patients",  "with",      "chronic",   "kidney",
    "disease",      "and",        "outcomes", "in",        "a",         "cohort",    "meta",      "analysis",
    "systematic",   "review",     "effect",   "therapy",   "risk",      "versus",    "placebo",   "mortality",
    "adults",       "children",   "the",      "hospital",  "primary",   "care",      "sleep",     "quality",
    "intervention", "follow",     "up",       "months",    "baseline",  "reduction", "severe",    "mild",
    "evidence",     "studies",    "included", "screening", "incidence", "exposure",  "treatment", "association"};
const char* const kFamilies[] = {"Okafor",  "Lindqvist", "Moreau",   "Tanaka", "Haddad",  "Novak",
                                 "Fischer", "Ramírez",   "Kowalski", "Singh",  "Brennan", "Adeyemi"};
const char* const kGiven[] = {"Amara", "Jonas", "Léa", "Haruto", "Samir", "Petra", "Lukas", "Inés", "Marek", "Priya"};

// Words may repeat. A count of zero or less gives an empty string.
std::string words(std::mt19937& rng, int count) {
  std::uniform_int_distribution<std::size_t> pick(0, std::size(kWords) - 1);
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += ' ';
    out += kWords[pick(rng)];
  }
  return out;
}

struct Person {
  std::string family, given;
};

// Returns the string quoted and escaped, ready to splice into JSON; dump throws if the text is not
// valid UTF-8.
std::string json_text(const std::string& s) { return nlohmann::json(s).dump(); }

// One reference as the citation parser would have stored it.
struct Reference {
  std::string title, authors, year, doi, abstract_text, journal, url, citation_json;
};

Reference reference(std::mt19937& rng, int i) {
  std::uniform_int_distribution<std::size_t> family(0, std::size(kFamilies) - 1), given(0, std::size(kGiven) - 1);
  Reference r;
  // 10 to 17 words, by index: item 11 gets 10 + 3 = 13. Never empty, so writing to title[0] below
  // is sound.
  r.title = words(rng, 10 + i % 8);
  r.title[0] = static_cast<char>(std::toupper(r.title[0]));
  std::vector<Person> people;
  // Braces fix the order of evaluation, so the family name is always drawn before the given name.
  // The same person can come up twice.
  for (int a = 0; a < 4; ++a) people.push_back({kFamilies[family(rng)], kGiven[given(rng)]});
  for (const auto& p : people) {
    if (!r.authors.empty()) r.authors += "; ";
    r.authors.append(p.family).append(", ").append(p.given);
  }
  r.year = std::to_string(1995 + i % 30);
  r.doi = "10.1000/lib." + std::to_string(100000 + i);
  r.abstract_text = words(rng, 220) + ".";
  r.journal = "Journal of Clinical Evidence";
  r.url = "https://doi.org/" + r.doi;
  std::string authors;
  for (const auto& p : people) {
    if (!authors.empty()) authors += ',';
    authors.append(R"({"family":)")
        .append(json_text(p.family))
        .append(R"(,"given":)")
        .append(json_text(p.given))
        .append("}");
  }
  // The year is spliced in bare and becomes a JSON number, while the volume is quoted and stays a
  // string. The abstract here is a fresh draw of 150 words, not a copy of abstract_text.
  r.citation_json = R"({"type":"article-journal","title":)" + json_text(r.title) + R"(,"author":[)" + authors +
                    R"(],"issued":{"date-parts":[[)" + r.year + R"(,3,4]]},"container-title":)" + json_text(r.journal) +
                    R"(,"volume":")" + std::to_string(i % 90) + R"(","page":"101-119","DOI":)" + json_text(r.doi) +
                    R"(,"URL":)" + json_text(r.url) + R"(,"abstract":)" + json_text(words(rng, 150)) + "}";
  return r;
}

}  // namespace

std::size_t seed_realistic_library(const fs::path& root, int count) {
  auto opened = vault::open_vault(root);
  if (!opened) {
    std::fprintf(stderr, "%s\n", opened.message().c_str());
    std::exit(1);
  }
  vault::VaultHandle handle = *opened;
  std::mt19937 rng(7);
  std::size_t bytes = 0;
  // Held until the function returns, so it covers the transaction and the checkpoint after it; db
  // is reached through it.
  auto lock = handle->lock();
  vault::sql::Connection& db = **lock;
  // One transaction spares SQLite a commit for every row. Any error returned from the lambda stops
  // the seeding.
  auto done = vault::in_transaction(db, [&]() -> Result<void> {
    std::vector<std::string> collections;
    for (int c = 0; c < 40; ++c) {
      collections.push_back(vault::new_uuid());
      if (auto r = db.execute("INSERT INTO collections(id,name) VALUES(?,?)", collections.back(),
                              "Topic " + std::to_string(c + 1));
          !r)
        return r;
    }
    auto insert = db.prepare(
        "INSERT INTO items(id,title,authors,year,doi,abstract_text,journal,url,citation_json,filename,size,hash,added) "
        "VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    auto member = db.prepare("INSERT OR IGNORE INTO collection_items VALUES(?,?)");
    if (!insert) return insert.error();
    if (!member) return member.error();
    for (int i = 0; i < count; ++i) {
      const std::string id = vault::new_uuid();
      const Reference r = reference(rng, i);
      const bool has_pdf = i % 4 == 0;
      // Integer division gives a whole batch the same time: items 100 to 149 all get 2 * 37 = 74
      // seconds past the base.
      const std::time_t t = 1'700'000'000L + (i / 50) * 37;  // imports come fifty or so at a time
      std::tm when{};
      gmtime_r(&t, &when);
      char added[32];
      std::strftime(added, sizeof added, "%Y-%m-%d %H:%M:%S", &when);
      // SQLite refuses new bindings on a statement that has been stepped and not reset.
      insert->reset();
      // Only the PDF's name and size are recorded, and no file is written here. Items without one
      // get an empty name and size 0. The id inside the hash keeps it distinct for each item.
      if (auto b = insert->bind_all(id, r.title, r.authors, r.year, r.doi, r.abstract_text, r.journal, r.url,
                                    r.citation_json, has_pdf ? r.title.substr(0, 40) + ".pdf" : std::string(),
                                    std::int64_t(has_pdf ? 812'345 : 0), "manual:" + id, std::string(added));
          !b)
        return b;
      if (auto ran = insert->run(); !ran) return ran;
      bytes += r.title.size() + r.authors.size() + r.year.size() + r.doi.size() + r.abstract_text.size() +
               r.journal.size() + r.url.size() + r.citation_json.size();
      // Items join 0, 1 or 2 collections. Item 38 joins indexes 38 and (38 + 7) % 40 = 5; the step
      // of 7 keeps the two different.
      for (int m = 0; m < i % 3; ++m) {
        member->reset();
        if (auto b = member->bind_all(collections[(i + m * 7) % collections.size()], id); !b) return b;
        if (auto ran = member->run(); !ran) return ran;
      }
    }
    return {};
  });
  // The checkpoint below has to wait for the transaction to end, since SQLite will not checkpoint
  // from inside a write transaction. Its result is ignored, so a failure there does not stop the
  // bench.
  if (!done) {
    std::fprintf(stderr, "seeding failed: %s\n", done.message().c_str());
    std::exit(1);
  }
  (void)db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
  return bytes;
}

}  // namespace app_lib::bench
