/*
 * Builds the GTK window with a WebKit view on the local page, runs the main loop and carries out
 * what the page asks of the desktop. Requests arrive on other threads; those that touch GTK go
 * through calls_ to the main thread and block until answered there, while opening links and files
 * does not. create must come before run, because it makes the window and connects the signals.
 * Closing the window, a quit request and the end of a screenshot run all meet in quit_on_main,
 * which keeps the first result and stops the loop, and run returns it.
 */
#include "shell/desktop/window_host.h"

#include <cairo.h>

#include <algorithm>
#include <cstdio>
#include <iostream>

#include "shell/desktop/dialogs.h"
#include "shell/desktop/page_print.h"
#include "shell/desktop/window_icon.h"
#include "shell/external_open.h"

namespace ledgora::shell {
namespace {

constexpr const char* kShellObjectScript = "window.__LEDGORA_SHELL__ = Object.freeze({ host: \"window\" });";

// One quit request on its way to the main thread; the destroy callback given along with it in
// request_quit frees it.
struct QuitArgs {
  WindowHost* host;
  int code;
  bool restart;
};

}  // namespace

// Connects every handler before load_uri, so the first navigation already passes through
// on_decide_policy and a failure of the first load is seen.
void WindowHost::create(const std::string& url, int port, std::optional<std::string> screenshot_path,
                        bool automation) {
  // Set before the load starts, since on_decide_policy hands the port to navigation_choice for
  // each address.
  port_ = port;
  screenshot_path_ = std::move(screenshot_path);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, config_.title.c_str());
  // The size fits the work area of the screen (without the panels); the
  // frame's shadow is measured once the window is shown (fit_to_work_area).
  if (GdkDisplay* display = gdk_display_get_default()) {
    GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
    // Some displays name no primary monitor; the first one then stands in. With no monitor at all,
    // work_area_ is left as it was, and fit_to_work_area does nothing if its width or height is
    // not positive.
    if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
    if (monitor) gdk_monitor_get_workarea(monitor, &work_area_);
  }
  // The frame is passed as 0 by 0 here because its real size can only be measured on a mapped
  // window.
  const WindowSize size = fit_window(config_, work_area_.width, work_area_.height, 0, 0);
  gtk_window_set_default_size(window_, size.width, size.height);
  gtk_window_set_position(window_, config_.centred ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
  gtk_window_set_resizable(window_, config_.resizable);
  if (GdkPixbuf* icon = make_window_icon()) {
    gtk_window_set_icon(window_, icon);
    // The window keeps its own reference to the icon, so the one from make_window_icon is dropped
    // here.
    g_object_unref(icon);
  }
  GdkGeometry geometry{};
  geometry.min_width = size.min_width;
  geometry.min_height = size.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  g_signal_connect(window_, "map-event", G_CALLBACK(on_first_map), this);
  if (!config_.decorations) {
    // An empty title bar of our own: GTK then draws the frame itself, with
    // its shadow and resize edges, and no system title bar.
    GtkWidget* bar = gtk_drawing_area_new();
    // One pixel high, and kept hidden by no_show_all when gtk_widget_show_all runs at the end. The
    // title bar has to be set before the window is realized, so this cannot move below that call.
    gtk_widget_set_size_request(bar, -1, 1);
    gtk_window_set_titlebar(window_, bar);
    gtk_widget_set_no_show_all(bar, TRUE);
  }

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // WebKit's patterns carry no port; the view never leaves the page's origin.
  const char* allow[] = {"http://127.0.0.1/*", nullptr};
  // Injected at document start, so the object exists before the page's own scripts look for it,
  // and in the top frame only, so embedded frames do not get it.
  WebKitUserScript* script = webkit_user_script_new(kShellObjectScript, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  WebKitWebContext* context = webkit_web_context_get_default();
  webkit_web_context_set_automation_allowed(context, automation);
  if (automation) {
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), this);
  }
  // Made with g_object_new because the content manager and the automation flag can only be given
  // at construction. The context must already allow automation by then.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                       "is-controlled-by-automation", automation, nullptr));
  g_object_unref(content);
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  webkit_settings_set_enable_javascript(settings, TRUE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "button-press-event", G_CALLBACK(on_button_press), this);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view_, "load-failed", G_CALLBACK(on_load_failed), this);
  // window_ is cleared first, so a window action still queued for the main thread finds it null
  // and answers with an error instead of using a destroyed widget. The exit code is 0 unless an
  // earlier quit has set another.
  g_signal_connect(window_, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer self) {
                     auto* host = static_cast<WindowHost*>(self);
                     host->window_ = nullptr;
                     host->quit_on_main(0, false);
                   }),
                   this);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  webkit_web_view_load_uri(view_, url.c_str());
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

// Once shown, the window knows its frame (the shadow GTK draws around it):
// a window that, frame and all, would pass the work area's edge is made
// smaller and centred again.
gboolean WindowHost::on_first_map(GtkWidget* widget, GdkEvent*, gpointer data) {
  auto* self = static_cast<WindowHost*>(data);
  // Disconnected before anything else, so later map events, such as after a restore, do not undo a
  // size the user has chosen.
  g_signal_handlers_disconnect_by_func(widget, reinterpret_cast<gpointer>(&WindowHost::on_first_map), data);
  self->fit_to_work_area();
  return FALSE;
}

// Measures the real frame and repeats the fit from create with it. Nothing changes when the window
// is not realized, the work area is unknown or the present size already fits.
void WindowHost::fit_to_work_area() {
  GdkWindow* outer = gtk_widget_get_window(GTK_WIDGET(window_));
  if (!outer || work_area_.width <= 0 || work_area_.height <= 0) return;
  GdkRectangle frame{};
  gdk_window_get_frame_extents(outer, &frame);
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  // Frame extents include the decoration, so the difference is the frame alone: extents 1252 wide
  // around a window of 1200 give 52.
  const int frame_width = frame.width - width, frame_height = frame.height - height;
  const WindowSize size = fit_window(config_, work_area_.width, work_area_.height, frame_width, frame_height);
  if (size.width >= width && size.height >= height) return;
  GdkGeometry geometry{};
  geometry.min_width = size.min_width;
  geometry.min_height = size.min_height;
  gtk_window_set_geometry_hints(window_, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  // Only the side that is too large shrinks. With a window of 1200 by 900 and a fit of 1300 by
  // 800, the result is 1200 by 800.
  const int new_width = std::min(width, size.width), new_height = std::min(height, size.height);
  gtk_window_resize(window_, new_width, new_height);
  // Centres window and frame together, starting from the work area's own origin, which panels or a
  // second monitor can shift. With x 0, width 1920, new width 1200 and frame 52, the left edge
  // lands at 334.
  gtk_window_move(window_, work_area_.x + (work_area_.width - new_width - frame_width) / 2,
                  work_area_.y + (work_area_.height - new_height - frame_height) / 2);
}

// Blocks until quit_on_main stops the loop. shut_down must follow, or a server thread waiting for
// a dialog's answer would wait on a loop that no longer runs.
QuitRequest WindowHost::run() {
  gtk_main();
  calls_.shut_down();
  return quit_;
}

// --- page navigation -------------------------------------------------------

gboolean WindowHost::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                      gpointer data) {
  auto* self = static_cast<WindowHost*>(data);
  // Other decisions, such as those on a response, are left to WebKit's default by returning FALSE.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action =
      webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  switch (navigation_choice(uri ? uri : "", self->port_, type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION)) {
    case NavigationChoice::Allow:
      return FALSE;
    case NavigationChoice::OpenOutside:
      // The view drops the navigation and stays on its page, while the address goes to
      // open_external.
      webkit_policy_decision_ignore(decision);
      open_external(uri);
      return TRUE;
    case NavigationChoice::Block:
      break;
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

// Remembers the last primary press so that start_dragging can hand the
// window manager the press that began the drag.
gboolean WindowHost::on_button_press(GtkWidget*, GdkEventButton* event, gpointer data) {
  auto* self = static_cast<WindowHost*>(data);
  // GTK reports a double click as extra events of another type; those are skipped, so the stored
  // press is a plain one. Returning FALSE lets the page receive the click as well.
  if (event->type == GDK_BUTTON_PRESS && event->button == GDK_BUTTON_PRIMARY) {
    self->last_press_ = Press{event->button, event->x_root, event->y_root, event->time};
  }
  return FALSE;
}

// --- automation (tests) ------------------------------------------------------

// A WebDriver session drives the one view the window already shows; a new
// window or tab is never made for it.
void WindowHost::on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  const AppIdentity& identity = app_identity();
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, identity.product_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that do not parse keep their 0: "2.5" gives 2, 5 and 0.
  std::sscanf(identity.version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(+[](WebKitAutomationSession*, gpointer data) {
                     return static_cast<WindowHost*>(data)->view_;
                   }),
                   data);
}

// --- screenshots (diagnostics) ---------------------------------------------

void WindowHost::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<WindowHost*>(data);
  // A reload finishes again, so shot_scheduled_ keeps the run to a single picture.
  if (event != WEBKIT_LOAD_FINISHED || !self->screenshot_path_ || self->shot_scheduled_) return;
  self->shot_scheduled_ = true;
  // A finished load says nothing about what scripts draw afterwards, so the picture waits another
  // 1.5 seconds.
  g_timeout_add(1500, &WindowHost::take_screenshot, self);
}

// Ends a screenshot run with code 1, as there is no page to picture. In a normal run it only
// returns FALSE, which leaves WebKit to show its own error page.
gboolean WindowHost::on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar* uri, GError* error, gpointer data) {
  auto* self = static_cast<WindowHost*>(data);
  if (self->screenshot_path_) {
    std::cerr << "ledgora: the page " << (uri ? uri : "") << " did not load: " << (error ? error->message : "")
              << '\n';
    self->quit_on_main(1, false);
  }
  return FALSE;
}

// Runs in three steps, each started from the callback of the one before: evaluate the probe, take
// the snapshot, then quit. The host pointer is handed along as user data, so the host must outlive
// the chain.
gboolean WindowHost::take_screenshot(gpointer data) {
  auto* self = static_cast<WindowHost*>(data);
  static constexpr char kProbe[] = "JSON.stringify(window.__LEDGORA_SHELL__ ?? null)";
  webkit_web_view_evaluate_javascript(
      self->view_, kProbe, -1, nullptr, nullptr, nullptr,
      +[](GObject* view, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<WindowHost*>(data);
        GError* error = nullptr;
        JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), result, &error);
        if (value) {
          char* text = jsc_value_to_string(value);
          std::cout << "shell object: " << text << '\n' << std::flush;
          g_free(text);
          g_object_unref(value);
        } else {
          std::cout << "shell object: <" << (error ? error->message : "error") << ">\n" << std::flush;
          g_clear_error(&error);
        }
        // Asked for whether or not the probe worked, so the exit code depends on the picture
        // alone.
        webkit_web_view_get_snapshot(
            self->view_, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
            +[](GObject* view, GAsyncResult* result, gpointer data) {
              auto* self = static_cast<WindowHost*>(data);
              GError* error = nullptr;
              cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(view), result, &error);
              // Stays 1 unless the snapshot arrives and the PNG is written.
              int code = 1;
              if (surface) {
                code = cairo_surface_write_to_png(surface, self->screenshot_path_->c_str()) == CAIRO_STATUS_SUCCESS
                           ? 0
                           : 1;
                cairo_surface_destroy(surface);
              } else {
                std::cerr << "ledgora: no snapshot: " << (error ? error->message : "") << '\n';
                g_clear_error(&error);
              }
              self->quit_on_main(code, false);
            },
            self);
      },
      self);
  return G_SOURCE_REMOVE;
}

// --- shell actions -----------------------------------------------------------

ShellReply WindowHost::open_dialog(const OpenDialogOptions& options) {
  return calls_.call([this, options](MainThreadCalls::Reply reply) {
    show_open_dialog(window_, options, std::move(reply));
  });
}

ShellReply WindowHost::save_dialog(const SaveDialogOptions& options) {
  return calls_.call([this, options](MainThreadCalls::Reply reply) {
    show_save_dialog(window_, options, std::move(reply));
  });
}

ShellReply WindowHost::message(const std::optional<std::string>& title, const std::string& text, MessageKind kind) {
  return calls_.call([this, title, text, kind](MainThreadCalls::Reply reply) {
    show_message(window_, title, text, kind, std::move(reply));
  });
}

ShellReply WindowHost::confirm(const std::optional<std::string>& title, const std::string& text) {
  return calls_.call([this, title, text](MainThreadCalls::Reply reply) {
    show_confirm(window_, title, text, std::move(reply));
  });
}

// The calling thread stays blocked through layout, dialog and print job, since the reply comes
// only when the print has ended.
ShellReply WindowHost::print_page(const std::string& html) {
  return calls_.call([this, html](MainThreadCalls::Reply reply) { print_html_page(window_, html, std::move(reply)); });
}

// Runs on the calling thread, without calls_. An empty string from open_external means success;
// other text becomes the error.
ShellReply WindowHost::open_url(const std::string& url) {
  std::string failure = open_external(url);
  return failure.empty() ? ShellReply::success() : ShellReply::failure(failure);
}

ShellReply WindowHost::open_path(const std::string& path) {
  std::string failure = open_local_file(path);
  return failure.empty() ? ShellReply::success() : ShellReply::failure(failure);
}

ShellReply WindowHost::window(WindowAction action) {
  return calls_.call([this, action](MainThreadCalls::Reply reply) { window_on_main(action, reply); });
}

// Each path must answer exactly once, because the caller in calls_ waits for it: Close and
// IsMaximized answer and return, the rest share the reply at the end.
void WindowHost::window_on_main(WindowAction action, const MainThreadCalls::Reply& reply) {
  if (!window_) {
    reply(ShellReply::failure("the window is closed"));
    return;
  }
  const bool maximized = gtk_window_is_maximized(window_);
  switch (action) {
    case WindowAction::Minimize:
      gtk_window_iconify(window_);
      break;
    case WindowAction::ToggleMaximize:
      if (maximized) gtk_window_unmaximize(window_);
      else gtk_window_maximize(window_);
      break;
    case WindowAction::Maximize:
      gtk_window_maximize(window_);
      break;
    case WindowAction::Unmaximize:
      gtk_window_unmaximize(window_);
      break;
    case WindowAction::Close:
      // Answered before closing: the close can destroy the window and end the main loop, and a
      // caller still waiting then would get an error for a close that worked.
      reply(ShellReply::success());
      gtk_window_close(window_);
      return;
    case WindowAction::StartDragging:
      start_dragging();
      break;
    case WindowAction::IsMaximized:
      reply(ShellReply::success(static_cast<bool>(maximized)));
      return;
  }
  reply(ShellReply::success());
}

// Hands the move over to the window manager. When no drag can start it simply returns, and
// window_on_main still answers success.
void WindowHost::start_dragging() {
  GdkWindow* gdk_window = gtk_widget_get_window(GTK_WIDGET(window_));
  GdkSeat* seat = gdk_display_get_default_seat(gtk_widget_get_display(GTK_WIDGET(window_)));
  GdkDevice* pointer = seat ? gdk_seat_get_pointer(seat) : nullptr;
  if (!gdk_window || !pointer) return;
  GdkModifierType mask{};
  // The request reaches this thread some time after the press, so the button is checked as it is
  // now; the user may have let go already.
  gdk_window_get_device_position(gdk_window, pointer, nullptr, nullptr, &mask);
  if (!(mask & GDK_BUTTON1_MASK)) return;  // the press is over: nothing to drag
  if (last_press_) {
    gtk_window_begin_move_drag(window_, static_cast<gint>(last_press_->button),
                               static_cast<gint>(last_press_->x_root), static_cast<gint>(last_press_->y_root),
                               last_press_->time);
    return;
  }
  // With no press on record, the pointer's present position and the current time take its place.
  gint x = 0, y = 0;
  gdk_device_get_position(pointer, nullptr, &x, &y);
  gtk_window_begin_move_drag(window_, GDK_BUTTON_PRIMARY, x, y, GDK_CURRENT_TIME);
}

// May be called from any thread, as the quit itself is passed to the main context. If the calling
// thread already owns that context, it runs at once.
void WindowHost::request_quit(int code, bool restart) {
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      +[](gpointer data) -> gboolean {
        auto* args = static_cast<QuitArgs*>(data);
        args->host->quit_on_main(args->code, args->restart);
        return G_SOURCE_REMOVE;
      },
      new QuitArgs{this, code, restart}, +[](gpointer data) { delete static_cast<QuitArgs*>(data); });
}

void WindowHost::quit_on_main(int code, bool restart) {
  // The first request wins. After a restart request, a later destroy signal calls this with code 0
  // and no restart; ignoring it keeps the restart, and the loop is told to quit only once.
  if (quit_set_) return;
  quit_set_ = true;
  quit_ = QuitRequest{code, restart};
  gtk_main_quit();
}

}  // namespace ledgora::shell
