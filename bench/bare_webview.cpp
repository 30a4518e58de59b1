// The floor bench/startup_bench.sh measures the program against: a bare WebKitGTK window of the
// program's size showing one small page, with the web view drawing as the program's does (no
// GL) and its data kept under $HOME like any web view's. Nothing else runs in it.
//
// Usage: folvendrix_bare_webview [page.html]   (default: a heading and a paragraph)
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

constexpr const char* kPage =
    "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>Folvendrix</title>"
    "<style>body{font:16px/1.5 system-ui,sans-serif;margin:40px;color:#1e2238;background:#f4f6fa}</style>"
    "</head><body><h1>Library</h1><p>One page in a bare window.</p></body></html>";

std::string page_text(int argc, char** argv) {
  if (argc < 2) return kPage;
  std::ifstream in(argv[1]);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "Folvendrix");
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 850);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);

  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  gtk_container_add(GTK_CONTAINER(window), GTK_WIDGET(view));
  const std::string page = page_text(argc, argv);
  webkit_web_view_load_html(view, page.c_str(), "file:///");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
