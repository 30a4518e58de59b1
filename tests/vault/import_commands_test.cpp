// vault_import, vault_pick_import and vault_save_references as the page calls them, through a
// real frame on the headless back end: the drop and the pickers decide what may be imported,
// a scripted picker stands in for GTK's and runs on the main thread as the real one would.
#include <gtest/gtest.h>

#include <atomic>
#include <future>

#include "dropped_files/dropped_files.hpp"
#include "frame/headless/headless_backend.hpp"
#include "lib/eula/eula.hpp"
#include "library_app.hpp"
#include "platform/file_picker.hpp"
#include "support/headless_app.hpp"
#include "vault/commands/vault_commands.hpp"

namespace app_lib::testing {
namespace {

using frame::InvokeResponse;
using Json = nlohmann::json;
using platform::PickerRequest;

// The tests send command names and JSON arguments through a running app, then check the reply text
// and the rows left in the vault. Two sources of permission feed the import commands: the
// DroppedFiles state, which drop() overwrites, and the scripted picker, whose choices are admitted
// as well. A fresh fixture has not accepted the license agreement, so tests that expect an import
// call accept_agreement() first. Test files are written below base_, and the replies share one
// summary shape with added, duplicates, linked and errors.
const std::string kEmptySummary = R"({"added":0,"duplicates":0,"linked":0,"errors":[]})";

class ImportCommands : public LibraryApp {
 protected:
  // drop() dereferences what state<DroppedFiles>() returns, so the state has to be registered
  // while the app is being built.
  void prepare(frame::Builder& builder) override { builder.manage(dropped_files::DroppedFiles{}); }
  void SetUp() override {
    LibraryApp::SetUp();
    in_ = base_ / "in";
    fs::create_directories(in_);
  }
  void TearDown() override {
    // Scripted pickers capture locals of the test body by reference. Those locals are gone by now,
    // so the picker is replaced with an empty function before another test can call it.
    platform::replace_file_picker({});
    LibraryApp::TearDown();
  }
  // What the window-event handler does with a drop on the main window.
  void drop(const std::vector<std::string>& paths) {
    dropped_files::replace_dropped_files(*app_->app().state<dropped_files::DroppedFiles>(), paths);
  }
  // The path goes into the content, so files at different paths differ in hash and do not count as
  // duplicates of each other.
  fs::path pdf(const fs::path& path) {
    write_file(path, pdf_bytes(300, path.string()));
    return path;
  }
  // An error reply fails the test with its text and yields a null Json, since error text is not
  // JSON and parsing it would throw.
  Json summary(const InvokeResponse& reply) {
    EXPECT_EQ(reply.kind, InvokeResponse::Kind::Json) << reply.text;
    return reply.kind == InvokeResponse::Kind::Json ? Json::parse(reply.text) : Json();
  }
  fs::path in_;
};

TEST_F(ImportCommands, TheDropDecidesWhatThePageMayImport) {
  accept_agreement();
  const fs::path folder = in_ / "dropped";
  pdf(folder / "a.pdf");
  pdf(folder / "deep" / "b.pdf");
  const fs::path elsewhere = pdf(base_ / "private" / "secret.pdf");
  drop({folder.string()});

  // The dropped folder admits both PDFs below it, at two depths, while the second path was never
  // dropped. The refusal is reported as an error entry and does not stop the rest of the import.
  const Json reply = summary(
      call("vault_import", {{"paths", Json::array({folder.string(), elsewhere.string()})}, {"collectionId", nullptr}}));
  EXPECT_EQ(reply["added"], 2);
  EXPECT_EQ(reply["errors"], Json::array({elsewhere.string() + ": not dropped or picked in Folvendrix"}));

  // A later drop replaces the earlier one: its folder is no longer admitted.
  drop({elsewhere.string()});
  EXPECT_EQ(summary(call("vault_import",
                         {{"paths", Json::array({folder.string() + "/a.pdf", elsewhere.string()})}}))["errors"],
            Json::array({folder.string() + "/a.pdf: not dropped or picked in Folvendrix"}));
  // Two rows come from the first call and one from the second, where secret.pdf had become the
  // dropped path and a.pdf was refused.
  EXPECT_EQ(one("SELECT count(*) FROM items"), "3");
}

TEST_F(ImportCommands, ThePathCountIsTestedBeforeTheAgreementAndArgumentsBeforeEither) {
  // This is one path over the limit, sent while the agreement is still not accepted. Getting the
  // count message rather than the agreement message proves the order of the two tests.
  const std::vector<std::string> too_many(10'001, "/nowhere.pdf");
  EXPECT_EQ(call("vault_import", {{"paths", too_many}}).text, "Import at most 10,000 paths at a time");
  EXPECT_EQ(call("vault_import", {{"paths", Json::array()}}).text,
            "Accept the Folvendrix Desktop license agreement to continue.");
  // The agreement is still missing here, yet the reply names collectionId: a number is neither a
  // string nor null, and arguments are decoded before the command's own tests run.
  const auto numbered = call("vault_import", {{"paths", Json::array()}, {"collectionId", 7}});
  EXPECT_EQ(numbered.kind, InvokeResponse::Kind::Error);
  EXPECT_NE(numbered.text.find("collectionId"), std::string::npos) << numbered.text;
  accept_agreement();
  EXPECT_EQ(call("vault_import", {{"paths", Json::array()}}).text, kEmptySummary);
}

TEST_F(ImportCommands, PickingRunsTheScriptedPickerOnTheMainThreadAndImportsTheChoice) {
  accept_agreement();
  const fs::path a = pdf(in_ / "a.pdf"), b = pdf(in_ / "b.pdf"), c = pdf(in_ / "c.pdf");
  drop({c.string()});
  // Storing c beforehand makes it the one duplicate when the picker later returns a, b and c,
  // which leaves two added.
  ASSERT_EQ(summary(call("vault_import", {{"paths", Json::array({c.string()})}}))["added"], 1);

  // A promise can be fulfilled only once, so a second call of the picker would throw at set_value
  // instead of passing unnoticed.
  std::promise<PickerRequest> seen;
  // The picker writes this and the test body reads it, possibly on different threads, hence the
  // atomic.
  std::atomic<bool> on_main{false};
  platform::replace_file_picker([&](const PickerRequest& request) -> Result<platform::PickedFiles> {
    on_main = app_->app().is_main_thread();
    seen.set_value(request);
    return platform::PickedFiles{a, b, c};
  });
  const Json reply = summary(call("vault_pick_import", {{"folder", false}}));
  EXPECT_EQ(reply, Json::parse(R"({"added":2,"duplicates":1,"linked":0,"errors":[]})"));
  const PickerRequest request = seen.get_future().get();
  EXPECT_TRUE(on_main);
  EXPECT_EQ(request.kind, PickerRequest::Kind::Files);
  EXPECT_EQ(request.title, "Import PDFs into Folvendrix");
  EXPECT_EQ(request.filter_name, "PDF documents");
  EXPECT_EQ(request.extensions, std::vector<std::string>{"pdf"});

  // What was picked stays chosen for this run, whatever the latest drop.
  drop({});
  // The latest drop is empty, so only the earlier pick can admit this path. It is already stored
  // and counts as a duplicate, which is not an error.
  EXPECT_TRUE(summary(call("vault_import", {{"paths", Json::array({a.string()})}}))["errors"].empty());
}

TEST_F(ImportCommands, PickingAFolderImportsWhatTheWalkFindsIntoTheCollection) {
  accept_agreement();
  {
    // The lock ends with this block, so the vault is free again when the command needs it.
    auto lock = vault_->lock();
    ASSERT_TRUE(lock);
    ASSERT_TRUE((*lock)->execute("INSERT INTO collections(id,name) VALUES('c1','Reading')"));
  }
  const fs::path folder = in_ / "picked";
  pdf(folder / "one.pdf");
  // The walk has to go down a level and accept the upper-case extension to reach a count of two;
  // notes.txt is passed over.
  pdf(folder / "nested" / "two.PDF");
  write_file(folder / "notes.txt", {'n'});
  // Both variables start with values the test does not expect, so the checks below fail if the
  // picker is never called.
  PickerRequest::Kind kind = PickerRequest::Kind::Files;
  std::string filter = "unset";
  platform::replace_file_picker([&](const PickerRequest& request) -> Result<platform::PickedFiles> {
    kind = request.kind;
    filter = request.filter_name;
    return platform::PickedFiles{folder};
  });
  EXPECT_EQ(summary(call("vault_pick_import", {{"folder", true}, {"collectionId", "c1"}}))["added"], 2);
  EXPECT_EQ(kind, PickerRequest::Kind::Folder);
  EXPECT_EQ(filter, "");
  EXPECT_EQ(one("SELECT count(*) FROM collection_items WHERE collection_id='c1'"), "2");
}

TEST_F(ImportCommands, ACancelledPickerImportsNothingAndAFailedOneSaysWhy) {
  accept_agreement();
  platform::replace_file_picker(
      [](const PickerRequest&) -> Result<platform::PickedFiles> { return platform::PickedFiles{}; });
  // An empty choice means the user cancelled. The reply is then an ordinary zero summary, not an
  // error, whether collectionId is null or left out.
  EXPECT_EQ(call("vault_pick_import", {{"folder", false}, {"collectionId", nullptr}}).text, kEmptySummary);
  EXPECT_EQ(call("vault_pick_import", {{"folder", true}}).text, kEmptySummary);
  platform::replace_file_picker(
      [](const PickerRequest&) -> Result<platform::PickedFiles> { return make_error(platform::kPickerUnavailable); });
  const auto failed = call("vault_pick_import", {{"folder", false}});
  EXPECT_EQ(failed.kind, InvokeResponse::Kind::Error);
  EXPECT_EQ(failed.text, "The file picker could not be opened.");
  EXPECT_EQ(call("vault_pick_import", {{"folder", 1}}).kind, InvokeResponse::Kind::Error);
}

TEST_F(ImportCommands, SavingReferencesReadsBothRecordFormsAndRepliesTheSummary) {
  accept_agreement();
  // The object form names its fields, while the array form goes by position: title first, then
  // authors, as the query below confirms.
  const Json references =
      Json::array({Json{{"title", "Object form"}, {"doi", "10.1/x"}}, Json::array({"Array form", "Doe"})});
  const auto reply = call("vault_save_references",
                          {{"references", references}, {"collectionIds", Json::array()}, {"deduplicate", true}});
  EXPECT_EQ(reply.text, R"({"added":2,"duplicates":0,"linked":0,"errors":[]})");
  EXPECT_EQ(one("SELECT authors FROM items WHERE title='Array form'"), "Doe");
  // Sending the same records again adds nothing. The array record is recognised too, although it
  // carries no DOI.
  EXPECT_EQ(call("vault_save_references",
                 {{"references", references}, {"collectionIds", Json::array()}, {"deduplicate", true}})
                .text,
            R"({"added":0,"duplicates":2,"linked":0,"errors":[]})");

  // An explicit null is not the same as leaving the field out: it is refused, and the message
  // names the argument it was found in.
  const auto null_doi =
      call("vault_save_references", {{"references", Json::array({Json{{"title", "T"}, {"doi", nullptr}}})},
                                     {"collectionIds", Json::array()},
                                     {"deduplicate", true}});
  EXPECT_EQ(null_doi.kind, InvokeResponse::Kind::Error);
  EXPECT_NE(null_doi.text.find("invalid type: null, expected a string"), std::string::npos) << null_doi.text;
  EXPECT_NE(null_doi.text.find("`references`"), std::string::npos) << null_doi.text;
  const auto nine = call("vault_save_references",
                         {{"references", Json::array({Json::array({"1", "2", "3", "4", "5", "6", "7", "8", "9"})})},
                          {"collectionIds", Json::array()},
                          {"deduplicate", false}});
  EXPECT_NE(nine.text.find("invalid length 9, expected fewer elements in array"), std::string::npos) << nine.text;
  const auto missing = call("vault_save_references", {{"references", references}, {"collectionIds", Json::array()}});
  EXPECT_NE(missing.text.find("deduplicate"), std::string::npos) << missing.text;
  // An empty list is an error here, whereas vault_import answers an empty path list with a zero
  // summary.
  EXPECT_EQ(call("vault_save_references",
                 {{"references", Json::array()}, {"collectionIds", Json::array()}, {"deduplicate", true}})
                .text,
            "Import between 1 and 10,000 references at a time");
  // Only the first call added rows; the repeat and the refused calls left the count at two.
  EXPECT_EQ(one("SELECT count(*) FROM items"), "2");
}

}  // namespace
}  // namespace app_lib::testing
