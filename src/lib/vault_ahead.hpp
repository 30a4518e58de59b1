// The library opened on a thread of its own while the toolkit starts and the window is made, so
// the set-up hook finds it open rather than opening it on the main thread just as the page's
// load begins. Started and taken on the main thread.
#pragma once

#include <filesystem>
#include <future>
#include <optional>

#include "base/result.hpp"
#include "vault/vault.hpp"

namespace app_lib {

class VaultAhead {
 public:
  // Begins opening the vault at `root`; at most once.
  void start(std::filesystem::path root);
  // Waits for the opening started for `root` and hands it over; nothing when none was started
  // for that folder or it was taken already, and the caller opens the vault itself.
  std::optional<Result<vault::VaultHandle>> take(const std::filesystem::path& root);

 private:
  std::filesystem::path root_;
  std::future<Result<vault::VaultHandle>> opening_;
};

}  // namespace app_lib
