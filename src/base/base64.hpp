// Decoding of the standard base64 alphabet ("A"-"Z", "a"-"z", "0"-"9", "+", "/"), in the two
// readings the program needs.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace app_lib::base {

// As titles from browsers are read: the first "=" ends the input, whatever follows; any other
// character outside the alphabet (white space too) fails the whole decoding; fewer than 8
// bits left at the end are dropped.
std::optional<std::vector<std::uint8_t>> base64_decode(std::string_view text);

// As keys and signatures are read, so that each byte string has exactly one encoding: whole
// groups of four, at most two "=" and only at the end, leftover bits zero, not empty.
std::optional<std::vector<std::uint8_t>> base64_decode_strict(std::string_view text);

}  // namespace app_lib::base
