#include "shell/desktop/page_print.h"

#include <webkit2/webkit2.h>

#include <utility>

namespace ledgora::shell {
namespace {

// One print from the page's request to its answer; freed once answered.
struct PagePrint {
  GtkWindow* parent = nullptr;
  GtkWidget* holder = nullptr;  // the off-screen window holding the view
  WebKitWebView* view = nullptr;
  WebKitPrintOperation* op = nullptr;  // held until the print is freed
  MainThreadCalls::Reply reply;
  bool laid_out = false;
  bool in_dialog = false;  // run_dialog's own loop is running
  std::string failure;  // from the job's "failed", answered at "finished"
};

ShellReply printed(bool yes) {
  OutJson v = OutJson::object();
  v["printed"] = yes;
  return ShellReply::success(std::move(v));
}

// Answers once and lets the view go after the signal that ended the print
// has returned.
void answer(PagePrint* p, ShellReply r) {
  MainThreadCalls::Reply reply = std::move(p->reply);
  p->reply = nullptr;
  g_idle_add(+[](gpointer data) -> gboolean {
    auto* done = static_cast<PagePrint*>(data);
    if (done->in_dialog) return G_SOURCE_CONTINUE;
    if (done->op) {
      g_signal_handlers_disconnect_by_data(done->op, done);
      g_object_unref(done->op);
    }
    gtk_widget_destroy(done->holder);
    delete done;
    return G_SOURCE_REMOVE;
  },
             p);
  reply(std::move(r));
}

void on_print_failed(WebKitPrintOperation*, GError* error, gpointer data) {
  static_cast<PagePrint*>(data)->failure = error && error->message ? error->message : "unknown error";
}

void on_print_finished(WebKitPrintOperation*, gpointer data) {
  auto* p = static_cast<PagePrint*>(data);
  if (!p->reply) return;
  if (!p->failure.empty()) answer(p, ShellReply::failure("print failed: " + p->failure));
  else answer(p, printed(true));
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* p = static_cast<PagePrint*>(data);
  if (event != WEBKIT_LOAD_FINISHED || p->laid_out) return;
  p->laid_out = true;
  p->op = webkit_print_operation_new(view);
  g_signal_connect(p->op, "failed", G_CALLBACK(on_print_failed), p);
  g_signal_connect(p->op, "finished", G_CALLBACK(on_print_finished), p);
  // Runs the dialog to its end; a confirmed print starts at once and ends with "finished".
  p->in_dialog = true;
  const WebKitPrintOperationResponse response = webkit_print_operation_run_dialog(p->op, p->parent);
  p->in_dialog = false;
  if (response == WEBKIT_PRINT_OPERATION_RESPONSE_CANCEL && p->reply) answer(p, printed(false));
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, gchar*, GError* error, gpointer data) {
  auto* p = static_cast<PagePrint*>(data);
  if (p->laid_out) return FALSE;
  p->laid_out = true;
  answer(p, ShellReply::failure(std::string("the bill could not be laid out for printing: ") +
                                (error && error->message ? error->message : "")));
  return TRUE;
}

// The page is the bill alone: once it is there, nothing navigates the view.
gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                          gpointer data) {
  auto* p = static_cast<PagePrint*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && !p->laid_out) return FALSE;
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

}  // namespace

void print_html_page(GtkWindow* parent, const std::string& html, MainThreadCalls::Reply reply) {
  auto* p = new PagePrint();
  p->parent = parent;
  p->reply = std::move(reply);
  p->holder = gtk_offscreen_window_new();
  p->view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  WebKitSettings* settings = webkit_web_view_get_settings(p->view);
  webkit_settings_set_enable_javascript(settings, FALSE);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  g_signal_connect(p->view, "load-changed", G_CALLBACK(on_load_changed), p);
  g_signal_connect(p->view, "load-failed", G_CALLBACK(on_load_failed), p);
  g_signal_connect(p->view, "decide-policy", G_CALLBACK(on_decide_policy), p);
  gtk_widget_set_size_request(GTK_WIDGET(p->view), 794, 1123);  // an A4 sheet at 96 dpi
  gtk_container_add(GTK_CONTAINER(p->holder), GTK_WIDGET(p->view));
  gtk_widget_show_all(p->holder);
  webkit_web_view_load_html(p->view, html.c_str(), nullptr);
}

}  // namespace ledgora::shell
