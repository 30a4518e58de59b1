/*
 * Chooses which translator folder to serve. With a key, the first shipped folder that verifies
 * competes with the highest-numbered cache folder that verifies, and the higher signed version
 * wins. Without a key, or when nothing verifies, the first shipped folder that holds scripts is
 * loaded as it is.
 */
#include "translator_silo/translator_cache.hpp"

#include <algorithm>
#include <system_error>

#include "base/decimal.hpp"
#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace app_lib::translator_silo {
namespace fs = std::filesystem;

namespace {

TranslatorIndex load_first_shipped(const std::vector<fs::path>& shipped) {
  // Folders are not merged: the first with at least one qualifying script is used whole.
  for (const auto& dir : shipped) {
    TranslatorIndex index = load_translator_dir(dir);
    if (!index.code.empty()) return index;
  }
  return new_translator_index();
}

void write_log(const TranslatorLog& log, LogLevel level, std::string_view text) {
  if (log) log(level, kUpdateLogTarget, text);
}

}  // namespace

std::optional<std::uint64_t> cache_folder_version(std::string_view name) {
  if (!base::is_utf8(name)) return std::nullopt;
  return base::parse_decimal_u64(name);
}

// Order matters, because refresh_translators stops at the first folder that serves.
std::vector<fs::path> shipped_translator_dirs(const std::optional<fs::path>& resources) {
  if (!resources) return {};
  return {*resources / "translators", *resources / "resources" / "translators"};
}

fs::path translator_cache_dir(const std::optional<fs::path>& local_app_data) {
  if (local_app_data && !local_app_data->empty())
    return *local_app_data / "com.folvendrix.desktop" / "translators-cache";
  // The error_code form reports a missing temporary folder instead of throwing.
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) temp = "/tmp";
  return temp / "folvendrix-translators-cache";
}

TranslatorIndex refresh_translators(const std::vector<fs::path>& shipped, const fs::path& cache_dir,
                                    const std::optional<std::string>& key_text, const TranslatorLog& log) {
  const std::string_view key = key_text ? base::trim_white_space(*key_text) : std::string_view();
  if (key.empty()) return load_first_shipped(shipped);

  std::optional<TranslatorIndex> best;
  for (const auto& dir : shipped) {
    auto verified = verify_translator_dir(dir, key);
    if (verified) {
      best = std::move(verified.value());
      break;
    }
  }

  std::vector<std::pair<std::uint64_t, fs::path>> cached;
  std::error_code ec;
  fs::directory_iterator it(cache_dir, ec);
  // A cache folder that does not exist or cannot be opened simply offers no candidates.
  if (!ec)
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      if (ec) break;
      if (const auto version = cache_folder_version(it->path().filename().native()))
        cached.emplace_back(*version, it->path());
    }
  // Compared as numbers, so 10 comes before 9, which sorting by name would not give.
  std::stable_sort(cached.begin(), cached.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (const auto& [number, path] : cached) {
    auto verified = verify_translator_dir(path, key);
    if (!verified) {
      write_log(log, LogLevel::warning, "Cached translators rejected: " + verified.message());
      continue;
    }
    // The folder's number only sets the order of trying; the signed version decides, and a tie
    // keeps the shipped copy. With shipped 5 and cached 8, 7 and 6, a damaged 8 is logged, 7 is
    // served if its manifest says 7, and 6 is never opened.
    if (!best || best->version < verified->version) best = std::move(verified.value());
    break;
  }
  if (best) return std::move(*best);

  write_log(log, LogLevel::warning, "Bundled translators did not verify; serving them unverified");
  return load_first_shipped(shipped);
}

}  // namespace app_lib::translator_silo
