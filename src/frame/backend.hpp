// The seam between the frame's bookkeeping and a windowing back end. The frame keeps windows
// by label, managed states, commands and the access check; a back end only creates windows,
// navigates and evaluates script in them, and runs the loop.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/result.hpp"
#include "frame/config.hpp"

namespace app_lib::frame {

class AppCore;

class WindowImpl {
 public:
  virtual ~WindowImpl() = default;
  virtual void navigate(const std::string& url) = 0;
  virtual void eval(const std::string& script) = 0;
  virtual std::string url() const = 0;
  virtual std::string title() const = 0;
  virtual void set_title(const std::string& title) = 0;
  virtual void set_icon(const IconImage& icon) = 0;
  // The small (title bar) and big (switcher) icons, each drawn at its own size.
  virtual void set_icons(const IconImage& small, const IconImage& big) = 0;
  virtual double scale_factor() const = 0;
  virtual LogicalSize inner_size() const = 0;
  virtual bool visible() const = 0;
  virtual void show() = 0;
  virtual void hide() = 0;
  // Asks the window to close as the user would; the close-request event still fires.
  virtual void close() = 0;
  // Ends the window at once, without a close request.
  virtual void destroy() = 0;
  virtual void* native_handle() const = 0;
};

class Backend {
 public:
  virtual ~Backend() = default;
  // Called once on the loop thread before any window exists.
  virtual Result<void> start(AppCore& core) = 0;
  virtual Result<std::unique_ptr<WindowImpl>> create_window(AppCore& core, const WindowConfig& config,
                                                            const std::string& url) = 0;
  // Runs the loop on the calling thread; on_ready runs once, inside the loop, before any
  // other event. Returns when quit() was called.
  virtual void run_loop(std::function<void()> on_ready) = 0;
  // There is main-thread work; the loop must call AppCore::drain_main_queue soon. Any thread.
  virtual void wake() = 0;
  // Ends the loop. Loop thread only.
  virtual void quit() = 0;
};

}  // namespace app_lib::frame
