#include "desktop/window_shell.h"

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

namespace vantrel::desktop {

namespace {

GdkRGBA Opaque(int red, int green, int blue) {
  // The window is always opaque: a see-through window shows whatever lies
  // behind it (or black without a compositor), never what the page meant.
  return GdkRGBA{red / 255.0, green / 255.0, blue / 255.0, 1.0};
}

// Work handed from another thread to the window's thread.
struct ColourChange {
  WindowShell* shell;
  GdkRGBA colour;
};
struct ThemeChange {
  std::string theme;
};

gboolean ApplyTheme(gpointer data) {
  auto* change = static_cast<ThemeChange*>(data);
  if (GtkSettings* settings = gtk_settings_get_default()) {
    g_object_set(settings, "gtk-application-prefer-dark-theme", change->theme == "dark" ? TRUE : FALSE, nullptr);
  }
  delete change;
  return G_SOURCE_REMOVE;
}

gboolean CloseWindow(gint, GIOCondition, gpointer window) {
  gtk_widget_destroy(GTK_WIDGET(window));
  return G_SOURCE_REMOVE;
}

}  // namespace

bool WindowShell::OpenDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) return false;
  return gtk_init_check(nullptr, nullptr) != FALSE;
}

core::Status WindowShell::Run(const WindowOptions& options) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), options.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), options.width, options.height);
  GdkRGBA background = Opaque(options.red, options.green, options.blue);

  GtkWidget* view = webkit_web_view_new();
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &background);
  gtk_container_add(GTK_CONTAINER(window), view);
  window_ = window;
  view_ = view;

  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  guint quit_source = 0;
  if (options.quit_fd >= 0) quit_source = g_unix_fd_add(options.quit_fd, G_IO_IN, CloseWindow, window);

  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), options.url.c_str());
  gtk_widget_show_all(window);
  gtk_main();

  // The window is gone: shell calls that arrive from now on do nothing.
  window_ = nullptr;
  view_ = nullptr;
  if (quit_source != 0) g_source_remove(quit_source);
  return core::Ok();
}

void WindowShell::SetTheme(const std::string& theme) { g_idle_add(ApplyTheme, new ThemeChange{theme}); }

void WindowShell::SetBackgroundColour(int red, int green, int blue, int alpha) {
  g_idle_add(
      [](gpointer data) -> gboolean {
        auto* change = static_cast<ColourChange*>(data);
        if (auto* view = static_cast<GtkWidget*>(change->shell->view_)) {
          webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(view), &change->colour);
        }
        delete change;
        return G_SOURCE_REMOVE;
      },
      new ColourChange{this, Opaque(red, green, blue)});
}

}  // namespace vantrel::desktop

#if defined(__SANITIZE_ADDRESS__)
// GTK, WebKit and the font libraries keep process-lifetime caches that the
// leak checker of a sanitizer build would report at exit.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgtk-3.so\nleak:libgdk-3.so\n"
         "leak:libwebkit2gtk-4.1.so\nleak:libjavascriptcoregtk-4.1.so\nleak:libpango\nleak:libcairo.so\n"
         "leak:libharfbuzz.so\nleak:libgio-2.0.so\nleak:libatk\nleak:libX11.so\nleak:libdbus-1.so\n";
}
#endif
