// The application-update client: the checker that asks the feeds in order, decides whether
// the published version is an update, downloads and verifies its package, and installs it.
// `updater_builder` is the one place where the program configures it.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.hpp"
#include "frame/app.hpp"
#include "updates/http_fetch.hpp"
#include "updates/package_file.hpp"
#include "updates/version.hpp"

namespace app_lib::updates {

inline constexpr const char* kDevelopmentBuildMessage =
    "Updates are enabled in signed release builds. This is a development build.";
inline constexpr const char* kNoValidFeedMessage = "Could not fetch a valid release JSON from the remote";

// Everything the client is configured with. The program takes it from its build settings;
// tests (and nothing else) manage one of these as a state of the frame to point it elsewhere.
struct UpdateSettings {
  std::string pubkey;                  // base64 of a minisign public-key file; empty: development build
  std::vector<std::string> endpoints;  // asked in this order
  std::string target, arch, installer_kind;
  std::uint64_t max_package_bytes = 0;
  std::chrono::milliseconds feed_time_limit{std::chrono::minutes(2)};
  std::chrono::milliseconds download_time_limit{std::chrono::hours(1)};
  HttpTransport transport;
  // The limits of the attempts after a failed start and of the recovery command's check.
  std::chrono::milliseconds recovery_check_limit{std::chrono::seconds(30)};
  std::chrono::milliseconds recovery_install_limit{std::chrono::seconds(600)};
};

// The build's own settings.
UpdateSettings built_in_update_settings();
// The frame's UpdateSettings state when it manages one, else the build's.
UpdateSettings update_settings_of(const frame::App& app);

// A published update as a check yields it.
struct Update {
  std::string version;  // canonical, no leading "v"
  Version parsed_version;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
  std::string url;
  std::string signature;
  std::string current_version;
  nlohmann::json raw;  // the whole feed object as received
};

// Whether the published version is offered, given the running one.
using VersionRule = std::function<bool(const Version& current, const Version& published)>;

using Deadline = std::optional<std::chrono::steady_clock::time_point>;

class Updater {
 public:
  // No update, an update, or the error message. A deadline abandons the requests once it passes.
  Result<std::optional<Update>> check(Deadline deadline = {}) const;
  // The package, written to a private file as it arrives and verified from it against the
  // public key; on any failure the file is gone.
  Result<PackageFile> download(const Update& update, Deadline deadline = {},
                               std::function<void(std::size_t, std::optional<std::uint64_t>)> on_chunk = {}) const;
  // Starts the package's installer and ends the program with exit code 0, so it returns
  // only with the reason the installer did not start.
  Result<void> install(const Update& update, PackageFile& package) const;

  const UpdateSettings& settings() const { return settings_; }

 private:
  friend class UpdaterBuilder;
  UpdateSettings settings_;
  Version current_;
  std::string current_text_;
  VersionRule rule_;
  std::string user_agent_;
};

class UpdaterBuilder {
 public:
  explicit UpdaterBuilder(UpdateSettings settings, std::string current_version);
  UpdaterBuilder& pubkey(std::string key);
  // Refuses an endpoint that is not an absolute https address.
  Result<void> endpoints(const std::vector<std::string>& urls);
  UpdaterBuilder& version_rule(VersionRule rule);
  Result<Updater> build() const;

 private:
  UpdateSettings settings_;
  std::string current_version_;
  VersionRule rule_;
};

// The configured builder: the trimmed public key (empty refuses, as a development build does)
// and the endpoints in order; nothing else.
Result<UpdaterBuilder> updater_builder(const frame::App& app);
Result<Updater> build_updater(const frame::App& app);

// The request address of an endpoint: the placeholders replaced by the current version
// (percent-encoded), target, arch and installer kind.
std::string endpoint_request_url(std::string endpoint, const std::string& current_version, const std::string& target,
                                 const std::string& arch, const std::string& kind);

}  // namespace app_lib::updates
