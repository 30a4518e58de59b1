// Uploads of stored PDFs: the link check as a table of links, and real uploads over HTTPS to
// the storage stand-in (its own CA, a loopback port standing in for 443), directly and through
// the command as the page calls it.
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "config/build_settings.hpp"
#include "frame/headless/headless_backend.hpp"
#include "lib/eula/eula.hpp"
#include "storage_standin.hpp"
#include "support/headless_app.hpp"
#include "vault/commands/upload.hpp"
#include "vault/commands/watch_commands.hpp"
#include "vault/pdf_store.hpp"
#include "vault/text.hpp"
#include "vault_fixture.hpp"

namespace app_lib::testing {
namespace {

using frame::InvokeResponse;
using Json = nlohmann::json;

// The hosts below are built from this: the account host is the account followed by .storage.test,
// and the bucket host puts "papers." before it. The policy text in kDestination spells out the
// same account and bucket, so a change here must be made there as well.
constexpr const char* kAccount = "0123456789abcdef0123456789abcdef";
const std::string kAccountHost = std::string(kAccount) + ".storage.test";
const std::string kBucketHost = "papers." + kAccountHost;
const vault::StorageDestination kDestination{R"({"account":"0123456789abcdef0123456789abcdef","bucket":"papers"})",
                                             "storage.test"};
// One message covers every link that parses but is not admitted, so a test seeing it cannot tell
// which rule refused the link. Text that is no URL at all gets "Invalid upload URL" instead.
const std::string kBlocked = "Upload blocked: the destination is not Folvendrix storage. Request a new upload link.";

struct LinkCase {
  std::string link;
  std::string expected;  // the serialisation that is sent, or the message
};
// GoogleTest finds this by argument lookup and prints the link for a failing case instead of the
// raw bytes of the struct.
void PrintTo(const LinkCase& c, std::ostream* out) { *out << c.link; }

class LinkCheck : public ::testing::TestWithParam<LinkCase> {};

// An admitted link is compared by its serialised form and a refused one by its message, so a
// single column of the table serves both outcomes.
TEST_P(LinkCheck, JudgesTheLinkAsTheParserReadsIt) {
  const LinkCase& c = GetParam();
  auto checked = vault::check_upload_url(kDestination, c.link);
  EXPECT_EQ(checked ? checked->href() : checked.message(), c.expected) << c.link;
}

// Admitted links come back normalised: a capital PAPERS is lowered, the default port :443
// disappears, and the space in "a b" becomes %20. The refused ones mostly differ from an admitted
// link in one point, such as the scheme, a user name, a port, a dot after the host or even an
// empty fragment. Cases are named by index, since test names cannot hold the characters of a link.
INSTANTIATE_TEST_SUITE_P(
    Links, LinkCheck,
    ::testing::Values(
        LinkCase{"https://" + kAccountHost + "/papers/a.pdf?X-Sig=1",
                 "https://" + kAccountHost + "/papers/a.pdf?X-Sig=1"},
        LinkCase{"https://" + kBucketHost + "/a", "https://" + kBucketHost + "/a"},
        LinkCase{"https://PAPERS." + kAccountHost + "/a", "https://" + kBucketHost + "/a"},
        LinkCase{"https://" + kBucketHost + ":443/a b", "https://" + kBucketHost + "/a%20b"},
        LinkCase{"https://" + kAccountHost + "/papers/x", "https://" + kAccountHost + "/papers/x"},
        // The account host needs the bucket's path and something after it; the bucket host any path.
        LinkCase{"https://" + kAccountHost + "/papers/", kBlocked},
        LinkCase{"https://" + kAccountHost + "/papers", kBlocked},
        LinkCase{"https://" + kAccountHost + "/other/a.pdf", kBlocked},
        LinkCase{"https://" + kBucketHost + "/", kBlocked}, LinkCase{"http://" + kBucketHost + "/a", kBlocked},
        LinkCase{"wss://" + kBucketHost + "/a", kBlocked}, LinkCase{"https://" + kBucketHost + "/a#part", kBlocked},
        LinkCase{"https://" + kBucketHost + "/a#", kBlocked}, LinkCase{"https://user@" + kBucketHost + "/a", kBlocked},
        LinkCase{"https://:secret@" + kBucketHost + "/a", kBlocked},
        LinkCase{"https://" + kBucketHost + ":8443/a", kBlocked}, LinkCase{"https://" + kBucketHost + "./a", kBlocked},
        LinkCase{"https://evil.test/papers/a", kBlocked}, LinkCase{"https://" + kBucketHost + ".evil.test/a", kBlocked},
        LinkCase{"https://storage.test/papers/a", kBlocked},
        // Hosts the parser would decode or map into an allowed one are not written as that host.
        LinkCase{"https://%70apers." + kAccountHost + "/a", kBlocked},
        LinkCase{"https://\xEF\xBD\x90"
                 "apers." +
                     kAccountHost + "/a",
                 kBlocked},  // fullwidth p
        LinkCase{"https://pap\ters." + kAccountHost + "/a", kBlocked}, LinkCase{"not a link", "Invalid upload URL"},
        LinkCase{"https://", "Invalid upload URL"}, LinkCase{"https://exa mple.test/", "Invalid upload URL"}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return "link" + std::to_string(info.index); });

// A local-services build's storage stand-in: its own origin, port included, under the bucket's
// path; the storage's hosts stay admitted beside it.
const std::string kLocal = "https://127.0.0.1:8004";
// The same policy and domain as above with a local origin added, so differences from the first
// table come from that origin alone.
const vault::StorageDestination kWithLocal{kDestination.policy, kDestination.endpoint_domain, kLocal};

class LocalLinkCheck : public ::testing::TestWithParam<LinkCase> {};

// The local origin has to match in scheme, address and port together. It works like the account
// host: the bucket's path must follow, with something after it.
TEST_P(LocalLinkCheck, AdmitsTheLocalOriginUnderTheBucketOnly) {
  const LinkCase& c = GetParam();
  auto checked = vault::check_upload_url(kWithLocal, c.link);
  EXPECT_EQ(checked ? checked->href() : checked.message(), c.expected) << c.link;
}

INSTANTIATE_TEST_SUITE_P(
    Links, LocalLinkCheck,
    ::testing::Values(
        LinkCase{kLocal + "/papers/a.pdf?expires=1&signature=s", kLocal + "/papers/a.pdf?expires=1&signature=s"},
        LinkCase{"https://" + kBucketHost + "/a", "https://" + kBucketHost + "/a"},
        LinkCase{kLocal + "/papers/", kBlocked}, LinkCase{kLocal + "/other/a.pdf", kBlocked},
        LinkCase{kLocal + "/a.pdf", kBlocked}, LinkCase{"http://127.0.0.1:8004/papers/a", kBlocked},
        LinkCase{"https://127.0.0.1:8005/papers/a", kBlocked}, LinkCase{"https://127.0.0.1/papers/a", kBlocked},
        LinkCase{"https://localhost:8004/papers/a", kBlocked}, LinkCase{"https://[::1]:8004/papers/a", kBlocked},
        LinkCase{"https://127.0.0.2:8004/papers/a", kBlocked},
        // Other spellings of the loopback address are not the address the link shows.
        LinkCase{"https://2130706433:8004/papers/a", kBlocked}, LinkCase{"https://127.1:8004/papers/a", kBlocked},
        LinkCase{"https://0x7f.0.0.1:8004/papers/a", kBlocked},
        LinkCase{"https://user@127.0.0.1:8004/papers/a", kBlocked}, LinkCase{kLocal + "/papers/a#x", kBlocked},
        // The storage's own hosts still take no port.
        LinkCase{"https://" + kAccountHost + ":8004/papers/a", kBlocked}),
    [](const ::testing::TestParamInfo<LinkCase>& info) { return "link" + std::to_string(info.index); });

// The setting itself is checked before it can admit anything. Each link is built from the very
// origin under test, so a plain prefix comparison would let all six through.
TEST(LocalStorage, AnOriginOtherThanHttpsOnLoopbackWithAPortAdmitsNothing) {
  for (const std::string origin : {"http://127.0.0.1:8004", "https://localhost:8004", "https://10.0.0.5:8004",
                                   "https://127.0.0.1:8004/", "https://127.0.0.1", "https://[::1]:8004"}) {
    const vault::StorageDestination destination{kDestination.policy, kDestination.endpoint_domain, origin};
    std::string link = origin;
    // One origin already ends in a slash, and adding another would change the path instead of
    // testing the origin.
    if (!link.ends_with("/")) link += "/";
    auto checked = vault::check_upload_url(destination, link + "papers/a.pdf");
    EXPECT_EQ(checked ? checked->href() : checked.message(), kBlocked) << origin;
  }
}

TEST(LocalStorage, TheShippedSettingsNameNoneAndRefuseLoopback) {
  const vault::UploadSettings shipped = vault::builtin_upload_settings();
  EXPECT_EQ(shipped.destination.local_origin, "");
  EXPECT_EQ(shipped.transport.ca_file, "");
  // The path uses the build's own bucket, so the loopback host is the only reason left for a
  // refusal.
  auto checked = vault::check_upload_url(
      shipped.destination, std::string("https://127.0.0.1:8004/") + config::settings::pdf_bucket + "/a.pdf");
  EXPECT_EQ(checked ? checked->href() : checked.message(), kBlocked);
}

TEST(StoragePolicy, IsCheckedBeforeTheLink) {
  const std::string link = "https://" + kBucketHost + "/a";
  struct Case {
    std::string policy, message;
  };
  // An unparsable text is an invalid policy, while valid JSON without a usable string is a missing
  // field: the array, the number 7 and the null all count as missing. The account is looked at
  // before the bucket.
  for (const Case& c :
       {Case{"{", "Invalid storage policy"}, Case{"", "Invalid storage policy"}, Case{"[]", "Missing storage account"},
        Case{R"({"account":7,"bucket":"papers"})", "Missing storage account"},
        Case{R"({"account":"0123456789abcdef0123456789abcdef"})", "Missing storage bucket"},
        Case{R"({"account":"a","bucket":null})", "Missing storage bucket"}}) {
    // This text would give "Invalid upload URL" by itself, so getting the policy's message proves
    // the order of the checks.
    auto checked = vault::check_upload_url({c.policy, "storage.test"}, "no link at all");
    ASSERT_FALSE(checked) << c.policy;
    EXPECT_EQ(checked.message(), c.message) << c.policy;
  }
  // The built-in policy names the build's storage host and bucket.
  const std::string bucket_host = std::string(config::settings::pdf_bucket) + "." + config::settings::storage_host;
  // Both spellings of a storage address must pass with the built-in policy: the bucket in front of
  // the host, and the bucket as the first part of the path.
  EXPECT_TRUE(
      vault::check_upload_url(vault::builtin_upload_settings().destination, "https://" + bucket_host + "/a.pdf"));
  EXPECT_TRUE(vault::check_upload_url(
      vault::builtin_upload_settings().destination,
      std::string("https://") + config::settings::storage_host + "/" + config::settings::pdf_bucket + "/a.pdf"));
}

class Upload : public VaultFolder {
 protected:
  void SetUp() override {
    VaultFolder::SetUp();
    vault_ = open();
    ASSERT_TRUE(vault_);
    ASSERT_TRUE(storage_.started()) << "the storage stand-in did not start";
    settings_.destination = kDestination;
    settings_.transport.ca_file = storage_.ca_file();
    settings_.transport.connect_to = {storage_.connect_to(kAccountHost), storage_.connect_to(kBucketHost)};
  }
  // A stored PDF of size bytes; its id.
  std::string stored(std::size_t size, const std::string& salt = "stored") {
    // Holds only the PDF stored last, so a hash can be compared with it only for that one. The
    // salt lets a test store PDFs with different contents.
    bytes_ = pdf_bytes(size, salt);
    auto kept = vault::store_pdf_bytes(*vault_, bytes_, "Stored", "", "stored.pdf");
    EXPECT_TRUE(kept) << (kept ? "" : kept.message());
    return kept ? kept->id : "";
  }
  // Uses the fixture's settings. Tests that need other settings call upload_stored_pdf themselves
  // with a changed copy.
  Result<void> upload(const std::string& id, const std::string& link) {
    return vault::upload_stored_pdf(*vault_, *client_, id, link, settings_);
  }
  static std::string header(const Json& request, const std::string& name) {
    for (const auto& pair : request["headers"])
      if (vault::trim_unicode(pair[0].get<std::string>()) == name) return pair[1];
    return "<none>";
  }

  StorageStandIn storage_{{kAccountHost, kBucketHost}};
  std::shared_ptr<vault::UploadClient> client_ = vault::make_upload_client().value();
  vault::UploadSettings settings_;
  vault::VaultHandle vault_;
  std::vector<std::uint8_t> bytes_;
};

TEST_F(Upload, APutOfTheExactBytesWithTheContentTypeAndNothingElseOfOurs) {
  const std::string id = stored(70'000);
  storage_.answer({{"status", 204}});
  // The query has to arrive unchanged, with %2F still encoded, because a signed link is good only
  // for the exact text that was signed.
  const std::string link =
      "https://" + kBucketHost + "/uploads/" + id + ".pdf?X-Amz-Signature=ab%2Fcd&X-Amz-Expires=600";
  auto sent = upload(id, link);
  ASSERT_TRUE(sent) << sent.message();
  const Json requests = storage_.requests();
  ASSERT_EQ(requests.size(), 1u);
  const Json& r = requests[0];
  EXPECT_EQ(r["method"], "PUT");
  EXPECT_EQ(r["host"], kBucketHost);
  EXPECT_EQ(r["url"], "/uploads/" + id + ".pdf?X-Amz-Signature=ab%2Fcd&X-Amz-Expires=600");
  EXPECT_EQ(header(r, "Content-Type"), "application/pdf");
  EXPECT_EQ(header(r, "Content-Length"), "70000");
  // HTTP clients may add these two headers by themselves; the upload must go out without them.
  EXPECT_EQ(header(r, "User-Agent"), "<none>");
  EXPECT_EQ(header(r, "Expect"), "<none>");
  EXPECT_EQ(r["bodyLength"], 70'000);
  // Equal length and equal hash together show that the stored bytes were sent whole and unaltered.
  EXPECT_EQ(r["bodySha256"], vault::sha256_hex(bytes_));
}

TEST_F(Upload, StatusesOutsideTwoHundredsAreRejectionsAndRedirectsAreNotFollowed) {
  const std::string id = stored(2'000);
  const std::string link = "https://" + kAccountHost + "/papers/" + id + ".pdf";
  struct Case {
    Json answer;
    std::string message;
  };
  // The redirect points to another path of the same admitted host, so it is refused for being a
  // redirect and not for where it leads.
  for (const Case& c :
       {Case{{{"status", 200}}, ""},
        Case{{{"status", 403}}, "Storage rejected the upload (HTTP 403). Retry to request a fresh upload link."},
        Case{{{"status", 301}, {"headers", {{"Location", "https://" + kAccountHost + "/papers/moved.pdf"}}}},
             "Storage rejected the upload (HTTP 301). Retry to request a fresh upload link."},
        Case{{{"status", 500}}, "Storage rejected the upload (HTTP 500). Retry to request a fresh upload link."}}) {
    // Forgets the requests of the case before, so the count of one below belongs to this case
    // alone.
    storage_.reset();
    storage_.answer(c.answer);
    auto sent = upload(id, link);
    EXPECT_EQ(sent ? "" : sent.message(), c.message) << c.answer.dump();
    // A second request would mean a retry or a followed redirect.
    EXPECT_EQ(storage_.requests().size(), 1u) << "one request, none after it: " << c.answer.dump();
  }
}

TEST_F(Upload, NoAnswerAnUntrustedCertificateOrAWrongNameIsUnreachable) {
  const std::string id = stored(2'000);
  const std::string unreachable = "PDF upload could not reach storage. Check your connection and retry.";
  storage_.answer({{"silent", true}});
  // Shortened so the silent case ends after 1.5 seconds. The normal limit is put back below, so
  // the two certificate cases do not run under this short one.
  settings_.transport.time_limit = std::chrono::milliseconds(1'500);
  auto silent = upload(id, "https://" + kBucketHost + "/a.pdf");
  EXPECT_EQ(silent ? "" : silent.message(), unreachable);

  storage_.answer({{"status", 204}});
  settings_.transport.time_limit = vault::kUploadTimeLimit;
  vault::UploadSettings system_store = settings_;
  system_store.transport.ca_file.clear();
  auto untrusted = vault::upload_stored_pdf(*vault_, *client_, id, "https://" + kBucketHost + "/a.pdf", system_store);
  EXPECT_EQ(untrusted ? "" : untrusted.message(), unreachable);

  // A host the certificate was not made for, though the policy admits it.
  vault::UploadSettings other = settings_;
  other.destination.endpoint_domain = "elsewhere.test";
  const std::string other_host = "papers." + std::string(kAccount) + ".elsewhere.test";
  other.transport.connect_to = {storage_.connect_to(other_host)};
  auto misnamed = vault::upload_stored_pdf(*vault_, *client_, id, "https://" + other_host + "/a.pdf", other);
  EXPECT_EQ(misnamed ? "" : misnamed.message(), unreachable);
  EXPECT_EQ(storage_.requests().size(), 1u) << "only the silent one got through";
}

// A local build's links name the stand-in by its address and port: the PUT goes there, under the
// stand-in's CA, with no connection target of ours.
TEST_F(Upload, ALocalOriginLinkReachesTheStandInItself) {
  const std::string id = stored(4'000);
  storage_.answer({{"status", 200}});
  vault::UploadSettings local;
  local.destination = kDestination;
  local.destination.local_origin = "https://127.0.0.1:" + std::to_string(storage_.port());
  local.transport.ca_file = storage_.ca_file();
  auto sent =
      vault::upload_stored_pdf(*vault_, *client_, id, local.destination.local_origin + "/papers/" + id + "?s=1", local);
  ASSERT_TRUE(sent) << sent.message();
  const Json requests = storage_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["url"], "/papers/" + id + "?s=1");
  // A port other than 443 belongs in the Host header, unlike in the uploads to the storage hosts.
  EXPECT_EQ(requests[0]["host"], "127.0.0.1:" + std::to_string(storage_.port()));
  EXPECT_EQ(requests[0]["bodySha256"], vault::sha256_hex(bytes_));
}

// 25 x 1024 x 1024 is 26,214,400 bytes. A PDF of exactly that size is sent, and one byte more is
// refused.
TEST_F(Upload, TheScreeningLimitIsTwentyFiveMebibytes) {
  storage_.answer({{"status", 204}});
  const std::string fits = stored(26'214'400, "fits");
  EXPECT_TRUE(upload(fits, "https://" + kBucketHost + "/fits.pdf"));
  // Storing the larger PDF succeeds; the limit belongs to the upload, not to the vault.
  const std::string over = stored(26'214'401, "over");
  auto refused = upload(over, "https://" + kBucketHost + "/over.pdf");
  EXPECT_EQ(refused ? "" : refused.message(), "This PDF exceeds the 25 MB screening limit");
  const Json requests = storage_.requests();
  // The refusal comes before anything is sent, so only the fitting PDF arrived.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0]["bodyLength"], 26'214'400);
}

TEST_F(Upload, UploadsSideBySideShareTheClient) {
  storage_.answer({{"status", 204}});
  std::vector<std::string> ids;
  // Different sizes, 5,000 to 5,005 bytes, and different salts keep the six PDFs distinct. They
  // are stored one after another, before any upload starts.
  for (int i = 0; i < 6; ++i) ids.push_back(stored(5'000 + i, "side " + std::to_string(i)));
  std::vector<std::future<Result<void>>> running;
  // The id is copied into each task because the loop variable moves on. Everything else is taken
  // by reference and outlives the tasks, since a future from std::async waits for its task when
  // destroyed.
  for (const auto& id : ids)
    running.push_back(
        std::async(std::launch::async, [&, id] { return upload(id, "https://" + kBucketHost + "/" + id); }));
  for (auto& r : running) {
    auto sent = r.get();
    EXPECT_TRUE(sent) << (sent ? "" : sent.message());
  }
  EXPECT_EQ(storage_.requests().size(), ids.size());
}

// The command as the page calls it, with the stand-in as the frame's storage.
class UploadCommand : public Upload {
 protected:
  // The parent's set-up comes first, because the set-up hook here hands its vault and settings to
  // the application.
  void SetUp() override {
    Upload::SetUp();
    frame::Builder builder;
    // The watch rows are tried first, and the licence rows only for a call those do not take. The
    // licence rows are needed because uploads are refused until the agreement is accepted.
    builder.invoke_handler([](frame::Invoke& call) {
      static const commands::Dispatcher rows(vault_watch_command_rows());
      static const commands::Dispatcher eula_rows(eula_command_rows());
      return rows.dispatch(call) || eula_rows.dispatch(call);
    });
    app_.emplace(std::move(builder), test_context(), [this](frame::App& app) -> Result<void> {
      app.manage(vault_);
      app.manage(settings_);
      return {};
    });
    ASSERT_TRUE(app_->started());
  }
  // The application goes first and lets go of the vault before the parent takes the fixture down.
  void TearDown() override {
    app_.reset();
    Upload::TearDown();
  }
  // Waits for the reply, so it cannot be used for an upload that is meant to stay under way.
  InvokeResponse call(const std::string& name, const Json& args) {
    return frame::headless::invoke(app_->app(), "main", name, args.dump()).get();
  }
  std::optional<HeadlessApp> app_;
};

TEST_F(UploadCommand, RepliesNullOrTheMessageAndJudgesTheLinkBeforeReadingThePdf) {
  const std::string id = stored(3'000);
  const std::string link = "https://" + kBucketHost + "/" + id + ".pdf";
  // Without uploadUrl the call is an error. With both arguments present, the next call gets as far
  // as the licence check.
  EXPECT_EQ(call("vault_upload_pdf", {{"id", id}}).kind, InvokeResponse::Kind::Error);
  EXPECT_EQ(call("vault_upload_pdf", {{"id", id}, {"uploadUrl", link}}).text,
            "Accept the Folvendrix Desktop license agreement to continue.");
  ASSERT_EQ(call("eula_accept", {{"version", vault::kAgreementVersion}}).kind, InvokeResponse::Kind::Json);

  storage_.answer({{"status", 204}});
  const auto sent = call("vault_upload_pdf", {{"id", id}, {"uploadUrl", link}});
  EXPECT_EQ(sent.kind, InvokeResponse::Kind::Json);
  // A command with nothing to return still answers with JSON, the literal null.
  EXPECT_EQ(sent.text, "null");

  storage_.answer({{"status", 403}});
  EXPECT_EQ(call("vault_upload_pdf", {{"id", id}, {"uploadUrl", link}}).text,
            "Storage rejected the upload (HTTP 403). Retry to request a fresh upload link.");

  // An http link is refused before the reference is even looked up (it does not exist).
  const std::string ghost = "00000000-0000-4000-8000-000000000000";
  // The same missing reference is used twice. The http link gives the message about the link, and
  // the admitted link gives the one about the missing PDF, so the link is judged first.
  EXPECT_EQ(call("vault_upload_pdf", {{"id", ghost}, {"uploadUrl", "http://" + kBucketHost + "/a.pdf"}}).text,
            kBlocked);
  EXPECT_EQ(call("vault_upload_pdf", {{"id", ghost}, {"uploadUrl", "https://" + kBucketHost + "/a.pdf"}}).text,
            "This reference has no PDF attached, or is no longer in the vault");
  // Only the uploads answered with 204 and 403 reached the storage; the four refused calls sent
  // nothing.
  EXPECT_EQ(storage_.requests().size(), 2u);
}

// An upload still under way holds the application through its call; when the application's
// other handles are gone, its end on the client's thread must wind everything down cleanly.
TEST_F(UploadCommand, TheApplicationCanGoWhileAnUploadIsUnderWay) {
  const std::string id = stored(3'000);
  ASSERT_EQ(call("eula_accept", {{"version", vault::kAgreementVersion}}).kind, InvokeResponse::Kind::Json);
  storage_.answer({{"silent", true}});
  {
    // The running application has its settings in its managed state, so the limit is changed there
    // and under its lock. The scope ends before the upload starts, since the command needs those
    // settings.
    auto lock = app_->app().state<vault::UploadSettings>()->lock();
    ASSERT_TRUE(lock);
    (*lock)->transport.time_limit = std::chrono::milliseconds(1'500);
  }
  auto pending = frame::headless::invoke(app_->app(), "main", "vault_upload_pdf",
                                         Json{{"id", id}, {"uploadUrl", "https://" + kBucketHost + "/a.pdf"}}.dump());
  // Sleeps up to 100 times 20 ms for the request to arrive. Dropping the application earlier could
  // end the test before the upload was really under way.
  for (int i = 0; i < 100 && storage_.requests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(storage_.requests().size(), 1u);
  app_.reset();
  // The reply still arrives after that: the upload runs into its 1.5-second limit and reports it
  // as unreachable storage.
  EXPECT_EQ(pending.get().text, "PDF upload could not reach storage. Check your connection and retry.");
  // The client's thread has let the application go without waiting for itself.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
}

}  // namespace
}  // namespace app_lib::testing
