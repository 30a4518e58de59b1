// The host's side of the pipe exchange against a desktop played by the test.
#include <cctype>
#include <chrono>
#include <filesystem>

#include <boost/asio/io_context.hpp>
#include <gtest/gtest.h>

#include "browser_host/fake_desktop.hpp"
#include "browser_host/host.hpp"
#include "support/run_task.hpp"
#include "support/temp_folder.hpp"

namespace app_lib::browser_host {
namespace {

namespace asio = boost::asio;
using namespace std::chrono_literals;
using nlohmann::json;
using testing::Bytes;
using testing::DesktopScript;
using testing::FakeDesktop;
using testing::frame_of;
using testing::reply_for;
using testing::sealed_array;

// Built from the program's own constant, so the origin expected in the request and in its proof
// follows that constant.
const std::string kOrigin = "chrome-extension://" + std::string(native_connection::kAllowedExtensionIds) + "/";

// Host and desktop run as tasks on the same io_context in one thread, so driving the host's
// exchange also drives the desktop. A test hands over a script, runs the exchange, then reads what
// the desktop recorded, such as request and request_proof_ok.
class HostExchangeTest : public ::testing::Test {
 protected:
  // The limit covers the whole exchange, from connecting to the unsealed reply. Its default of 20
  // s is far more than a passing test needs, so a hang ends as an expiry failure.
  Result<json> exchange_with(const native_connection::Bridge& bridge, std::chrono::steady_clock::duration limit = 20s) {
    return testing::run_task(io, with_expiry(limit, [&](std::shared_ptr<ExchangeLine> line) {
                               return run_exchange(bridge, kOrigin, "Edge", "", std::move(line));
                             }));
  }

  // The script is handed over before the host starts, so that the pipe is there when the host
  // connects.
  Result<json> exchange(DesktopScript script, std::chrono::steady_clock::duration limit = 20s) {
    desktop.serve(std::move(script));
    return exchange_with({desktop.pipe_name, desktop.key}, limit);
  }

  // The reply is built once the request has arrived, because its proof depends on the challenge
  // and on the request, whose nonce is new.
  DesktopScript replying(std::function<json(const json& request, const std::string& challenge)> reply) {
    DesktopScript script;
    script.reply = [reply = std::move(reply)](const json& request, const std::string& challenge) {
      return frame_of(reply(request, challenge));
    };
    return script;
  }

  // The order of these members matters: the folder must exist before the variable names it, and
  // both must be in place before the desktop is built. Destruction runs the other way, so the
  // folder goes last.
  testing::TempFolder runtime;
  testing::ScopedEnv env{"XDG_RUNTIME_DIR", runtime.path().string()};
  asio::io_context io;
  FakeDesktop desktop{io, testing::random_key()};
};

// The blanks around the sealed JSON are deliberate: the outcome is compared as parsed JSON, so
// they must not disturb it.
TEST_F(HostExchangeTest, SignedRequestGetsTheUnsealedOutcome) {
  auto result = exchange(FakeDesktop::replying(R"( {"code":"c0de-1"} )", desktop.key));
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(*result, (json{{"code", "c0de-1"}}));

  ASSERT_TRUE(desktop.request);
  const json& request = *desktop.request;
  EXPECT_TRUE(desktop.request_proof_ok);
  // The five are browser, install, origin, nonce and proof, each checked below; an extra member
  // would fail here.
  EXPECT_EQ(request.size(), 5u);
  EXPECT_EQ(request["browser"], "Edge");
  EXPECT_EQ(request["install"], "");
  EXPECT_EQ(request["origin"], kOrigin);
  const std::string nonce = request["nonce"];
  ASSERT_TRUE(connector::parse_uuid(nonce));
  // Writing the parsed UUID out again must give the same text, which pins the nonce to the one
  // form uuid_hyphenated produces.
  EXPECT_EQ(connector::uuid_hyphenated(*connector::parse_uuid(nonce)), nonce);
  // The request text ends with the browser line and an empty install line.
  EXPECT_EQ(request["proof"],
            connector::sign_proof(desktop.key, std::string(native_connection::kNativeProofLabel) + "\nrequest\n" +
                                                   desktop.challenge + "\n" + nonce + "\n" + kOrigin + "\nEdge\n"));
}

// The refusal travels sealed and proved like a code does, so the Result is a success and a caller
// has to look for the error member inside it.
TEST_F(HostExchangeTest, DesktopRefusalIsAnOutcomeNotAFailure) {
  auto result = exchange(FakeDesktop::replying(json{{"error", native_connection::kCancelled}}.dump(), desktop.key));
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(*result, (json{{"error", native_connection::kCancelled}}));
}

// The proof covers the challenge's characters, not its UUID value. A host that wrote the parsed
// UUID back in lower case would sign another text, and request_proof_ok would be false.
TEST_F(HostExchangeTest, UpperCaseChallengeIsSignedAsReceived) {
  DesktopScript script = FakeDesktop::replying(R"({"code":"x"})", desktop.key);
  script.challenge_message = json{{"challenge", "0F1E2D3C-4B5A-4978-8695-A4B3C2D1E0F9"}};
  auto result = exchange(std::move(script));
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_TRUE(desktop.request_proof_ok);
}

TEST_F(HostExchangeTest, RightProofInUpperCaseIsAccepted) {
  auto result = exchange(replying([&](const json& request, const std::string& challenge) {
    json reply = reply_for(desktop.key, challenge, request, sealed_array(R"({"code":"x"})"));
    std::string proof = reply["proof"];
    // Digits stay as they are and a to f become A to F, so the proof keeps its value and the host
    // has to compare it without regard to case.
    for (char& c : proof) c = char(std::toupper(c));
    reply["proof"] = proof;
    return reply;
  }));
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(*result, (json{{"code", "x"}}));
}

struct BadChallenge {
  const char* name;
  json message;
  const char* expected;
  friend void PrintTo(const BadChallenge& c, std::ostream* os) { *os << c.name; }
};

// The fixture already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in a second Test base.
class ExchangeChallenge : public HostExchangeTest, public ::testing::WithParamInterface<BadChallenge> {};

TEST_P(ExchangeChallenge, IsRefusedBeforeAnyRequest) {
  DesktopScript script;
  script.challenge_message = GetParam().message;
  // The desktop hangs up right after its challenge. The expected message is still the one about
  // the challenge, so the host must judge that before it tries to send or read more.
  script.after = DesktopScript::After::CloseAfterChallenge;
  auto result = exchange(std::move(script));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), GetParam().expected);
}

// Two refusals are told apart: a message without a challenge string is malformed, while a string
// that is no UUID is an invalid challenge. ShortUuid has 31 hex digits, one fewer than a UUID
// needs.
INSTANTIATE_TEST_SUITE_P(
    HostExchange, ExchangeChallenge,
    ::testing::Values(
        BadChallenge{"Number", json{{"challenge", 5}}, kInvalidConnectionMessage},
        BadChallenge{"Missing", json{{"nonce", "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"}}, kInvalidConnectionMessage},
        BadChallenge{"Array", json::array({"0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9"}), kInvalidConnectionMessage},
        BadChallenge{"NotAUuid", json{{"challenge", "not-a-uuid"}}, kInvalidChallenge},
        BadChallenge{"ShortUuid", json{{"challenge", "0f1e2d3c4b5a49788695a4b3c2d1e0f"}}, kInvalidChallenge}),
    [](const auto& info) { return std::string(info.param.name); });

// The reply is a function rather than fixed bytes, since a valid proof needs the key, challenge
// and nonce of the running exchange.
struct BadReply {
  const char* name;
  // Builds the reply from the key, the challenge and the request.
  std::function<Bytes(const std::string& key, const std::string& challenge, const json& request)> reply;
  std::string expected;
  friend void PrintTo(const BadReply& c, std::ostream* os) { *os << c.name; }
};

class ExchangeReply : public HostExchangeTest, public ::testing::WithParamInterface<BadReply> {};

TEST_P(ExchangeReply, GivesItsMessage) {
  DesktopScript script;
  script.reply = [&](const json& request, const std::string& challenge) {
    return GetParam().reply(desktop.key, challenge, request);
  };
  auto result = exchange(std::move(script));
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), GetParam().expected);
}

// Frames a reply with the right proof unless another is passed. An empty sealed leaves that member
// out and makes the proof over null instead.
Bytes proved(const std::string& key, const std::string& challenge, const json& request, std::optional<json> sealed,
             std::optional<json> proof = std::nullopt) {
  return frame_of(reply_for(key, challenge, request, sealed, proof));
}

// The messages show how far a reply got: without a string proof it is an invalid message, with a
// wrong proof it is not verified, and the complaints about the sealed member come after the proof
// has matched. A case aimed at the sealed member therefore needs a right proof, or it would stop
// at kNotVerified.
INSTANTIATE_TEST_SUITE_P(
    HostExchange, ExchangeReply,
    ::testing::Values(
        BadReply{"ProofUnderAnotherKey",
                 [](const std::string&, const std::string& challenge, const json& request) {
                   return proved(testing::random_key(), challenge, request, sealed_array(R"({"code":"x"})"));
                 },
                 kNotVerified},
        BadReply{"ProofOneDigitOff",
                 [](const std::string& key, const std::string& challenge, const json& request) {
                   json reply = reply_for(key, challenge, request, sealed_array(R"({"code":"x"})"));
                   std::string proof = reply["proof"];
                   // Swapping in 1 for 0, or 0 for any other digit, changes the proof every time
                   // and keeps it well-formed hex of the same length.
                   proof.back() = proof.back() == '0' ? '1' : '0';
                   return proved(key, challenge, request, reply["sealed"], proof);
                 },
                 kNotVerified},
        BadReply{"NoProof",
                 [](const std::string& key, const std::string&, const json&) {
                   return frame_of(json{{"sealed", sealed_array(R"({"code":"x"})")}});
                 },
                 kInvalidConnectionMessage},
        BadReply{"ProofNotAString",
                 [](const std::string& key, const std::string& challenge, const json& request) {
                   return proved(key, challenge, request, json::array({1, 2}), json(5));
                 },
                 kInvalidConnectionMessage},
        BadReply{"NotAnObject",
                 [](const std::string&, const std::string&, const json&) { return frame_of(json::array()); },
                 kInvalidConnectionMessage},
        // The proof is checked first, over the sealed member's own text.
        BadReply{"SealedAString",
                 [](const std::string& key, const std::string& challenge, const json& request) {
                   return proved(key, challenge, request, json("abc"));
                 },
                 kInvalidReply},
        BadReply{"NoSealedProvedOverNull",
                 [](const std::string& key, const std::string& challenge, const json& request) {
                   // The host also reads the absent member as null when it checks the proof, so
                   // this proof matches and the refusal comes from the missing bytes.
                   return proved(key, challenge, request, std::nullopt);
                 },
                 kInvalidReply},
        BadReply{"NoSealedProvedOverAnythingElse",
                 [](const std::string& key, const std::string& challenge, const json& request) {
                   // The proof is made over an empty array, but the member is then left out. The
                   // host checks against null, so the two texts differ and the proof fails first.
                   json reply = reply_for(key, challenge, request, json::array());
                   return frame_of(json{{"proof", reply["proof"]}});
                 },
                 kNotVerified},
        BadReply{"ByteOutOfRange",
                 [](const std::string& key, const std::string& challenge, const json& request) {
                   json sealed = sealed_array(R"({"code":"x"})");
                   // One above the largest byte value; cut down to eight bits it would pass as 0.
                   sealed.push_back(256);
                   return proved(key, challenge, request, sealed);
                 },
                 kInvalidReply},
        BadReply{"NegativeByte",
                 [](const std::string& key, const std::string& challenge, const json& request) {
                   // Cut down to a byte, -1 would become 255, so the sign has to be checked before
                   // any conversion.
                   return proved(key, challenge, request, json::array({1, -1}));
                 },
                 kInvalidReply},
        BadReply{"FractionalByte",
                 [](const std::string& key, const std::string& challenge, const json& request) {
                   // Converting to an integer would turn 2.5 into 2, so the element's JSON type
                   // has to be checked as well as its range.
                   return proved(key, challenge, request, json::array({1, 2.5}));
                 },
                 kInvalidReply},
        BadReply{
            "NotSealedForThisUser",
            [](const std::string& key, const std::string& challenge,
               const json& request) { return proved(key, challenge, request, json::array({1, 2, 3, 4})); },
            platform::kSignInCacheLocked},
        BadReply{"SealedTextNulThenGarbage",
                 [](const std::string& key, const std::string& challenge, const json& request) {
                   // The JSON takes 12 characters, the NUL one and the rest three, hence 16.
                   // Without the explicit length the string would end at the NUL and leave valid
                   // JSON, and the case would test nothing.
                   return proved(key, challenge, request, sealed_array(std::string("{\"code\":\"x\"}\0zz{", 16)));
                 },
                 kInvalidReply},
        BadReply{
            "SealedTextNotJson",
            [](const std::string& key, const std::string& challenge, const json& request) {
              return proved(key, challenge, request, sealed_array("code: x"));
            },
            kInvalidReply},
        BadReply{"ClosedWithoutReply", [](const std::string&, const std::string&, const json&) { return Bytes{}; },
                 native_connection::kFrameClosed},
        BadReply{
            "ClosedInTheBody",
            [](const std::string&, const std::string&, const json&) {
              Bytes wire = testing::frame_of_text(std::string(100, ' '));
              // Keeps the 4-byte size, which announces 100 bytes, and 10 bytes of the body, so the
              // pipe closes with 90 still owed.
              wire.resize(4 + 10);
              return wire;
            },
            native_connection::kFrameIncomplete},
        BadReply{
            "SizeZero",
            [](const std::string&, const std::string&, const json&) {
              // A complete size field that announces an empty body: the size itself is refused,
              // not the lack of data after it.
              return Bytes{0, 0, 0, 0};
            },
            native_connection::kFrameBadSize}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HostExchangeTest, BridgeIsTestedBeforeThePipeIsOpened) {
  const std::string uuid = "0f1e2d3c-4b5a-4978-8695-a4b3c2d1e0f9";
  const std::string prefix(platform::kPipePrefix);
  std::string upper_prefix = prefix;
  // One letter in the other case must be enough for a refusal: the prefix is compared exactly,
  // whereas the key may be in upper case, as the second list shows.
  upper_prefix[9] = 'P';
  for (const native_connection::Bridge& bad :
       std::vector<native_connection::Bridge>{{prefix + uuid, std::string(63, 'a')},
                                              {prefix + uuid, std::string(65, 'a')},
                                              {prefix + uuid, std::string(63, 'a') + "g"},
                                              {upper_prefix + uuid, desktop.key},
                                              {"\\\\.\\pipe\\other-" + uuid, desktop.key},
                                              {prefix + "not-a-uuid", desktop.key},
                                              {prefix, desktop.key},
                                              {"", desktop.key}}) {
    // No desktop is being served here, so a bridge that got past the test would end in
    // kOpenDesktopAgain. The different message proves that the refusal came before any attempt to
    // connect.
    auto result = exchange_with(bad);
    ASSERT_FALSE(result.ok()) << bad.pipe;
    EXPECT_EQ(result.message(), native_connection::kInvalidBridge) << bad.pipe << " " << bad.key;
  }
  // The other written forms of the UUID and an upper-case key pass the test and go on to the
  // pipe, which does not exist under those names.
  for (const native_connection::Bridge& usable :
       std::vector<native_connection::Bridge>{{prefix + "{" + uuid + "}", desktop.key},
                                              {prefix + "0f1e2d3c4b5a49788695a4b3c2d1e0f9", desktop.key},
                                              {prefix + "urn:uuid:" + uuid, desktop.key},
                                              {prefix + uuid, std::string(64, 'A')}}) {
    auto result = exchange_with(usable);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.message(), kOpenDesktopAgain) << usable.pipe;
  }
}

TEST_F(HostExchangeTest, NoPipeOrABusyOneAsksToTryAgainAtOnce) {
  auto none = exchange_with({std::string(platform::kPipePrefix) + connector::new_uuid_v4(), desktop.key});
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.message(), kOpenDesktopAgain);

  // Another host holds the one instance while its approval is open.
  DesktopScript waiting;
  waiting.after = DesktopScript::After::WaitForHostToClose;
  desktop.serve(std::move(waiting));
  // The first host gets its own io_context, so connecting does not run the desktop's task; that
  // advances in the loop below, one handler at a time.
  asio::io_context other_io;
  auto first = testing::run_task(other_io, platform::connect_pipe(other_io.get_executor(), desktop.pipe_name));
  ASSERT_TRUE(first.ok());
  const auto socket = platform::pipe_socket_path(desktop.pipe_name).value();
  // The earlier exchange ran on io and may have left it stopped. On a stopped context run_one
  // returns at once without running a handler, and the loop below would spin forever.
  io.restart();
  while (std::filesystem::exists(socket)) io.run_one();  // until the desktop has taken it
  // With a third context the desktop stands still during this attempt and keeps the first host's
  // connection. The 20 s limit would give kExpired, so the message expected below shows that the
  // host did not wait for the pipe.
  asio::io_context host_io;
  auto busy = testing::run_task(host_io, with_expiry(20s, [&](std::shared_ptr<ExchangeLine> line) {
                                  return run_exchange({desktop.pipe_name, desktop.key}, kOrigin, "", "", line);
                                }));
  ASSERT_FALSE(busy.ok());
  EXPECT_EQ(busy.message(), kOpenDesktopAgain);
  // Closing the first connection gives the desktop's script the end it waits for; running io then
  // lets that task finish before the fixture is torn down.
  first->close();
  io.run();
}

TEST_F(HostExchangeTest, ExpiryAbandonsTheExchangeAndClosesThePipe) {
  DesktopScript silent;
  silent.after = DesktopScript::After::WaitForHostToClose;
  // The desktop takes the request but sends no reply, so the limit has to end the exchange. The
  // 300 ms must still leave time for the challenge and the request, because the checks below
  // expect the desktop to have received it.
  auto result = exchange(std::move(silent), 300ms);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), native_connection::kExpired);
  // The desktop had the request, then saw the pipe close.
  EXPECT_TRUE(desktop.request_proof_ok);
  EXPECT_TRUE(desktop.host_closed);
}

// The task finishes at once without using its line, so the pending 10 ms timer must neither
// replace the result nor turn it into an expiry.
TEST_F(HostExchangeTest, ResultBeforeTheDeadlineIsKept) {
  auto result =
      testing::run_task(io, with_expiry(10ms, [](std::shared_ptr<ExchangeLine>) -> asio::awaitable<Result<json>> {
                          co_return json{{"code", "now"}};
                        }));
  ASSERT_TRUE(result.ok());
  EXPECT_EQ(*result, (json{{"code", "now"}}));
}

}  // namespace
}  // namespace app_lib::browser_host
