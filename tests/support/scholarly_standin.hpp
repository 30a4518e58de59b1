// The scholarly-services stand-in (standin/scholarly.mjs) as a child process of a test, with
// the test network policy (support/standin_policy.hpp) that sends its host names to it.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "retrieval_free/free_client.hpp"
#include "support/node_standin.hpp"
#include "support/standin_policy.hpp"

namespace app_lib::testing {

inline constexpr const char* kRepoHost = "repo.example.org";
inline constexpr const char* kOtherRepoHost = "files.example.net";
// A publisher API the lookup must never ask; served here so that a request would be seen.
inline constexpr const char* kPublisherApiHost = "api.elsevier.com";

class ScholarlyStandIn {
 public:
  // info_ is a reference to the record that process_ holds, so process_ has to be declared, and
  // thereby constructed, before it.
  ScholarlyStandIn()
      : process_("scholarly.mjs", {"--name", kRepoHost, "--name", kOtherRepoHost, "--name", kPublisherApiHost}),
        info_(process_.info()) {}

  // Without a "port" member the accessors below fall back to port 0 and an empty CA path, so check
  // this before using the client.
  bool started() const { return info_.contains("port"); }
  std::uint16_t port() const { return info_.value("port", 0); }
  std::string ca_file() const { return info_.value("ca", ""); }

  std::shared_ptr<const https::NetworkPolicy> policy() const {
    std::set<std::string> hosts = {kRepoHost, kOtherRepoHost, kPublisherApiHost};
    const nlohmann::json named = info_.value("hosts", nlohmann::json::object());
    // Iterating a JSON object yields its values, not its keys, so the host names are taken from
    // the values of "hosts". The set drops duplicates of the three fixed names.
    for (const auto& host : named) hosts.insert(host.get<std::string>());
    return std::make_shared<StandInPolicy>(std::move(hosts), port(), ca_file());
  }
  // A test of slow answers can pass a short timeout here instead of waiting out kTotalTimeout.
  retrieval_free::FreeClientHandle client(std::chrono::milliseconds timeout = retrieval_free::kTotalTimeout) const {
    retrieval_free::FreeClientOptions options;
    options.contact = "tests@folvendrix.example";
    options.total_timeout = timeout;
    options.policy = policy();
    return retrieval_free::build_free_client(std::move(options)).value();
  }

  // What host and path answer (see standin/lib/scholarly.mjs for the members).
  void answer(const std::string& host, const std::string& path, nlohmann::json answer) {
    // The parameter is a copy, so the caller's object stays unchanged; a "host" or "path" already
    // in it is replaced.
    answer["host"] = host;
    answer["path"] = path;
    control("POST", "answer", answer.dump());
  }
  void reset() { control("POST", "reset", "{}"); }
  // {requests: [{host, path, query, accept, userAgent, acceptEncoding}], maxInFlight: {host: n}, connections}
  nlohmann::json seen() { return nlohmann::json::parse(control("GET", "requests", ""), nullptr, false); }
  // Host and path are joined without a separator and the query is left out: host
  // "repo.example.org" with path "/a" gives "repo.example.org/a".
  std::vector<std::string> asked() {
    std::vector<std::string> out;
    const nlohmann::json all = seen();
    for (const auto& r : all["requests"]) out.push_back(r.value("host", "") + r.value("path", ""));
    return out;
  }

 private:
  static std::size_t collect(char* data, std::size_t size, std::size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    // curl aborts the transfer unless the callback returns the full number of bytes it was handed.
    return size * count;
  }
  std::string control(const char* method, const std::string& what, const std::string& body) {
    std::string reply;
    CURL* curl = curl_easy_init();
    const std::string url = "https://127.0.0.1:" + std::to_string(port()) + "/__control/" + what;
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CAINFO, ca_file().c_str());
    // An empty proxy string turns off proxies, including those set in the environment, which could
    // not reach this loopback port.
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
    if (std::string(method) != "GET") {
      // curl keeps only the pointer, so body must live until the transfer ends. The explicit size
      // spares curl from looking for a terminating NUL.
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
