// References without a PDF: the bounds, the content key against a browser's JSON.stringify,
// and the connector's single save with its DOI and URL-and-title rules on a real vault.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "vault/listing_revision.hpp"
#include "vault/references.hpp"
#include "vault/text.hpp"
#include "vault_fixture.hpp"

namespace app_lib::testing {
namespace {

using vault::Reference;

// A blank title and an oversized field give the same text, so a failing row can be told from its
// neighbours only by its case name.
const std::string kRefused = "A title is required; one or more reference fields are too large";
const std::string kBadCitation = "Invalid citation metadata";

Reference titled(std::string title) {
  Reference r;
  r.title = std::move(title);
  return r;
}

// Folds the result into one string, so a table can hold "ok" beside the refusal messages and a
// mismatch prints the message that was actually returned.
std::string validation(const Reference& r) {
  auto checked = vault::validate_reference(r);
  return checked ? "ok" : checked.message();
}

struct BoundCase {
  const char* name;
  Reference reference;
  std::string expected;
};

TEST(ValidateReference, BoundsCountBytesAndTheTitleMustNotBeBlank) {
  // Each field case starts from the valid title "T" and changes one field, so nothing but that
  // field can cause the refusal.
  auto with = [](auto set) {
    Reference r = titled("T");
    set(r);
    return r;
  };
  const std::string three_byte = "\xE2\x82\xAC";  // the euro sign
  std::string euros;
  // 1,366 characters of three bytes make 4,098 bytes, two over the title bound of 4,096, though
  // the character count is far below it. A check that counted characters would let this title
  // through.
  for (int i = 0; i < 1366; ++i) euros += three_byte;
  // Where a bound is tried from both sides, the pair differs by one byte: 4,096 and 4,097 for the
  // title, 100 and 101 for the year, 8,192 and 8,193 for the URL. The citation row is 499,999
  // letters plus two quotes, 500,001 bytes, and is still one valid JSON string, so only its size
  // can refuse it.
  const std::vector<BoundCase> cases = {
      {"title of 4,096 bytes", titled(std::string(4096, 'a')), "ok"},
      {"title of 4,097 bytes", titled(std::string(4097, 'a')), kRefused},
      {"1,366 three-byte characters", titled(euros), kRefused},
      {"blank title", titled(" \t\n"), kRefused},
      {"title of Unicode spaces only", titled("\xE3\x80\x80\xC2\xA0\xE2\x80\xA8"), kRefused},
      {"empty title", titled(""), kRefused},
      {"year of 100 bytes", with([](Reference& r) { r.year = std::string(100, '9'); }), "ok"},
      {"year of 101 bytes", with([](Reference& r) { r.year = std::string(101, '9'); }), kRefused},
      {"DOI of 2,001 bytes", with([](Reference& r) { r.doi = std::string(2001, 'd'); }), kRefused},
      {"authors of 16,001 bytes", with([](Reference& r) { r.authors = std::string(16001, 'a'); }), kRefused},
      {"abstract of 200,001 bytes", with([](Reference& r) { r.abstract_text = std::string(200001, 'a'); }), kRefused},
      {"journal of 4,097 bytes", with([](Reference& r) { r.journal = std::string(4097, 'j'); }), kRefused},
      {"URL of 8,193 bytes", with([](Reference& r) { r.url = std::string(8193, 'u'); }), kRefused},
      {"URL of 8,192 bytes", with([](Reference& r) { r.url = std::string(8192, 'u'); }), "ok"},
      {"citation of 500,001 bytes",
       with([](Reference& r) { r.citation_json = "\"" + std::string(499999, 'c') + "\""; }), kRefused},
      // The size message wins over a bad citation record.
      {"long title and bad citation",
       [] {
         Reference r = titled(std::string(5000, 'a'));
         r.citation_json = "{";
         return r;
       }(),
       kRefused},
  };
  for (const auto& c : cases) EXPECT_EQ(validation(c.reference), c.expected) << c.name;
}

TEST(ValidateReference, ACitationRecordIsEmptyOrExactlyOneJsonValue) {
  // White space around a single value is accepted, but white space alone is not the same as an
  // empty record: it holds no value and is refused. Scalars pass like objects do, since the check
  // is on the syntax and not on the kind of value.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "ok"},
      {"null", "ok"},
      {"42", "ok"},
      {"[]", "ok"},
      {" \n{\"type\":\"article\",\"id\":[1,2]}\t ", "ok"},
      {"\"text\"", "ok"},
      {"   ", kBadCitation},
      {"{} {}", kBadCitation},
      {"[1] x", kBadCitation},
      {"{", kBadCitation},
      {"\xEF\xBB\xBF{}", kBadCitation},  // a byte-order mark is not white space
      {"{'a':1}", kBadCitation},
  };
  for (const auto& [citation, expected] : cases) {
    Reference r = titled("T");
    r.citation_json = citation;
    EXPECT_EQ(validation(r), expected) << "citation " << citation;
  }
}

// ---------------------------------------------------------------- the content key

TEST(ContentKey, MatchesFixedVectorsMadeByJsonStringify) {
  // All eight fields are set and no two are equal, so leaving one out or swapping two would change
  // the hash.
  Reference full;
  full.title = "T";
  full.authors = "Doe, J.";
  full.year = "2020";
  full.doi = "10.1/x";
  full.abstract_text = "abs";
  full.journal = "J";
  full.url = "https://e.org/a?b=1";
  full.citation_json = R"({"type":"article"})";
  const std::vector<std::pair<Reference, std::string>> cases = {
      {titled("A"), "ref:b8878485a06168d3c485c86811ba0dd5ba4037fb60a5d98bb9b134f93d0f433b"},
      {titled("\x01\x1f\b\t\n\f\r\x7f"), "ref:b859aa12780bdc1f3f52c9c4d3225304857f044acc2ffaa7beda13eb761dff4b"},
      {titled("a/b \"q\" \\ back"), "ref:cc14330ffe306b7bfcfcfad023f54278cc41dd4db4a096f73fc01691a9a59606"},
      {titled("\xC3\x9Cn\xC3\xAF"
              "c\xC3\xB8"
              "d\xC3\xA9 \xE2\x80\x94 \xE6\x9D\xB1\xE4\xBA\xAC \xF0\x9F\x98\x80 "
              "\xE2\x80\xA8\xE2\x80\xA9"),
       "ref:148f1f1580125ba277e7656a8c6c6753d350b53a5046bdac0c6a99d0b0106b87"},
      {full, "ref:aa0149c2d14127a1990f3265d37855b241d6eb9dec8371e2899336f0ea382ac2"},
  };
  for (const auto& [reference, key] : cases) {
    EXPECT_EQ(vault::content_key(reference), key) << reference.title;
    // Four characters of "ref:" and 64 hex digits of a SHA-256 make 68.
    EXPECT_EQ(vault::content_key(reference).size(), 68u);
  }
  // Pins the text apart from the hash: empty fields are written out, not dropped, and the order of
  // the keys is fixed. A change in either would give keys that no longer match those made in the
  // browser.
  EXPECT_EQ(
      vault::reference_json_text(titled("A")),
      R"({"title":"A","authors":"","year":"","doi":"","abstract_text":"","journal":"","url":"","citation_json":""})");
}

// The loop variable is unsigned because a plain char may be signed: a byte such as 0xE2 would then
// be negative and index before the table. As it is, 0xE2 gives digits 14 and 2, "e2".
std::string hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 15];
  }
  return out;
}

// The key as the page's own JavaScript would make it, from node on this machine. The fields
// go over as hex of their UTF-8 bytes, so no JSON of ours is involved on the way.
std::string key_from_node(const Reference& r) {
  // With -e there is no script path, so the first field is argv[1]. The keys are added in the
  // order of F, and JSON.stringify keeps that order. The script goes to the shell inside double
  // quotes, so it must stay free of double quotes, dollar signs, backticks and backslashes.
  const std::string script =
      "const c=require('crypto');const F=['title','authors','year','doi','abstract_text','journal','url',"
      "'citation_json'];const "
      "o={};F.forEach((f,i)=>o[f]=Buffer.from(process.argv[1+i].slice(1),'hex').toString('utf8'));"
      "process.stdout.write('ref:'+c.createHash('sha256').update(JSON.stringify(o),'utf8').digest('hex'))";
  std::string command = "node -e \"" + script + "\"";
  // This order must equal the order of F in the script, since the fields are matched by position
  // alone. Hex needs no shell quoting and can carry a zero byte, which a command argument cannot.
  for (const std::string* f :
       {&r.title, &r.authors, &r.year, &r.doi, &r.abstract_text, &r.journal, &r.url, &r.citation_json})
    command += " x" + hex(*f);  // a leading x keeps an empty field an argument of its own
  // The pointer is null only if the pipe or the shell could not be started. A machine without node
  // gets a pipe and then a nonzero exit status below.
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) return "<node did not start>";
  std::string out;
  char buffer[256];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  // The output is read to its end before the close, which waits for the child and yields its
  // status. Both failure texts differ from any key, so a node that does not run fails the
  // comparison instead of passing unnoticed.
  const int status = ::pclose(pipe);
  return status == 0 ? out : "<node failed: " + out + ">";
}

TEST(ContentKey, EqualsWhatJsonStringifyGivesForEveryKindOfCharacter) {
  std::string every_ascii;
  // Runs from 1 to 127; the zero byte has its turn in the abstract below.
  for (int c = 1; c < 128; ++c) every_ascii += char(c);
  Reference mixed;
  mixed.title = every_ascii;
  mixed.authors = "M\xC3\xBCller, \xC3\x85sa; \xD0\x98\xD0\xB2\xD0\xB0\xD0\xBD\xD0\xBE\xD0\xB2";
  mixed.year =
      "\xE2\x80\xAF"
      "2021\xC2\xA0";
  mixed.doi = " 10.1000/XYZ ";
  // The explicit length of 10 keeps the zero byte and the six letters after it. Built from the
  // bare literal, the string would stop after "nul".
  mixed.abstract_text = std::string("nul\0inside", 10) + " \xF0\x9F\xA7\xAA \xEF\xBF\xBF \xE2\x80\xA8";
  mixed.journal = "</script>";
  mixed.url = "https://example.org/a?b=c&d=%20#frag";
  mixed.citation_json = R"({"title":"Quoted \"x\"","n":[1,2.5,null]})";
  // Node hashes the fields exactly as given, so the spaces around the DOI and the year must reach
  // the key untrimmed, unlike the title that a save stores.
  for (const Reference& r : {titled("A"), mixed}) EXPECT_EQ(vault::content_key(r), key_from_node(r));
}

// ---------------------------------------------------------------- the single save

class SaveReference : public VaultFolder {
 protected:
  void SetUp() override {
    VaultFolder::SetUp();
    vault_ = open();
  }
  // For saves that must succeed. Tests of a refusal call vault::save_reference themselves, because
  // they need the message.
  vault::SavedReference save(const Reference& r) { return ok(vault::save_reference(*vault_, r)); }
  // The rows come back as text, so callers compare with "2" and not with a number.
  std::string count() { return on_vault(*vault_, "SELECT count(*) FROM items")[0][0]; }
  // A holder that fails inside leaves the lock poisoned.
  void poison() {
    // The exception has to unwind past the held lock, and it is caught inside the thread because
    // one that left the thread function would end the process. The join makes sure the lock is
    // already poisoned when poison() returns.
    std::thread([&] {
      try {
        auto lock = vault_->lock();
        throw std::runtime_error("broken");
      } catch (...) {}
    }).join();
  }
  vault::VaultHandle vault_;
};

TEST_F(SaveReference, InsertsTheRowWithATrimmedTitleAndEverythingElseAsGiven) {
  Reference r;
  // The split keeps the "Dee" of "Deep" out of the hex escape before it. The leading ideographic
  // space shows that trimming covers Unicode white space and not just ASCII.
  r.title =
      "  \xE3\x80\x80"
      "Deep learning\n";
  r.authors = " Doe, J. ";
  r.year = " 2020";
  r.doi = " 10.1/ABC ";
  r.abstract_text = "abstract ";
  r.journal = " Nature";
  r.url = " https://e.org/x ";
  r.citation_json = " {} ";
  const auto saved = save(r);
  EXPECT_TRUE(saved.is_new);
  EXPECT_TRUE(vault::is_uuid_text(saved.id));
  EXPECT_EQ(saved.id.size(), 36u);
  // The id is made by the save and the time depends on the run, so the first is compared with the
  // returned id and the second only by its length. A reference without a PDF has an empty
  // filename, size 0 and a hash built from its own id, which keeps the hash distinct from row to
  // row.
  const Rows rows = on_vault(*vault_,
                             "SELECT id,title,authors,year,doi,abstract_text,journal,url,citation_json,filename,size,"
                             "hash,collection,length(added) FROM items");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0], (std::vector<std::string>{saved.id, "Deep learning", " Doe, J. ", " 2020", " 10.1/ABC ",
                                               "abstract ", " Nature", " https://e.org/x ", " {} ", "", "0",
                                               "manual:" + saved.id, "", "19"}));
}

TEST_F(SaveReference, ADoiFindsTheEarliestRowWhateverItsCaseAndSpaces) {
  Reference first = titled("First");
  first.doi = "10.1000/abc";
  const auto a = save(first);
  // A second match, put in directly, since a save would have found the first.
  {
    // The block gives the lock back before the next save, which needs the same lock.
    auto lock = vault_->lock();
    ASSERT_TRUE(lock);
    ASSERT_TRUE((*lock)->execute(
        "INSERT INTO items(id,title,doi,filename,size,hash) VALUES('b','Second',' 10.1000/Abc ','',0,'x')"));
  }
  // The title matches neither row, so the DOI alone has to decide. Trimmed and without regard to
  // case, it equals both stored DOIs, and the row saved first must win.
  Reference probe = titled("Anything");
  probe.doi = " 10.1000/ABC ";
  const auto found = save(probe);
  EXPECT_EQ(found, (vault::SavedReference{a.id, false}));
  EXPECT_EQ(count(), "2");
}

TEST_F(SaveReference, WithADoiTheUrlAndTitleAreNotConsulted) {
  Reference stored = titled("Same");
  stored.url = "https://e.org/p";
  ASSERT_TRUE(save(stored).is_new);
  // The copy agrees with the stored row in URL and title, so it would be found if an unknown DOI
  // fell back to that rule. A new row shows that it does not.
  Reference with_doi = stored;
  with_doi.doi = "10.2/new";
  EXPECT_TRUE(save(with_doi).is_new);
  EXPECT_EQ(count(), "2");
}

TEST_F(SaveReference, WithoutADoiTheTrimmedUrlAndTitleMustBothMatch) {
  Reference stored = titled("Same title");
  stored.url = "https://e.org/p";
  const auto first = save(stored);

  Reference padded = titled("  Same title ");
  padded.url = " https://e.org/p\t";
  EXPECT_EQ(save(padded), (vault::SavedReference{first.id, false}));

  // From here each save inserts: the other case once and the bare title twice. With the first row
  // that makes four, and the padded copy above added none.
  Reference other_case = stored;
  other_case.title = "same title";  // the comparison is exact
  EXPECT_TRUE(save(other_case).is_new);

  Reference title_only = titled("Same title");
  EXPECT_TRUE(save(title_only).is_new);
  EXPECT_TRUE(save(title_only).is_new) << "neither DOI nor URL: every save inserts";
  EXPECT_EQ(count(), "4");
}

TEST_F(SaveReference, ARowStoredAsManyWaysTakesPartInTheRules) {
  // A row of the PDF store (no DOI, its own url) is found like any other.
  {
    auto lock = vault_->lock();
    ASSERT_TRUE(lock);
    ASSERT_TRUE(
        (*lock)->execute("INSERT INTO items(id,title,url,filename,size,hash) "
                         "VALUES('pdf-row','Paper','https://e.org/pdf','a.pdf',10,'h')"));
  }
  // The stored row has no DOI and was not written by a reference save, yet its id comes back and
  // is_new is false.
  Reference r = titled("Paper");
  r.url = "https://e.org/pdf";
  EXPECT_EQ(save(r), (vault::SavedReference{"pdf-row", false}));
}

TEST_F(SaveReference, RefusalsWriteNothingAndAPoisonedLockIsReported) {
  EXPECT_EQ(vault::save_reference(*vault_, titled(" ")).message(), kRefused);
  Reference bad = titled("T");
  bad.citation_json = "{";
  EXPECT_EQ(vault::save_reference(*vault_, bad).message(), kBadCitation);
  EXPECT_EQ(count(), "0");

  poison();
  EXPECT_EQ(vault::save_reference(*vault_, titled("T")).message(), "poisoned lock: another task failed inside");
}

TEST_F(SaveReference, ConcurrentSavesOfOneReferenceEndInOneRow) {
  Reference r = titled("Raced");
  r.doi = "10.5/race";
  std::vector<std::thread> threads;
  // Sized before the threads start, so each thread writes its own element and the vector never
  // moves. The index is captured by value because the loop goes on changing it; the reference is
  // shared but only read.
  std::vector<vault::SavedReference> results(8);
  for (int i = 0; i < 8; ++i) threads.emplace_back([&, i] { results[i] = ok(vault::save_reference(*vault_, r)); });
  for (auto& t : threads) t.join();
  int inserted = 0;
  // If looking up and inserting were not one step under the lock, two threads could both find
  // nothing and both insert. Exactly one result may be new, and the other seven must carry its id.
  for (const auto& s : results) {
    inserted += s.is_new ? 1 : 0;
    EXPECT_EQ(s.id, results[0].id);
  }
  EXPECT_EQ(inserted, 1);
  EXPECT_EQ(count(), "1");
}

// ---------------------------------------------------------------- many saves in few transactions

struct RunCase {
  const char* name;
  const char* trigger;   // made before the run, or nullptr
  std::size_t blank_at;  // position of a reference with a blank title, or npos
  std::size_t saved;     // references saved before the run ended
  const char* message;   // the failure that ended it, or nullptr
};

// Without this the test library would print a parameter as its raw bytes.
void PrintTo(const RunCase& c, std::ostream* os) { *os << c.name; }

// The fixture already derives from the library's Test class, so only the parameter interface is
// added; TestWithParam would bring in that base a second time.
class SaveReferencesInOrder : public SaveReference, public ::testing::WithParamInterface<RunCase> {};

constexpr std::size_t kPerTransaction = 100;
// 250 references make transactions of 0 to 99, 100 to 199 and a short last one of 200 to 249. A
// failure at 150 is thus in the middle of the second, and one at 100 is its first save.
constexpr std::size_t kRun = 2 * kPerTransaction + 50;
constexpr std::size_t kNone = std::string::npos;

// The run spans three transactions; the failures fall inside the second one or at its start,
// and one ends the whole transaction as a full disk would.
INSTANTIATE_TEST_SUITE_P(Cases, SaveReferencesInOrder,
                         ::testing::Values(RunCase{"AllSaved", nullptr, kNone, kRun, nullptr},
                                           RunCase{"AStatementRefusedMidTransaction",
                                                   "CREATE TRIGGER refuse BEFORE INSERT ON items WHEN NEW.title='R150' "
                                                   "BEGIN SELECT RAISE(ABORT,'refused by the test'); END",
                                                   kNone, 150, "refused by the test"},
                                           RunCase{"TheTransactionEndedMidWay",
                                                   "CREATE TRIGGER refuse BEFORE INSERT ON items WHEN NEW.title='R150' "
                                                   "BEGIN SELECT RAISE(ROLLBACK,'gave up'); END",
                                                   kNone, 150, "gave up"},
                                           RunCase{"TheTransactionEndedAtItsFirstSave",
                                                   "CREATE TRIGGER refuse BEFORE INSERT ON items WHEN NEW.title='R100' "
                                                   "BEGIN SELECT RAISE(ROLLBACK,'gave up'); END",
                                                   kNone, 100, "gave up"},
                                           RunCase{"AReferenceRefusedBeforeTheDatabase", nullptr, 150, 150,
                                                   vault::kReferenceRefused}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_P(SaveReferencesInOrder, StopsAtTheFirstFailureWithEverySaveBeforeItStored) {
  const RunCase& c = GetParam();
  if (c.trigger != nullptr) on_vault(*vault_, c.trigger);
  std::vector<Reference> run;
  for (std::size_t i = 0; i < kRun; ++i) {
    // Titles and DOIs are numbered, so each reference is new and a trigger can pick one by its
    // title. With kNone no index equals blank_at.
    run.push_back(titled(i == c.blank_at ? " " : "R" + std::to_string(i)));
    run.back().doi = "10.9/r" + std::to_string(i);
  }
  // A later transaction's reference finds one that an earlier transaction of the run stored.
  run[210].doi = " 10.9/R5 ";

  // RAISE(ABORT) undoes just the failing statement, so saves 100 to 149 are still there to commit.
  // RAISE(ROLLBACK) discards the whole transaction with those fifty in it, yet 150 results and 150
  // rows are expected all the same, so they have to be stored again under the ids that are
  // reported.
  const vault::SavedReferences saved = vault::save_references_in_order(*vault_, run, kPerTransaction);
  EXPECT_EQ(saved.outcome ? std::string() : saved.outcome.message(), c.message ? c.message : "");
  ASSERT_EQ(saved.saved.size(), c.saved);
  const Rows rows = on_vault(*vault_, "SELECT id,title FROM items ORDER BY rowid");
  std::size_t row = 0;
  for (std::size_t i = 0; i < c.saved; ++i) {
    // Reached only when the whole run succeeds, as the failures end it by 150. This save adds no
    // row, so from here the row index trails the reference index by one: reference 211 is row 210,
    // and 250 results stand for 249 rows.
    if (i == 210) {
      EXPECT_EQ(saved.saved[i], (vault::SavedReference{saved.saved[5].id, false}));
      continue;
    }
    // Stops the test before an index past the end if fewer rows were stored than reported.
    ASSERT_LT(row, rows.size());
    EXPECT_TRUE(saved.saved[i].is_new);
    EXPECT_EQ(rows[row], (std::vector<std::string>{saved.saved[i].id, "R" + std::to_string(i)}));
    ++row;
  }
  EXPECT_EQ(row, rows.size()) << "nothing after the failure was stored";
}

TEST_F(SaveReference, ARunOnAPoisonedLockSavesNothing) {
  poison();
  const std::vector<Reference> run = {titled("A"), titled("B")};
  // Two valid references, so the empty list can come only from the lock and not from validation.
  const vault::SavedReferences saved = vault::save_references_in_order(*vault_, run);
  EXPECT_EQ(saved.outcome.message(), "poisoned lock: another task failed inside");
  EXPECT_TRUE(saved.saved.empty());
}

TEST_F(SaveReference, ARunChangesTheListingValidatorAndLeavesItsCountingInPlace) {
  // Takes the lock afresh for each reading and releases it on return, so the saves between two
  // readings can get it.
  auto validator = [&] {
    auto lock = vault_->lock();
    return ok(vault::listing_validator(**lock, vault_->run_tag()));
  };
  const std::string before = validator();
  const std::vector<Reference> run = {titled("A"), titled("B")};
  ASSERT_TRUE(vault::save_references_in_order(*vault_, run).outcome);
  const std::string after_run = validator();
  EXPECT_NE(after_run, before);
  // A run that switched the counting of changes off and did not restore it would leave the
  // validator the same after this insert.
  ASSERT_TRUE(vault::save_reference(*vault_, titled("C")));
  EXPECT_NE(validator(), after_run) << "a single insert still counts";
}

}  // namespace
}  // namespace app_lib::testing
