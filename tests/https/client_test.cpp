// The HTTPS client's settings against the scholarly stand-in over HTTPS with a CA made for the
// run: the three redirect modes, error bodies read or left, byte caps, a body cut short, and
// pinned connections that the strict policy stops where the socket is opened.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "https/client.hpp"
#include "support/scholarly_standin.hpp"

namespace app_lib::https {
namespace {

using testing::kRepoHost;
using Json = nlohmann::json;
using Kind = Failure::Kind;

class HttpsClient : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standin_ = new testing::ScholarlyStandIn(); }
  static void TearDownTestSuite() {
    delete standin_;
    standin_ = nullptr;
  }
  void SetUp() override {
    ASSERT_TRUE(standin_->started()) << "the scholarly stand-in did not start";
    standin_->reset();
  }
  static std::string at(const std::string& path) { return std::string("https://") + kRepoHost + path; }
  // Pinned to the stand-in through its policy, or sent there by host mapping as tests of the
  // update and upload clients do.
  static ClientOptions pinned() {
    ClientOptions options;
    options.pinned = standin_->policy();
    return options;
  }
  static ClientOptions mapped() {
    ClientOptions options;
    options.ca_file = standin_->ca_file();
    options.connect_to = {std::string(kRepoHost) + ":443:127.0.0.1:" + std::to_string(standin_->port())};
    return options;
  }
  static Request get_of(const std::string& path, std::uint64_t cap = 0, bool error_bodies = true) {
    Request request;
    request.url = at(path);
    request.max_body = cap;
    request.read_error_bodies = error_bodies;
    return request;
  }

  static testing::ScholarlyStandIn* standin_;
};
testing::ScholarlyStandIn* HttpsClient::standin_ = nullptr;

TEST_F(HttpsClient, RedirectModes) {
  for (int i = 1; i <= 3; ++i)
    standin_->answer(kRepoHost, "/r" + std::to_string(i),
                     {{"status", 302}, {"location", "/r" + std::to_string(i + 1)}});
  standin_->answer(kRepoHost, "/r4", {{"body", "end"}});
  standin_->answer(kRepoHost, "/plain", {{"status", 301}, {"location", "http://repo.example.org/r4"}});

  for (const ClientOptions& base : {pinned(), mapped()}) {
    ClientOptions off = base;
    auto stopped = get(get_of("/r1"), off);
    ASSERT_TRUE(std::holds_alternative<Reply>(stopped));
    EXPECT_EQ(std::get<Reply>(stopped).status, 302);
    EXPECT_EQ(std::get<Reply>(stopped).location, "/r2");

    ClientOptions https_only = base;
    https_only.redirects = Redirects::HttpsOnly;
    auto followed = get(get_of("/r1"), https_only);
    ASSERT_TRUE(std::holds_alternative<Reply>(followed));
    EXPECT_EQ(std::string(std::get<Reply>(followed).body.begin(), std::get<Reply>(followed).body.end()), "end");
    https_only.max_redirects = 2;
    auto too_many = get(get_of("/r1"), https_only);
    ASSERT_TRUE(std::holds_alternative<Failure>(too_many));
    EXPECT_EQ(std::get<Failure>(too_many).kind, Kind::TooManyRedirects);
    EXPECT_EQ(std::get<Failure>(too_many).url, at("/r3"));
    auto refused = get(get_of("/plain"), https_only);
    ASSERT_TRUE(std::holds_alternative<Failure>(refused));
    EXPECT_EQ(std::get<Failure>(refused).kind, Kind::RedirectRefused);
    EXPECT_EQ(std::get<Failure>(refused).status, 301);

    // The judge sees every hop with the chain so far, the first address included.
    ClientOptions by_hand = base;
    by_hand.redirects = Redirects::ByHand;
    std::vector<std::size_t> chain_sizes;
    by_hand.judge = [&](const url::Url& next, const std::vector<std::string>& chain) {
      chain_sizes.push_back(chain.size());
      return next.path() != "/r3";
    };
    auto judged = get(get_of("/r1"), by_hand);
    ASSERT_TRUE(std::holds_alternative<Failure>(judged));
    EXPECT_EQ(std::get<Failure>(judged).kind, Kind::RedirectRefused);
    EXPECT_EQ(chain_sizes, (std::vector<std::size_t>{1, 2}));
  }
}

TEST_F(HttpsClient, ErrorBodiesCapsAndBodiesCutShort) {
  struct Case {
    const char* what;
    Json answer;
    bool error_bodies;
    std::uint64_t cap;
    std::string outcome;  // "N:body", "N:cut" or the failure
  };
  const Case cases[] = {
      {"an error body read", {{"status", 404}, {"body", "gone"}}, true, 0, "404:gone"},
      {"an error body left", {{"status", 404}, {"body", "gone"}}, false, 0, "404:"},
      {"exactly the cap", {{"bytes", 64}}, true, 64, "200:" + std::string(64, 'a')},
      {"one byte over, declared", {{"bytes", 65}}, true, 64, "too large"},
      {"one byte over, chunked", {{"bytes", 65}, {"chunked", true}}, true, 64, "too large"},
      {"declared over, never sent", {{"bytes", 8}, {"declared", 65}}, true, 64, "too large"},
      {"an error body over the cap", {{"status", 500}, {"bytes", 65}}, true, 64, "too large"},
      {"cut half-way", {{"bytes", 200000}, {"dropAfter", 50000}}, true, 0, "200:cut"},
  };
  for (const ClientOptions& options : {pinned(), mapped()}) {
    for (const auto& c : cases) {
      standin_->answer(kRepoHost, "/f", c.answer);
      auto got = get(get_of("/f", c.cap, c.error_bodies), options);
      std::string outcome;
      if (auto* failed = std::get_if<Failure>(&got)) {
        outcome = failed->kind == Kind::TooLarge ? "too large" : "failure " + failed->detail;
      } else {
        const Reply& reply = std::get<Reply>(got);
        outcome = std::to_string(reply.status) + ":" +
                  (reply.body_error ? "cut" : std::string(reply.body.begin(), reply.body.end()));
      }
      EXPECT_EQ(outcome, c.outcome) << c.what;
    }
  }
}

// A resolver that hands out loopback is stopped where the socket is opened, and the strict
// policy finds no public address for loopback names: nothing connects, not even once.
TEST_F(HttpsClient, TheStrictPolicyStopsLoopbackPeers) {
  standin_->answer(kRepoHost, "/p", {{"body", "x"}});
  ClientOptions rebinding;
  rebinding.pinned = std::make_shared<testing::RebindingPolicy>(standin_->policy());
  auto got = get(get_of("/p"), rebinding);
  ASSERT_TRUE(std::holds_alternative<Failure>(got));
  EXPECT_EQ(std::get<Failure>(got).kind, Kind::Transport);

  ClientOptions strict;
  strict.pinned = strict_network_policy();
  Request loopback = get_of("/p");
  loopback.url = "https://localhost:" + std::to_string(standin_->port()) + "/p";
  got = get(loopback, strict);
  ASSERT_TRUE(std::holds_alternative<Failure>(got));
  EXPECT_EQ(std::get<Failure>(got).kind, Kind::NoPeer);

  const Json seen = standin_->seen();
  EXPECT_EQ(seen["connections"], 0);
  EXPECT_TRUE(seen["requests"].empty());
}

}  // namespace
}  // namespace app_lib::https
