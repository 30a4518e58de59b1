// The service on a free loopback port: signed requests from the stand-in extension, raw bytes
// for what a browser never sends, and the limits with shortened durations where what counts
// is the behaviour, not the time.
#include <gtest/gtest.h>

#include <thread>

#include "base/digest.hpp"
#include "connector/connector_fixture.hpp"
#include "connector_pairing/proof.hpp"
#include "connector_transport/connector_pipeline.hpp"
#include "support/log_records.hpp"

namespace app_lib::testing {
namespace {

using namespace app_lib::connector;
using namespace std::chrono_literals;
using Json = nlohmann::json;

// Drives a running service from the client side and checks both what it answers and what it holds
// while answering. Most tests start their own rig, pair a browser to get a code, sign a request
// with it and look at the status, body and proof of the reply. A request passes head checks, then
// its signature, then its body, and where it fails decides whether the refusal carries a proof.
// Permits and deadlines act on the service's own time, so tests wait for a permit count before
// taking the next step. The last test calls the parsing functions directly.
const std::string kUnpaired = R"({"error":"Connect this browser in Folvendrix Library"})";
// Given once the body is in, when it does not match its signed digest or the pairing was revoked
// during the upload. The text above is for requests whose signature does not hold, which are
// refused earlier.
const std::string kChanged = R"({"error":"Request changed or browser revoked"})";

// Waits until the condition holds or two seconds pass.
template <class Condition>
bool eventually(Condition condition) {
  // The steady clock keeps the limit at two seconds even if the system time is changed meanwhile.
  const auto deadline = std::chrono::steady_clock::now() + 2s;
  while (std::chrono::steady_clock::now() < deadline) {
    if (condition()) return true;
    std::this_thread::sleep_for(5ms);
  }
  // One last look, because the final sleep may end after the deadline while the condition came
  // true in between.
  return condition();
}

std::vector<std::string> without_framing(const client::Reply& reply) {
  std::vector<std::string> names;
  // Keeps the remaining names in the order received, so callers can compare header order too.
  for (const auto& name : reply.header_names())
    if (name != "Content-Length" && name != "Date") names.push_back(name);
  return names;
}

TEST(Service, HandshakeAnswersWithProvedReplyInEitherProofVersion) {
  ServiceRig rig;
  ASSERT_TRUE(rig.started());
  const auto code = rig.pair();
  EXPECT_EQ(status_of(rig.connections()), "Ready");

  const auto v2 = rig.send(code, {});
  EXPECT_EQ(v2.status, 200);
  EXPECT_EQ(v2.body, R"({"protocol":1})");
  EXPECT_EQ(without_framing(v2),
            (std::vector<std::string>{"Cache-Control", "Connection", "X-Zotero-Version", "X-Folvendrix-Desktop",
                                      "Content-Type", "X-Folvendrix-Proof"}));
  EXPECT_EQ(v2.header("Content-Type"), "application/json");
  EXPECT_TRUE(v2.has_header("Date"));
  EXPECT_TRUE(v2.proof_valid);

  client::Request old_extension;
  // An absent version header means version 1. That is different from an empty one, which is
  // refused further down.
  old_extension.proof_version.reset();
  // Signed as a separate step so that the nonce is at hand: checking the reply's proof needs it.
  const auto prepared = client::sign(code, old_extension, rig.port());
  const auto v1 = rig.send(prepared);
  EXPECT_EQ(v1.status, 200);
  EXPECT_TRUE(v1.proof_valid);
  // The same reply must not pass as version 2. Label and text differ between the versions, so a
  // proof of one proves nothing under the other.
  EXPECT_FALSE(client::verify_reply_proof(v1, code.key, prepared.nonce, 2));

  // Leading zeros are accepted up to four digits in all, so "0002" reads as 2 while "00002" is
  // refused below.
  for (const std::string accepted : {"1", "01", "02", "0002"}) {
    client::Request r;
    r.proof_version = accepted;
    const auto reply = rig.send(code, r);
    EXPECT_EQ(reply.status, 200) << accepted;
    // The client checks the proof under the version the header names.
    EXPECT_TRUE(reply.proof_valid) << accepted;
  }
  // Covers an empty value, numbers outside 1 and 2, a fifth digit, a sign, an inner space and a
  // letter. The version must be digits alone, so a lenient number parser would accept too much.
  for (const std::string refused : {"", "0", "3", "00002", "+2", "2 2", "v2"}) {
    client::Request r;
    r.proof_version = refused;
    const auto reply = rig.send(code, r);
    EXPECT_EQ(reply.status, 426) << refused;
    // Without an agreed version there is no proof format to answer in, so the refusal goes out
    // unproved.
    EXPECT_FALSE(reply.has_header("X-Folvendrix-Proof"));
  }
}

TEST(Service, EachRequestServedWithTheOlderProofLogsOneWarning) {
  ServiceRig rig;
  const auto code = rig.pair();
  const std::string warning =
      "[app_lib::connector_transport] Serving an older browser extension (proof v1); it should update";
  // Recording starts after pairing, so the total checked at the end counts the requests alone.
  LogRecords log;
  struct Case {
    const char* what;
    std::function<client::Request()> request;
    int status;
    std::size_t warnings;  // in all, once this request is answered
  };
  const auto with_version = [](client::Request r, std::optional<std::string> version) {
    r.proof_version = std::move(version);
    return r;
  };
  // The counts are running totals: each version 1 request adds one, giving 1, 2, 3 and 4, and the
  // last two cases leave it at 4. The order of the cases is therefore part of the test.
  for (const Case& c : {
           Case{"a handshake without the header", [&] { return with_version({}, std::nullopt); }, 200, 1},
           Case{"a save without the header", [&] { return with_version(post("ping"), std::nullopt); }, 200, 2},
           Case{"version 1 named", [&] { return with_version({}, "1"); }, 200, 3},
           Case{"version 1 with a leading zero", [&] { return with_version(post("ping"), "01"); }, 200, 4},
           Case{"version 2", [&] { return with_version(post("ping"), "2"); }, 200, 4},
           Case{"a version this program does not speak", [&] { return with_version({}, "3"); }, 426, 4},
       }) {
    EXPECT_EQ(rig.send(code, c.request()).status, c.status) << c.what;
    // Read as soon as the reply has arrived, so the service has to log the warning before it
    // finishes the reply.
    EXPECT_EQ(log.count(spdlog::level::warn, warning), c.warnings) << c.what;
  }
  // Refused before its proof version is read: nothing is served, nothing logged.
  client::PairingCode stranger = code;
  // Still 64 valid hex digits, so the request is well formed and fails on its signature. No
  // version is named, which would otherwise count as version 1 and be logged.
  stranger.key = std::string(64, 'a');
  EXPECT_EQ(rig.send(stranger, with_version({}, std::nullopt)).status, 401);
  EXPECT_EQ(log.count(spdlog::level::warn, warning), 4u);
  EXPECT_EQ(log.all().size(), 4u);
}

TEST(Service, ReplaysAreRefusedWithoutProof) {
  ServiceRig rig;
  const auto a = rig.pair("A");
  const auto b = rig.pair("B");
  // Signed once and sent twice, so the second request has the same nonce, time and signature as
  // the first.
  const auto prepared = client::sign(a, {}, rig.port());
  ASSERT_EQ(rig.send(prepared).status, 200);

  const auto again = rig.send(prepared);
  EXPECT_EQ(again.status, 401);
  EXPECT_EQ(again.body, kUnpaired);
  EXPECT_FALSE(again.has_header("X-Folvendrix-Proof"));

  client::Request fresh_time;
  // The old nonce is signed again with a new time, so the signature is valid and the time
  // acceptable. What is left to refuse is the used nonce.
  fresh_time.nonce = prepared.nonce;
  fresh_time.time = std::uint64_t(std::time(nullptr)) + 1;
  EXPECT_EQ(rig.send(a, fresh_time).status, 401);
  // Used nonces are kept per browser: what A has used up is still free for B.
  EXPECT_EQ(rig.send(b, fresh_time).status, 200);
}

TEST(Service, RequestTimeWithinOneHundredTwentySeconds) {
  TestClock clock;
  // The service reads the test's clock. With the real one, a second passing between signing and
  // checking would turn a distance of 120 into 121.
  ServiceRig rig({.clock = clock.clock()});
  const auto code = rig.pair();
  const std::uint64_t now = clock.unix->load();
  // Both ends are inclusive: 120 seconds early or late is accepted, 121 is not.
  for (const auto& [time, status] : std::vector<std::pair<std::uint64_t, int>>{
           {now - 120, 200}, {now + 120, 200}, {now - 121, 401}, {now + 121, 401}}) {
    client::Request r;
    r.time = time;
    // The difference is unsigned and wraps for earlier times. The cast makes a failure print -121
    // and not a huge number.
    EXPECT_EQ(rig.send(code, r).status, status) << std::int64_t(time - now);
  }
}

TEST(Service, AnythingChangedAfterSigningIsRefused) {
  ServiceRig rig;
  const auto code = rig.pair("A");
  const auto other = rig.pair("B");
  client::Request request = post("getClientHostnames?sessionID=abc&x=1", "{}");
  request.metadata = R"({"title":"x"})";

  // The change is a plain function pointer, so the lambdas below must not capture anything.
  struct Tamper {
    const char* what;
    void (*change)(client::Prepared&, const client::PairingCode&);
  };
  const auto set_header = [](client::Prepared& p, std::string_view name, std::string value) {
    // Replaces the value of a header already present and adds none. The signature header stays as
    // it was made, so it no longer fits the request.
    for (auto& header : p.headers)
      if (header.first == name) header.second = std::move(value);
  };
  // A lambda without captures cannot use a local variable, but it can name a static one, which is
  // how the cases reach the helper.
  static auto setter = set_header;
  // Each case alters one signed part. The client case names B, which is paired too, so the id is
  // known but the signature was made with A's key. The time moves by one second, far inside the
  // permitted range, so the signature and not the clock must catch it.
  const std::vector<Tamper> signature_cases = {
      {"query", [](client::Prepared& p,
                   const client::PairingCode&) { p.target = "/connector/getClientHostnames?sessionID=abd&x=1"; }},
      {"method", [](client::Prepared& p, const client::PairingCode&) { p.method = "GET"; }},
      {"path", [](client::Prepared& p,
                  const client::PairingCode&) { p.target = "/connector/hasAttachmentResolvers?sessionID=abc&x=1"; }},
      {"content type",
       [](client::Prepared& p, const client::PairingCode&) { setter(p, "Content-Type", "text/plain"); }},
      {"metadata",
       [](client::Prepared& p, const client::PairingCode&) { setter(p, "X-Metadata", R"({"title":"y"})"); }},
      {"client", [](client::Prepared& p, const client::PairingCode& o) { setter(p, "X-Folvendrix-Client", o.id); }},
      {"time",
       [](client::Prepared& p, const client::PairingCode&) {
         for (auto& h : p.headers)
           if (h.first == "X-Folvendrix-Time") h.second = std::to_string(std::stoull(h.second) + 1);
       }},
  };
  for (const auto& tamper : signature_cases) {
    // Signs the unaltered request anew for each case, so changes never add up.
    auto prepared = client::sign(code, request, rig.port());
    tamper.change(prepared, other);
    const auto reply = rig.send(prepared);
    EXPECT_EQ(reply.status, 401) << tamper.what;
    EXPECT_EQ(reply.body, kUnpaired) << tamper.what;
    EXPECT_FALSE(reply.has_header("X-Folvendrix-Proof")) << tamper.what;
  }

  // The body is checked once it has been read, so its refusal is proved.
  auto prepared = client::sign(code, request, rig.port());
  // The digest header still describes "{}", so the head's signature holds and the mismatch appears
  // once the new body is hashed.
  prepared.body = R"({"a":1})";
  auto changed = rig.send(prepared);
  EXPECT_EQ(changed.status, 401);
  EXPECT_EQ(changed.body, kChanged);
  EXPECT_TRUE(changed.proof_valid);

  client::Request upper = request;
  std::string digest = app_lib::base::sha256_hex(std::string_view(upper.body));
  // The upper-case digest is itself signed, so the signature is valid. The refusal shows that the
  // digest is compared with case, unlike a proof, which verifies in either case.
  for (char& c : digest) c = char(std::toupper(static_cast<unsigned char>(c)));
  upper.body_digest = digest;
  const auto upper_reply = rig.send(code, upper);
  EXPECT_EQ(upper_reply.status, 401);
  EXPECT_EQ(upper_reply.body, kChanged);

  // The untouched request passes, so the refusals above come from the changes and not from the
  // request itself.
  EXPECT_EQ(rig.send(code, request).status, 200);
}

// A request written by hand: the method and headers given, Host first unless left out.
std::string raw_request(const std::string& method, const std::vector<std::string>& headers) {
  // Has no body and no Content-Length, and writes the method as given, so lower-case and unusual
  // methods reach the service unaltered.
  std::string out = method + " /connector/ping HTTP/1.1\r\n";
  for (const auto& header : headers) out += header + "\r\n";
  return out + "\r\n";
}

TEST(Service, PreChecksRefuseWithoutProof) {
  ServiceRig rig;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(rig.port());
  const std::string api = "X-Zotero-Connector-API-Version: 3";
  struct Case {
    std::string bytes;
    int status;
    std::string error;
  };
  // The cases also fix the order of the checks. Lower-case "options" with a foreign host answers
  // "Forbidden", so the method is refused before the host is looked at. Host needs the service's
  // own port and ignores case: the upper-case name with the right port gets through and fails only
  // for want of a signature, with 401. A repeated Host or nonce is refused as a duplicate, whereas
  // a repeated Accept is tolerated and ends in the same 401.
  const std::vector<Case> cases = {
      {raw_request("OPTIONS", {host, api}), 403, "Forbidden"},
      {raw_request("options", {"Host: example.org", api}), 403, "Forbidden"},
      {raw_request("GET", {"Host: localhost", api}), 403, "Forbidden host"},
      {raw_request("GET", {"Host: 127.0.0.1:80", api}), 403, "Forbidden host"},
      {raw_request("GET", {"Host: [::1]:" + std::to_string(rig.port()), api}), 403, "Forbidden host"},
      {raw_request("GET", {api}), 403, "Forbidden host"},
      {raw_request("GET", {host, "Origin: https://example.org", api}), 403, "Forbidden origin"},
      {raw_request("GET", {host, "Origin: null", api}), 403, "Forbidden origin"},
      {raw_request("GET", {host, "Origin: web-extension://abc", api}), 403, "Forbidden origin"},
      {raw_request("PUT", {host, api}), 405, "Method not allowed"},
      {raw_request("GET", {host}), 403, "Missing X-Zotero-Connector-API-Version"},
      {raw_request("GET", {"Host: LOCALHOST:" + std::to_string(rig.port()), "Origin: chrome-extension://abc", api}),
       401, "Connect this browser in Folvendrix Library"},
      {raw_request("GET", {host, api, "X-Folvendrix-Nonce: " + std::string(32, 'a'),
                           "X-Folvendrix-Nonce: " + std::string(32, 'a')}),
       400, "Duplicate header"},
      {raw_request("GET", {host, host, api}), 400, "Duplicate header"},
      {raw_request("GET", {host, api, "Accept: */*", "Accept: */*"}), 401,
       "Connect this browser in Folvendrix Library"},
  };
  for (const auto& c : cases) {
    const auto seen = client::raw_exchange(rig.port(), c.bytes);
    const auto reply = client::parse_reply(seen.bytes);
    ASSERT_TRUE(reply) << c.bytes;
    EXPECT_EQ(reply->status, c.status) << c.bytes;
    // The text is built with dump(), so the expected body is compact JSON with no spaces.
    EXPECT_EQ(reply->body, (Json{{"error", c.error}}.dump())) << c.bytes;
    EXPECT_FALSE(reply->has_header("X-Folvendrix-Proof")) << c.bytes;
  }
}

TEST(Service, HeadsBeyondTheHttpLimitsAreClosedUnanswered) {
  ServiceRig rig;
  const std::string host = "Host: 127.0.0.1:" + std::to_string(rig.port());
  std::vector<std::string> forty = {host, "X-Zotero-Connector-API-Version: 3"};
  while (forty.size() < 40) forty.push_back("X-Filler-" + std::to_string(forty.size()) + ": x");
  // Host and the version header count towards the 40. The fillers are numbered 2 to 39, so no name
  // repeats and the duplicate check stays out of it. An answer of 401 means the head was read in
  // full.
  auto answered = client::parse_reply(client::raw_exchange(rig.port(), raw_request("GET", forty)).bytes);
  ASSERT_TRUE(answered);
  EXPECT_EQ(answered->status, 401);

  auto forty_one = forty;
  forty_one.push_back("X-Filler-last: x");
  const auto too_many = client::raw_exchange(rig.port(), raw_request("GET", forty_one));
  EXPECT_TRUE(too_many.closed);
  EXPECT_TRUE(too_many.bytes.empty());

  // With two headers the count is far below the limit, so the size of the head alone closes the
  // connection.
  const auto too_large =
      client::raw_exchange(rig.port(), raw_request("GET", {host, "X-Big: " + std::string(33'000, 'x')}));
  EXPECT_TRUE(too_large.closed);
  EXPECT_TRUE(too_large.bytes.empty());
}

TEST(Service, AnswersOneRequestPerConnection) {
  ServiceRig rig;
  const auto code = rig.pair();
  // Each request is signed by itself and valid, so the second would be answered if the service
  // read on.
  const std::string both =
      client::to_bytes(client::sign(code, {}, rig.port())) + client::to_bytes(client::sign(code, {}, rig.port()));
  const auto seen = client::raw_exchange(rig.port(), both);
  EXPECT_TRUE(seen.closed);
  // The search starts at 1 to pass over the status line at position 0. Any further match would be
  // a second reply.
  EXPECT_EQ(seen.bytes.find("HTTP/1.1", 1), std::string::npos) << seen.bytes;
  const auto reply = client::parse_reply(seen.bytes);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
}

// Sends the head and the first bytes of a signed upload and leaves it there.
std::unique_ptr<client::RawConnection> stalled_upload(ServiceRig& rig, const client::PairingCode& code,
                                                      std::string endpoint = "ping") {
  // The body is 100 spaces and the last 90 bytes are held back, so the service gets the whole head
  // and 10 body bytes, then waits. A caller can finish the upload by sending 90 more spaces, or
  // abandon it by dropping the connection.
  const auto bytes = client::to_bytes(client::sign(code, post(endpoint, std::string(100, ' ')), rig.port()));
  auto connection = std::make_unique<client::RawConnection>(rig.port());
  connection->send(std::string_view(bytes).substr(0, bytes.size() - 90));
  return connection;
}

TEST(Service, FourUploadsInProgressMakeAFifthBusyWhileTheHandshakeStillAnswers) {
  ServiceRig rig;
  const auto code = rig.pair();
  std::vector<std::unique_ptr<client::RawConnection>> stalled;
  for (int i = 0; i < 4; ++i) stalled.push_back(stalled_upload(rig, code));
  // Uploads are taken up in the background. Without this wait the fifth request could arrive first
  // and get a permit.
  ASSERT_TRUE(eventually([&] { return rig.service().request_permits()->available() == 0; }));

  const auto busy = rig.send(code, post("ping"));
  EXPECT_EQ(busy.status, 429);
  EXPECT_EQ(busy.body, R"({"error":"Connector busy; retry shortly"})");
  // The signature was checked before the permit, so even the busy reply is proved.
  EXPECT_TRUE(busy.proof_valid);
  // The handshake needs no request permit: it is answered while none is left.
  EXPECT_EQ(rig.send(code, {}).status, 200);

  // Destroying the connections closes them, and the service must then hand back all four permits,
  // although none of the uploads was completed.
  stalled.clear();
  ASSERT_TRUE(eventually([&] { return rig.service().request_permits()->available() == 4; }));
  EXPECT_EQ(rig.send(code, post("ping")).status, 200);
}

TEST(Service, TheTwentyFifthConnectionIsClosedWithoutAByte) {
  // The idle connections send nothing, so the usual head deadline would close them and free
  // permits in the middle of the test. Thirty seconds keeps them open throughout.
  ServiceRig rig({.options = {.head_time = 30s}});
  const auto code = rig.pair();
  std::vector<std::unique_ptr<client::RawConnection>> idle;
  for (int i = 0; i < 24; ++i) idle.push_back(std::make_unique<client::RawConnection>(rig.port()));
  ASSERT_TRUE(eventually([&] { return rig.service().connection_permits()->available() == 0; }));

  client::RawConnection extra(rig.port());
  // The connection is accepted and then closed, so the client sees an end with no bytes and not a
  // failed connect.
  const auto seen = extra.read_until_close(3s);
  EXPECT_TRUE(seen.closed);
  EXPECT_TRUE(seen.bytes.empty());

  // Closing one client frees exactly one permit, which is enough for the request that follows.
  idle.pop_back();
  ASSERT_TRUE(eventually([&] { return rig.service().connection_permits()->available() == 1; }));
  EXPECT_EQ(rig.send(code, {}).status, 200);
}

TEST(Service, AConnectionGivesItsPermitBackOnceItsReplyIsWritten) {
  ServiceRig rig;
  const auto code = rig.pair();
  // 24 clients that have their replies but have not closed yet: the connections still drain.
  std::vector<std::unique_ptr<client::RawConnection>> served;
  for (int i = 0; i < 24; ++i) {
    served.push_back(std::make_unique<client::RawConnection>(rig.port()));
    // Sends without reading, so each reply waits at a client that keeps its end open.
    ASSERT_TRUE(served.back()->send(client::to_bytes(client::sign(code, {}, rig.port()))));
  }
  // All 24 permits return although no client has closed. A slow or silent client therefore cannot
  // keep others out once it has been answered.
  ASSERT_TRUE(eventually([&] { return rig.service().connection_permits()->available() == 24; }));
  EXPECT_EQ(rig.send(code, {}).status, 200) << "a next connection is served at once";
  // Giving the permit back early must not cut the reply short: each client can still read its own
  // afterwards.
  for (auto& connection : served) EXPECT_NE(connection->read_until_close(3s).bytes.find("200 OK"), std::string::npos);
}

TEST(Service, APartialHeadIsClosedAtItsDeadlineAndNeverReachesThePipeline) {
  ServiceRig rig({.options = {.head_time = 200ms}});
  client::RawConnection connection(rig.port());
  // The empty line that ends a head is missing, so the service keeps waiting for more until the
  // deadline.
  connection.send("GET /connector/ping HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(rig.port()) + "\r\n");
  const auto seen = connection.read_until_close(3s);
  EXPECT_TRUE(seen.closed);
  EXPECT_TRUE(seen.bytes.empty());
  // Still at its initial zero: the connection left no trace in the pairing state.
  EXPECT_EQ(rig.connections().last_seen.load(), 0u);
}

TEST(Service, TheRealHeadDeadlineIsFiveSeconds) {
  ServiceRig rig;
  client::RawConnection connection(rig.port());
  connection.send("GET /connector/ping HTTP/1.1\r\n");
  // Still open after four seconds, then closed within the next four, which brackets the default of
  // five without depending on exact timing.
  EXPECT_TRUE(connection.read_until_close(4s).timed_out);
  const auto seen = connection.read_until_close(4s);
  EXPECT_TRUE(seen.closed);
  EXPECT_TRUE(seen.bytes.empty());
}

TEST(Service, BodiesOverTheirLimitOrLateGetProvedRefusals) {
  ServiceRig rig({.options = {.body_time = 300ms}});
  const auto code = rig.pair();
  // One byte over the limit of 1,024 for this endpoint; the body of exactly 1,024 below is
  // accepted.
  const auto over = rig.send(code, post("getTranslators", std::string(1025, ' ')));
  EXPECT_EQ(over.status, 413);
  EXPECT_EQ(over.body, R"({"error":"Invalid or oversized body"})");
  EXPECT_TRUE(over.proof_valid);
  EXPECT_EQ(rig.send(code, post("getTranslators", std::string(1024, ' '))).status, 200);

  // Ten of the 100 body bytes arrive and no more follow, so the body deadline runs out after 300
  // ms.
  auto late = stalled_upload(rig, code);
  const auto seen = late->read_until_close(3s);
  const auto reply = client::parse_reply(seen.bytes);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 408);
  EXPECT_EQ(reply->body, R"({"error":"Upload timed out"})");
  // The reply is parsed from raw bytes without a key, so this checks that a proof is present, not
  // that it is valid.
  EXPECT_TRUE(reply->has_header("X-Folvendrix-Proof"));
}

TEST(Service, TheConnectionDeadlineEndsAStalledUploadWithoutAReply) {
  // This deadline covers the whole connection. When it passes, the connection just ends, unlike
  // the body deadline, which answers 408.
  ServiceRig rig({.options = {.connection_time = 300ms}});
  const auto code = rig.pair();
  auto stalled = stalled_upload(rig, code);
  const auto seen = stalled->read_until_close(3s);
  EXPECT_TRUE(seen.closed);
  EXPECT_TRUE(seen.bytes.empty());
  // The request permit must come back on this path too, or each stalled upload would use one up
  // for good. The release may follow the close, hence the wait.
  ASSERT_TRUE(eventually([&] { return rig.service().request_permits()->available() == 4; }));
}

TEST(Service, ContinueIsSentOnlyToASignedRequest) {
  ServiceRig rig;
  const auto code = rig.pair();
  client::Request request = post("ping", "{}");
  request.extra.emplace_back("Expect", "100-continue");
  const auto prepared = client::sign(code, request, rig.port());
  const std::string bytes = client::to_bytes(prepared);
  // The body is the two bytes "{}", so what remains is the head including its empty line.
  const std::string head = bytes.substr(0, bytes.size() - 2);

  client::RawConnection signed_connection(rig.port());
  signed_connection.send(head);
  // Holds the body back long enough for the interim answer to be sent first, as a client that asks
  // for it would.
  std::this_thread::sleep_for(200ms);
  signed_connection.send("{}");
  const auto seen = signed_connection.read_until_close(3s);
  EXPECT_EQ(seen.bytes.rfind("HTTP/1.1 100 Continue\r\n\r\n", 0), 0u) << seen.bytes;
  // The parser passes over the interim 100 and returns the final reply.
  const auto reply = client::parse_reply(seen.bytes);
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);

  auto forged = prepared;
  // The nonce is new, so this is no replay, but the signature still covers the old one and no
  // longer holds.
  forged.nonce = client::new_nonce();
  for (auto& header : forged.headers)
    if (header.first == "X-Folvendrix-Nonce") header.second = forged.nonce;
  const std::string forged_bytes = client::to_bytes(forged);
  // The body is never sent, so the service has to refuse from the head alone and must not invite
  // the body with a 100.
  const auto refused = client::raw_exchange(rig.port(), forged_bytes.substr(0, forged_bytes.size() - 2), 3s);
  EXPECT_EQ(refused.bytes.find("100 Continue"), std::string::npos);
  ASSERT_TRUE(client::parse_reply(refused.bytes));
  EXPECT_EQ(client::parse_reply(refused.bytes)->status, 401);
}

TEST(Service, SavingWaitsForTheAgreementAndPingAnswersThePreferences) {
  ServiceRig rig({.accept_agreement = false});
  const auto code = rig.pair();
  // The body is a valid save, so the missing agreement is the reason for the refusal. The pairing
  // itself works, which is why the reply is proved.
  const auto refused = rig.send(code, post("saveItems", R"({"sessionID":"s","items":[]})"));
  EXPECT_EQ(refused.status, 403);
  EXPECT_EQ(refused.body, R"({"error":"Accept the Folvendrix Desktop license agreement to continue."})");
  EXPECT_TRUE(refused.proof_valid);
  // The body is not JSON and ping still answers: it needs neither a readable body nor the
  // agreement.
  const auto prefs = rig.send(code, post("ping", "ignored"));
  EXPECT_EQ(prefs.status, 200);
  EXPECT_EQ(prefs.body, R"({"prefs":{"automaticSnapshots":false,"canUserAddNote":false,"downloadAssociatedFiles":true,)"
                        R"("reportActiveURL":false,"supportsTagsAutocomplete":true}})");
  EXPECT_TRUE(prefs.proof_valid);
}

TEST(Service, SessionIdsInTheBodyMustBeShortTexts) {
  ServiceRig rig;
  const auto code = rig.pair();
  // A session id must be a text of 1 to 256 characters: 257 is refused and 256 passes. A body that
  // is not JSON, or is an array, has no session id to judge, and this endpoint accepts it.
  for (const auto& [body, status] :
       std::vector<std::pair<std::string, int>>{{R"({"sessionID":5})", 400},
                                                {R"({"sessionID":""})", 400},
                                                {Json{{"sessionID", std::string(257, 's')}}.dump(), 400},
                                                {Json{{"sessionID", std::string(256, 's')}}.dump(), 200},
                                                {"not json", 200},
                                                {"[1]", 200}}) {
    const auto reply = rig.send(code, post("getClientHostnames", body));
    EXPECT_EQ(reply.status, status) << body;
    if (status == 400) { EXPECT_EQ(reply.body, R"({"error":"Invalid session"})"); }
    EXPECT_TRUE(reply.proof_valid) << body;
  }
}

// Bodies the JSON reader would take but the service must not: a byte-order mark is not JSON,
// and a document nested deeper than readers go would exhaust the stack where it is written.
TEST(Service, DeepOrMarkedJsonBodiesAreNotJson) {
  ServiceRig rig;
  const auto code = rig.pair();
  // This is valid JSON, with 100,000 arrays inside each other, so it has to be refused for its
  // depth and not its syntax.
  const std::string deep = R"({"sessionID":"s","x":)" + std::string(100'000, '[') + std::string(100'000, ']') + "}";
  // The third body is complete JSON followed by a zero byte and more text. A reader that stops at
  // the zero would accept it, so the whole length has to be checked.
  for (const std::string& body : {deep, std::string("\xEF\xBB\xBF") + R"({"sessionID":"s","items":[]})",
                                  R"({"sessionID":"s","items":[]})" + std::string(1, '\0') + "xyz{"}) {
    // Ping does not depend on its body, so the same bytes that fail a save are harmless here and
    // the reply stays proved.
    const auto ping = rig.send(code, post("ping", body));
    EXPECT_EQ(ping.status, 200);
    EXPECT_TRUE(ping.proof_valid);
    const auto saved = rig.send(code, post("saveItems", body));
    EXPECT_EQ(saved.status, 400);
    EXPECT_EQ(saved.body, R"({"error":"Invalid JSON body"})");
  }
  // Within the depth the body is read as usual.
  const std::string nested =
      R"({"sessionID":"s","items":[],"x":)" + std::string(100, '[') + std::string(100, ']') + "}";
  // A hundred levels inside the outer object are still accepted, and the save answers 201.
  EXPECT_EQ(rig.send(code, post("saveItems", nested)).status, 201);
}

TEST(Service, UnpairAndARevocationDuringAnUpload) {
  ServiceRig rig;
  const auto code = rig.pair("A");
  const auto other = rig.pair("B");

  auto upload = stalled_upload(rig, other);
  // A permit taken means the head, with its signature, has been accepted. Revoking earlier would
  // test the plain refusal of an unknown browser instead.
  ASSERT_TRUE(eventually([&] { return rig.service().request_permits()->available() == 3; }));
  ASSERT_TRUE(revoke_browser(rig.connections(), other.id));
  // These are the 90 bytes held back. The body is now complete and matches its digest, so the
  // refusal comes from checking the pairing again after the upload.
  upload->send(std::string(90, ' '));
  const auto revoked = client::parse_reply(upload->read_until_close(3s).bytes);
  ASSERT_TRUE(revoked);
  EXPECT_EQ(revoked->status, 401);
  EXPECT_EQ(revoked->body, kChanged);

  const auto unpaired = rig.send(code, post("unpair", ""));
  EXPECT_EQ(unpaired.status, 200);
  EXPECT_EQ(unpaired.body, R"({"disconnected":true})");
  // The pairing is gone by the time the reply is read, yet the reply is proved, so its key has to
  // outlive the removal.
  EXPECT_TRUE(unpaired.proof_valid);
  // B was revoked and A has unpaired itself, so none is left.
  EXPECT_TRUE(connector_status(rig.connections())->browsers.empty());
  EXPECT_EQ(rig.send(code, {}).status, 401);
}

TEST(Pipeline, QueryComponentsAndTargets) {
  EXPECT_EQ(decode_query_component("%41%4a"), "AJ");
  EXPECT_EQ(decode_query_component("a+b"), "a b");
  // An incomplete or non-hex escape stays as written; it is neither dropped nor an error.
  EXPECT_EQ(decode_query_component("100%"), "100%");
  EXPECT_EQ(decode_query_component("%4"), "%4");
  EXPECT_EQ(decode_query_component("%zz"), "%zz");
  // The byte 0xff cannot occur in UTF-8, so it becomes the replacement character U+FFFD, three
  // bytes long.
  EXPECT_EQ(decode_query_component("%ff"), "\xef\xbf\xbd");
  // The path keeps its escape, "x%20y", while query values are decoded, "%41+" becoming "A ". The
  // empty part between the two ampersands is skipped, "b" without a sign gets an empty value, and
  // the later "a=2" replaces "a=1".
  const auto [path, query] = parse_request_target("/connector/x%20y?a=1&&b&a=2&c=%41+");
  EXPECT_EQ(path, "/connector/x%20y");
  EXPECT_EQ(query, (std::map<std::string, std::string>{{"a", "2"}, {"b", ""}, {"c", "A "}}));
  // A target given as a full URL loses its scheme and host but keeps path and query. The form "*"
  // has no path and becomes "/".
  EXPECT_EQ(request_target_text("http://127.0.0.1:23130/connector/ping?x"), "/connector/ping?x");
  EXPECT_EQ(request_target_text("*"), "/");
  EXPECT_EQ(body_limit_for("/connector/getTranslatorCode"), 1024u);
  // This is 101 MiB, against 16 MiB for the last path. That one ends in a slash, so it is not the
  // endpoint limited to 1,024 bytes: paths are matched exactly.
  EXPECT_EQ(body_limit_for("/connector/saveStandaloneAttachment"), 105'906'176u);
  EXPECT_EQ(body_limit_for("/connector/getTranslators/"), 16'777'216u);
}

}  // namespace
}  // namespace app_lib::testing
