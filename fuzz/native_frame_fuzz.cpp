// The pipe frame reader on any byte stream, over a real connected pair of local sockets: it
// reads frame after frame until one fails, and every value it returns is written back as a
// frame that reads to the same value.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/write.hpp>

#include "fuzz_check.hpp"
#include "native_connection/native_frame.hpp"

namespace asio = boost::asio;
using namespace app_lib::native_connection;

namespace {

asio::awaitable<void> read_all(asio::local::stream_protocol::socket& socket, int& frames) {
  for (;;) {
    auto value = co_await read_frame(socket);
    if (!value) co_return;
    ++frames;
    const auto text = frame_text(value.value());
    // A frame of at most the limit may still write longer (escapes) or not at all (bad UTF-8
    // cannot be read in the first place).
    if (!text) {
      FUZZ_CHECK(text.message() == kFrameTooLarge);
      continue;
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text->data());
    const auto again = parse_frame_body(std::span(bytes, text->size()));
    FUZZ_CHECK(again);
    FUZZ_CHECK(again.value() == value.value());
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A socket's buffer holds this much without a reader; longer inputs add nothing new.
  if (size > 100'000) return 0;
  asio::io_context io;
  asio::local::stream_protocol::socket reader(io), writer(io);
  asio::local::connect_pair(reader, writer);
  asio::write(writer, asio::buffer(data, size));
  writer.shutdown(asio::socket_base::shutdown_send);
  int frames = 0;
  asio::co_spawn(io, read_all(reader, frames), asio::detached);
  io.run();
  // Each frame takes at least its header and one byte.
  FUZZ_CHECK(std::size_t(frames) * 5 <= size);
  return 0;
}
