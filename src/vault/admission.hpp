// Which paths the page may have imported: only those the user gave the program, that is the
// latest drop on the window and whatever the program's own pickers returned in this run, and
// everything beneath a dropped or picked folder.
//
// The page names the paths of an import itself. Without this check a script in the page could
// import any PDF on the disk and read it back through the library, so a path is admitted only
// when its resolved form (links, "." and ".." followed) lies at or below a chosen root.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace app_lib::vault {

// A managed state: the resolved paths the pickers returned in this run.
struct PickedPaths {
  std::set<std::filesystem::path> paths;
};

class AdmittedPaths {
 public:
  // A root in resolved form (as the drop state and the pickers keep them).
  void add_root(std::filesystem::path resolved);
  // Whether the path, resolved, is a root or lies below one. A path that does not exist is
  // judged by the resolved form of the part that does, so a file that vanished from a dropped
  // folder still gets its own "No such file" message.
  bool admits(const std::filesystem::path& path) const;
  bool empty() const { return roots_.empty(); }

 private:
  std::vector<std::filesystem::path> roots_;
};

// "<path>: not dropped or picked in Folvendrix", the message of a refused path.
std::string not_chosen_message(const std::filesystem::path& path);

// The resolved form the roots are kept in, or an empty path when there is none.
std::filesystem::path resolved_form(const std::filesystem::path& path);

}  // namespace app_lib::vault
