/*
 * Turns the update settings into a configured client and carries an update from feed to installer.
 * updater_builder takes the settings, insists on a key and on endpoints that pass its check, and
 * build() makes an Updater with its own copy of them. check() walks the endpoints in order and
 * yields an Update; download() needs the address and signature from it, streams the package into a
 * file and verifies it; install() hands that file on. Failures travel back as Result errors.
 */
#include "updates/updater.hpp"

#include <cstdio>

#include "base/json_document.hpp"
#include "config/build_settings.hpp"
#include "updates/feed.hpp"
#include "updates/install_update.hpp"
#include "updates/minisign.hpp"
#include "url/whatwg_url.hpp"

namespace app_lib::updates {

namespace {

// 4,194,304 bytes, the body limit for a feed; packages have their own configured limit.
constexpr std::uint64_t kMaxFeedBytes = 4u << 20;
constexpr const char* kUserAgent = "folvendrix-update-client/1.0";

// A key made only of white space comes out empty and so counts as no key in updater_builder.
std::string trim(std::string_view s) {
  const auto space = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
  while (!s.empty() && space(s.front())) s.remove_prefix(1);
  while (!s.empty() && space(s.back())) s.remove_suffix(1);
  return std::string(s);
}

// The search resumes behind the inserted text, so a replacement that itself contains `from` is not
// expanded again. `from` must not be empty, since an empty needle would match forever.
void replace_all(std::string& text, std::string_view from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// Control characters, "+", DEL and every non-ASCII byte.
std::string percent_encode_version(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    // A version such as 1.2.0+5 becomes 1.2.0%2B5, because a bare "+" in a query is commonly read
    // as a space.
    if (c < 0x20 || c == '+' || c >= 0x7f) {
      char buf[4];
      std::snprintf(buf, sizeof buf, "%%%02X", c);
      out += buf;
    } else {
      out += char(c);
    }
  }
  return out;
}

}  // namespace

UpdateSettings built_in_update_settings() {
  namespace s = config::settings;
  UpdateSettings settings;
  settings.pubkey = s::update_pubkey;
  settings.endpoints = {s::update_endpoint_release, s::update_endpoint_web};
  settings.target = s::update_target;
  settings.arch = s::update_arch;
  settings.installer_kind = s::update_installer_kind;
  settings.max_package_bytes = s::update_max_package_bytes;
  settings.transport.ca_file = s::update_ca_file;
  return settings;
}

UpdateSettings update_settings_of(const frame::App& app) {
  if (auto state = app.state<UpdateSettings>()) {
    // Copies the state while the lock is held, so the caller works on its own settings. Without a
    // lock the build's settings are used.
    if (auto lock = state->lock()) return **lock;
  }
  return built_in_update_settings();
}

std::string endpoint_request_url(std::string endpoint, const std::string& current_version, const std::string& target,
                                 const std::string& arch, const std::string& kind) {
  const std::string version = percent_encode_version(current_version);
  // Both spellings are replaced, since the braces may arrive already percent-encoded. Only the
  // version is encoded; target, arch and kind go in as they are.
  replace_all(endpoint, "%7B%7Bcurrent_version%7D%7D", version);
  replace_all(endpoint, "%7B%7Btarget%7D%7D", target);
  replace_all(endpoint, "%7B%7Barch%7D%7D", arch);
  replace_all(endpoint, "%7B%7Bbundle_type%7D%7D", kind);
  replace_all(endpoint, "{{current_version}}", version);
  replace_all(endpoint, "{{target}}", target);
  replace_all(endpoint, "{{arch}}", arch);
  replace_all(endpoint, "{{bundle_type}}", kind);
  return endpoint;
}

UpdaterBuilder::UpdaterBuilder(UpdateSettings settings, std::string current_version)
    : settings_(std::move(settings)), current_version_(std::move(current_version)) {
  // A list that came with the settings has not passed endpoints(), so it is dropped, and build()
  // refuses until that call has stored one.
  settings_.endpoints.clear();
}

UpdaterBuilder& UpdaterBuilder::pubkey(std::string key) {
  settings_.pubkey = std::move(key);
  return *this;
}

Result<void> UpdaterBuilder::endpoints(const std::vector<std::string>& urls) {
  // The list is stored only after each address has passed, so a refusal leaves the earlier list in
  // place.
  for (const std::string& text : urls) {
    auto parsed = url::Url::parse(text);
    if (!parsed) return make_error("The update endpoint is not a valid address: " + text);
    if (parsed->scheme() != "https")
      return make_error("The update endpoint must use a secure protocol (https): " + text);
  }
  settings_.endpoints = urls;
  return {};
}

UpdaterBuilder& UpdaterBuilder::version_rule(VersionRule rule) {
  rule_ = std::move(rule);
  return *this;
}

Result<Updater> UpdaterBuilder::build() const {
  if (settings_.endpoints.empty()) return make_error("The update client has no endpoints");
  if (settings_.target.empty() || settings_.arch.empty())
    return make_error("The update client does not support this operating system or architecture");
  auto current = Version::parse(current_version_);
  if (!current) return current.error();
  Updater updater;
  updater.settings_ = settings_;
  updater.current_ = std::move(*current);
  updater.current_text_ = current_version_;
  // The rule receives the running version first while newer_than wants the candidate first, hence
  // the swap. By default 1.2.0+2 is offered to a running 1.2.0+1.
  updater.rule_ = rule_ ? rule_ : VersionRule([](const Version& running, const Version& published) {
    return newer_than(published, running);
  });
  updater.user_agent_ = kUserAgent;
  return updater;
}

Result<std::optional<Update>> Updater::check(Deadline deadline) const {
  FetchOptions options;
  options.accept = "application/json";
  options.user_agent = user_agent_;
  options.time_limit = settings_.feed_time_limit;
  options.max_body = kMaxFeedBytes;
  options.deadline = deadline;

  std::optional<Error> last_error;
  std::optional<FeedDocument> feed;
  // A failed request or an unreadable feed document lets the next endpoint try; a body error or a
  // reply that is not JSON ends the whole check.
  for (const std::string& endpoint : settings_.endpoints) {
    const std::string request =
        endpoint_request_url(endpoint, current_text_, settings_.target, settings_.arch, settings_.installer_kind);
    auto parsed = url::Url::parse(request);
    if (!parsed) return make_error("The update endpoint is not a valid address: " + request);
    auto reply = http_get(parsed->href(), options, settings_.transport);
    if (!reply) {
      last_error = reply.error();
      continue;
    }
    // Leaves last_error alone: if each endpoint answers like this, the check ends in
    // kNoValidFeedMessage.
    if (reply->status < 200 || reply->status > 299) continue;
    // No content is a definite answer of no update, so later endpoints are not asked.
    if (reply->status == 204) return std::optional<Update>();
    if (reply->body_error) return make_error(*reply->body_error);
    const std::string_view text(reinterpret_cast<const char*>(reply->body.data()), reply->body.size());
    auto value = base::parse_json_document(text);
    if (!value) return make_error("error decoding response body: the update feed's answer is not JSON");
    auto document = read_feed(*value);
    if (!document) {
      last_error = document.error();
      continue;
    }
    // Forgets the failures of earlier endpoints, which would otherwise turn this success into an
    // error below.
    last_error.reset();
    feed = std::move(*document);
    break;
  }
  if (last_error) return *last_error;
  if (!feed) return make_error(kNoValidFeedMessage);

  const bool offered = rule_(current_, feed->version);
  // Chosen before `offered` is looked at: a feed with no package for this platform is an error
  // even when its version would not be offered.
  auto package = choose_package(*feed, platform_keys(settings_.target, settings_.arch, settings_.installer_kind));
  if (!package) return package.error();
  if (!offered) return std::optional<Update>();
  Update update;
  update.version = feed->version.text();
  update.parsed_version = feed->version;
  update.notes = feed->notes;
  update.pub_date = feed->pub_date;
  update.url = package->url;
  update.signature = package->signature;
  update.current_version = current_text_;
  update.raw = std::move(feed->raw);
  return std::optional<Update>(std::move(update));
}

Result<PackageFile> Updater::download(const Update& update, Deadline deadline,
                                      std::function<void(std::size_t, std::optional<std::uint64_t>)> on_chunk) const {
  auto file = PackageFile::create();
  if (!file) return file.error();
  // The prehashed form signs the digest, taken here as the bytes go by; the legacy form is
  // checked over the file afterwards. A signature that does not read is refused after the
  // download, as before, so the form is only a hint here.
  const auto form = read_minisign_signature(update.signature);
  const bool prehashed = form && form->prehashed;
  PackageHasher hasher;
  Result<void> stored;
  FetchOptions options;
  options.accept = "application/octet-stream";
  options.user_agent = user_agent_;
  options.time_limit = settings_.download_time_limit;
  options.max_body = settings_.max_package_bytes;
  options.deadline = deadline;
  options.on_chunk = std::move(on_chunk);
  // Each piece goes to the file first and into the hash only if stored, so the digest covers the
  // same bytes as the file. False reports a storage failure back to the transfer.
  options.on_body = [&](std::span<const std::uint8_t> bytes) {
    stored = file->append(bytes);
    if (stored && prehashed) hasher.update(bytes);
    return stored.ok();
  };
  auto reply = http_get(update.url, options, settings_.transport);
  // Looked at before the reply, so a storage failure is reported by its own error and not by that
  // of the interrupted transfer.
  if (!stored) return stored.error();
  if (!reply) return reply.error();
  if (reply->status < 200 || reply->status > 299)
    return make_error("Download request failed with status: " + status_with_reason(reply->status));
  if (reply->body_error) return make_error(*reply->body_error);
  auto key = read_minisign_key(trim(settings_.pubkey));
  if (!key) return key.error();
  auto signature = read_minisign_signature(update.signature);
  if (!signature) return signature.error();
  std::optional<PackageDigest> digest;
  if (prehashed) digest = hasher.finish();
  if (auto verified = verify_minisign_file(*key, *signature, file->descriptor(), file->size(), digest); !verified)
    return verified.error();
  // The one exit that hands the file out; the error returns drop it with this scope.
  return std::move(*file);
}

Result<void> Updater::install(const Update&, PackageFile& package) const { return install_package(package); }

Result<UpdaterBuilder> updater_builder(const frame::App& app) {
  UpdateSettings settings = update_settings_of(app);
  const std::string key = trim(settings.pubkey);
  if (key.empty()) return make_error(kDevelopmentBuildMessage);
  // Copied before the settings are moved into the builder, which clears its own list.
  const std::vector<std::string> endpoints = settings.endpoints;
  UpdaterBuilder builder(std::move(settings), app.package().version.text());
  builder.pubkey(key);
  if (auto set = builder.endpoints(endpoints); !set) return set.error();
  return builder;
}

Result<Updater> build_updater(const frame::App& app) {
  auto builder = updater_builder(app);
  if (!builder) return builder.error();
  return builder->build();
}

}  // namespace app_lib::updates
