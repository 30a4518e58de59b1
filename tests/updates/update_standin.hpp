// The update-feed stand-in (standin/updates.mjs) as a child process of a test: HTTPS on a
// free loopback port with a CA of its own, told what the two feeds answer and asked what it
// received through its control paths.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "support/node_standin.hpp"
#include "updates/updater.hpp"

namespace app_lib::testing {

class UpdateStandIn {
 public:
  UpdateStandIn() : process_("updates.mjs", {}), info_(process_.info()) {}

  bool started() const { return info_.contains("port"); }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(info_.value("port", 0)); }
  std::string ca_file() const { return info_.value("ca", ""); }
  // The public key of the stand-in's own test key, which its offers are signed with.
  std::string test_public_key() const { return info_.value("publicKey", ""); }

  // Client settings that ask the stand-in's two feeds, trusting its CA, with the given key.
  updates::UpdateSettings settings(std::string pubkey) const {
    updates::UpdateSettings s;
    s.pubkey = std::move(pubkey);
    s.endpoints = {origin() + "/releases/latest/download/latest.json", origin() + "/desktop/update.json"};
    s.target = "linux";
    s.arch = "x86_64";
    s.installer_kind = "appimage";
    s.max_package_bytes = 1 << 20;
    s.transport.ca_file = ca_file();
    return s;
  }

  // What one feed ("release" or "web") answers: {"status": 404}, {"status": 200, "feed": {...}},
  // {"status": 200, "body": "<html>", "contentType": "text/html"}, {"silent": true}, headers.
  void answer(const std::string& endpoint, nlohmann::json answer) {
    answer["endpoint"] = endpoint;
    control("POST", "answer", answer.dump());
  }
  // Both feeds offer version with a package signed by the test key; the feed as published.
  nlohmann::json offer(const nlohmann::json& what) {
    return nlohmann::json::parse(control("POST", "offer", what.dump()), nullptr, false);
  }
  void withdraw() { control("POST", "withdraw", "{}"); }
  void reset() { control("POST", "reset", "{}"); }
  // Stores a package; its download address. query: "status=404" or "stall=1".
  std::string put_package(const std::string& name, const std::string& bytes, const std::string& query = "") {
    const auto reply = nlohmann::json::parse(
        control("PUT", "packages/" + name + (query.empty() ? "" : "?" + query), bytes), nullptr, false);
    return reply.is_object() ? reply.value("url", "") : "";
  }
  // Every request outside the control paths: method, path, query, accept, userAgent.
  nlohmann::json requests() {
    const auto reply = nlohmann::json::parse(control("GET", "requests", ""), nullptr, false);
    return reply.is_object() ? reply["requests"] : nlohmann::json::array();
  }
  std::vector<std::string> paths_asked() {
    std::vector<std::string> paths;
    for (const auto& r : requests()) paths.push_back(r.value("path", ""));
    return paths;
  }

 private:
  static std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
  }
  std::string control(const char* method, const std::string& what, const std::string& body) {
    std::string reply;
    CURL* curl = curl_easy_init();
    const std::string url = origin() + "/__control/" + what;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file().c_str());
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    if (std::string(method) != "GET") {
      curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
      curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, long(body.size()));
    }
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 10L);
    curl_easy_perform(curl);
    curl_easy_cleanup(curl);
    return reply;
  }

  NodeStandIn process_;
  const nlohmann::json& info_;
};

}  // namespace app_lib::testing
