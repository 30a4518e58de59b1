// What the request pipeline hands to the router and the endpoint handlers.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace app_lib::connector {

// Header fields in the order the HTTP layer kept them; names lower case, repeats kept; a value
// with any byte other than TAB or 0x20..0x7E is kept as the empty text.
using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ConnectorRequest {
  std::string method;  // "GET" or "POST"
  std::string path;    // before the first "?", not decoded
  HeaderList headers;
  std::vector<std::uint8_t> body;
  std::map<std::string, std::string> query;  // decoded; "sessionID" already namespaced
};

// The value of the first field named `lower_name` when it is all visible ASCII (TAB and
// 0x20..0x7E); otherwise the empty text.
std::string_view visible_header(const HeaderList& headers, std::string_view lower_name);

}  // namespace app_lib::connector
