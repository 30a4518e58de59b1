// The update-feed stand-in (standin/updates.mjs) as a child process of a test: HTTPS on a
// free loopback port with a CA of its own, told what the two feeds answer and asked what it
// received through its control paths.
#pragma once

#include <curl/curl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "updates/updater.hpp"

extern char** environ;

namespace app_lib::testing {

class UpdateStandIn {
 public:
  UpdateStandIn() {
    std::vector<std::string> args = {"node", std::string(FOLVENDRIX_SOURCE_DIR) + "/standin/updates.mjs"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    int out[2];
    if (::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int spawned = ::posix_spawnp(&pid_, "node", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (spawned != 0) {
      pid_ = 0;
      ::close(out[0]);
      return;
    }
    std::string line;
    char c;
    while (::read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
    ::close(out[0]);
    info_ = nlohmann::json::parse(line, nullptr, false);
    if (!info_.is_object() || !info_.contains("port")) info_ = nlohmann::json::object();
  }
  ~UpdateStandIn() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  UpdateStandIn(const UpdateStandIn&) = delete;
  UpdateStandIn& operator=(const UpdateStandIn&) = delete;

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
    const auto reply = nlohmann::json::parse(control("PUT", "packages/" + name + (query.empty() ? "" : "?" + query), bytes),
                                             nullptr, false);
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

  pid_t pid_ = 0;
  nlohmann::json info_ = nlohmann::json::object();
};

}  // namespace app_lib::testing
