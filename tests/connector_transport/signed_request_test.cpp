// The signed-request check on its own, with the clocks in the test's hand.
#include <gtest/gtest.h>

#include "base/digest.hpp"
#include "connector/connector_fixture.hpp"
#include "connector_pairing/proof.hpp"
#include "connector_transport/signed_request.hpp"

namespace app_lib::testing {
namespace {

using namespace app_lib::connector;

// Pairs two browsers, A and B, in a fresh store and then plays the browser's part: it builds the
// request text, signs it with a pairing key and hands text, proof, id, time and nonce to
// verify_connector_request. The store runs on the test clock, so the time window and the nonce
// lifetime are crossed by moving that clock, not by waiting. Used nonces stay in the store between
// calls, so the order of checks within a test matters.
class SignedRequest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto loaded = load_pair_store(folder_ / kStoreFileName, clock_.clock());
    ASSERT_TRUE(loaded);
    state_ = *loaded;
    a_ = pair("A");
    b_ = pair("B");
  }

  // The parsed code supplies the id and key to sign with. EXPECT is used because gtest's ASSERT
  // macros need a function that returns void.
  client::PairingCode pair(const std::string& name) {
    auto code = pair_browser(*state_, name, "");
    EXPECT_TRUE(code);
    return client::parse_pairing_code(*code);
  }
  std::string now_text(std::int64_t offset = 0) { return std::to_string(std::int64_t(clock_.unix->load()) + offset); }

  // Signs the text for these values with the code's key and checks it.
  Result<Pair> check(const client::PairingCode& code, const std::string& time, const std::string& nonce) {
    // The same id, time and nonce go into the signed text and beside it, with the hash of an empty
    // body. Tests that need a mismatch call verify_connector_request themselves.
    const std::string text = signed_request_text(code.id, time, nonce, "GET", "/connector/handshake",
                                                 base::sha256_hex(std::string_view()), "", "");
    return verify_connector_request(*state_, code.id, time, nonce, text, connector::sign_proof(code.key, text));
  }
  std::string error(const Result<Pair>& result) { return result ? "<passed>" : result.message(); }

  TestClock clock_;
  TempFolder folder_{"folvendrix-connector-signed"};
  BrowserConnectionsHandle state_;
  client::PairingCode a_, b_;
};

TEST_F(SignedRequest, TheTimeWindowIsOneHundredTwentySecondsEitherWay) {
  // Both ends are inclusive: 120 seconds off passes, 121 does not. Fresh nonces keep reuse from
  // being the reason for a refusal.
  EXPECT_TRUE(check(a_, now_text(-120), client::new_nonce()));
  EXPECT_TRUE(check(a_, now_text(120), client::new_nonce()));
  EXPECT_EQ(error(check(a_, now_text(-121), client::new_nonce())), kRequestExpired);
  EXPECT_EQ(error(check(a_, now_text(121), client::new_nonce())), kRequestExpired);
  EXPECT_TRUE(check(a_, "+" + now_text(), client::new_nonce()));
}

TEST_F(SignedRequest, TimesAndNoncesThatAreNotWellFormed) {
  // The last value is 2^64, one more than an unsigned 64-bit integer holds; it counts as
  // malformed, not as expired.
  for (const std::string& time : std::vector<std::string>{"", "+", "-", "-" + now_text(), now_text() + "x",
                                                          " " + now_text(), "18446744073709551616"})
    EXPECT_EQ(error(check(a_, time, client::new_nonce())), kInvalidRequestTime) << time;
  std::string upper = client::new_nonce();
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(check(a_, now_text(), upper));
  // The last nonce has 32 characters, but g is not a hex digit. Malformed nonces share the answer
  // for expired requests.
  for (const std::string& nonce : std::vector<std::string>{client::new_nonce().substr(1), client::new_nonce() + "a",
                                                           random_uuid(true), std::string(31, 'a') + "g"})
    EXPECT_EQ(error(check(a_, now_text(), nonce)), kRequestExpired) << nonce;
}

TEST_F(SignedRequest, FindsThePairAndVerifiesItsProof) {
  auto passed = check(a_, now_text(), client::new_nonce());
  ASSERT_TRUE(passed);
  EXPECT_EQ(passed->id, a_.id);
  EXPECT_EQ(passed->key, a_.key);

  // One time and nonce serve all the refusals below, and the expected answers name the id or the
  // proof, never a used nonce.
  const std::string time = now_text(), nonce = client::new_nonce();
  const std::string text = signed_request_text(a_.id, time, nonce, "GET", "/", "", "", "");
  EXPECT_EQ(error(verify_connector_request(*state_, "", time, nonce, text, "")), kConnectThisBrowser);
  EXPECT_EQ(error(verify_connector_request(*state_, random_uuid(true), time, nonce, text, "")), kConnectThisBrowser);
  // Signed under B's key while claiming to be A.
  EXPECT_EQ(error(verify_connector_request(*state_, a_.id, time, nonce, text, connector::sign_proof(b_.key, text))),
            kUnverifiedBrowser);
  EXPECT_EQ(error(verify_connector_request(*state_, a_.id, time, nonce, text, "zz")), kUnverifiedBrowser);
  EXPECT_EQ(
      error(verify_connector_request(*state_, a_.id, time, nonce, text + "\n", connector::sign_proof(a_.key, text))),
      kUnverifiedBrowser);
}

TEST_F(SignedRequest, ANonceIsUsedOncePerBrowserForItsLifetime) {
  const std::string nonce = client::new_nonce();
  EXPECT_TRUE(check(a_, now_text(), nonce));
  EXPECT_EQ(error(check(a_, now_text(), nonce)), kRequestAlreadyUsed);
  EXPECT_TRUE(check(b_, now_text(), nonce));  // another browser's nonce space
  // Each retry is signed with the current time, so only the nonce can be refused. It is still
  // remembered after 244 seconds and free at 245; the refused retry in between does not renew it.
  clock_.advance(std::chrono::seconds(244));
  EXPECT_EQ(error(check(a_, now_text(), nonce)), kRequestAlreadyUsed);
  clock_.advance(std::chrono::seconds(1));
  EXPECT_TRUE(check(a_, now_text(), nonce));
}

TEST_F(SignedRequest, RemembersAtMostTwentyThousandNonces) {
  // The clock stands still here, so no nonce expires while the store fills. The next fresh one is
  // then refused instead of pushing out an old one.
  for (std::size_t i = 0; i < kMaxRememberedNonces; ++i) ASSERT_TRUE(check(a_, now_text(), client::new_nonce())) << i;
  EXPECT_EQ(error(check(a_, now_text(), client::new_nonce())), kTooManyRequests);
  clock_.advance(std::chrono::seconds(245));
  EXPECT_TRUE(check(a_, now_text(), client::new_nonce()));
}

TEST_F(SignedRequest, BrokenLocksAnswerConnectionUnavailable) {
  // The lock is a temporary released at the end of the statement, so the check below can take it
  // again.
  state_->used_nonces.lock().value().poison();
  EXPECT_EQ(error(check(a_, now_text(), client::new_nonce())), kConnectionUnavailable);
  state_->browsers.lock().value().poison();
  EXPECT_EQ(error(check(a_, now_text(), client::new_nonce())), kConnectionUnavailable);
}

}  // namespace
}  // namespace app_lib::testing
