// The object-storage stand-in (standin/storage.mjs) as a child process of a test: HTTPS on
// 127.0.0.1 with a CA of its own, told what to answer and asked what it received through its
// control paths.
#pragma once

#include <curl/curl.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "support/node_standin.hpp"

namespace app_lib::testing {

class StorageStandIn {
 public:
  // names: the host names its certificate is made for.
  explicit StorageStandIn(const std::vector<std::string>& names) : process_("storage.mjs", name_options(names)) {
    if (process_.started()) {
      port_ = process_.info()["port"].get<int>();
      ca_ = process_.info()["ca"].get<std::string>();
    }
  }

  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  const std::string& ca_file() const { return ca_; }
  // A connection target that sends host:443 to the stand-in.
  std::string connect_to(const std::string& host) const { return host + ":443:127.0.0.1:" + std::to_string(port_); }

  // The answer to every upload from now on: {"status": 204}, {"status": 301, "headers":
  // {"Location": ...}}, {"silent": true} (never answers).
  void answer(const nlohmann::json& answer) { control("POST", "answer", answer.dump()); }
  void reset() { control("POST", "reset", "{}"); }
  // Each upload it received: method, url, host, headers ([[name, value]...]), bodyLength, bodySha256.
  nlohmann::json requests() {
    const auto reply = nlohmann::json::parse(control("GET", "requests", ""), nullptr, false);
    return reply.is_object() ? reply["requests"] : nlohmann::json::array();
  }

 private:
  static std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  }
  std::string control(const char* method, const std::string& what, const std::string& body) {
    std::string reply;
    CURL* curl = curl_easy_init();
    const std::string url = "https://127.0.0.1:" + std::to_string(port_) + "/__control/" + what;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca_.c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    if (std::string(method) == "POST") curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.c_str());
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return reply;
  }

  static std::vector<std::string> name_options(const std::vector<std::string>& names) {
    std::vector<std::string> options;
    for (const auto& name : names) options.insert(options.end(), {"--name", name});
    return options;
  }

  NodeStandIn process_;
  int port_ = 0;
  std::string ca_;
};

}  // namespace app_lib::testing
