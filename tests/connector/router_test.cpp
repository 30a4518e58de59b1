// The router from hand-built requests over a real vault, and the translator endpoints over an
// index swapped in by the test.
#include <gtest/gtest.h>

#include "connector/connector_router.hpp"
#include "connector/translator_endpoints.hpp"
#include "connector_fixture.hpp"

namespace app_lib::testing {
namespace {

using namespace app_lib::connector;

// One row of a table: the request's method, path and body, then what must come back. A content
// type of nullopt means that the reply has no such header, as with the 204 replies.
struct Expected {
  std::string method, path, body;
  int status;
  std::optional<std::string> content_type;
  std::string reply;
};

// Calls the router as a plain function, with no sockets, signatures or threads. The context here
// has no retrieval state, so tests on this fixture must stay away from endpoints that would use
// it.
class Router : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = vault::open_vault(folder_ / "vault");
    ASSERT_TRUE(opened) << opened.message();
    context_.vault = *opened;
    context_.translators = std::make_shared<TranslatorSlot>();
    context_.translators->replace(empty_translator_index());
    context_.sessions = new_save_session_table();
  }
  // Lets go of the vault and the sessions while the folder still exists. The member order gives
  // the same guarantee, as context_ is declared after folder_ and so destroyed before it.
  void TearDown() override { context_ = {}; }
  ConnectorReply route(const std::string& method, const std::string& path, const std::string& body = "") {
    ConnectorRequest request;
    request.method = method;
    request.path = path;
    request.body.assign(body.begin(), body.end());
    return route_connector_request(context_, request);
  }
  static std::string text(const ConnectorReply& reply) { return std::string(reply.body.begin(), reply.body.end()); }
  // Compares the header name exactly, including case, and takes the first match.
  static std::optional<std::string> content_type(const ConnectorReply& reply) {
    for (const auto& [name, value] : reply.headers)
      if (name == "Content-Type") return value;
    return std::nullopt;
  }
  // Uses EXPECT so that a failing row does not hide the ones after it. The method and path are
  // added to the message because the rows share these lines.
  void expect(const std::vector<Expected>& table) {
    for (const auto& row : table) {
      const auto reply = route(row.method, row.path, row.body);
      EXPECT_EQ(reply.status, row.status) << row.method << " " << row.path;
      EXPECT_EQ(content_type(reply), row.content_type) << row.method << " " << row.path;
      EXPECT_EQ(text(reply), row.reply) << row.method << " " << row.path;
    }
  }
  // SetUp records no acceptance, so a test that needs the saving endpoints open has to call this
  // first.
  void accept_agreement() { ASSERT_TRUE(vault::record_eula_acceptance(context_.vault)); }

  TempFolder folder_{"folvendrix-connector-router"};
  ConnectorContext context_;
};

const std::string kJson = "application/json";
// The reply for an unknown name or a wrong method. The translator endpoints have their own 404
// texts for data that is absent.
const std::string kNotSupportedBody = R"({"error":"Not supported"})";

// Names match exactly: another case, a trailing slash or a missing name is unknown. A known name
// with the wrong method is also a 404, not a 405. Ping answers GET with a page and POST with the
// preferences.
TEST_F(Router, FixedRepliesAndUnknownNames) {
  expect({
      {"GET", "/connector/ping", "", 200, "text/html", "Folvendrix Desktop is running"},
      {"POST", "/connector/ping", "anything", 200, kJson, kPingPrefs},
      {"POST", "/connector/saveSingleFile", "", 501, kJson,
       R"({"error":"Snapshots are not supported by Folvendrix Desktop"})"},
      {"POST", "/connector/delaySync", "", 204, std::nullopt, ""},
      {"POST", "/connector/getRecognizedItem", "", 204, std::nullopt, ""},
      {"POST", "/connector/hasAttachmentResolvers", "", 200, kJson, "false"},
      {"POST", "/connector/getClientHostnames", "", 200, kJson, "[]"},
      {"GET", "/connector/ping/", "", 404, kJson, kNotSupportedBody},
      {"GET", "/connector/Ping", "", 404, kJson, kNotSupportedBody},
      {"GET", "/connector", "", 404, kJson, kNotSupportedBody},
      {"GET", "/connector/", "", 404, kJson, kNotSupportedBody},
      {"GET", "/other/ping", "", 404, kJson, kNotSupportedBody},
      {"GET", "/connector/retrieval/report", "", 404, kJson, kNotSupportedBody},
      {"GET", "/connector/getTranslators", "", 404, kJson, kNotSupportedBody},
      {"PUT", "/connector/ping", "", 404, kJson, kNotSupportedBody},
  });
  // The table compares the reply with the constant itself, so a change to the constant would go
  // unnoticed there. This fixes its text.
  EXPECT_EQ(std::string(kPingPrefs),
            R"({"prefs":{"automaticSnapshots":false,"canUserAddNote":false,"downloadAssociatedFiles":true,)"
            R"("reportActiveURL":false,"supportsTagsAutocomplete":true}})");
}

// GET is refused with 403 as well, so the agreement is checked before the method. After acceptance
// the same GET falls through to the usual 404.
TEST_F(Router, TheFiveSavingEndpointsWaitForTheAgreement) {
  const std::string refusal = R"({"error":"Accept the Folvendrix Desktop license agreement to continue."})";
  for (const char* name :
       {"saveItems", "saveSnapshot", "updateSession", "saveAttachment", "saveStandaloneAttachment"}) {
    for (const char* method : {"POST", "GET"}) {
      const auto reply = route(method, std::string("/connector/") + name, "{}");
      EXPECT_EQ(reply.status, 403) << method << " " << name;
      EXPECT_EQ(text(reply), refusal) << name;
    }
  }
  accept_agreement();
  EXPECT_EQ(route("GET", "/connector/saveItems").status, 404);
  // Checks just that the gate has opened. What "{}" leads to inside the endpoint is not the point
  // here.
  EXPECT_NE(route("POST", "/connector/saveItems", "{}").status, 403);
}

// The id "a-b-c-d-e" is well formed, so it gets as far as the lookup and gives 404. A malformed
// one would give 400.
TEST_F(Router, TranslatorsFromAnEmptyIndex) {
  expect({
      {"POST", "/connector/getTranslators", "", 200, kJson, "[]"},
      {"POST", "/connector/getTranslatorManifest", "", 404, kJson, R"({"error":"Not available"})"},
      {"POST", "/connector/getTranslatorCode", R"({"translatorID":"a-b-c-d-e"})", 404, kJson,
       R"({"error":"Not found"})"},
  });
}

// Separates a bad id (400) from a good one that is not in the index (404). The upper-case id is
// well formed, but the lookup is case-sensitive. Refused as malformed are a leading space that is
// not trimmed, four or six groups, a group of 13 digits, the letter g, an empty group, and bodies
// without a string id.
TEST_F(Router, TranslatorsFromALoadedIndex) {
  auto index = std::make_shared<TranslatorIndex>();
  index->list_text = R"([{"translatorID":"0e2235e7-babf-413c-9acf-f27cce5f059c"}])";
  index->manifest_text = R"({"version":3})";
  index->code["0e2235e7-babf-413c-9acf-f27cce5f059c"] = "function detectWeb() {}";
  context_.translators->replace(index);
  // Taken before the swap at the end of the test, to show that it keeps the old content.
  const auto held = current_translators(context_);

  const std::string invalid = R"({"error":"Invalid translator ID"})";
  expect({
      {"POST", "/connector/getTranslators", "", 200, kJson, index->list_text},
      {"POST", "/connector/getTranslatorManifest", "", 200, kJson, index->manifest_text},
      {"POST", "/connector/getTranslatorCode", R"({"translatorID":"0e2235e7-babf-413c-9acf-f27cce5f059c"})", 200,
       "application/javascript", "function detectWeb() {}"},
      {"POST", "/connector/getTranslatorCode", R"({"translatorID":"0E2235E7-BABF-413C-9ACF-F27CCE5F059C"})", 404, kJson,
       R"({"error":"Not found"})"},
      {"POST", "/connector/getTranslatorCode", R"({"translatorID":" 0e2235e7-babf-413c-9acf-f27cce5f059c"})", 400,
       kJson, invalid},
      {"POST", "/connector/getTranslatorCode", R"({"translatorID":"0e2235e7-babf-413c-9acf"})", 400, kJson, invalid},
      {"POST", "/connector/getTranslatorCode", R"({"translatorID":"0e2235e7-babf-413c-9acf-f27cce5f059c0"})", 400,
       kJson, invalid},
      {"POST", "/connector/getTranslatorCode", R"({"translatorID":"0e2235e7-babf-413c-9acf-f27cce5f059g"})", 400, kJson,
       invalid},
      {"POST", "/connector/getTranslatorCode", R"({"translatorID":"a-b-c-d-e-f"})", 400, kJson, invalid},
      {"POST", "/connector/getTranslatorCode", R"({"translatorID":"a--c-d-e"})", 400, kJson, invalid},
      {"POST", "/connector/getTranslatorCode", R"({"translatorID":12})", 400, kJson, invalid},
      {"POST", "/connector/getTranslatorCode", "null", 400, kJson, invalid},
      {"POST", "/connector/getTranslatorCode", "", 400, kJson, invalid},
  });
  // Five groups of unequal length are accepted, so the usual 8-4-4-4-12 layout is not required. A
  // group may have 12 digits but not 13.
  EXPECT_TRUE(is_valid_translator_id("aaaaaaaaaaaa-b-c-d-eeeeeeeeeeee"));
  EXPECT_FALSE(is_valid_translator_id("aaaaaaaaaaaaa-b-c-d-e"));
  // Each group here is within 12 digits, but the whole is 38 characters long: 34 digits and four
  // hyphens. The refusal therefore comes from a limit on the total length, which a usual id of 36
  // characters meets.
  EXPECT_FALSE(
      is_valid_translator_id(std::string(8, 'a') + "-" + std::string(12, 'b') + "-" + std::string(12, 'c') + "-a-a"));

  // A reader keeps the index it started with while a new one is swapped in.
  context_.translators->replace(empty_translator_index());
  EXPECT_EQ(held->list_text, index->list_text);
  // A request that begins after the swap sees the empty index, although the old one is still alive
  // through held.
  EXPECT_EQ(text(route("POST", "/connector/getTranslators")), "[]");
}

// A code request whose snapshot was taken before a swap answers from the old index; the next
// request answers from the new one.
TEST_F(Router, TranslatorCodeBegunBeforeASwapAnswersFromTheOldIndex) {
  const std::string id = "0e2235e7-babf-413c-9acf-f27cce5f059c";
  // Both indexes hold the same id with different code, so the reply tells which index was read.
  auto old_index = std::make_shared<TranslatorIndex>();
  old_index->code[id] = "old();";
  auto new_index = std::make_shared<TranslatorIndex>();
  new_index->code[id] = "new();";
  context_.translators->replace(old_index);
  const std::string body = R"({"translatorID":")" + id + R"("})";
  // A view into body without a copy, so body has to stay alive and unchanged for both calls below.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(body.data()), body.size());

  // The second argument supplies the index, which lets the test place the swap between taking the
  // snapshot and looking up the code. The returned pointer keeps the old index alive after the
  // slot has let go of it.
  const auto during = get_translator_code(bytes, [&] {
    auto snapshot = current_translators(context_);
    context_.translators->replace(new_index);  // the update lands mid-request
    return snapshot;
  });
  EXPECT_EQ(std::string(during.body.begin(), during.body.end()), "old();");
  // This overload takes the snapshot from the context itself, and by now the slot holds the new
  // index.
  const auto after = get_translator_code(context_, bytes);
  EXPECT_EQ(std::string(after.body.begin(), after.body.end()), "new();");
}

}  // namespace
}  // namespace app_lib::testing
