// Keyed proofs and hex, and the reply proofs and headers built on them.
#include <gtest/gtest.h>

#include <array>
#include <ctime>
#include <optional>
#include <sstream>
#include <string>

#include <boost/beast/http/message.hpp>
#include <boost/beast/http/vector_body.hpp>
#include <boost/beast/http/write.hpp>

#include "base/digest.hpp"
#include "connector_pairing/proof.hpp"
#include "connector_pairing/proof_labels.hpp"
#include "connector_transport/connector_proof.hpp"
#include "connector_transport/connector_reply.hpp"

namespace app_lib::testing {
namespace {

using namespace app_lib::connector;
using namespace app_lib::base;

// Works upward from hex and digests, through signing and verifying one text, to whole replies
// compared byte for byte. The reply tests build a reply, turn it into a head and body with or
// without a proof, and read the head back through small parsing helpers. The last test builds the
// same reply a second way, with Beast, and expects identical bytes. The tests share this key and
// no changing state, so they can run in any order.
const std::string kKey = "000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f";

TEST(Hex, WritesLowerCaseAndDigests) {
  const std::uint8_t bytes[] = {0x00, 0xff};
  EXPECT_EQ(hex_lower(std::span<const std::uint8_t>(bytes)), "00ff");
  EXPECT_EQ(hex_lower(std::string_view()), "");
  EXPECT_EQ(sha256_hex(std::string_view()), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  EXPECT_EQ(sha256_hex(std::string_view("abc")), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

TEST(Hex, DecodesOnlySixtyFourDigitsOfEitherCase) {
  std::string upper = kKey;
  // The cast to unsigned char matters because std::toupper is undefined for negative values other
  // than EOF. The key holds the digits a to f, so upper-casing really changes it.
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(decode_key_hex(kKey));
  EXPECT_EQ(decode_key_hex(upper), decode_key_hex(kKey));
  // Index 31 is the last of 32 bytes, so this pins both the decoded length and the order: the
  // final digits "1f" must land there.
  EXPECT_EQ((*decode_key_hex(kKey))[31], 0x1f);
  // The first two have 63 and 65 digits. The four after them keep the length at 64, for example
  // "0x" plus 62 digits, so a length check alone would accept them and each character has to be
  // checked. The empty text comes last.
  for (const std::string& bad :
       std::vector<std::string>{kKey.substr(1), kKey + "0", "g" + kKey.substr(1), " " + kKey.substr(1),
                                "+" + kKey.substr(1), "0x" + kKey.substr(2), std::string()})
    EXPECT_FALSE(decode_key_hex(bad)) << bad;
}

TEST(Proof, MatchesHmacSha256AndVerifiesInEitherCase) {
  const std::string proof = sign_proof(kKey, "Hi There");
  EXPECT_EQ(proof.size(), 64u);
  EXPECT_EQ(proof, sign_proof(kKey, "Hi There"));
  EXPECT_TRUE(verify_proof(kKey, "Hi There", proof));
  std::string upper = proof;
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_TRUE(verify_proof(kKey, "Hi There", upper));
  // A trailing newline is part of the signed text, so nothing may be trimmed before signing.
  EXPECT_FALSE(verify_proof(kKey, "Hi There\n", proof));
  EXPECT_FALSE(verify_proof(kKey, "Hi Therf", proof));
  // The first digit, the last digit of the first half and the very last digit are changed in turn,
  // so a comparison that covers part of the proof would show up.
  for (std::size_t at : {std::size_t(0), std::size_t(31), std::size_t(63)}) {
    std::string changed = proof;
    // Picks '1' when the digit is already '0', so the digit is sure to differ while the proof
    // stays valid hex of the right length. The refusal then comes from the value, not the form.
    changed[at] = changed[at] == '0' ? '1' : '0';
    EXPECT_FALSE(verify_proof(kKey, "Hi There", changed)) << at;
  }
  // A malformed key makes verification answer false; it must not throw, or this test would fail.
  EXPECT_FALSE(verify_proof(kKey.substr(1), "Hi There", proof));
  EXPECT_FALSE(verify_proof(kKey, "Hi There", proof.substr(1)));
  EXPECT_FALSE(verify_proof(kKey, "Hi There", ""));
}

// The expected value comes from a separate tool. Signing and verifying could agree with each other
// and still both be wrong, which this comparison would reveal.
TEST(Proof, AgreesWithOpenSslDgst) {
  // printf 'Hi There' | openssl dgst -sha256 -mac HMAC -macopt hexkey:<kKey>
  EXPECT_EQ(sign_proof(kKey, "Hi There"), "278639ec02309d3afded1b273f1349ba63b9089c12476d716bee3ecc94673e9e");
}

TEST(Proof, AReadySignerGivesTheSameProofsTextAfterText) {
  const auto signer = make_proof_signer(kKey);
  ASSERT_TRUE(signer);
  // The keyed state is copied for each proof, never used up by one.
  for (const std::string& text : std::vector<std::string>{"Hi There", "", "Hi There", std::string(300, 'x')}) {
    // "Hi There" comes round twice with an empty text between, so state left over from an earlier
    // proof would change the later one. The 300-character text spans several of SHA-256's 64-byte
    // blocks.
    EXPECT_EQ(signer->sign(text), sign_proof(kKey, text)) << text;
    EXPECT_TRUE(signer->verify(text, sign_proof(kKey, text))) << text;
    EXPECT_FALSE(signer->verify(text + "\n", sign_proof(kKey, text))) << text;
  }
  EXPECT_FALSE(signer->verify("Hi There", "zz"));
  // A bad key is refused when the signer is made, here for 63 digits and then for a letter that is
  // not hex, so no signer exists to be used with it.
  EXPECT_FALSE(make_proof_signer(kKey.substr(1)));
  EXPECT_FALSE(make_proof_signer("g" + kKey.substr(1)));
}

TEST(Labels, AreDistinctFixedLines) {
  EXPECT_NE(kRequestProofLabel, kResponseProofLabelV1.substr(0, 21));
  EXPECT_NE(kResponseProofLabelV1, kResponseProofLabelV2);
  // The bounds admit 0x21 to 0x7e: no space, control character or byte beyond ASCII. Proof texts
  // are joined with newlines, so a label without one stays exactly one line.
  for (std::string_view label : {kRequestProofLabel, kResponseProofLabelV1, kResponseProofLabelV2})
    for (char c : label) EXPECT_TRUE(c > 0x20 && c < 0x7f) << label;
}

using connector::connector_error_reply;
using connector::connector_reply;

// The head's fields in order, read back from the written bytes.
std::vector<std::pair<std::string, std::string>> fields(const connector::ConnectorResponse& response) {
  std::vector<std::pair<std::string, std::string>> out;
  std::string_view rest = response.head;
  // Skips the status line, which has no name and value to split.
  rest.remove_prefix(rest.find("\r\n") + 2);
  // The head ends with an empty line, where the next line break is found at position 0 and the
  // loop stops. The npos check ends it as well if that empty line is missing.
  for (std::size_t end; (end = rest.find("\r\n")) != 0 && end != std::string_view::npos; rest.remove_prefix(end + 2)) {
    const std::string_view line = rest.substr(0, end);
    // Splits at the first ": ", so a value that contains the same two characters stays whole.
    const std::size_t colon = line.find(": ");
    out.emplace_back(line.substr(0, colon), line.substr(colon + 2));
  }
  return out;
}

std::vector<std::string> names(const connector::ConnectorResponse& response) {
  std::vector<std::string> out;
  for (const auto& field : fields(response)) out.push_back(field.first);
  return out;
}

std::string field(const connector::ConnectorResponse& response, std::string_view name) {
  // Names are matched with exact case and the first match wins. A missing header gives the same
  // empty text as a header with an empty value.
  for (const auto& [field_name, value] : fields(response))
    if (field_name == name) return value;
  return {};
}

TEST(ReplyHeaders, PlainErrorHasTheFixedHeadersInOrderAndNoProof) {
  const auto response = connector::connector_response_headers(connector_error_reply(403, "Forbidden host"));
  EXPECT_EQ(response.status, 403u);
  // rfind with start position 0 can match only at the beginning, so zero means the head starts
  // with this status line.
  EXPECT_EQ(response.head.rfind("HTTP/1.1 403 Forbidden\r\n", 0), 0u);
  // Comparing the whole list checks order and absence together: an added proof header would make
  // the lists differ.
  EXPECT_EQ(names(response), (std::vector<std::string>{"Content-Length", "Date", "Cache-Control", "Connection",
                                                       "X-Zotero-Version", "X-Folvendrix-Desktop", "Content-Type"}));
  EXPECT_EQ(field(response, "Cache-Control"), "no-store");
  EXPECT_EQ(field(response, "Connection"), "close");
  EXPECT_EQ(field(response, "X-Zotero-Version"), "1.4.3");
  EXPECT_EQ(field(response, "X-Folvendrix-Desktop"), "1");
  EXPECT_EQ(field(response, "Content-Type"), "application/json");
  EXPECT_EQ(std::string(response.body.begin(), response.body.end()), R"({"error":"Forbidden host"})");
}

TEST(ReplyProof, TextsBindNonceStatusTypeAndBody) {
  const auto empty = connector_reply(204, std::nullopt, std::string_view());
  const std::string digest = sha256_hex(std::string_view());
  // With no content type, version 2 keeps an empty line in its place: label, nonce, 204, empty
  // line, digest. Version 1 has no such line, so its digest follows the status directly.
  EXPECT_EQ(connector::proof_text_v2("n1", empty), std::string(kResponseProofLabelV2) + "\nn1\n204\n\n" + digest);
  EXPECT_EQ(connector::proof_text_v1("n1", empty), std::string(kResponseProofLabelV1) + "\nn1\n204\n" + digest);

  const auto base = connector_reply(200, "application/json", std::string_view("{}"));
  const connector::ProofContext v1{1, "n1", kKey}, v2{2, "n1", kKey}, other_nonce{2, "n2", kKey};
  const auto proof = [](const connector::ConnectorReply& r, const connector::ProofContext& p) {
    return field(connector::sign_connector_response(r, p), "X-Folvendrix-Proof");
  };
  // Each comparison below changes one thing against this proof: version, nonce, status, body or
  // content type.
  const std::string reference = proof(base, v2);
  EXPECT_NE(proof(base, v1), reference);
  EXPECT_NE(proof(base, other_nonce), reference);
  EXPECT_NE(proof(connector_reply(201, "application/json", std::string_view("{}")), v2), reference);
  EXPECT_NE(proof(connector_reply(200, "application/json", std::string_view("{ }")), v2), reference);
  EXPECT_NE(proof(connector_reply(200, "text/html", std::string_view("{}")), v2), reference);
  // Version 1 does not cover the content type.
  EXPECT_EQ(proof(connector_reply(200, "text/html", std::string_view("{}")), v1), proof(base, v1));

  const auto signed_response = connector::sign_connector_response(base, v2);
  // The proof has to be the last header, after those the reply brings itself.
  EXPECT_EQ(names(signed_response).back(), "X-Folvendrix-Proof");
  // Shows that the reference is a real proof of the version 2 text. The inequalities above would
  // also hold against an empty one.
  EXPECT_TRUE(verify_proof(kKey, connector::proof_text_v2("n1", base), reference));
}

// The reply as a Beast response serialized by Beast, the way every reply was written before
// the head was written straight into one buffer.
std::string beast_bytes(const connector::ConnectorReply& reply, std::optional<std::string> proof, std::time_t now) {
  namespace http = boost::beast::http;
  http::response<http::vector_body<std::uint8_t>> response;
  response.version(11);
  response.result(reply.status);
  // HTTP allows no Content-Length on 1xx and 204 replies, and a 304 has no body to measure. An
  // empty reply of another status still states a length of 0.
  const bool no_length = reply.status < 200 || reply.status == 204 || reply.status == 304;
  if (!no_length) response.insert(http::field::content_length, std::to_string(reply.body.size()));
  std::tm parts{};
  gmtime_r(&now, &parts);
  std::array<char, 64> date{};
  // strftime returns the length without the terminating zero, so the view covers just the text.
  // The buffer of 64 has ample room for its 29 characters.
  const std::size_t n = std::strftime(date.data(), date.size(), "%a, %d %b %Y %H:%M:%S GMT", &parts);
  response.insert(http::field::date, boost::beast::string_view(date.data(), n));
  response.insert(http::field::cache_control, "no-store");
  response.insert(http::field::connection, "close");
  // insert adds a field where assignment by name would replace one, and fields are written in the
  // order added. These calls therefore fix the expected header order, with the proof last.
  for (const auto& [name, value] : reply.headers) response.insert(name, value);
  if (proof) response.insert(connector::kProofHeader, *proof);
  response.body() = reply.body;
  std::ostringstream out;
  out << response;
  return out.str();
}

std::string bytes(const connector::ConnectorResponse& response) {
  return response.head + std::string(response.body.begin(), response.body.end());
}

TEST(ReplyBytes, AreTheBytesOfTheBeastResponseForEveryKindOfReply) {
  // Late December, and days in January that are written with a leading zero.
  const std::time_t now = 1'767'000'000;
  // Covers replies with and without a length, a type with blanks and tabs around it, and an empty
  // type as opposed to none. Status 299 has no standard reason phrase, so the head must carry the
  // same text as Beast's. Its 70,000 zero bytes would be cut short by code that treats a body as a
  // C string.
  std::vector<connector::ConnectorReply> replies = {
      connector_reply(200, "application/json", std::string_view(R"({"protocol":1})")),
      connector_reply(201, "text/html; charset=utf-8", std::string_view("<p>saved</p>")),
      connector_reply(204, std::nullopt, std::string_view()),
      connector_reply(304, std::nullopt, std::string_view()),
      connector_reply(100, std::nullopt, std::string_view()),
      connector_reply(200, " \tapplication/javascript \t", std::string_view("x")),
      connector_reply(200, "", std::string_view("")),
      connector_reply(299, "application/octet-stream", std::vector<std::uint8_t>(70'000, 0x00)),
  };
  for (std::uint16_t status : {400, 401, 403, 404, 405, 408, 413, 426, 429, 500, 501, 503})
    replies.push_back(connector_error_reply(status, "Invalid or oversized body"));
  // The second time is four days and 3,599 seconds later, which moves the clock from 09:20:00 to
  // 10:19:59 and crosses a year's end. Zero is midnight at the Unix epoch. Both sides get the same
  // time, since a clock read twice could differ by a second.
  for (const std::time_t at : {now, now + 4 * 86'400 + 3'599, std::time_t(0)})
    for (const auto& reply : replies) {
      const std::string what = std::to_string(reply.status) + " at " + std::to_string(at);
      EXPECT_EQ(bytes(connector::connector_response_headers(reply, at)), beast_bytes(reply, std::nullopt, at)) << what;
      for (int version : {1, 2}) {
        const connector::ProofContext proof{version, "0123456789abcdef0123456789abcdef", kKey};
        const std::string text =
            version == 2 ? connector::proof_text_v2(proof.nonce, reply) : connector::proof_text_v1(proof.nonce, reply);
        // The expected proof is signed here from the text of the matching version, so this also
        // checks that signing picks the text by the version in its context.
        EXPECT_EQ(bytes(connector::sign_connector_response(reply, proof, at)),
                  beast_bytes(reply, sign_proof(kKey, text), at))
            << what << " proved v" << version;
      }
    }
}

}  // namespace
}  // namespace app_lib::testing
