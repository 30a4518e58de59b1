/*
 * Answers the three update commands. Each handler builds its own updater and runs the check anew,
 * so no update is carried from one call to the next. The check command only reports, while install
 * and recover go on to download and install what their own check found. A failed step replies with
 * an error and ends the handler; a successful recovery restarts the program instead of replying.
 */
#include "updates/update_commands.hpp"

#include <array>
#include <chrono>

#include "updates/updater.hpp"

namespace app_lib::updates {

namespace {

using Clock = std::chrono::steady_clock;

void desktop_check_update(commands::CommandCall& call) {
  auto updater = build_updater(call.app());
  if (!updater) return call.reply_error(updater.message());
  auto checked = updater->check();
  if (!checked) return call.reply_error(kCheckFailedMessage);
  // A null reply says that the check worked and found no update, as opposed to an error.
  if (!*checked) return call.reply_json(nlohmann::json(nullptr));
  const Update& update = **checked;
  call.reply_json(to_json(UpdateInfo{update.version, update.notes.value_or("")}));
}

void desktop_install_update(commands::CommandCall& call) {
  auto version = call.text("version");
  if (!version) return call.reply_error(version.message());
  auto updater = build_updater(call.app());
  if (!updater) return call.reply_error(updater.message());
  // The release may have changed since the page asked, so the version found now is compared below.
  // With 2.1.0 requested and 2.2.0 found, nothing is downloaded.
  auto checked = updater->check();
  if (!checked) return call.reply_error(kRecheckFailedMessage);
  if (!*checked) return call.reply_error(kNoLongerAvailableMessage);
  const Update& update = **checked;
  // Byte for byte: the page passes back exactly what the check replied.
  if (update.version != *version) return call.reply_error(kDifferentUpdateMessage);
  auto package = updater->download(update);
  if (!package) return call.reply_error(kInstallFailedMessage);
  auto installed = updater->install(update, *package);
  if (!installed) return call.reply_error(kInstallFailedMessage);
  call.reply_json(nlohmann::json(nullptr));
}

void desktop_recover_update(commands::CommandCall& call) {
  // The builder is used directly so that the version rule can be set before build(). With 2.1.0
  // running, the rule accepts 2.0.3 and refuses 2.1.0.
  auto builder = updater_builder(call.app());
  if (!builder) return call.reply_error(builder.message());
  // Any release other than the running one, older ones too: the running one is what fails.
  builder->version_rule(
      [](const Version& running, const Version& published) { return !identical(running, published); });
  auto updater = builder->build();
  if (!updater) return call.reply_error(updater.message());
  // Limits the check alone; the download below is given no deadline.
  const auto deadline = Clock::now() + updater->settings().recovery_check_limit;
  auto checked = updater->check(deadline);
  if (!checked)
    return call.reply_error(Clock::now() >= deadline ? kRecoverTimedOutMessage : kRecoverUnreachableMessage);
  // Here false means that no release passed the version rule, so nothing was installed.
  if (!*checked) return call.reply_json(nlohmann::json(false));
  const Update& update = **checked;
  auto package = updater->download(update);
  if (!package) return call.reply_error(kRecoverInstallFailedMessage);
  auto installed = updater->install(update, *package);
  if (!installed) return call.reply_error(kRecoverInstallFailedMessage);
  call.app().restart();
}

constexpr std::array kRows = {
    commands::CommandRow{"desktop_check_update", commands::CommandKind::Task, &desktop_check_update},
    commands::CommandRow{"desktop_install_update", commands::CommandKind::Task, &desktop_install_update},
    commands::CommandRow{"desktop_recover_update", commands::CommandKind::Task, &desktop_recover_update},
};

}  // namespace

// ordered_json keeps the order of insertion, so version comes before notes.
nlohmann::ordered_json to_json(const UpdateInfo& info) {
  nlohmann::ordered_json out;
  out["version"] = info.version;
  out["notes"] = info.notes;
  return out;
}

// The span stays valid for the whole run, as kRows has static storage.
std::span<const commands::CommandRow> update_command_rows() { return kRows; }

}  // namespace app_lib::updates
