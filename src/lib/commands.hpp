// The program's handlers on the frame: the command dispatcher, the window-event handler and
// the set-up hook. Each subsystem adds its commands and start-up steps here.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "connector_transport/connector_port.hpp"
#include "frame/app.hpp"
#include "frame/dispatcher.hpp"
#include "retrieval_free/free_client.hpp"
#include "vault/vault.hpp"

namespace app_lib {

// The program's commands, by exact name.
std::span<const commands::CommandRow> command_table();

// Routes one allowed call to its command; false when no command has that name.
bool invoke_handler(frame::Invoke& invoke);

void handle_window_event(const frame::App& app, const frame::Window& window, const frame::WindowEvent& event);

// What the set-up hook starts its services with. The defaults are the program's; tests move
// the connector off its fixed port so they can run beside a running program.
struct SetupOptions {
  std::uint16_t connector_port = connector::kConnectorPort;  // 0: any free port
  // Which hosts the free-copy lookups may reach; null is the program's strict policy. Tests
  // send the scholarly services' names to their loopback stand-in.
  std::shared_ptr<const https::NetworkPolicy> free_copy_policy;
  // How long the start waits for the library while another copy of the program opens it.
  vault::OpeningWait library_wait;
};

// The program's hook: setup_hook_with(SetupOptions{}).
Result<void> setup_hook(frame::App& app);
frame::SetupHook setup_hook_with(SetupOptions options);

}  // namespace app_lib
