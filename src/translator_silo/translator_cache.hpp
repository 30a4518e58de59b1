// Where bundles lie (shipped among the resources, newer ones in the cache folder as version
// folders beside "staging"), the choice of the one to serve at start-up, and the shared cell
// through which the connector reads the current index while updates replace it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "translator_silo/translator_bundle.hpp"

namespace app_lib::translator_silo {

enum class LogLevel { info, warning };

// One log record: level, target, text. Empty: records are dropped.
using TranslatorLog = std::function<void(LogLevel, std::string_view target, std::string_view text)>;

inline constexpr std::string_view kUpdateLogTarget = "app_lib::translator_update";

// The current index behind a reader-writer lock; readers copy the pointer and let go, so a
// request keeps the index it started with however long it runs.
class SharedTranslatorIndex {
 public:
  explicit SharedTranslatorIndex(std::shared_ptr<const TranslatorIndex> first = nullptr)
      : current_(first ? std::move(first) : std::make_shared<const TranslatorIndex>()) {}

  std::shared_ptr<const TranslatorIndex> get() const {
    std::shared_lock lock(mutex_);
    return current_;
  }
  // The old index is dropped after the lock is released, so no reader waits on its freeing.
  void replace(std::shared_ptr<const TranslatorIndex> next) {
    if (!next) next = std::make_shared<const TranslatorIndex>();
    {
      std::unique_lock lock(mutex_);
      current_.swap(next);
    }
  }

 private:
  mutable std::shared_mutex mutex_;
  std::shared_ptr<const TranslatorIndex> current_;
};

// A cache entry name read as a version: decimal, one optional "+", nothing else.
std::optional<std::uint64_t> cache_folder_version(std::string_view name);

// resource/"translators", then resource/"resources"/"translators"; none without a resource folder.
std::vector<std::filesystem::path> shipped_translator_dirs(const std::optional<std::filesystem::path>& resources);

// local app data/"com.folvendrix.desktop"/"translators-cache", else the temporary folder's
// "folvendrix-translators-cache".
std::filesystem::path translator_cache_dir(const std::optional<std::filesystem::path>& local_app_data);

// The bundle to serve: the newest that verifies, the shipped one on a tie; never fails.
TranslatorIndex refresh_translators(const std::vector<std::filesystem::path>& shipped,
                                    const std::filesystem::path& cache_dir, const std::optional<std::string>& key_text,
                                    const TranslatorLog& log = {});

}  // namespace app_lib::translator_silo
