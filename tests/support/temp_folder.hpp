// A fresh, empty folder of the test's own under the system's temporary folder, removed with
// everything in it when the test is done.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

namespace app_lib::testing {

// "prefix-Suite-Name" for the running test, or the prefix alone outside a test; fit for a
// file name. The test's part is cut short so that sockets inside the folder stay within the
// length a socket address allows.
inline std::string named_after_test(std::string_view prefix) {
  std::string name(prefix);
  if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info()) {
    std::string test = std::string(info->test_suite_name()) + "-" + info->name();
    for (char& c : test)
      if (c == '/') c = '_';
    name += "-" + test.substr(0, 48);
  }
  return name;
}

// Named "<prefix>-<pid>-XXXXXX": mkdtemp makes every instance unique, in this process and
// among test programs running at once, and private to the user (0700).
class TempFolder {
 public:
  explicit TempFolder(std::string_view prefix = "fvtest") {
    std::string pattern =
        (std::filesystem::temp_directory_path() / (std::string(prefix) + "-" + std::to_string(::getpid()) + "-XXXXXX"))
            .string();
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp " + pattern);
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace app_lib::testing
