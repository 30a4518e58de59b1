// Who may call what. The main window may call every application command except the
// approval answer; approval windows only that; both get the frame's default command sets.
// Any other label, and any page not served from the embedded files, gets nothing.
#include <array>
#include <string_view>
#include <vector>

#include "config/app_config.hpp"

namespace app_lib::config {

namespace {

constexpr std::string_view kMain = "main";
constexpr std::string_view kApproval = "connector-approval-*";

constexpr std::array<std::string_view, 37> kAppCommands = {
    "auth_cache_available", "auth_cache_protect",     "auth_cache_unprotect",   "connector_approve",
    "connector_pair",       "connector_revoke",       "connector_status",       "desktop_check_update",
    "desktop_install_update", "desktop_open_external", "desktop_open_saved",    "desktop_recover_update",
    "desktop_reveal_saved", "desktop_save_download",  "eula_accept",            "read_dropped_citation_file",
    "retrieval_continue",   "retrieval_pause",        "retrieval_start",        "retrieval_status",
    "retrieval_stop",       "vault_attach_pdf",       "vault_collect_items",    "vault_delete_collection",
    "vault_delete_items",   "vault_import",           "vault_link_review",      "vault_list",
    "vault_pick_import",    "vault_pin_collection",   "vault_read_pdf",         "vault_save_collection",
    "vault_save_references", "vault_touch_collection", "vault_update",          "vault_upload_pdf",
    "vault_watch",
};

struct Area {
  std::string_view name;
  std::vector<std::string_view> commands;
};

// The frame's built-in commands that the default sets of its nine areas allow.
std::vector<Area> default_sets() {
  return {
      {"app", {"bundle_type", "identifier", "name", "register_listener", "remove_listener",
               "supports_multiple_windows", "version", "frame_version"}},
      {"event", {"emit", "emit_to", "listen", "unlisten"}},
      {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
      {"menu", {"append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup",
                "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
                "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon",
                "set_text", "text"}},
      {"path", {"basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
                "resolve_directory"}},
      {"resources", {"close"}},
      {"tray", {"get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
                "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
                "set_visible"}},
      {"webview", {"get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
      {"window", {"activity_name", "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
                  "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
                  "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
                  "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
                  "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "theme",
                  "title"}},
  };
}

frame::ResolvedCommand local_entry(std::string_view window) {
  frame::ResolvedCommand entry;
  entry.context.kind = frame::Origin::Kind::Local;
  entry.windows.emplace_back(std::string(window));
  return entry;
}

}  // namespace

frame::CommandAuthority resolved_command_authority() {
  frame::CommandAuthority authority;
  authority.has_app_acl = true;
  for (std::string_view command : kAppCommands) {
    const std::string_view window = command == "connector_approve" ? kApproval : kMain;
    authority.allowed[std::string(command)].push_back(local_entry(window));
  }
  for (const Area& area : default_sets()) {
    for (std::string_view command : area.commands) {
      auto& entries = authority.allowed["plugin:" + std::string(area.name) + "|" + std::string(command)];
      entries.push_back(local_entry(kApproval));
      entries.push_back(local_entry(kMain));
    }
  }
  return authority;
}

}  // namespace app_lib::config
