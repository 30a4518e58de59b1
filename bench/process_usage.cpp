/*
 * Reads a process's usage, name and parent from its text files under /proc, afresh on each call
 * and with no state kept. A file that cannot be opened reads as empty, so callers get zeros or an
 * empty name instead of an error. The search for descendants combines the name and parent lookups.
 */
#include "process_usage.hpp"

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace app_lib::bench {

namespace fs = std::filesystem;

Usage usage_of(pid_t pid) {
  Usage u;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The name may itself hold spaces or ")", so the last one counts: in "12 (a) b) S 1" the fields
  // resume at S.
  const auto close = line.rfind(')');
  if (close != std::string::npos) {
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // After the name: state is field 3; utime and stime are fields 14 and 15.
    for (int n = 3; n <= 15 && rest >> field; ++n) {
      if (n == 14) utime = std::stoull(field);
      if (n == 15) stime = std::stoull(field);
    }
    // Clock ticks to seconds: 250 ticks at 100 per second are 2.5.
    u.cpu_seconds = double(utime + stime) / double(sysconf(_SC_CLK_TCK));
  }
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key, unit;
  double kb = 0;
  while (status >> key) {
    if (key == "VmRSS:" && status >> kb >> unit)
      u.rss_mib = kb / 1024;
    else if (key == "VmHWM:" && status >> kb >> unit)
      u.peak_mib = kb / 1024;
  }
  return u;
}

std::string comm_of(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name;
}

pid_t parent_of(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  while (status >> key) {
    if (key == "PPid:") {
      pid_t parent = 0;
      status >> parent;
      return parent;
    }
  }
  return 0;
}

std::vector<pid_t> descendants_named(pid_t ancestor, const std::string& prefix) {
  std::vector<pid_t> found;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename();
    if (name.empty() || !std::isdigit(static_cast<unsigned char>(name[0]))) continue;
    const pid_t pid = std::stoi(name);
    if (comm_of(pid).rfind(prefix, 0) != 0) continue;
    // Climbs from the parent, so the ancestor never lists itself. Stops at 1, or at 0 when a
    // process has gone meanwhile.
    for (pid_t up = parent_of(pid); up > 1; up = parent_of(up)) {
      if (up == ancestor) {
        found.push_back(pid);
        break;
      }
    }
  }
  return found;
}

}  // namespace app_lib::bench
