// Admitting the paths of an import by the roots the user chose.
#include "vault/admission.hpp"

#include <system_error>

#include "vault/text.hpp"

namespace app_lib::vault {

namespace fs = std::filesystem;

namespace {

// Component by component, so "/a/bc" never passes for a root "/a/b".
bool at_or_below(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty() && std::next(r) == root.end()) return true;  // a root written with a trailing "/"
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

}  // namespace

fs::path resolved_form(const fs::path& path) {
  if (path.empty()) return {};
  std::error_code ec;
  fs::path resolved = fs::weakly_canonical(path, ec);
  if (ec || !resolved.is_absolute()) return {};
  return resolved;
}

void AdmittedPaths::add_root(fs::path resolved) {
  if (!resolved.empty() && resolved.is_absolute()) roots_.push_back(std::move(resolved));
}

bool AdmittedPaths::admits(const fs::path& path) const {
  if (roots_.empty()) return false;
  const fs::path resolved = resolved_form(path);
  if (resolved.empty()) return false;
  for (const fs::path& root : roots_)
    if (at_or_below(resolved, root)) return true;
  return false;
}

std::string not_chosen_message(const fs::path& path) {
  return utf8_lossy(path.native()) + ": not dropped or picked in Folvendrix";
}

}  // namespace app_lib::vault
