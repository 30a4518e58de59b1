// The release and development content security policies, written from this build's hosts.
#include <cstring>
#include <string>
#include <vector>

#include "config/app_config.hpp"
#include "config/build_settings.hpp"

namespace app_lib::config {

namespace {

// Each policy is built as an ordered list of directives from the build's host settings, then
// flattened to header text by one writer. The release and development policies share the same
// builder and differ by one flag, while extra origins are spliced into the finished text
// afterwards.
struct Directive {
  std::string name;
  std::vector<std::string> sources;
};

// Ends every directive with a semicolon, the last one included, so two entries come out as
// "default-src 'self'; object-src 'none';".
std::string write(const std::vector<Directive>& directives) {
  std::string out;
  for (const Directive& d : directives) {
    if (!out.empty()) out += ' ';
    out += d.name;
    for (const std::string& s : d.sources) out += ' ' + s;
    out += ';';
  }
  return out;
}

std::string https(const std::string& host) { return "https://" + host; }

struct Hosts {
  // Kept without a scheme, unlike the other fields, because the policy needs it under both https
  // and wss.
  std::string api = settings::api_host;
  // The wildcard matches subdomains only, not the bare domain.
  std::string identity_tenants = std::string("https://*.") + settings::identity_domain;
  std::string pay_script = https(settings::payment_script_host);
  std::string pay_hooks = https(settings::payment_hooks_host);
  std::string pay_api = https(settings::payment_api_host);
  std::string storage = https(settings::storage_host);
  std::string bucket = https(std::string(settings::pdf_bucket) + "." + settings::storage_host);
};

// The development flag only adds sources to script-src, img-src and connect-src; the other
// directives are the same in both policies.
std::vector<Directive> policy(bool development) {
  const Hosts h;
  std::vector<std::string> script = {"'self'"};
  if (development) script.push_back("'unsafe-inline'");
  script.push_back(h.pay_script);

  std::vector<std::string> img = {"'self'", "data:", "blob:", https(h.api)};
  if (development) {
    img.push_back("http://127.0.0.1:8000");
    img.push_back("http://localhost:8000");
  }

  std::vector<std::string> connect = {"'self'"};
  if (development) { connect.insert(connect.end(), {"http://localhost:1420", "ws://localhost:1420"}); }
  connect.insert(connect.end(), {"ipc:", "http://ipc.localhost"});
  if (development) {
    connect.insert(connect.end(),
                   {"http://127.0.0.1:8000", "http://localhost:8000", "ws://127.0.0.1:8000", "ws://localhost:8000"});
  }
  connect.insert(connect.end(), {h.identity_tenants, https(h.api), h.pay_api, h.storage, h.bucket, "wss://" + h.api});

  // base-uri and form-action don't fall back to default-src, so leaving either out would lift its
  // restriction.
  return {
      {"default-src", {"'self'"}},
      {"object-src", {"'none'"}},
      {"base-uri", {"'none'"}},
      {"form-action", {"'self'"}},
      {"script-src", script},
      {"style-src", {"'self'", "'unsafe-inline'"}},
      {"img-src", img},
      {"connect-src", connect},
      {"worker-src", {"'self'", "blob:"}},
      {"frame-src", {"blob:", h.pay_script, h.pay_hooks}},
      {"font-src", {"'self'", "data:"}},
  };
}

}  // namespace

std::string release_policy() { return write(policy(false)); }

// Adds to the existing directives because browsers ignore a repeated directive name within one
// policy. A directive that isn't found is skipped.
std::string admit_origins(const std::string& policy, const std::string& space_separated_origins) {
  if (space_separated_origins.empty()) return policy;
  std::string out = policy;
  for (const char* directive : {"connect-src ", "img-src "}) {
    const auto at = out.find(directive);
    // The searched name includes its trailing space, so with origins "X", "img-src 'self'" becomes
    // "img-src X 'self'".
    if (at != std::string::npos) out.insert(at + std::strlen(directive), space_separated_origins + " ");
  }
  return out;
}
std::string development_policy() { return write(policy(true)); }

}  // namespace app_lib::config
