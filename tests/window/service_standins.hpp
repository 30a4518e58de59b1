// The cloud service and identity provider stand-ins on the ports this test's web build was
// given (not scripts/run.sh's), ended with the test.
#pragma once

#include <string>
#include <vector>

#include "support/node_standin.hpp"

namespace app_lib::testing {

class ServiceStandIns {
 public:
  // more: further options of start.mjs (its upload storage, for one).
  explicit ServiceStandIns(const std::vector<std::string>& more = {}) : process_("start.mjs", options(more)) {}

  // Both listen on the ports asked for.
  bool started() const {
    const auto& info = process_.info();
    return info.value("apiPort", 0) == STANDIN_API_PORT && info.value("issuerPort", 0) == STANDIN_ISSUER_PORT;
  }
  // The line start.mjs printed once it listened.
  const nlohmann::json& info() const { return process_.info(); }

 private:
  static std::vector<std::string> options(const std::vector<std::string>& more) {
    std::vector<std::string> all = {"--api-port",    std::to_string(STANDIN_API_PORT),
                                    "--issuer-port", std::to_string(STANDIN_ISSUER_PORT),
                                    "--client-id",   STANDIN_CLIENT_ID,
                                    "--audience",    STANDIN_AUDIENCE};
    all.insert(all.end(), more.begin(), more.end());
    return all;
  }

  NodeStandIn process_;
};

}  // namespace app_lib::testing
