// Saving through the running service on loopback, signed as the extension signs: the
// pipeline namespaces every session id by the paired browser, so a second browser that sends
// the first one's session id reaches none of its sessions.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "connector_fixture.hpp"
#include "vault/vault_fixture.hpp"

namespace app_lib::testing {
namespace {

using nlohmann::json;

std::string pdf_text(std::size_t size) {
  std::string bytes(size, 'x');
  bytes.replace(0, 9, "%PDF-1.7\n");
  bytes.replace(size - 6, 6, "\n%%EOF");
  return bytes;
}

TEST(SaveEndToEnd, AnotherBrowserCannotReachTheFirstBrowsersSession) {
  ServiceRig rig;
  ASSERT_TRUE(rig.started());
  const auto a = rig.pair("Browser A");
  const auto b = rig.pair("Browser B");

  const json save = {
      {"sessionID", "tab-42"},
      {"uri", "https://example.org/article/1"},
      {"items",
       json::array(
           {{{"id", "Xy12Ab34"},
             {"itemType", "journalArticle"},
             {"title", "A saved article"},
             {"DOI", "10.1000/e2e"},
             {"creators", json::array({{{"lastName", "Doe"}, {"firstName", "Jane"}, {"creatorType", "author"}}})}}})}};
  const auto saved = rig.send(a, post("saveItems", save.dump()));
  ASSERT_EQ(saved.status, 201) << saved.body;
  EXPECT_TRUE(saved.proof_valid);
  EXPECT_EQ(saved.body, "{}");

  // Browser B, same session id: unknown to it, for updates and attachments alike.
  const auto update_b = rig.send(b, post("updateSession", json{{"sessionID", "tab-42"}, {"tags", "x"}}.dump()));
  EXPECT_EQ(update_b.status, 400);
  EXPECT_EQ(update_b.body, R"({"error":"Unknown session"})");
  client::Request attach = post("saveAttachment", pdf_text(2'000));
  attach.target = "/connector/saveAttachment?sessionID=tab-42";
  attach.content_type = "application/pdf";
  attach.metadata = json{{"parentItemID", "Xy12Ab34"}, {"title", "=?UTF-8?Q?Caf=C3=A9_au_lait?="}}.dump();
  const auto attach_b = rig.send(b, attach);
  EXPECT_EQ(attach_b.status, 400);
  EXPECT_EQ(attach_b.body, R"({"error":"Unknown session"})");

  // Browser A reaches its own session both ways.
  const auto update_a = rig.send(a, post("updateSession", json{{"sessionID", "tab-42"}, {"tags", "Sleep"}}.dump()));
  EXPECT_EQ(update_a.status, 200) << update_a.body;
  const auto attach_a = rig.send(a, attach);
  EXPECT_EQ(attach_a.status, 201) << attach_a.body;

  auto lock = rig.vault()->lock();
  ASSERT_TRUE(lock);
  const Rows rows = query((*lock)->raw(), "SELECT title,filename,citation_json FROM items");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "A saved article");
  EXPECT_EQ(rows[0][1], "Café au lait.pdf");
  EXPECT_EQ(rows[0][2], R"({"DOI":"10.1000/e2e","author":[{"family":"Doe","given":"Jane"}],"keyword":"Sleep",)"
                        R"("title":"A saved article","type":"article-journal"})");
}

}  // namespace
}  // namespace app_lib::testing
