// Signed connector requests: the input picks the method, the target, the body, the content
// type and metadata header, extra header lines and the read size, and each request is signed
// with the paired browser's key as the extension signs it. A signed request whose parts are
// all visible ASCII passes the signature check: it gets the handshake's reply, reaches the
// router, or is refused only for its body, its session id or its protocol.
#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "connector_exchange.hpp"
#include "support/connector_client.hpp"

using namespace app_lib;
namespace client = app_lib::testing::connector_client;

namespace {

// Visible ASCII with no white space at either end, which the head reader would trim.
bool visible(std::string_view text) {
  for (unsigned char c : text)
    if (c != '\t' && (c < 0x20 || c > 0x7E)) return false;
  return text.empty() || (text.front() != ' ' && text.front() != '\t' && text.back() != ' ' && text.back() != '\t');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static fuzz::ConnectorRig rig;
  rig.keep_paired();
  rig.next_request();
  FuzzedDataProvider input(data, size);

  client::Request request;
  request.method = input.ConsumeBool() ? "POST" : "GET";
  request.time = rig.now();
  request.target = "/" + input.ConsumeRandomLengthString(200);
  if (input.ConsumeBool()) request.content_type = input.ConsumeRandomLengthString(80);
  if (input.ConsumeBool()) request.metadata = input.ConsumeRandomLengthString(400);
  if (input.ConsumeBool()) request.proof_version = input.ConsumeBool() ? "1" : input.ConsumeRandomLengthString(6);
  const int extras = input.ConsumeIntegralInRange(0, 3);
  for (int i = 0; i < extras; ++i) {
    auto name = input.ConsumeRandomLengthString(20);
    request.extra.emplace_back(std::move(name), input.ConsumeRandomLengthString(40));
  }
  const std::size_t chunk = input.ConsumeIntegralInRange<std::size_t>(1, 4096);
  request.body = input.ConsumeRemainingBytesAsString();

  const auto code = client::parse_pairing_code(rig.code());
  const auto prepared = client::sign(code, request, fuzz::ConnectorRig::kPort);
  const auto outcome = rig.exchange(client::to_bytes(prepared), chunk);
  if (!outcome.head_read) return 0;
  FUZZ_CHECK(outcome.response);

  // An extra line may repeat a signed header or end the head early.
  const bool plain = visible(request.target) && visible(request.content_type.value_or("")) &&
                     visible(request.metadata.value_or("")) && visible(request.proof_version.value_or("")) &&
                     request.extra.empty();
  if (plain) FUZZ_CHECK(outcome.response->status != 401);
  return 0;
}
