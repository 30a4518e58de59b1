// The free-source client against the scholarly stand-in over HTTPS with a CA made for the run:
// body caps, PDF recognition, redirects judged hop by hop, and the address rule at connect time.
#include <gtest/gtest.h>

#include <string>

#include "retrieval_free/free_client.hpp"
#include "support/scholarly_standin.hpp"

namespace app_lib::retrieval_free {
namespace {

using testing::kRepoHost;
using Json = nlohmann::json;

class FreeClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = new testing::ScholarlyStandIn(); }
  static void TearDownTestSuite() {
    delete standin_;
    standin_ = nullptr;
  }
  // A failed ASSERT here makes gtest skip the test body, so no test runs against a server that did
  // not start.
  void SetUp() override {
    ASSERT_TRUE(standin_->started()) << "the scholarly stand-in did not start";
    standin_->reset();
  }
  std::string at(const std::string& path) { return std::string("https://") + kRepoHost + path; }

  static testing::ScholarlyStandIn* standin_;
};
testing::ScholarlyStandIn* FreeClientTest::standin_ = nullptr;

// One client serves the whole table while the same path is given a new answer per row, so a failed
// or cut-off transfer must leave the client usable for the next one.
TEST_F(FreeClientTest, BodiesAreCappedAndOnlyPdfsAccepted) {
  struct Case {
    const char* what;
    Json answer;
    const char* code;  // empty: accepted
  };
  // The limit is inclusive: kPdfBodyLimit bytes pass and one more is refused. The chunked rows
  // repeat this without a declared length, so there the cap has to come from counting the bytes
  // received. In the last row 50000 of 200000 bytes arrive, and the result is kUnreachable, not a
  // shortened PDF.
  const Case cases[] = {
      {"exactly the limit", {{"pdf", kPdfBodyLimit}}, ""},
      {"one byte over", {{"pdf", kPdfBodyLimit + 1}}, kTooLarge},
      {"exactly the limit, chunked", {{"pdf", kPdfBodyLimit}, {"chunked", true}}, ""},
      {"one byte over, chunked", {{"pdf", kPdfBodyLimit + 1}, {"chunked", true}}, kTooLarge},
      // The stand-in never sends the promised bytes: only a client that reads on would wait.
      {"declared over the limit", {{"pdf", 64}, {"declared", kPdfBodyLimit + 1}}, kTooLarge},
      {"lower-case magic", {{"body", "%pdf-1.7 rest"}}, kNotPdf},
      {"byte-order mark first", {{"body", "77u/JVBERi0xLjc="}, {"base64", true}}, kNotPdf},
      {"white space first", {{"body", " %PDF-1.7"}}, kNotPdf},
      {"three bytes", {{"body", "%PD"}}, kNotPdf},
      {"an HTML page", {{"body", "<!doctype html><p>Sign in</p>"}, {"contentType", "text/html"}}, kNotPdf},
      {"not found", {{"status", 404}, {"body", "gone"}}, "http_404"},
      {"forbidden", {{"status", 403}}, "http_403"},
      {"dropped half-way", {{"pdf", 200000}, {"dropAfter", 50000}}, kUnreachable},
  };
  auto client = standin_->client();
  for (const auto& c : cases) {
    standin_->answer(kRepoHost, "/paper.pdf", c.answer);
    const Fetched got = fetch_pdf(*client, at("/paper.pdf"));
    EXPECT_EQ(got.code, c.code) << c.what;
    // The accepted rows both carry a body of exactly the limit, so one size fits them; an accepted
    // row of another size would need its own expectation. On refusal the body must be empty, even
    // if part of it had arrived.
    if (got.ok()) {
      EXPECT_EQ(got.body.size(), kPdfBodyLimit) << c.what;
    } else {
      EXPECT_TRUE(got.body.empty()) << c.what;
    }
  }
}

TEST_F(FreeClientTest, SendsItsIdentityAndAsksForNoCompression) {
  standin_->answer(kRepoHost, "/p.pdf", {{"pdf", 100}});
  ASSERT_TRUE(fetch_pdf(*standin_->client(), at("/p.pdf")).ok());
  const Json seen = standin_->seen()["requests"];
  // The size is asserted first because indexing a const JSON array past its end is undefined.
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(seen[0]["userAgent"], "Folvendrix-Desktop (mailto:tests@folvendrix.example)");
  EXPECT_EQ(seen[0]["accept"], "application/pdf");
  EXPECT_EQ(seen[0]["acceptEncoding"], "");
}

// From /r1 the hops to /r2, /r3, /r4 and /r5 use up the four allowed redirects. The 302 from /r5
// is then returned as the result, so five requests are seen and /r6 is not among them.
TEST_F(FreeClientTest, FollowsFourRedirectsAndReturnsTheFifthAsItsStatus) {
  for (int i = 1; i <= 5; ++i)
    standin_->answer(kRepoHost, "/r" + std::to_string(i),
                     {{"status", 302}, {"location", "/r" + std::to_string(i + 1)}});
  standin_->answer(kRepoHost, "/r6", {{"pdf", 100}});
  EXPECT_EQ(fetch_pdf(*standin_->client(), at("/r1")).code, "http_302");
  EXPECT_EQ(standin_->asked().size(), 5u);

  // Starting one step later, /r2 reaches the PDF at /r6 in exactly four hops. These locations are
  // absolute where the first half used relative ones, so both forms have to resolve.
  standin_->reset();
  for (int i = 2; i <= 5; ++i)
    standin_->answer(kRepoHost, "/r" + std::to_string(i),
                     {{"status", 301}, {"location", at("/r" + std::to_string(i + 1))}});
  standin_->answer(kRepoHost, "/r6", {{"pdf", 100}});
  EXPECT_TRUE(fetch_pdf(*standin_->client(), at("/r2")).ok()) << "four redirects are followed";
}

TEST_F(FreeClientTest, RedirectsOutOfTheRulesAreNotFollowed) {
  const char* targets[] = {"http://repo.example.org/x.pdf", "https://192.168.1.1/x.pdf", "https://nas.local/x.pdf",
                           "https://box.internal/x.pdf", "https://user@repo.example.org/x.pdf"};
  auto client = standin_->client();
  for (const char* target : targets) {
    standin_->reset();
    standin_->answer(kRepoHost, "/hop", {{"status", 307}, {"location", target}});
    EXPECT_EQ(fetch_pdf(*client, at("/hop")).code, "http_307") << target;
    EXPECT_EQ(standin_->asked().size(), 1u) << target;
  }
}

TEST_F(FreeClientTest, ASlowAnswerRunsOutOfTime) {
  standin_->answer(kRepoHost, "/slow.pdf", {{"silent", true}});
  EXPECT_EQ(fetch_pdf(*standin_->client(std::chrono::milliseconds(700)), at("/slow.pdf")).code, kUnreachable);
}

// The program's own policy against a stand-in on loopback: nothing may connect, not even once.
TEST_F(FreeClientTest, TheStrictPolicyNeverConnectsToTheStandIn) {
  // The answer is set up so that a client which did connect would find a PDF; a failure cannot
  // then be put down to an empty server.
  standin_->answer(kRepoHost, "/p.pdf", {{"pdf", 100}});
  auto strict = build_free_client("tests@folvendrix.example").value();
  const std::string loopback = "https://127.0.0.1:" + std::to_string(standin_->port()) + "/p.pdf";
  EXPECT_EQ(fetch_pdf(*strict, loopback).code, kUnreachable);
  EXPECT_EQ(fetch_pdf(*strict, "https://localhost:" + std::to_string(standin_->port()) + "/p.pdf").code, kUnreachable);

  // A resolver that hands out loopback is still stopped where the socket is opened.
  FreeClientOptions rebinding;
  rebinding.contact = "tests@folvendrix.example";
  rebinding.policy = std::make_shared<testing::RebindingPolicy>(standin_->policy());
  EXPECT_EQ(fetch_pdf(*build_free_client(rebinding).value(), at("/p.pdf")).code, kUnreachable);

  const Json seen = standin_->seen();
  EXPECT_EQ(seen["connections"], 0);
  EXPECT_TRUE(seen["requests"].empty());
}

// The contact becomes part of the User-Agent header, where a CR LF would end that header and begin
// a second one. Building then returns a failed result instead of a client.
TEST(FreeClientBuild, RefusesAContactThatBreaksTheHeader) {
  EXPECT_FALSE(build_free_client("a@b.org\r\nX-Other: 1"));
  EXPECT_TRUE(build_free_client("a@b.org"));
}

}  // namespace
}  // namespace app_lib::retrieval_free
