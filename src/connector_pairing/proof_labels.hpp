// The fixed first lines of every keyed proof text. They are protocol constants shared with
// the browser extension (and, for the pipe, the browser host): changing one breaks every
// paired browser, so they never change within a protocol version.
#pragma once

#include <string_view>

namespace app_lib::connector {

// A signed connector request, protocol version 1.
inline constexpr std::string_view kRequestProofLabel = "folvendrix-request-v1";
// A connector reply, proof versions 1 and 2.
inline constexpr std::string_view kResponseProofLabelV1 = "folvendrix-response-v1";
inline constexpr std::string_view kResponseProofLabelV2 = "folvendrix-response-v2";

static_assert(kRequestProofLabel.size() == 21);
static_assert(kResponseProofLabelV1.size() == 22 && kResponseProofLabelV2.size() == 22);
static_assert(kResponseProofLabelV1 != kResponseProofLabelV2);

}  // namespace app_lib::connector
