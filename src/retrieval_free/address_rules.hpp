// Which addresses the free-source client may fetch. The addresses come from outside records and
// may point anywhere, the user's own network included, so the address text is judged here and
// the resolved peer by the HTTPS client's strict policy (https/public_addresses.hpp).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace app_lib::retrieval_free {

// An https address without user info whose host is a dotted name (no IP literal, no local name).
bool is_fetchable_url(std::string_view text);

// Follow a redirect to target when the chain so far (its first address included) is short
// enough and the target is fetchable.
enum class Redirect { Follow, Stop };
Redirect free_redirect_policy(std::string_view target, const std::vector<std::string>& chain);

}  // namespace app_lib::retrieval_free
