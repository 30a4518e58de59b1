// What a JSON value is, in the words the argument and record readers' messages use.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace app_lib::base {

inline std::string describe_json(const nlohmann::json& v) {
  using Kind = nlohmann::json::value_t;
  switch (v.type()) {
    case Kind::null: return "null";
    case Kind::boolean: return std::string("boolean `") + (v.get<bool>() ? "true" : "false") + "`";
    case Kind::string: return "string " + v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    case Kind::number_integer:
    case Kind::number_unsigned: return "integer `" + v.dump() + "`";
    case Kind::number_float: return "floating point `" + v.dump() + "`";
    case Kind::object: return "map";
    case Kind::array: return "sequence";
    default: return "value";
  }
}

}  // namespace app_lib::base
