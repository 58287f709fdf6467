#include "desktop/window_shell.h"

#include <dlfcn.h>
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstdlib>

namespace vantrel::desktop {

namespace {

// The window toolkit is loaded when the desktop mode opens its window, not
// linked into the executable: GTK, WebKit and the hundred-odd libraries
// they pull in cost every other run mode (a crawl, the MCP server, the web
// service) tens of megabytes of mapped pages and start-up time, and a
// machine without them can still run everything but the native window.
// The entry points keep the exact types the toolkit's headers declare.
struct Toolkit {
#define VANTREL_TOOLKIT_FUNCTIONS(X)                                                                        \
  X(gtk_init_check) X(gtk_window_new) X(gtk_window_set_title) X(gtk_window_set_default_size)               \
  X(gtk_container_add) X(gtk_widget_show_all) X(gtk_widget_destroy) X(gtk_main) X(gtk_main_quit)            \
  X(gtk_settings_get_default) X(webkit_web_view_new) X(webkit_web_view_set_background_color)               \
  X(webkit_web_view_load_uri) X(g_signal_connect_data) X(g_unix_fd_add) X(g_source_remove) X(g_idle_add)  \
  X(g_object_set)
#define VANTREL_TOOLKIT_MEMBER(name) decltype(&::name) name = nullptr;
  VANTREL_TOOLKIT_FUNCTIONS(VANTREL_TOOLKIT_MEMBER)
#undef VANTREL_TOOLKIT_MEMBER
};

// The web view library brings GTK, GDK and GLib with it; every entry point
// is looked up through its handle. Null when the library or any entry point
// is missing. Loaded once and never unloaded (GTK cannot be).
const Toolkit* LoadToolkit() {
  static const Toolkit* loaded = []() -> const Toolkit* {
    void* library = dlopen("libwebkit2gtk-4.1.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (library == nullptr) return nullptr;
    static Toolkit toolkit;
    bool complete = true;
#define VANTREL_TOOLKIT_LOOKUP(name)                                                        \
  toolkit.name = reinterpret_cast<decltype(toolkit.name)>(dlsym(library, #name));           \
  complete = complete && toolkit.name != nullptr;
    VANTREL_TOOLKIT_FUNCTIONS(VANTREL_TOOLKIT_LOOKUP)
#undef VANTREL_TOOLKIT_LOOKUP
    return complete ? &toolkit : nullptr;
  }();
  return loaded;
}
#undef VANTREL_TOOLKIT_FUNCTIONS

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
  const Toolkit& gtk = *LoadToolkit();
  if (GtkSettings* settings = gtk.gtk_settings_get_default()) {
    gtk.g_object_set(settings, "gtk-application-prefer-dark-theme", change->theme == "dark" ? TRUE : FALSE, nullptr);
  }
  delete change;
  return G_SOURCE_REMOVE;
}

// Closes the window when the quit descriptor becomes readable. The watch
// ends with it, so its ID is cleared: removing it again would be an error.
struct QuitWatch {
  GtkWidget* window = nullptr;
  guint source = 0;
};

gboolean CloseWindow(gint, GIOCondition, gpointer data) {
  auto* watch = static_cast<QuitWatch*>(data);
  watch->source = 0;
  LoadToolkit()->gtk_widget_destroy(watch->window);
  return G_SOURCE_REMOVE;
}

}  // namespace

bool WindowShell::OpenDisplay() {
  const char* x11 = std::getenv("DISPLAY");
  const char* wayland = std::getenv("WAYLAND_DISPLAY");
  if ((x11 == nullptr || *x11 == '\0') && (wayland == nullptr || *wayland == '\0')) return false;
  const Toolkit* gtk = LoadToolkit();
  return gtk != nullptr && gtk->gtk_init_check(nullptr, nullptr) != FALSE;
}

core::Status WindowShell::Run(const WindowOptions& options) {
  const Toolkit* toolkit = LoadToolkit();
  if (toolkit == nullptr) return core::Fail("the window libraries could not be loaded");
  const Toolkit& gtk = *toolkit;
  GtkWidget* window = gtk.gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk.gtk_window_set_title(reinterpret_cast<GtkWindow*>(window), options.title.c_str());
  gtk.gtk_window_set_default_size(reinterpret_cast<GtkWindow*>(window), options.width, options.height);
  GdkRGBA background = Opaque(options.red, options.green, options.blue);

  GtkWidget* view = gtk.webkit_web_view_new();
  gtk.webkit_web_view_set_background_color(reinterpret_cast<WebKitWebView*>(view), &background);
  gtk.gtk_container_add(reinterpret_cast<GtkContainer*>(window), view);
  window_ = window;
  view_ = view;

  gtk.g_signal_connect_data(window, "destroy", reinterpret_cast<GCallback>(gtk.gtk_main_quit), nullptr, nullptr,
                            GConnectFlags{});
  QuitWatch quit{window};
  if (options.quit_fd >= 0) quit.source = gtk.g_unix_fd_add(options.quit_fd, G_IO_IN, CloseWindow, &quit);

  gtk.webkit_web_view_load_uri(reinterpret_cast<WebKitWebView*>(view), options.url.c_str());
  gtk.gtk_widget_show_all(window);
  gtk.gtk_main();

  // The window is gone: shell calls that arrive from now on do nothing.
  window_ = nullptr;
  view_ = nullptr;
  if (quit.source != 0) gtk.g_source_remove(quit.source);
  return core::Ok();
}

// Shell calls reach a WindowShell only once its display is open, so the
// toolkit is loaded by then.
void WindowShell::SetTheme(const std::string& theme) {
  if (const Toolkit* gtk = LoadToolkit()) gtk->g_idle_add(ApplyTheme, new ThemeChange{theme});
}

void WindowShell::SetBackgroundColour(int red, int green, int blue, int alpha) {
  const Toolkit* gtk = LoadToolkit();
  if (gtk == nullptr) return;
  gtk->g_idle_add(
      [](gpointer data) -> gboolean {
        auto* change = static_cast<ColourChange*>(data);
        if (auto* view = static_cast<GtkWidget*>(change->shell->view_)) {
          LoadToolkit()->webkit_web_view_set_background_color(reinterpret_cast<WebKitWebView*>(view), &change->colour);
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
