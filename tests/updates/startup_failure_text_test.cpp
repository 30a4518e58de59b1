// The failed-start box's text: each message ends its sentence with exactly one full stop,
// whether it came with one or not.
#include <gtest/gtest.h>

#include "config/build_settings.hpp"
#include "updates/startup_failure.hpp"
#include "updates/updater.hpp"

namespace app_lib::updates {
namespace {

// Each case joins a start-up message and an update attempt with startup_failure_text and compares
// the whole box, including the fixed download advice at its end. A bare message gains a full stop,
// while "The library folder is read-only." keeps the one it has.
TEST(StartupFailureText, EachMessageEndsWithOneFullStop) {
  const std::string tail = "\n\nPlease download the latest version from " +
                           std::string(config::settings::download_page) +
                           " and install it. Your library has not been changed.";
  struct Case {
    std::string message, attempt, box_start;
  };
  // The last case shows that a question mark already ends the sentence: "Is another copy running?"
  // is followed directly by the blank line, with no full stop added. The attempt text follows the
  // same rule, as the development-build case shows with a text of two sentences.
  for (const Case& c : {
           Case{"This vault needs a newer version of Folvendrix", "No newer version is published yet",
                "This vault needs a newer version of Folvendrix.\n\nFolvendrix tried to update itself but could not: "
                "No newer version is published yet."},
           Case{"disk I/O error", kDevelopmentBuildMessage,
                "disk I/O error.\n\nFolvendrix tried to update itself but could not: Updates are enabled in signed "
                "release builds. This is a development build."},
           Case{"The library folder is read-only.", "Timed out checking for updates",
                "The library folder is read-only.\n\nFolvendrix tried to update itself but could not: Timed out "
                "checking for updates."},
           Case{
               "Is another copy running?", "Timed out downloading the update",
               "Is another copy running?\n\nFolvendrix tried to update itself but could not: Timed out downloading the "
               "update."},
       }) {
    EXPECT_EQ(startup_failure_text(c.message, c.attempt), c.box_start + tail) << c.message;
  }
}

}  // namespace
}  // namespace app_lib::updates
