// Once a day the program looks at the translator download location for a bundle newer than
// the one it serves; a newer one is downloaded file by file into "staging", verified whole,
// renamed to its version folder and swapped into the shared cell. Older versions are pruned.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/result.hpp"
#include "https/client.hpp"
#include "translator_silo/translator_cache.hpp"

namespace app_lib::frame {
class Runtime;
}

namespace app_lib::translator_update {

using translator_silo::ManifestEntry;
using translator_silo::SharedTranslatorIndex;
using translator_silo::TranslatorIndex;
using translator_silo::TranslatorLog;

inline constexpr std::size_t kLatestLimit = 4'096;
inline constexpr std::uint64_t kBundleLimit = 67'108'864;
inline constexpr std::chrono::seconds kFirstAttempt{45};
inline constexpr std::chrono::seconds kPause{86'400};
inline constexpr std::chrono::milliseconds kRequestTimeout{60'000};

// A path below the download base and a byte limit: the body, or why not.
using FetchFile = std::function<Result<std::string>(std::string_view path, std::size_t limit)>;

struct NothingToDo {};
// The new index (installed), nothing to do, or an error.
using UpdateOutcome = std::variant<std::shared_ptr<const TranslatorIndex>, NothingToDo, Error>;

// One attempt; blocks on file operations and on each download.
UpdateOutcome update_translators(const SharedTranslatorIndex& cell, const std::filesystem::path& cache_dir,
                                 std::string_view key_text, const FetchFile& fetch);

// The scripts one by one into staging, then the manifest and its signature; the staging folder
// must then verify as a whole.
Result<TranslatorIndex> download_translator_bundle(std::string_view manifest, const std::vector<ManifestEntry>& entries,
                                                   const FetchFile& fetch, std::uint64_t version,
                                                   const std::filesystem::path& staging, std::string_view signature,
                                                   std::string_view key_text);

// How downloads go: the HTTPS client pinned through policy (public addresses only, in the
// program but for a local-services build), redirects off, no compression, 60 seconds a file.
https::ClientOptions translator_client_options(
    std::shared_ptr<const https::NetworkPolicy> policy = https::strict_network_policy());

// GET base + path through the client: "bad path" for ".." or a leading "/", "HTTP N" for any
// status but 200 (redirects are not followed), "response too large" over the limit.
Result<std::string> fetch_translator_file(const https::ClientOptions& client, std::string_view base,
                                          std::string_view path, std::size_t limit);

// The loop's clock: run `then` after `delay`. The program's uses the runtime's timers.
using UpdateTimer = std::function<void(std::chrono::seconds delay, std::function<void()> then)>;
// Runs one attempt away from the task threads (the program's: the blocking pool).
using UpdateJobs = std::function<void(std::function<void()> job)>;

struct UpdateLoop {
  std::shared_ptr<SharedTranslatorIndex> cell;
  std::filesystem::path cache_dir;
  std::string key_text;
  FetchFile fetch;
  TranslatorLog log;
  UpdateTimer timer;
  UpdateJobs jobs;
};

// The first attempt 45 s after the start, each next one 86,400 s after the last one ended.
void translator_update_task(std::shared_ptr<const UpdateLoop> loop);

// The loop on the runtime with the client built for it; returns at once. Nothing starts when
// the client cannot be built.
void start_translator_updates(frame::Runtime& runtime, std::shared_ptr<SharedTranslatorIndex> cell,
                              std::filesystem::path cache_dir, std::string key_text, std::string download_base,
                              TranslatorLog log,
                              std::shared_ptr<const https::NetworkPolicy> policy = https::strict_network_policy());

}  // namespace app_lib::translator_update
