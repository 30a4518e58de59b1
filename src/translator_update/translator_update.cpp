/*
 * Runs update attempts one after another, each going from a small version file to a signed
 * manifest, then to scripts gathered in a staging folder that becomes a version folder by rename.
 * The manifest is verified before any script is requested, and the finished folder is verified
 * again from disk. An attempt only reads the shared cell; the loop puts the returned index into it
 * afterwards. Fetching, waiting and running jobs go through callables held in UpdateLoop, and
 * start_translator_updates binds these to the HTTPS client and the runtime.
 */
#include "translator_update/translator_update.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include <boost/asio/steady_timer.hpp>

#include "base/decimal.hpp"
#include "base/digest.hpp"
#include "base/json_document.hpp"
#include "base/unique_fd.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "frame/runtime.hpp"
#include "translator_silo/translator_bundle.hpp"

namespace app_lib::translator_update {
namespace fs = std::filesystem;
using translator_silo::kManifestLimit;
using translator_silo::kScriptLimit;
using translator_silo::kSignatureLimit;

namespace {

std::string os_text(int error) { return std::system_category().message(error); }

// Removes name inside the open folder `parent` with everything below it. Links are removed
// as links, never followed: each level is opened with O_NOFOLLOW relative to the one above.
void remove_below(int parent, const char* name) {
  // Without AT_REMOVEDIR this removes files and links but refuses a folder, with EISDIR on Linux
  // or EPERM as POSIX has it. Any other error, such as a missing name, ends the call quietly.
  if (::unlinkat(parent, name, 0) == 0 || (errno != EISDIR && errno != EPERM)) return;
  base::UniqueFd dir(::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.get() < 0) return;
  // fdopendir takes over the descriptor it is given and closedir closes it. The duplicate is spent
  // on the listing, while dir stays open for removing the entries relative to it.
  const int listing = ::dup(dir.get());
  if (listing < 0) return;
  DIR* stream = ::fdopendir(listing);
  if (stream == nullptr) {
    ::close(listing);
    return;
  }
  // The names are gathered before anything is deleted, because changing a folder while readdir
  // walks it leaves open which entries still turn up. It also lets the stream close before the
  // recursion starts.
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(stream)) {
    const std::string_view n = entry->d_name;
    if (n != "." && n != "..") names.emplace_back(n);
  }
  ::closedir(stream);
  for (const auto& n : names) remove_below(dir.get(), n.c_str());
  ::unlinkat(parent, name, AT_REMOVEDIR);
}

void remove_tree(const fs::path& path) {
  // Only the last path component is protected from being followed as a link; links in the parent
  // path are resolved as usual. A parent that cannot be opened means nothing is removed.
  base::UniqueFd parent(::open(path.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (parent.get() >= 0) remove_below(parent.get(), path.filename().c_str());
}

Result<void> write_new_file(const fs::path& path, std::string_view bytes) {
  // O_EXCL makes an existing name an error, so two manifest entries that lead to the same file
  // name fail the download instead of overwriting each other.
  base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (fd.get() < 0) return make_error(os_text(errno));
  // write may take fewer bytes than offered, so the view shrinks by what was accepted until it is
  // empty. A call interrupted by a signal is repeated with the same bytes.
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd.get(), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return make_error(os_text(errno));
    bytes.remove_prefix(std::size_t(n));
  }
  // The contents are flushed before success is reported, and so before the later rename gives the
  // folder its version name.
  if (::fsync(fd.get()) != 0) return make_error(os_text(errno));
  return {};
}

std::optional<std::uint64_t> positive_version(const nlohmann::json& value) {
  if (!value.is_object()) return std::nullopt;
  const auto found = value.find("version");
  // Fractions and text are refused, and so is 2.0, which nlohmann holds as a float. A parsed
  // non-negative integer is stored as unsigned; the signed branch below turns away negatives such
  // as -3.
  if (found == value.end() || !found->is_number_integer()) return std::nullopt;
  if (found->is_number_unsigned()) {
    const auto v = found->get<std::uint64_t>();
    return v >= 1 ? std::optional<std::uint64_t>(v) : std::nullopt;
  }
  const auto v = found->get<std::int64_t>();
  return v >= 1 ? std::optional<std::uint64_t>(std::uint64_t(v)) : std::nullopt;
}

}  // namespace

https::ClientOptions translator_client_options(std::shared_ptr<const https::NetworkPolicy> policy) {
  https::ClientOptions options;
  options.pinned = std::move(policy);
  options.decode_content = false;
  options.user_agent = "Folvendrix-Desktop";
  options.time_limit = kRequestTimeout;
  options.redirects = https::Redirects::Off;
  return options;
}

Result<std::string> fetch_translator_file(const https::ClientOptions& client, std::string_view base,
                                          std::string_view path, std::size_t limit) {
  // Any ".." is refused, even inside a longer name such as "a..b". An empty path passes and
  // requests the base itself.
  if (path.find("..") != std::string_view::npos || (!path.empty() && path.front() == '/'))
    return make_error("bad path");
  https::Request request;
  request.url = std::string(base) + std::string(path);
  request.max_body = limit;
  request.read_error_bodies = false;
  auto got = https::get(request, client);
  if (auto* failed = std::get_if<https::Failure>(&got)) {
    if (failed->kind == https::Failure::Kind::TooLarge) return make_error("response too large");
    return make_error("The translator download location could not be reached");
  }
  const auto& reply = std::get<https::Reply>(got);
  // A reply can carry a status and still have a body that broke off, so this is tested before the
  // status and no partial body is returned.
  if (reply.body_error) return make_error("The translator download location could not be reached");
  if (reply.status != 200) return make_error("HTTP " + std::to_string(reply.status));
  if (reply.body.size() > limit) return make_error("response too large");
  return std::string(reply.body.begin(), reply.body.end());
}

Result<TranslatorIndex> download_translator_bundle(std::string_view manifest, const std::vector<ManifestEntry>& entries,
                                                   const FetchFile& fetch, std::uint64_t version,
                                                   const fs::path& staging, std::string_view signature,
                                                   std::string_view key_text) {
  // The manifest counts towards the total but the signature does not. The sum is checked after
  // each download, so the limit can be passed by at most one script before the attempt stops.
  std::uint64_t total = manifest.size();
  const std::string prefix = std::to_string(version) + "/";
  for (const auto& entry : entries) {
    const std::string name = translator_silo::translator_file_name(entry.translator_id);
    auto body = fetch(prefix + name, kScriptLimit);
    if (!body) return body.error();
    total += body->size();
    if (total > kBundleLimit) return make_error("update too large");
    // The hash is compared before writing, so a script that differs from its manifest entry never
    // reaches the staging folder.
    if (base::sha256_hex(body.value()) != entry.sha256)
      return make_error(entry.translator_id + " does not match the manifest");
    if (auto written = write_new_file(staging / name, body.value()); !written) return written.error();
  }
  // The manifest is stored byte for byte as received, since the signature was checked against
  // those bytes. Only the signature text is trimmed.
  if (auto written = write_new_file(staging / "manifest.json", manifest); !written) return written.error();
  if (auto written = write_new_file(staging / "manifest.sig", base::trim_white_space(signature)); !written)
    return written.error();
  return translator_silo::verify_translator_dir(staging, key_text);
}

UpdateOutcome update_translators(const SharedTranslatorIndex& cell, const fs::path& cache_dir,
                                 std::string_view key_text, const FetchFile& fetch) {
  // A failure here is not reported at once; if the folder is really absent, the mkdir for staging
  // fails below and gives the reason.
  std::error_code ignored;
  fs::create_directories(cache_dir, ignored);
  const std::uint64_t current = cell.get()->version;

  auto latest = fetch("latest.json", kLatestLimit);
  if (!latest) return latest.error();
  const auto latest_json = base::parse_json_document(latest.value());
  if (!latest_json) return make_error("latest.json is not JSON");
  const auto published = positive_version(*latest_json);
  if (!published) return make_error("latest.json has no version");
  const std::uint64_t version = *published;
  // With version 12 being served, a published 12 or 11 ends the attempt after this one small
  // request. A fresh default index takes part in the comparison with whatever version it holds.
  if (version <= current) return NothingToDo{};

  const std::string prefix = std::to_string(version) + "/";
  auto manifest = fetch(prefix + "manifest.json", kManifestLimit);
  if (!manifest) return manifest.error();
  auto signature = fetch(prefix + "manifest.sig", kSignatureLimit);
  if (!signature) return signature.error();
  if (!base::is_utf8(signature.value())) return make_error("bad signature");
  auto verified = translator_silo::verify_translator_manifest(manifest.value(), signature.value(), key_text);
  if (!verified) return verified.error();
  // The number in latest.json is only a pointer, while the manifest's own version is covered by
  // the signature. If latest.json says 15 but folder 15 holds a manifest signed for 12, the
  // attempt ends here.
  if (verified->version != version) return make_error("manifest version does not match latest.json");

  const fs::path staging = cache_dir / "staging";
  // Clears what an interrupted attempt left behind. mkdir then fails if the name still exists, so
  // the download begins in an empty folder.
  remove_tree(staging);
  if (::mkdir(staging.c_str(), 0755) != 0) return make_error(os_text(errno));
  auto index = download_translator_bundle(manifest.value(), verified->entries, fetch, version, staging,
                                          signature.value(), key_text);
  if (!index) {
    remove_tree(staging);
    return index.error();
  }

  const fs::path target = cache_dir / std::to_string(version);
  // rename cannot replace a folder that has contents, so an existing one for this version has to
  // go first. Staging lies in the same cache folder, which lets the finished bundle appear under
  // its new name in one step.
  remove_tree(target);
  if (::rename(staging.c_str(), target.c_str()) != 0) return make_error(os_text(errno));

  fs::directory_iterator it(cache_dir, ignored);
  // Paths are collected first and removed after the listing ends. After installing 15, folders 12
  // and 14 go, while 16 and names that are not versions stay. A listing error only cuts the
  // pruning short; the update still counts as installed.
  std::vector<fs::path> older;
  if (!ignored)
    for (; it != fs::directory_iterator(); it.increment(ignored)) {
      if (ignored) break;
      const auto v = translator_silo::cache_folder_version(it->path().filename().native());
      if (v && *v < version) older.push_back(it->path());
    }
  for (const auto& path : older) remove_tree(path);
  return std::make_shared<const TranslatorIndex>(std::move(index.value()));
}

void translator_update_task(std::shared_ptr<const UpdateLoop> loop) {
  // Each attempt schedules the next once it has ended, so attempts never overlap.
  struct Step {
    static void attempt(std::shared_ptr<const UpdateLoop> loop) {
      // The job and the timer callback both hold the shared pointer, which keeps the loop's
      // settings alive between attempts.
      loop->jobs([loop] {
        // An attempt that ends abnormally changes nothing; the loop goes on at its next pause.
        UpdateOutcome outcome = NothingToDo{};
        try {
          outcome = update_translators(*loop->cell, loop->cache_dir, loop->key_text, loop->fetch);
        } catch (...) {}
        // The version is logged before the index is moved into the cell, because the pointer is
        // empty afterwards. NothingToDo matches neither branch and leaves no log line.
        if (auto* index = std::get_if<std::shared_ptr<const TranslatorIndex>>(&outcome)) {
          if (loop->log)
            loop->log(translator_silo::LogLevel::info, translator_silo::kUpdateLogTarget,
                      "Translators updated to version " + std::to_string((*index)->version));
          loop->cell->replace(std::move(*index));
        } else if (auto* error = std::get_if<Error>(&outcome)) {
          if (loop->log)
            loop->log(translator_silo::LogLevel::info, translator_silo::kUpdateLogTarget,
                      "Translator update not applied: " + error->message);
        }
        loop->timer(kPause, [loop] { attempt(loop); });
      });
    }
  };
  loop->timer(kFirstAttempt, [loop] { Step::attempt(loop); });
}

void start_translator_updates(frame::Runtime& runtime, std::shared_ptr<SharedTranslatorIndex> cell, fs::path cache_dir,
                              std::string key_text, std::string download_base, TranslatorLog log,
                              std::shared_ptr<const https::NetworkPolicy> policy) {
  if (!policy || !https::library_ready()) return;
  https::ClientOptions client = translator_client_options(std::move(policy));
  auto loop = std::make_shared<UpdateLoop>();
  loop->cell = std::move(cell);
  loop->cache_dir = std::move(cache_dir);
  loop->key_text = std::move(key_text);
  // The client and base address are moved into the callable, since attempts go on long after this
  // function has returned.
  loop->fetch = [client = std::move(client), base = std::move(download_base)](std::string_view path,
                                                                              std::size_t limit) {
    return fetch_translator_file(client, base, path, limit);
  };
  loop->log = std::move(log);
  // The runtime is captured by reference and has to outlive every pending timer and job.
  loop->timer = [&runtime](std::chrono::seconds delay, std::function<void()> then) {
    auto timer = std::make_shared<boost::asio::steady_timer>(runtime.make_timer());
    timer->expires_after(delay);
    // The handler owns its timer, because destroying a steady_timer cancels its wait. A cancelled
    // wait arrives with an error code, then is not called, and the chain of attempts ends there.
    timer->async_wait([timer, then = std::move(then)](const boost::system::error_code& ec) {
      if (!ec) then();
    });
  };
  loop->jobs = [&runtime](std::function<void()> job) { runtime.spawn_blocking(std::move(job)); };
  translator_update_task(std::move(loop));
}

}  // namespace app_lib::translator_update
