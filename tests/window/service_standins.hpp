// The cloud service and identity provider stand-ins on the ports this test's web build was
// given (not scripts/run.sh's), ended with the test.
#pragma once

#include <string>

#include "support/node_standin.hpp"

namespace app_lib::testing {

class ServiceStandIns {
 public:
  ServiceStandIns()
      : process_("start.mjs",
                 {"--api-port", std::to_string(STANDIN_API_PORT), "--issuer-port", std::to_string(STANDIN_ISSUER_PORT),
                  "--client-id", STANDIN_CLIENT_ID, "--audience", STANDIN_AUDIENCE}) {}

  // Both listen on the ports asked for.
  bool started() const {
    const auto& info = process_.info();
    return info.value("apiPort", 0) == STANDIN_API_PORT && info.value("issuerPort", 0) == STANDIN_ISSUER_PORT;
  }

 private:
  NodeStandIn process_;
};

}  // namespace app_lib::testing
