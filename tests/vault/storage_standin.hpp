// The object-storage stand-in (standin/storage.mjs) as a child process of a test: HTTPS on
// 127.0.0.1 with a CA of its own, told what to answer and asked what it received through its
// control paths.
#pragma once

#include <curl/curl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

extern char** environ;

namespace app_lib::testing {

class StorageStandIn {
 public:
  // names: the host names its certificate is made for.
  explicit StorageStandIn(const std::vector<std::string>& names) {
    std::vector<std::string> args = {"node", std::string(FOLVENDRIX_SOURCE_DIR) + "/standin/storage.mjs"};
    for (const auto& name : names) {
      args.push_back("--name");
      args.push_back(name);
    }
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
    const auto info = nlohmann::json::parse(line, nullptr, false);
    if (info.is_object() && info.contains("port")) {
      port_ = info["port"].get<int>();
      ca_ = info["ca"].get<std::string>();
    }
  }
  ~StorageStandIn() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  StorageStandIn(const StorageStandIn&) = delete;
  StorageStandIn& operator=(const StorageStandIn&) = delete;

  bool started() const { return port_ > 0; }
  int port() const { return port_; }
  const std::string& ca_file() const { return ca_; }
  // A connection target that sends host:443 to the stand-in.
  std::string connect_to(const std::string& host) const {
    return host + ":443:127.0.0.1:" + std::to_string(port_);
  }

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

  pid_t pid_ = 0;
  int port_ = 0;
  std::string ca_;
};

}  // namespace app_lib::testing
