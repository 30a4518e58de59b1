// The pacer of large custom-scheme replies (reply_pacer.hpp).
#include "frame/gtk/reply_pacer.hpp"

#include "frame/gtk/compat.hpp"

namespace app_lib::frame::gtk {
namespace {

constexpr guint kTickMs = 2;
// A reply nobody reads on (its load was cancelled, the page went) stops the pacing.
constexpr int kIdleTicks = 2000 / int(kTickMs);

struct Pacing {
  WebKitWebView* view = nullptr;  // weak: cleared when the view goes
  GInputStream* stream = nullptr;
  goffset size = 0;
  goffset last = -1;
  int idle = 0;
};

void stop(Pacing* p) {
  if (p->view != nullptr) g_object_remove_weak_pointer(G_OBJECT(p->view), reinterpret_cast<gpointer*>(&p->view));
  g_object_unref(p->stream);
  delete p;
}

gboolean tick(gpointer data) {
  auto* p = static_cast<Pacing*>(data);
  const goffset at = g_seekable_tell(G_SEEKABLE(p->stream));
  p->idle = at == p->last ? p->idle + 1 : 0;
  p->last = at;
  if (p->view == nullptr || g_input_stream_is_closed(p->stream) || at >= p->size || p->idle > kIdleTicks) {
    stop(p);
    return G_SOURCE_REMOVE;
  }
  evaluate_script(p->view, "void 0");
  return G_SOURCE_CONTINUE;
}

}  // namespace

void pace_reply(WebKitWebView* view, GInputStream* stream, std::size_t size) {
  if (view == nullptr || size < kPacedReplyBytes || !G_IS_SEEKABLE(stream)) return;
  auto* p = new Pacing{view, G_INPUT_STREAM(g_object_ref(stream)), goffset(size)};
  g_object_add_weak_pointer(G_OBJECT(view), reinterpret_cast<gpointer*>(&p->view));
  g_timeout_add(kTickMs, tick, p);
}

}  // namespace app_lib::frame::gtk
