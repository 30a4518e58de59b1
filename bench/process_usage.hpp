// Resident size and CPU time of a process and of the web view's processes below it, read from
// /proc, for the benches that run the real program.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace app_lib::bench {

struct Usage {
  double cpu_seconds = 0;  // utime + stime
  double rss_mib = 0, peak_mib = 0;
};

// Zero when the process is gone.
Usage usage_of(pid_t pid);
std::string comm_of(pid_t pid);
pid_t parent_of(pid_t pid);

// The processes below `ancestor` (a sandbox may stand between) whose name starts with `prefix`:
// "WebKitWebProces" for the web content, "WebKitNetworkPr" for the network process.
std::vector<pid_t> descendants_named(pid_t ancestor, const std::string& prefix);

}  // namespace app_lib::bench
