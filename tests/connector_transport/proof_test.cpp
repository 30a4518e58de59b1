// Keyed proofs and hex, and the reply proofs and headers built on them.
#include <gtest/gtest.h>

#include <string>

#include "base/digest.hpp"
#include "connector_pairing/proof.hpp"
#include "connector_pairing/proof_labels.hpp"
#include "connector_transport/connector_proof.hpp"
#include "connector_transport/connector_reply.hpp"

namespace app_lib::testing {
namespace {

using namespace app_lib::connector;
using namespace app_lib::base;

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
  for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
  ASSERT_TRUE(decode_key_hex(kKey));
  EXPECT_EQ(decode_key_hex(upper), decode_key_hex(kKey));
  EXPECT_EQ((*decode_key_hex(kKey))[31], 0x1f);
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
  EXPECT_FALSE(verify_proof(kKey, "Hi There\n", proof));
  EXPECT_FALSE(verify_proof(kKey, "Hi Therf", proof));
  for (std::size_t at : {std::size_t(0), std::size_t(31), std::size_t(63)}) {
    std::string changed = proof;
    changed[at] = changed[at] == '0' ? '1' : '0';
    EXPECT_FALSE(verify_proof(kKey, "Hi There", changed)) << at;
  }
  EXPECT_FALSE(verify_proof(kKey.substr(1), "Hi There", proof));
  EXPECT_FALSE(verify_proof(kKey, "Hi There", proof.substr(1)));
  EXPECT_FALSE(verify_proof(kKey, "Hi There", ""));
}

TEST(Proof, AgreesWithOpenSslDgst) {
  // printf 'Hi There' | openssl dgst -sha256 -mac HMAC -macopt hexkey:<kKey>
  EXPECT_EQ(sign_proof(kKey, "Hi There"), "278639ec02309d3afded1b273f1349ba63b9089c12476d716bee3ecc94673e9e");
}

TEST(Labels, AreDistinctFixedLines) {
  EXPECT_NE(kRequestProofLabel, kResponseProofLabelV1.substr(0, 21));
  EXPECT_NE(kResponseProofLabelV1, kResponseProofLabelV2);
  for (std::string_view label : {kRequestProofLabel, kResponseProofLabelV1, kResponseProofLabelV2})
    for (char c : label) EXPECT_TRUE(c > 0x20 && c < 0x7f) << label;
}

using connector::connector_error_reply;
using connector::connector_reply;

std::vector<std::string> names(const connector::HttpResponse& response) {
  std::vector<std::string> out;
  for (const auto& field : response) out.emplace_back(field.name_string());
  return out;
}

TEST(ReplyHeaders, PlainErrorHasTheFixedHeadersInOrderAndNoProof) {
  const auto response = connector::connector_response_headers(connector_error_reply(403, "Forbidden host"));
  EXPECT_EQ(response.result_int(), 403u);
  EXPECT_EQ(names(response), (std::vector<std::string>{"Content-Length", "Date", "Cache-Control", "Connection",
                                                       "X-Zotero-Version", "X-Folvendrix-Desktop", "Content-Type"}));
  EXPECT_EQ(response["Cache-Control"], "no-store");
  EXPECT_EQ(response["Connection"], "close");
  EXPECT_EQ(response["X-Zotero-Version"], "1.4.3");
  EXPECT_EQ(response["X-Folvendrix-Desktop"], "1");
  EXPECT_EQ(response["Content-Type"], "application/json");
  EXPECT_EQ(std::string(response.body().begin(), response.body().end()), R"({"error":"Forbidden host"})");
}

TEST(ReplyProof, TextsBindNonceStatusTypeAndBody) {
  const auto empty = connector_reply(204, std::nullopt, std::string_view());
  const std::string digest = sha256_hex(std::string_view());
  EXPECT_EQ(connector::proof_text_v2("n1", empty), std::string(kResponseProofLabelV2) + "\nn1\n204\n\n" + digest);
  EXPECT_EQ(connector::proof_text_v1("n1", empty), std::string(kResponseProofLabelV1) + "\nn1\n204\n" + digest);

  const auto base = connector_reply(200, "application/json", std::string_view("{}"));
  const connector::ProofContext v1{1, "n1", kKey}, v2{2, "n1", kKey}, other_nonce{2, "n2", kKey};
  const auto proof = [](const connector::ConnectorReply& r, const connector::ProofContext& p) {
    return std::string(connector::sign_connector_response(r, p)["X-Folvendrix-Proof"]);
  };
  const std::string reference = proof(base, v2);
  EXPECT_NE(proof(base, v1), reference);
  EXPECT_NE(proof(base, other_nonce), reference);
  EXPECT_NE(proof(connector_reply(201, "application/json", std::string_view("{}")), v2), reference);
  EXPECT_NE(proof(connector_reply(200, "application/json", std::string_view("{ }")), v2), reference);
  EXPECT_NE(proof(connector_reply(200, "text/html", std::string_view("{}")), v2), reference);
  // Version 1 does not cover the content type.
  EXPECT_EQ(proof(connector_reply(200, "text/html", std::string_view("{}")), v1), proof(base, v1));

  const auto signed_response = connector::sign_connector_response(base, v2);
  EXPECT_EQ(names(signed_response).back(), "X-Folvendrix-Proof");
  EXPECT_TRUE(verify_proof(kKey, connector::proof_text_v2("n1", base), reference));
}

}  // namespace
}  // namespace app_lib::testing
