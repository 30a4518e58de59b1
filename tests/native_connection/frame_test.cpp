// The length-prefixed frame over a real socket pair, one byte per read and write on our side.
#include "native_connection/native_frame.hpp"

#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/local/connect_pair.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <gtest/gtest.h>

#include "support/run_task.hpp"

namespace app_lib::native_connection {
namespace {

namespace asio = boost::asio;
using Socket = asio::local::stream_protocol::socket;
using Bytes = std::vector<std::uint8_t>;
using testing::run_task;
using testing::Trickle;

// Drives read_frame and write_frame over a connected pair of local sockets, with the tested code
// on ours and a plain blocking partner on peer. The partner works from threads: sender feeds the
// bytes for a read, and receiver gathers what a write puts out. Each read or write wraps ours in a
// new Trickle and hands back a finished result. A test that starts the receiver collects through
// peer_received, which ends our sending side so that the thread can finish.
Bytes bytes_of(std::string_view text) { return Bytes(text.begin(), text.end()); }

// The length is given apart from the body so that a test can make them disagree, as framed(10,
// ...) does with a body of five bytes.
Bytes framed(std::uint32_t length, std::string_view body) {
  const auto header = frame_header(length);
  Bytes out(header.begin(), header.end());
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

class FrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A write to a socket whose other end is gone then returns an error instead of ending the test
    // process.
    std::signal(SIGPIPE, SIG_IGN);
    asio::local::connect_pair(ours, peer);
  }

  void TearDown() override {
    // Both threads use the fixture's members, and destroying a std::thread that is still joinable
    // ends the process, so they are joined before the members go.
    if (sender.joinable()) sender.join();
    if (receiver.joinable()) receiver.join();
  }

  // The peer sends the header and the first body bytes one write at a time and the rest at once
  // (every one-byte write takes a whole buffer slot, and a reader that stops early must leave
  // the rest waiting), then ends its side; from its own thread, as a real peer would.
  void peer_sends(Bytes data, bool then_close = true) {
    // An earlier send finishes first, which keeps two frames in order on the stream. Assigning
    // over a running thread would also end the process.
    if (sender.joinable()) sender.join();
    sender = std::thread([this, data = std::move(data), then_close] {
      std::size_t sent = 0;
      for (; sent < data.size() && sent < 16; ++sent)
        if (::write(peer.native_handle(), &data[sent], 1) != 1) return;
      while (sent < data.size()) {
        const ssize_t n = ::write(peer.native_handle(), data.data() + sent, data.size() - sent);
        if (n <= 0) return;
        sent += std::size_t(n);
      }
      // Ends only the direction towards our side, which then reads end of stream after the last
      // byte. A test that sends a second frame passes false for the first.
      if (then_close) ::shutdown(peer.native_handle(), SHUT_WR);
    });
  }

  // The peer reads one byte per read until our side ends, from its own thread.
  void peer_starts_receiving() {
    receiver = std::thread([this] {
      std::uint8_t b;
      while (::read(peer.native_handle(), &b, 1) == 1) received.push_back(b);
    });
  }

  // What the peer got once our side has ended.
  Bytes peer_received() {
    ::shutdown(ours.native_handle(), SHUT_WR);
    // The receiver fills received without a lock, so the join has to come before the copy is
    // taken.
    receiver.join();
    return received;
  }

  // Can be called again for the next frame, provided read_frame takes no byte beyond the frame it
  // returns.
  Result<nlohmann::json> read() {
    Trickle<Socket> slow(ours);
    return run_task(io, read_frame(slow));
  }

  Result<void> write(const nlohmann::json& value) {
    Trickle<Socket> slow(ours);
    return run_task(io, write_frame(slow, value));
  }

  // Declared before the sockets because they are built on it and must be destroyed before it.
  asio::io_context io;
  Socket ours{io};
  Socket peer{io};
  std::thread sender;
  std::thread receiver;
  Bytes received;
};

struct BadRead {
  const char* name;
  Bytes sent;
  const char* message;
  std::size_t left_unread;  // bytes the reader must not have touched
  // Lets a failing case be shown by its name instead of by its raw bytes.
  friend void PrintTo(const BadRead& c, std::ostream* os) { *os << c.name; }
};

class FrameReadFailure : public FrameTest, public ::testing::WithParamInterface<BadRead> {};

TEST_P(FrameReadFailure, GivesItsMessage) {
  peer_sends(GetParam().sent);
  auto result = read();
  // The count below is only final once every byte has been sent, so the sender must be done before
  // available is asked.
  sender.join();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.message(), GetParam().message);
  EXPECT_EQ(ours.available(), GetParam().left_unread);
}

// A stream that ends within the four header bytes is closed, while one that ends within the body
// is incomplete. A bad length is refused from the header alone, so the whole body stays unread: 2
// bytes for LengthZero, 4097 for Length4097. In the invalid cases the body was read in full, which
// leaves 0.
INSTANTIATE_TEST_SUITE_P(
    Frames, FrameReadFailure,
    ::testing::Values(BadRead{"Empty", {}, kFrameClosed, 0}, BadRead{"OneByte", {1}, kFrameClosed, 0},
                      BadRead{"TwoBytes", {1, 0}, kFrameClosed, 0}, BadRead{"ThreeBytes", {1, 0, 0}, kFrameClosed, 0},
                      BadRead{"LengthZero", framed(0, "{}"), kFrameBadSize, 2},
                      BadRead{"Length4097", framed(4097, std::string(4097, ' ')), kFrameBadSize, 4097},
                      BadRead{"LengthMax", framed(0xFFFFFFFF, "{}"), kFrameBadSize, 2},
                      BadRead{"ShortBody", framed(10, "{\"a\":"), kFrameIncomplete, 0},
                      BadRead{"NotUtf8", framed(4, "\"\xff\xfe\""), kFrameInvalid, 0},
                      BadRead{"LoneContinuation", framed(3, "[\x80]"), kFrameInvalid, 0},
                      BadRead{"TrailingLetter", framed(3, "{}x"), kFrameInvalid, 0},
                      BadRead{"TwoValues", framed(4, "{}[]"), kFrameInvalid, 0},
                      BadRead{"ByteOrderMark", framed(5, "\xEF\xBB\xBF{}"), kFrameInvalid, 0},
                      BadRead{"NulThenGarbage", framed(6, std::string("{}\0xy{", 6)), kFrameInvalid, 0},
                      BadRead{"NotJson", framed(5, "hello"), kFrameInvalid, 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FrameTest, ReadsAnyValueWithWhiteSpaceAround) {
  // Both frames are sent before the first read, so the second read also proves that the first
  // stopped at its frame's end and took the trailing white space with it.
  peer_sends(framed(6, " {}\r\n\t"), false);
  peer_sends(framed(5, "[1,2]"));
  auto object = read();
  ASSERT_TRUE(object.ok()) << object.message();
  EXPECT_EQ(*object, nlohmann::json::object());
  auto array = read();
  ASSERT_TRUE(array.ok()) << array.message();
  EXPECT_EQ(*array, nlohmann::json::array({1, 2}));
}

TEST_F(FrameTest, ReadsAFrameOfExactlyTheLimit) {
  // The two quotes count towards the limit. The literal header below is 0x1000 in little-endian
  // order, so 4094 letters and two quotes make 4096 bytes.
  const std::string body = "\"" + std::string(kFrameLimit - 2, 'a') + "\"";
  Bytes sent = framed(std::uint32_t(body.size()), body);
  ASSERT_EQ((std::vector<std::uint8_t>(sent.begin(), sent.begin() + 4)), (Bytes{0x00, 0x10, 0x00, 0x00}));
  peer_sends(sent);
  auto result = read();
  ASSERT_TRUE(result.ok()) << result.message();
  EXPECT_EQ(result->get<std::string>().size(), kFrameLimit - 2);
}

TEST_F(FrameTest, WritesCompactSortedTextAfterItsLittleEndianLength) {
  peer_starts_receiving();
  ASSERT_TRUE(write(nlohmann::json{{"proof", "ab"}, {"sealed", {12, 0, 255}}}).ok());
  // The text is 34 bytes long, so the peer should get 38 with the header.
  const std::string text = R"({"proof":"ab","sealed":[12,0,255]})";
  EXPECT_EQ(peer_received(), framed(std::uint32_t(text.size()), text));
}

TEST_F(FrameTest, WritesExactlyTheLimitAndNothingOfOneByteMore) {
  peer_starts_receiving();
  // With its quotes this value takes exactly 4096 bytes and the next one 4097. The second must be
  // refused before its header goes out, so the peer ends up with 4 + 4096 bytes.
  const nlohmann::json fits = std::string(kFrameLimit - 2, 'a');
  ASSERT_TRUE(write(fits).ok());
  const nlohmann::json too_large = std::string(kFrameLimit - 1, 'a');
  auto refused = write(too_large);
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), kFrameTooLarge);
  // Only the first frame is on the wire.
  const Bytes got = peer_received();
  ASSERT_EQ(got.size(), 4 + kFrameLimit);
  EXPECT_EQ((Bytes(got.begin(), got.begin() + 4)), (Bytes{0x00, 0x10, 0x00, 0x00}));
}

// A lone 0xff is not UTF-8, and nlohmann's dump throws on it by default. The caller must get a
// failed result instead, with not even a header sent.
TEST_F(FrameTest, ValueThatCannotBeWrittenAsJsonIsInvalid) {
  peer_starts_receiving();
  auto refused = write(nlohmann::json("\xff"));
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), kFrameInvalid);
  EXPECT_TRUE(peer_received().empty());
}

TEST_F(FrameTest, WriteToAClosedPeerIsClosed) {
  peer.close();
  auto refused = write(nlohmann::json::object());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.message(), kFrameClosed);
}

TEST_F(FrameTest, RoundTripThroughOneBytePiecesBothWays) {
  const nlohmann::json value = {{"browser", "Edge"}, {"install", ""}, {"nonce", "n"}, {"text", "caf\xc3\xa9 \"q\""}};
  peer_starts_receiving();
  ASSERT_TRUE(write(value).ok());
  // Collecting shuts down only our sending direction, so the same pair can still carry the bytes
  // back to us.
  peer_sends(peer_received());
  auto back = read();
  ASSERT_TRUE(back.ok()) << back.message();
  EXPECT_EQ(*back, value);
}

}  // namespace
}  // namespace app_lib::native_connection
