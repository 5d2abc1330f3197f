// WindowHost: the desktop window. One undecorated GTK window (the page
// draws its own title bar) holding a WebKitGTK view of the loopback server's
// page, with window.__LEDGORA_SHELL__ injected before any page script.
// Server threads reach the window only through MainThreadCalls; GTK itself is
// touched on the main thread alone.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <optional>
#include <string>

#include "shell/app_context.h"
#include "shell/desktop/main_thread.h"
#include "shell/headless_host.h"

namespace ledgora::shell {

class WindowHost : public ShellHost {
 public:
  explicit WindowHost(const WindowConfig& config) : config_(config) {}

  // On the main thread, after gtk_init: builds and shows the window with the
  // page at url (served on port). With a screenshot path the window writes a
  // PNG of the page once it has loaded, prints the page's shell object and
  // quits. With automation the view may be handed to a WebDriver session
  // (WebKitWebDriver starts the program with --automation); without it the
  // web context refuses automation, as WebKit does by default.
  void create(const std::string& url, int port, std::optional<std::string> screenshot_path, bool automation);
  // Runs the GTK main loop until the window is closed or a quit is asked.
  QuitRequest run();

  ShellReply open_dialog(const OpenDialogOptions& options) override;
  ShellReply save_dialog(const SaveDialogOptions& options) override;
  ShellReply message(const std::optional<std::string>& title, const std::string& text, MessageKind kind) override;
  ShellReply confirm(const std::optional<std::string>& title, const std::string& text) override;
  ShellReply window(WindowAction action) override;
  ShellReply print_page(const std::string& html) override;
  ShellReply open_url(const std::string& url) override;
  ShellReply open_path(const std::string& path) override;
  void request_quit(int code, bool restart) override;

 private:
  struct Press {
    guint button = 0;
    gdouble x_root = 0, y_root = 0;
    guint32 time = 0;
  };

  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer self);
  static gboolean on_button_press(GtkWidget*, GdkEventButton* event, gpointer self);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer self);
  static gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer self);
  static gboolean take_screenshot(gpointer self);
  static gboolean on_first_map(GtkWidget* widget, GdkEvent*, gpointer self);
  void fit_to_work_area();
  static void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer self);
  void window_on_main(WindowAction action, const MainThreadCalls::Reply& reply);
  void start_dragging();
  void quit_on_main(int code, bool restart);

  const WindowConfig& config_;
  MainThreadCalls calls_;
  GtkWindow* window_ = nullptr;
  WebKitWebView* view_ = nullptr;
  int port_ = 0;
  GdkRectangle work_area_{};  // of the screen the window opens on; 0 × 0 when unknown
  std::optional<Press> last_press_;  // main thread only
  std::optional<std::string> screenshot_path_;
  bool shot_scheduled_ = false;
  QuitRequest quit_;  // main thread only
  bool quit_set_ = false;
};

}  // namespace ledgora::shell
