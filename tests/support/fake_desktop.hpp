// Stand-ins for the desktop around the program: a default application that records what it
// was asked to open, a private session bus, and a file manager on that bus that records what
// it was asked to show.
#pragma once

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/temp_folder.hpp"

extern char** environ;

namespace app_lib::testing {

// The record of what Recorder was asked to open: the file named by this variable when it runs.
inline constexpr const char* kRecordVariable = "FOLVENDRIX_TEST_OPEN_RECORD";

// Installs a desktop under `root`: one application, "Recorder", the default for `kinds` (MIME
// types and x-scheme-handler/..., each ending in ';'), and the system's kinds of files. Recorder
// appends each address, or local file as its path, it is given as a line to
// $FOLVENDRIX_TEST_OPEN_RECORD. Nothing else is installed, so other kinds have no handler at all.
inline void install_recorder(const std::filesystem::path& root, const std::string& kinds) {
  namespace fs = std::filesystem;
  for (const char* dir : {"data/applications", "system", "config", "system-config", "bin"})
    fs::create_directories(root / dir);
  fs::create_directory_symlink("/usr/share/mime", root / "system" / "mime");
  const fs::path recorder = root / "bin" / "recorder";
  std::ofstream(recorder) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$" << kRecordVariable
                          << "\"; done\n";
  fs::permissions(recorder, fs::perms(0755));
  std::ofstream(root / "data" / "applications" / "recorder.desktop")
      << "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" << recorder.string() << " %u\nMimeType=" << kinds
      << "\nNoDisplay=true\n";
  std::ofstream list(root / "config" / "mimeapps.list");
  list << "[Default Applications]\n";
  for (std::size_t at = 0, end; (end = kinds.find(';', at)) != std::string::npos; at = end + 1)
    list << kinds.substr(at, end - at) << "=recorder.desktop\n";
}

// Points the desktop's folders at the one install_recorder made under `root`. GIO reads them
// once per process, so call this before anything asks for a handler.
inline void use_desktop(const std::filesystem::path& root) {
  ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
  ::setenv("XDG_DATA_DIRS", (root / "system").c_str(), 1);
  ::setenv("XDG_CONFIG_HOME", (root / "config").c_str(), 1);
  ::setenv("XDG_CONFIG_DIRS", (root / "system-config").c_str(), 1);
}

// The lines recorded so far in the file, waiting up to the limit for at least `want` (handlers
// run detached).
inline std::vector<std::string> recorded_lines(const std::filesystem::path& record, std::size_t want = 1,
                                               std::chrono::milliseconds limit = std::chrono::milliseconds(5000)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::vector<std::string> lines;
  do {
    lines.clear();
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    if (lines.size() >= want) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  } while (std::chrono::steady_clock::now() < deadline);
  return lines;
}

// The Recorder desktop for the whole test program, set up once before any test runs: tests
// that open files name their own record in $FOLVENDRIX_TEST_OPEN_RECORD.
class RecordingDesktop : public ::testing::Environment {
 public:
  explicit RecordingDesktop(std::string kinds) : kinds_(std::move(kinds)) {}

  void SetUp() override {
    folder_.emplace("recording-desktop");
    install_recorder(folder_->path(), kinds_);
    use_desktop(folder_->path());
    // Fixed now; tests may change these variables afterwards for their own purposes.
    g_get_user_data_dir();
    g_get_system_data_dirs();
    g_get_user_config_dir();
    g_get_system_config_dirs();
  }
  void TearDown() override { folder_.reset(); }

 private:
  std::string kinds_;
  std::optional<TempFolder> folder_;
};

// dbus-daemon with a configuration of our own: no service can be started on demand on it.
class PrivateBus {
 public:
  explicit PrivateBus(const std::filesystem::path& dir) {
    const auto socket = dir / "bus";
    const auto config = dir / "bus.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:path="
                          << socket.string()
                          << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                             "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
                             "<allow own=\"*\"/></policy></busconfig>\n";
    const std::string config_arg = "--config-file=" + config.string();
    char program[] = "dbus-daemon";
    char nofork[] = "--nofork";
    char nopidfile[] = "--nopidfile";
    char* argv[] = {program, const_cast<char*>(config_arg.c_str()), nofork, nopidfile, nullptr};
    if (::posix_spawnp(&pid_, program, nullptr, nullptr, argv, environ) != 0) throw std::runtime_error("dbus-daemon");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!std::filesystem::exists(socket) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (!std::filesystem::exists(socket)) throw std::runtime_error("the private bus did not start");
    address_ = "unix:path=" + socket.string();
  }
  ~PrivateBus() {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
  const std::string& address() const { return address_; }

 private:
  pid_t pid_ = -1;
  std::string address_;
};

// org.freedesktop.FileManager1 on the bus, served from a thread of its own.
class FakeFileManager {
 public:
  explicit FakeFileManager(const std::string& address) {
    std::promise<std::string> ready;
    auto started = ready.get_future();
    thread_ = std::thread([this, address, &ready] { serve(address, ready); });
    const std::string failure = started.get();
    if (!failure.empty()) {
      thread_.join();
      throw std::runtime_error(failure);
    }
  }
  ~FakeFileManager() {
    g_main_loop_quit(loop_);
    thread_.join();
  }

  std::vector<std::string> shown() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return shown_;
  }

 private:
  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer self) {
    auto* fm = static_cast<FakeFileManager*>(self);
    if (g_strcmp0(method, "ShowItems") == 0) {
      GVariantIter* uris = nullptr;
      const gchar* startup = nullptr;
      g_variant_get(parameters, "(as&s)", &uris, &startup);
      const gchar* uri = nullptr;
      std::lock_guard<std::mutex> lock(fm->mutex_);
      while (g_variant_iter_next(uris, "&s", &uri)) fm->shown_.emplace_back(uri);
      g_variant_iter_free(uris);
    }
    g_dbus_method_invocation_return_value(invocation, nullptr);
  }

  void serve(const std::string& address, std::promise<std::string>& ready) {
    GMainContext* context = g_main_context_new();
    g_main_context_push_thread_default(context);
    loop_ = g_main_loop_new(context, FALSE);
    GError* error = nullptr;
    GDBusConnection* bus =
        g_dbus_connection_new_for_address_sync(address.c_str(),
                                               GDBusConnectionFlags(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                                                    G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
                                               nullptr, nullptr, &error);
    GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(
        "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
        "<arg type='as' name='URIs' direction='in'/><arg type='s' name='StartupId' direction='in'/>"
        "</method></interface></node>",
        nullptr);
    static const GDBusInterfaceVTable vtable = {&FakeFileManager::on_call, nullptr, nullptr, {}};
    std::string failure;
    if (bus == nullptr) {
      failure = error->message;
    } else if (g_dbus_connection_register_object(bus, "/org/freedesktop/FileManager1", node->interfaces[0], &vtable,
                                                 this, nullptr, &error) == 0) {
      failure = error->message;
    } else {
      GVariant* reply =
          g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                      "RequestName", g_variant_new("(su)", "org.freedesktop.FileManager1", 4u),
                                      G_VARIANT_TYPE("(u)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, &error);
      if (reply == nullptr)
        failure = error->message;
      else
        g_variant_unref(reply);
    }
    g_clear_error(&error);
    if (failure.empty()) {
      // Ready only once the loop runs, so a quit can never come before it.
      GSource* idle = g_idle_source_new();
      g_source_set_callback(
          idle,
          [](gpointer p) -> gboolean {
            static_cast<std::promise<std::string>*>(p)->set_value("");
            return G_SOURCE_REMOVE;
          },
          &ready, nullptr);
      g_source_attach(idle, context);
      g_source_unref(idle);
      g_main_loop_run(loop_);
    } else {
      ready.set_value(failure);
    }
    if (bus != nullptr) {
      g_dbus_connection_close_sync(bus, nullptr, nullptr);
      g_object_unref(bus);
    }
    g_dbus_node_info_unref(node);
    g_main_loop_unref(loop_);
    g_main_context_pop_thread_default(context);
    g_main_context_unref(context);
  }

  std::thread thread_;
  GMainLoop* loop_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::string> shown_;
};

}  // namespace app_lib::testing
