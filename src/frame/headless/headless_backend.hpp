// The in-process back end for tests: windows are labelled objects that record what is done
// to them, the loop is a plain queue on the calling thread, and commands are invoked directly.
// It is a real implementation of the seam, not a mock: the frame's bookkeeping, access check
// and asset serving run unchanged.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "frame/app.hpp"
#include "frame/backend.hpp"

namespace app_lib::frame::headless {

// What a headless window has been through.
struct WindowRecord {
  std::string label;
  WindowConfig config;
  std::vector<std::string> navigations;  // every URL loaded, the first one included
  std::vector<std::string> scripts;      // every script evaluated (events to the page)
  std::string title;
  int icons_set = 0;
  std::vector<std::uint32_t> icon_sizes;  // widths of the latest small and big icons
  double scale = 1.0;                     // changed by a scale-change event
  bool visible = false;
  bool destroyed = false;
};

class HeadlessBackend;
class Recorder;
void send_event(const App& app, const std::string& label, WindowEvent event);

// Shared by the test and the back end; outlives the application.
class Recorder {
 public:
  std::vector<WindowRecord> windows() const;
  std::vector<std::string> created_labels() const;

 private:
  friend class HeadlessWindow;
  friend class HeadlessBackend;
  friend void send_event(const App& app, const std::string& label, WindowEvent event);
  mutable std::mutex mutex_;
  std::vector<std::shared_ptr<WindowRecord>> records_;
};

std::unique_ptr<Backend> make_backend(std::shared_ptr<Recorder> recorder = std::make_shared<Recorder>());

// Calls a command as a page in that window would; the future holds the single answer.
// Any thread; the call itself is delivered on the main thread.
std::future<InvokeResponse> invoke(const App& app, std::string window_label, std::string command,
                                   std::string json_body = "{}", Origin origin = Origin::local());

// A call with a raw body and its headers (names in lower case), as for a file upload.
std::future<InvokeResponse> invoke_raw(const App& app, std::string window_label, std::string command,
                                       std::vector<std::uint8_t> body, std::map<std::string, std::string> headers = {},
                                       Origin origin = Origin::local());

// Simulates the user's actions on a window (main thread, through the queue). A scale-change
// event also changes the window's scale first.
void request_close(const App& app, const std::string& label);
void send_event(const App& app, const std::string& label, WindowEvent event);

}  // namespace app_lib::frame::headless
