// Watches the X display for the first window of one process to show content, for
// bench/startup_bench.sh. Prints three CLOCK_REALTIME stamps in nanoseconds, on one line: when a
// window of that process was first viewable, when its contents were first not one flat colour,
// and when they first held text. Exits 1 when that does not happen in time.
//
// Why these signals: a window is taken only when its _NET_WM_PID is the process asked for, so a
// window left over from an earlier run never counts. Before the page draws, the window shows
// GTK's background, then the web view's white, each a single colour; the first frame with more
// than one colour is the page's own first paint, whatever the page looks like. A page may first
// draw flat shapes (an outline of its panes); text is smoothed into shades of its colour against
// the background, so a frame of many colours is the first with text in it. The contents are
// read again on each damage report and, in case drawing into child windows goes unreported, at
// least every 10 ms.
//
// Usage: folvendrix_paint_probe <pid> [timeout ms]   (default 30000)
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>
#include <time.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

namespace {

std::int64_t now_ns(clockid_t clock) {
  timespec ts{};
  clock_gettime(clock, &ts);
  return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

// Windows vanish and change size while the program starts; a failed read is simply retried.
int ignore_errors(Display*, XErrorEvent*) { return 0; }

std::optional<long> window_pid(Display* dpy, Window w, Atom pid_atom) {
  Atom type = None;
  int format = 0;
  unsigned long count = 0, after = 0;
  unsigned char* data = nullptr;
  std::optional<long> pid;
  if (XGetWindowProperty(dpy, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
          Success &&
      type == XA_CARDINAL && format == 32 && count == 1)
    pid = *reinterpret_cast<long*>(data);
  if (data) XFree(data);
  return pid;
}

// Every viewable window of the process, searched below the root so a window manager's frames
// do not hide the client windows.
void find_windows(Display* dpy, Window w, long pid, Atom pid_atom, std::vector<Window>& out) {
  Window root = 0, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(dpy, w, &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    XWindowAttributes attrs{};
    if (!XGetWindowAttributes(dpy, children[i], &attrs) || attrs.map_state != IsViewable) continue;
    if (window_pid(dpy, children[i], pid_atom) == pid && attrs.width > 1 && attrs.height > 1)
      out.push_back(children[i]);
    else
      find_windows(dpy, children[i], pid, pid_atom, out);
  }
  if (children) XFree(children);
}

// Flat shapes and borders make a handful of colours; one line of smoothed text makes dozens.
constexpr std::size_t kTextColours = 32;

// How many colours the window shows, counted up to `enough`. Neighbours mostly share a colour,
// so a pixel like the one before it is passed over; the few colours seen are kept in a list.
std::size_t colours(Display* dpy, Window w, std::size_t enough) {
  XWindowAttributes attrs{};
  if (!XGetWindowAttributes(dpy, w, &attrs) || attrs.map_state != IsViewable) return 0;
  XImage* image = XGetImage(dpy, w, 0, 0, unsigned(attrs.width), unsigned(attrs.height), AllPlanes, ZPixmap);
  if (image == nullptr) return 0;
  const unsigned long mask = image->red_mask | image->green_mask | image->blue_mask;
  std::vector<unsigned long> seen;
  unsigned long last = XGetPixel(image, 0, 0) & mask;
  seen.push_back(last);
  const auto note = [&](unsigned long pixel) {
    if (pixel == last) return;
    last = pixel;
    if (std::find(seen.begin(), seen.end(), pixel) == seen.end()) seen.push_back(pixel);
  };
  for (int y = 0; y < image->height && seen.size() < enough; ++y) {
    if (image->bits_per_pixel == 32) {
      const auto* row = reinterpret_cast<const std::uint32_t*>(image->data + std::ptrdiff_t(y) * image->bytes_per_line);
      for (int x = 0; x < image->width && seen.size() < enough; ++x) note(row[x] & mask);
    } else {
      for (int x = 0; x < image->width && seen.size() < enough; ++x) note(XGetPixel(image, x, y) & mask);
    }
  }
  XDestroyImage(image);
  return seen.size();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s <pid> [timeout ms]\n", argv[0]);
    return 2;
  }
  const long pid = std::atol(argv[1]);
  const std::int64_t deadline =
      now_ns(CLOCK_MONOTONIC) + std::int64_t(argc > 2 ? std::atol(argv[2]) : 30'000) * 1'000'000;
  Display* dpy = XOpenDisplay(nullptr);
  if (dpy == nullptr) {
    std::fprintf(stderr, "cannot open the display\n");
    return 2;
  }
  int damage_event = 0, damage_error = 0;
  const bool damage = XDamageQueryExtension(dpy, &damage_event, &damage_error);
  XSetErrorHandler(&ignore_errors);
  const Atom pid_atom = XInternAtom(dpy, "_NET_WM_PID", False);
  const Window root = DefaultRootWindow(dpy);

  std::int64_t mapped = 0, painted = 0;
  std::vector<Window> windows;
  std::vector<Damage> damages;
  while (now_ns(CLOCK_MONOTONIC) < deadline) {
    if (mapped == 0) {
      find_windows(dpy, root, pid, pid_atom, windows);
      if (!windows.empty()) {
        mapped = now_ns(CLOCK_REALTIME);
        if (damage)
          for (Window w : windows) damages.push_back(XDamageCreate(dpy, w, XDamageReportNonEmpty));
      }
    }
    for (Window w : windows) {
      const std::size_t shown = colours(dpy, w, kTextColours);
      const std::int64_t now = now_ns(CLOCK_REALTIME);
      if (shown > 1 && painted == 0) painted = now;
      if (shown >= kTextColours) {
        std::printf("%lld %lld %lld\n", static_cast<long long>(mapped), static_cast<long long>(painted),
                    static_cast<long long>(now));
        return 0;
      }
    }
    // Sleep until something is drawn (or 10 ms), then drop the reports: one read covers them all.
    XFlush(dpy);
    pollfd fd{ConnectionNumber(dpy), POLLIN, 0};
    if (XPending(dpy) == 0) poll(&fd, 1, mapped == 0 ? 5 : 10);
    while (XPending(dpy) > 0) {
      XEvent event;
      XNextEvent(dpy, &event);
    }
    for (Damage d : damages) XDamageSubtract(dpy, d, None, None);
  }
  std::fprintf(stderr, "no window of process %ld showed content in time\n", pid);
  return 1;
}
