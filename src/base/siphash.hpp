// SipHash with 128-bit output, header-only.
//
// One concern: the keyed hash under the perfect-hash index of the embedded
// front-end files. The build-time generator (tools/embed_assets)
// and the run-time lookup (frame/embedded_files.cpp) must agree bit for bit,
// so both include this one header. The round counts are template parameters:
// the index uses SipHash-1-3, and the same code with 2-4 is checked against
// the reference implementation's published SipHash-2-4-128 vectors.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace app_lib::base {

/// The two 64-bit halves of a 128-bit SipHash result. `first` is the half the
/// reference implementation writes to output bytes 0..7 (little endian),
/// `second` the one it writes to bytes 8..15.
struct SipHash128 {
  std::uint64_t first;
  std::uint64_t second;
  friend constexpr bool operator==(const SipHash128&, const SipHash128&) = default;
};

namespace siphash_detail {

constexpr std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct State {
  std::uint64_t v0, v1, v2, v3;
  constexpr void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  template <int N>
  constexpr void rounds() {
    for (int i = 0; i < N; ++i) round();
  }
};

template <class Byte>
constexpr std::uint64_t load_le64(const Byte* p) {
  if constexpr (std::endian::native == std::endian::little) {
    if (!std::is_constant_evaluated()) {
      std::uint64_t x;
      std::memcpy(&x, p, sizeof x);  // one unaligned load
      return x;
    }
  }
  std::uint64_t x = 0;
  for (int i = 7; i >= 0; --i) x = (x << 8) | static_cast<unsigned char>(p[i]);
  return x;
}

}  // namespace siphash_detail

/// SipHash-c-d with 128-bit output over `len` bytes at `data` (char or
/// unsigned char), keyed with the 128-bit key (k0, k1) where k0 is the key's
/// first 8 bytes read little endian. Pure; no allocation; constexpr.
template <int CRounds, int DRounds, class Byte>
constexpr SipHash128 siphash128(const Byte* data, std::size_t len, std::uint64_t k0, std::uint64_t k1) {
  static_assert(sizeof(Byte) == 1, "SipHash reads bytes");
  siphash_detail::State s{
      k0 ^ 0x736f6d6570736575ULL,
      (k1 ^ 0x646f72616e646f6dULL) ^ 0xee,  // 0xee marks the 128-bit output form
      k0 ^ 0x6c7967656e657261ULL,
      k1 ^ 0x7465646279746573ULL,
  };
  const std::size_t full = len - (len % 8);
  for (std::size_t i = 0; i < full; i += 8) {
    const std::uint64_t m = siphash_detail::load_le64(data + i);
    s.v3 ^= m;
    s.template rounds<CRounds>();
    s.v0 ^= m;
  }
  // Last block: the remaining 0..7 bytes, little endian, length byte on top.
  std::uint64_t b = static_cast<std::uint64_t>(len) << 56;
  for (std::size_t i = 0; i < len % 8; ++i) {
    b |= static_cast<std::uint64_t>(static_cast<unsigned char>(data[full + i])) << (8 * i);
  }
  s.v3 ^= b;
  s.template rounds<CRounds>();
  s.v0 ^= b;

  s.v2 ^= 0xee;
  s.template rounds<DRounds>();
  const std::uint64_t first = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  s.v1 ^= 0xdd;
  s.template rounds<DRounds>();
  const std::uint64_t second = s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
  return {first, second};
}

/// SipHash-1-3-128 of a text's bytes (no terminator, no length suffix): the
/// hash of the perfect-hash index.
constexpr SipHash128 siphash13_128(std::string_view text, std::uint64_t k0, std::uint64_t k1) {
  return siphash128<1, 3>(text.data(), text.size(), k0, k1);
}

}  // namespace app_lib::base
