// The length-prefixed JSON frame of the pairing exchange: a 4-byte little-endian length from 1
// to kFrameLimit, then that many bytes of UTF-8 JSON text, one value. The same reader and
// writer serve the desktop's pipe and the browser host's pipe client, over any Asio stream
// (local sockets, stream descriptors). Neither applies a time limit nor closes the stream; after
// a failure the stream's position is unknown and the caller drops it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <utility>  // before Asio: its awaitable.hpp uses std::exchange without it
#include <vector>

#include <boost/asio/awaitable.hpp>
#include <boost/asio/buffer.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/redirect_error.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/system/error_code.hpp>
#include <nlohmann/json.hpp>

#include "base/result.hpp"

namespace app_lib::native_connection {

inline constexpr std::size_t kFrameLimit = 4096;

inline constexpr const char* kFrameClosed = "Browser connection closed";
inline constexpr const char* kFrameBadSize = "Invalid browser message size";
inline constexpr const char* kFrameIncomplete = "Incomplete browser message";
inline constexpr const char* kFrameInvalid = "Invalid browser message";
inline constexpr const char* kFrameTooLarge = "Browser message too large";

// The length the 4 header bytes announce.
inline std::uint32_t frame_length(const std::array<std::uint8_t, 4>& header) {
  return std::uint32_t(header[0]) | std::uint32_t(header[1]) << 8 | std::uint32_t(header[2]) << 16 |
         std::uint32_t(header[3]) << 24;
}

inline std::array<std::uint8_t, 4> frame_header(std::uint32_t length) {
  return {std::uint8_t(length), std::uint8_t(length >> 8), std::uint8_t(length >> 16), std::uint8_t(length >> 24)};
}

inline bool frame_length_allowed(std::uint32_t length) { return length >= 1 && length <= kFrameLimit; }

// Exactly one JSON value in well-formed UTF-8, white space around it allowed; else kFrameInvalid.
Result<nlohmann::json> parse_frame_body(std::span<const std::uint8_t> body);

// The compact JSON text of the value: kFrameInvalid when it cannot be written (text that is not
// UTF-8), kFrameTooLarge when it is longer than kFrameLimit bytes.
Result<std::string> frame_text(const nlohmann::json& value);

// Reads one frame. Partial reads are fine; the body buffer is exactly the announced length, and
// a bad length is refused before any body byte is read.
template <class AsyncStream>
boost::asio::awaitable<Result<nlohmann::json>> read_frame(AsyncStream& stream) {
  std::array<std::uint8_t, 4> header{};
  boost::system::error_code ec;
  std::size_t got = co_await boost::asio::async_read(stream, boost::asio::buffer(header),
                                                     boost::asio::redirect_error(boost::asio::use_awaitable, ec));
  if (ec || got != header.size()) co_return make_error(kFrameClosed);
  const std::uint32_t length = frame_length(header);
  if (!frame_length_allowed(length)) co_return make_error(kFrameBadSize);
  std::vector<std::uint8_t> body(length);
  got = co_await boost::asio::async_read(stream, boost::asio::buffer(body),
                                         boost::asio::redirect_error(boost::asio::use_awaitable, ec));
  if (ec || got != body.size()) co_return make_error(kFrameIncomplete);
  co_return parse_frame_body(body);
}

// Writes the value as one frame; a value over the limit writes nothing. A failed write, or one
// that takes no bytes, is kFrameClosed.
template <class AsyncStream>
boost::asio::awaitable<Result<void>> write_frame(AsyncStream& stream, const nlohmann::json& value) {
  auto text = frame_text(value);
  if (!text) co_return text.error();
  const auto header = frame_header(std::uint32_t(text->size()));
  const std::array<boost::asio::const_buffer, 2> buffers{boost::asio::buffer(header), boost::asio::buffer(*text)};
  boost::system::error_code ec;
  const std::size_t sent =
      co_await boost::asio::async_write(stream, buffers, boost::asio::redirect_error(boost::asio::use_awaitable, ec));
  if (ec || sent != header.size() + text->size()) co_return make_error(kFrameClosed);
  co_return Result<void>{};
}

}  // namespace app_lib::native_connection
