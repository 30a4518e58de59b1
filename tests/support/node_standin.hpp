// A stand-in script of standin/ run by node for one test: started with its arguments, it prints
// one JSON line once it listens (its port, its CA, ...), and it is ended with the test.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace app_lib::testing {

class NodeStandIn {
 public:
  // script: a path under standin/; args: its options.
  NodeStandIn(const std::string& script, const std::vector<std::string>& args) {
    std::vector<std::string> all = {"node", std::string(FOLVENDRIX_SOURCE_DIR) + "/standin/" + script};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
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
    if (!info_.is_object()) info_ = nlohmann::json::object();
  }
  ~NodeStandIn() {
    if (pid_ > 0) {
      ::kill(pid_, SIGTERM);
      int status = 0;
      ::waitpid(pid_, &status, 0);
    }
  }
  NodeStandIn(const NodeStandIn&) = delete;
  NodeStandIn& operator=(const NodeStandIn&) = delete;

  bool started() const { return info_.contains("port"); }
  // Its line, or an empty object when it did not start.
  const nlohmann::json& info() const { return info_; }

 private:
  pid_t pid_ = 0;
  nlohmann::json info_ = nlohmann::json::object();
};

}  // namespace app_lib::testing
