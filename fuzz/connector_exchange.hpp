// One connector request from raw bytes to its one response, the way a connection of the
// loopback service takes it: Beast reads the head within the service's limits, the pipeline
// admits it, the body is read within the endpoint's limit, and the pipeline completes it
// against a router that only records what reached it. Synchronous and in memory, so a fuzz run
// covers the same steps many thousand times a second. The paired-browser store lives in a
// private folder, on a wall clock that moves on by more than the nonce lifetime per request.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include <boost/asio/buffer.hpp>
#include <boost/asio/error.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/vector_body.hpp>

#include "base/ascii.hpp"
#include "connector_pairing/browser_connections.hpp"
#include "connector_transport/connector_pipeline.hpp"
#include "connector_transport/connector_service.hpp"
#include "fuzz_check.hpp"

namespace app_lib::fuzz {

// The bytes a client sent, handed out in reads of at most `chunk` bytes.
class MemoryStream {
 public:
  MemoryStream(std::string_view bytes, std::size_t chunk) : rest_(bytes), chunk_(chunk) {}

  template <class Buffers>
  std::size_t read_some(const Buffers& buffers, boost::system::error_code& ec) {
    if (rest_.empty()) {
      ec = boost::asio::error::eof;
      return 0;
    }
    ec = {};
    const std::size_t n =
        boost::asio::buffer_copy(buffers, boost::asio::buffer(rest_.data(), std::min(chunk_, rest_.size())));
    rest_.remove_prefix(n);
    return n;
  }
  template <class Buffers>
  std::size_t read_some(const Buffers& buffers) {
    boost::system::error_code ec;
    return read_some(buffers, ec);
  }

 private:
  std::string_view rest_;
  std::size_t chunk_;
};

class ConnectorRig {
 public:
  static constexpr std::uint16_t kPort = 23130;

  ConnectorRig() {
    char folder[] = "/tmp/folvendrix-fuzz-connector-XXXXXX";
    if (::mkdtemp(folder) == nullptr) std::abort();
    folder_ = folder;
    connector::ConnectorClock clock{
        [this] { return now_; }, [this] { return std::chrono::steady_clock::time_point(std::chrono::seconds(now_)); }};
    auto loaded = connector::load_pair_store(folder_ / connector::kStoreFileName, clock);
    FUZZ_CHECK(loaded);
    connections_ = std::move(*loaded);
    pair();
  }

  const std::string& code() const { return code_; }
  std::uint64_t now() const { return now_; }
  connector::BrowserConnections& connections() { return *connections_; }

  // A new pairing when the last request unpaired this browser.
  void keep_paired() {
    if (auto status = connector::connector_status(*connections_); status && status->browsers.empty()) pair();
  }

  // Past the nonce lifetime, so the remembered nonces never fill up.
  void next_request() { now_ += 300; }

  struct Outcome {
    bool head_read = false;
    bool routed = false;
    std::optional<connector::ConnectorResponse> response;
  };

  Outcome exchange(std::string_view bytes, std::size_t chunk) {
    namespace http = boost::beast::http;
    const connector::ServiceOptions options;
    Outcome outcome;
    MemoryStream stream(bytes, chunk);
    boost::beast::flat_buffer buffer(options.buffer_limit);
    http::request_parser<http::empty_body> head;
    head.header_limit(std::uint32_t(options.buffer_limit));
    head.body_limit(std::numeric_limits<std::uint64_t>::max());
    boost::system::error_code ec;
    http::read_header(stream, buffer, head, ec);
    if (ec) return outcome;
    outcome.head_read = true;

    const auto& message = head.get();
    connector::HeaderList headers;
    for (const auto& field : message) {
      if (headers.size() >= options.max_header_fields) return outcome;
      headers.emplace_back(base::ascii_lower(std::string_view(field.name_string().data(), field.name_string().size())),
                           std::string(field.value()));
    }
    std::vector<connector::HeaderView> views(headers.begin(), headers.end());
    auto admitted =
        connector::admit_connector_request(*connections_, kPort, std::string(message.method_string()),
                                           std::string_view(message.target().data(), message.target().size()), views);
    if (auto* response = std::get_if<connector::ConnectorResponse>(&admitted)) {
      outcome.response = std::move(*response);
      return outcome;
    }
    auto& request = std::get<connector::AdmittedRequest>(admitted);
    const std::size_t limit = connector::body_limit_for(request.path);
    if (const auto length = head.content_length(); length && *length > limit) {
      outcome.response = connector::proved_error(request, 413, connector::kOversizedBody);
      return outcome;
    }
    http::request_parser<http::vector_body<std::uint8_t>> body(std::move(head));
    body.body_limit(limit);
    http::read(stream, buffer, body, ec);
    if (ec) {
      outcome.response = connector::proved_error(request, 413, connector::kOversizedBody);
      return outcome;
    }
    const std::string path = request.path;
    const connector::ConnectorRouter route = [&](const connector::ConnectorRequest& routed) {
      outcome.routed = true;
      FUZZ_CHECK(routed.path == path);
      FUZZ_CHECK(routed.method == "GET" || routed.method == "POST");
      return connector::connector_json_reply(200, nlohmann::json::object());
    };
    outcome.response =
        connector::complete_connector_request(route, *connections_, std::move(request), std::move(body.get().body()));
    return outcome;
  }

 private:
  void pair() {
    auto code = connector::pair_browser(*connections_, "Fuzz browser", "");
    FUZZ_CHECK(code);
    code_ = std::move(*code);
  }

  std::filesystem::path folder_;
  std::uint64_t now_ = 1'800'000'000;
  connector::BrowserConnectionsHandle connections_;
  std::string code_;
};

}  // namespace app_lib::fuzz
