// The browser host: started by a browser for native messaging, never by a person.
#include <signal.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "browser_host/host.hpp"

int main(int argc, char** argv) {
  // A browser that has gone away must not end us with a signal: the exit code stays 0.
  ::signal(SIGPIPE, SIG_IGN);
  std::vector<std::string> args(argv, argv + argc);
  return app_lib::browser_host::browser_host_main(args, STDIN_FILENO, STDOUT_FILENO);
}
