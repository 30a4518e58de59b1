// The batch save of references on a real vault: reading them from the page's JSON, the limits
// in their order, all or nothing, recognition by the content key, and the collections.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vault/save_references.hpp"
#include "vault_fixture.hpp"

namespace app_lib::testing {
namespace {

using Json = nlohmann::json;
using vault::ImportSummary;
using vault::Reference;

Reference titled(std::string title) {
  Reference r;
  r.title = std::move(title);
  return r;
}

// The number makes each title different, so the references have different content keys and none
// counts as a duplicate of another.
std::vector<Reference> numbered(std::size_t n, const std::string& prefix = "Paper ") {
  std::vector<Reference> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(titled(prefix + std::to_string(i)));
  return out;
}

TEST(ReadReference, ObjectsAndArraysFillTheFieldsInOrder) {
  Reference expected;
  expected.title = "T";
  expected.authors = "A";
  // An unknown key is skipped, even with a nested value, and fields not given stay empty. An array
  // is read by position and may be shorter than the eight fields. An empty object is read without
  // complaint; the missing title is refused later, when the batch is saved.
  EXPECT_EQ(ok(vault::read_reference(Json{{"title", "T"}, {"authors", "A"}, {"unknown", {{"nested", 1}}}})), expected);
  EXPECT_EQ(ok(vault::read_reference(Json::array({"T", "A"}))), expected);
  EXPECT_EQ(ok(vault::read_reference(Json::object())), Reference{});

  const Json all = Json::array({"1", "2", "3", "4", "5", "6", "7", "8"});
  const Reference full = ok(vault::read_reference(all));
  EXPECT_EQ(full.citation_json, "8");
  EXPECT_EQ(full.abstract_text, "5");
}

TEST(ReadReference, RefusalsSayWhatWasFound) {
  // A null is refused, not taken as an absent field. Eight elements fill the reference, so nine
  // are one too many.
  const std::vector<std::pair<Json, std::string>> cases = {
      {Json{{"title", "T"}, {"doi", nullptr}}, "invalid type: null, expected a string"},
      {Json{{"year", 2020}}, "invalid type: integer `2020`, expected a string"},
      {Json::array({"1", "2", "3", "4", "5", "6", "7", "8", "9"}),
       "invalid length 9, expected fewer elements in array"},
      {Json::array({"T", true}), "invalid type: boolean `true`, expected a string"},
      {Json("T"), "invalid type: string \"T\", expected struct Reference"},
      {Json(nullptr), "invalid type: null, expected struct Reference"},
  };
  for (const auto& [value, message] : cases) EXPECT_EQ(vault::read_reference(value).message(), message) << value.dump();
  EXPECT_EQ(vault::read_references(Json{{"title", "T"}}).message(), "invalid type: map, expected a sequence");
  // The first element reads well, but one bad element refuses the whole list.
  EXPECT_EQ(vault::read_references(Json::array({Json::object(), 5})).message(),
            "invalid type: integer `5`, expected struct Reference");
}

class SaveBatch : public VaultFolder {
 protected:
  void SetUp() override {
    VaultFolder::SetUp();
    vault_ = open();
  }
  // Returns the result unopened, so a test can take either the summary or the refusal from it.
  Result<ImportSummary> save(const std::vector<Reference>& refs, const std::vector<std::string>& collections = {},
                             bool deduplicate = true) {
    return vault::save_reference_batch(*vault_, refs, collections, deduplicate);
  }
  // First column of the first row. The marker keeps a query without rows apart from a stored empty
  // text, which some tests expect.
  std::string one(const std::string& sql) {
    const Rows rows = on_vault(*vault_, sql);
    return rows.empty() ? "<no row>" : rows[0][0];
  }
  // Uses EXPECT because the fatal assertions cannot stand in a function that returns a value. The
  // lock is released on return, before the save that follows needs it.
  std::string collection(const std::string& id, const std::string& name) {
    auto lock = vault_->lock();
    EXPECT_TRUE(lock);
    EXPECT_TRUE((*lock)->execute("INSERT INTO collections(id,name) VALUES(?,?)", id, name));
    return id;
  }
  vault::VaultHandle vault_;
};

TEST_F(SaveBatch, LimitsComeFirstInTheirOrder) {
  const std::string count = "Import between 1 and 10,000 references at a time";
  const std::vector<std::string> many_collections(101, "c");
  EXPECT_EQ(save({}).message(), count);
  EXPECT_EQ(save(numbered(10'001)).message(), count);
  EXPECT_EQ(save({}, many_collections).message(), count) << "the count of references is tested first";
  EXPECT_EQ(save(numbered(5), many_collections).message(), "Choose at most 100 collections per import");

  // Ten references of 1 MiB each: exactly 10 MiB passes the size test and then fails on the
  // abstract bound; one byte more fails on the size, which is tested before each reference.
  std::vector<Reference> big(10, titled("T"));
  for (auto& r : big) {
    r.year = "abc";
    // One byte of title, three of year and 1,048,572 of abstract make 1,048,576, and ten of those
    // are 10,485,760. The abstract is far over its own bound, so which message appears tells which
    // test ran first.
    r.abstract_text.assign(1'048'576 - 4, 'a');
  }
  ASSERT_EQ(vault::reference_bytes(big[0]) * 10, 10'485'760u);
  EXPECT_EQ(save(big).message(), "A title is required; one or more reference fields are too large");
  big[0].year += "x";
  EXPECT_EQ(save(big).message(), "Reference batches must be 10 MB or smaller");
  EXPECT_EQ(one("SELECT count(*) FROM items"), "0");
}

TEST_F(SaveBatch, ExactlyTenMegabytesOfValidReferencesAreStored) {
  // 100 references of 104,857.6 bytes on average: 60 of 104,858 and 40 of 104,857.
  std::vector<Reference> refs;
  std::size_t total = 0;
  for (int i = 0; i < 100; ++i) {
    Reference r = titled("Paper " + std::to_string(i));
    // 60 times 104,858 is 6,291,480 and 40 times 104,857 is 4,194,280, together 10,485,760. The
    // title's length is taken off the abstract because "Paper 9" and "Paper 10" differ by a byte.
    // Each abstract stays under its own bound of 200,000 bytes.
    const std::size_t want = i < 60 ? 104'858 : 104'857;
    r.abstract_text.assign(want - r.title.size(), 'a');
    total += vault::reference_bytes(r);
    refs.push_back(std::move(r));
  }
  ASSERT_EQ(total, 10'485'760u);
  EXPECT_EQ(ok(save(refs)).added, 100u);
  // The other 99 references are stored already, but they still count towards the size, which is
  // tested before duplicates are recognised.
  refs[99].abstract_text += "a";
  EXPECT_EQ(save(refs).message(), "Reference batches must be 10 MB or smaller");
}

TEST_F(SaveBatch, TenThousandReferencesGoInOneTransaction) {
  const ImportSummary summary = ok(save(numbered(10'000)));
  EXPECT_EQ(summary, (ImportSummary{10'000, 0, 0, {}}));
  // Counting by the form of the hash shows that each row got a content key: "ref:" and 64 hex
  // digits.
  EXPECT_EQ(one("SELECT count(*) FROM items WHERE hash LIKE 'ref:%' AND length(hash)=68"), "10000");
}

TEST_F(SaveBatch, OneBadReferenceOrMissingCollectionStoresNothing) {
  const std::string reading = collection("c1", "Reading");
  std::vector<Reference> refs = numbered(5);
  refs[2].title = "   ";
  EXPECT_EQ(save(refs, {reading}).message(), "A title is required; one or more reference fields are too large");
  // Mended before the next case, so the citation of the following reference is the only reason
  // left to refuse.
  refs[2].title = "Fine";
  refs[3].citation_json = "{oops}";
  EXPECT_EQ(save(refs, {reading}).message(), "Invalid citation metadata");
  refs[3].citation_json = "";

  // The existing collection comes first in the list, so a save that marked it used before finding
  // the second one missing would have to undo that mark.
  EXPECT_EQ(save(refs, {reading, "gone"}).message(), "A selected collection no longer exists");
  EXPECT_EQ(one("SELECT count(*) FROM items"), "0");
  EXPECT_EQ(one("SELECT last_used FROM collections WHERE id='c1'"), "") << "no collection marked used";
}

TEST_F(SaveBatch, AFailureHalfWayRollsBackTheRowsBeforeIt) {
  // A trigger stands in for the database refusing the fourth insert.
  {
    auto lock = vault_->lock();
    ASSERT_TRUE(lock);
    ASSERT_TRUE(
        (*lock)->execute_batch("CREATE TRIGGER refuse BEFORE INSERT ON items WHEN NEW.title='Paper 3' BEGIN SELECT "
                               "RAISE(ABORT,'disk full'); END;"));
  }
  // ABORT by itself undoes only the fourth insert. "Paper 0" to "Paper 2" are gone only because
  // the save rolls back its whole transaction.
  EXPECT_EQ(save(numbered(6)).message(), "disk full");
  EXPECT_EQ(one("SELECT count(*) FROM items"), "0");
  // The connection is usable afterwards: no transaction was left open.
  EXPECT_EQ(ok(save({titled("After")})).added, 1u);
}

TEST_F(SaveBatch, TheContentKeyRecognisesExactlyTheSameReference) {
  const std::string a = collection("ca", "A");
  const std::string b = collection("cb", "B");
  std::vector<Reference> refs = numbered(3);
  refs[1].doi = "10.1/shared";
  refs[2].doi = "10.1/shared";  // two entries sharing a DOI are both kept
  EXPECT_EQ(ok(save(refs, {a})), (ImportSummary{3, 0, 0, {}}));
  // All three are recognised, including the two that share a DOI, because the key covers the whole
  // reference. They are already in the first collection and are not placed there twice, so the
  // total is three and three, six.
  EXPECT_EQ(ok(save(refs, {a, b})), (ImportSummary{0, 3, 0, {}}));
  EXPECT_EQ(one("SELECT count(*) FROM collection_items WHERE collection_id='cb'"), "3") << "duplicates placed too";
  EXPECT_EQ(one("SELECT count(*) FROM collection_items"), "6");
  EXPECT_NE(one("SELECT last_used FROM collections WHERE id='cb'"), "");

  // One trailing space makes another reference; a key with empty fields equals an absent one.
  Reference spaced = refs[0];
  spaced.journal = " ";
  EXPECT_EQ(ok(save({spaced})).added, 1u);
  // "Paper 0" was stored above with its other fields empty. Both forms read to that same
  // reference, so both are duplicates.
  const Reference only_title = ok(vault::read_reference(Json{{"title", "Paper 0"}}));
  const Reference all_keys = ok(vault::read_reference(Json{{"title", "Paper 0"},
                                                           {"authors", ""},
                                                           {"year", ""},
                                                           {"doi", ""},
                                                           {"abstract_text", ""},
                                                           {"journal", ""},
                                                           {"url", ""},
                                                           {"citation_json", ""}}));
  EXPECT_EQ(ok(save({only_title, all_keys})), (ImportSummary{0, 2, 0, {}}));
}

TEST_F(SaveBatch, TheSameReferenceTwiceInOneListIsInsertedOnce) {
  // The second copy has to find the row that the first one inserted in the same transaction,
  // before anything is committed.
  EXPECT_EQ(ok(save({titled("Twice"), titled("Twice")})), (ImportSummary{1, 1, 0, {}}));
  EXPECT_EQ(one("SELECT count(*) FROM items"), "1");
}

TEST_F(SaveBatch, HandEnteredReferencesAreAlwaysNewAndNeverMatchAKey) {
  const std::vector<Reference> refs = {titled("Typed"), titled("Typed")};
  EXPECT_EQ(ok(save(refs, {}, false)), (ImportSummary{2, 0, 0, {}}));
  EXPECT_EQ(one("SELECT count(*) FROM items WHERE hash='manual:'||id"), "2");
  // The two typed rows carry "manual:" hashes, so the first copy finds no key and is added; the
  // second then matches it. That makes three rows in all.
  EXPECT_EQ(ok(save(refs, {}, true)), (ImportSummary{1, 1, 0, {}}));
  EXPECT_EQ(one("SELECT count(*) FROM items"), "3");
}

TEST_F(SaveBatch, StoredRowsKeepTheirFieldsAndTheTitleIsTrimmed) {
  Reference r;
  r.title = " Padded title ";
  r.authors = " A ";
  r.citation_json = R"({"a":1})";
  ok(save({r}));
  const Rows rows = on_vault(*vault_, "SELECT title,authors,citation_json,filename,size,hash FROM items");
  ASSERT_EQ(rows.size(), 1u);
  // The expected key is made from the reference as given, with the spaces still around its title,
  // while the title column holds the trimmed text. A key worked out from the stored row would
  // therefore differ.
  EXPECT_EQ(rows[0], (std::vector<std::string>{"Padded title", " A ", R"({"a":1})", "", "0", vault::content_key(r)}));
}

}  // namespace
}  // namespace app_lib::testing
