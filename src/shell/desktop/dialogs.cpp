/*
 * Shows GTK file choosers and message boxes without blocking: each show function returns at once,
 * and the answer goes through the reply when the user responds. The reply travels in a small heap
 * context handed to the signal handler, which calls it, then frees the context and the dialog.
 * File choosers answer with paths or null, confirmations with a boolean, and plain messages with
 * an empty success.
 */
#include "shell/desktop/dialogs.h"

#include <filesystem>

namespace ledgora::shell {
namespace {

struct ChooserCtx {
  MainThreadCalls::Reply reply;
  bool multiple = false;
};

// "*.csv" matching any letter case: "*.[cC][sS][vV]".
std::string any_case_pattern(const std::string& ext) {
  if (ext == "*") return "*";
  std::string p = "*.";
  for (char c : ext) {
    char lo = static_cast<char>(g_ascii_tolower(c)), up = static_cast<char>(g_ascii_toupper(c));
    // Only letters have two cases, so "mp3" becomes "*.[mM][pP]3". Characters that are special in
    // a glob are bracketed below so that they match literally.
    if (lo != up) {
      p += '[';
      p += lo;
      p += up;
      p += ']';
    } else if (c == '[' || c == ']' || c == '*' || c == '?') {
      p += '[';
      p += c;
      p += ']';
    } else {
      p += c;
    }
  }
  return p;
}

void add_filters(GtkFileChooser* chooser, const std::vector<FileFilter>& filters) {
  for (const FileFilter& f : filters) {
    GtkFileFilter* filter = gtk_file_filter_new();
    std::string name = f.name;
    for (const std::string& ext : f.extensions) {
      gtk_file_filter_add_pattern(filter, any_case_pattern(ext).c_str());
      // A filter without a name is labelled by its patterns: csv and txt give "*.csv, *.txt".
      if (f.name.empty()) name += (name.empty() ? "*." : ", *.") + ext;
    }
    gtk_file_filter_set_name(filter, name.c_str());
    gtk_file_chooser_add_filter(chooser, filter);  // takes the floating reference
  }
}

void on_chooser_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* ctx = static_cast<ChooserCtx*>(data);
  // Stays null when the user cancels or closes the dialog, which the caller sees as a success
  // without a path.
  OutJson value = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    GSList* names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    OutJson list = OutJson::array();
    for (GSList* it = names; it; it = it->next) list.push_back(static_cast<const char*>(it->data));
    // The list and its strings belong to this handler; the JSON array already holds copies.
    g_slist_free_full(names, g_free);
    // With multiple set, the answer is an array even for one file; otherwise it is a single
    // string.
    if (ctx->multiple) value = std::move(list);
    else if (!list.empty()) value = list[0];
  }
  ctx->reply(ShellReply::success(std::move(value)));
  delete ctx;
  // Drops the reference from gtk_file_chooser_native_new. No window owns a native chooser, so it
  // has to be held until the response arrives.
  g_object_unref(dialog);
}

void show_chooser(GtkFileChooserNative* dialog, MainThreadCalls::Reply reply, bool multiple) {
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  auto* ctx = new ChooserCtx{std::move(reply), multiple};
  g_signal_connect(dialog, "response", G_CALLBACK(on_chooser_response), ctx);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

// An existing folder is opened as it is. For "/data/bills/may.pdf" the chooser opens "/data/bills"
// if that exists, and a save dialog also proposes "may.pdf". A bare file name sets only the
// proposed name.
void set_start(GtkFileChooser* chooser, const std::optional<std::string>& path, bool save) {
  if (!path || path->empty()) return;
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::path p(*path);
  // The error_code overload makes an unreadable or missing path count as no folder instead of
  // throwing.
  if (fs::is_directory(p, ec)) {
    gtk_file_chooser_set_current_folder(chooser, p.c_str());
    return;
  }
  if (p.has_parent_path() && fs::is_directory(p.parent_path(), ec)) {
    gtk_file_chooser_set_current_folder(chooser, p.parent_path().c_str());
  }
  if (save && p.has_filename()) gtk_file_chooser_set_current_name(chooser, p.filename().c_str());
}

struct BoxCtx {
  MainThreadCalls::Reply reply;
  bool confirm = false;
};

void on_box_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* ctx = static_cast<BoxCtx*>(data);
  // Only the Yes button gives true; No, Escape and closing the box all give false. A plain message
  // carries no value, whichever way it is closed.
  ctx->reply(ctx->confirm ? ShellReply::success(response == GTK_RESPONSE_YES) : ShellReply::success());
  delete ctx;
  gtk_widget_destroy(GTK_WIDGET(dialog));
}

void show_box(GtkWindow* parent, const std::optional<std::string>& title, const std::string& text,
              GtkMessageType type, GtkButtonsType buttons, BoxCtx* ctx) {
  // The text is passed as an argument to "%s", so a percent sign in it is shown and not read as a
  // format.
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             type, buttons, "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title ? title->c_str() : "Ledgora");
  g_signal_connect(dialog, "response", G_CALLBACK(on_box_response), ctx);
  gtk_widget_show(dialog);
}

}  // namespace

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& o, MainThreadCalls::Reply reply) {
  const char* title = o.title ? o.title->c_str() : (o.directory ? "Choose a folder" : "Open");
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
      title, parent, o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, nullptr,
      nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  gtk_file_chooser_set_select_multiple(chooser, o.multiple);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  // Filters match file names, so they are left out when a folder is being chosen.
  if (!o.directory) add_filters(chooser, o.filters);
  set_start(chooser, o.default_path, false);
  show_chooser(dialog, std::move(reply), o.multiple);
}

void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& o, MainThreadCalls::Reply reply) {
  GtkFileChooserNative* dialog = gtk_file_chooser_native_new(o.title ? o.title->c_str() : "Save", parent,
                                                             GTK_FILE_CHOOSER_ACTION_SAVE, nullptr, nullptr);
  GtkFileChooser* chooser = GTK_FILE_CHOOSER(dialog);
  // GTK asks before an existing file is chosen, so an accepted path may name a file that is
  // already there.
  gtk_file_chooser_set_do_overwrite_confirmation(chooser, TRUE);
  gtk_file_chooser_set_local_only(chooser, TRUE);
  add_filters(chooser, o.filters);
  set_start(chooser, o.default_path, true);
  show_chooser(dialog, std::move(reply), false);
}

void show_message(GtkWindow* parent, const std::optional<std::string>& title, const std::string& text,
                  MessageKind kind, MainThreadCalls::Reply reply) {
  GtkMessageType type = kind == MessageKind::Error     ? GTK_MESSAGE_ERROR
                        : kind == MessageKind::Warning ? GTK_MESSAGE_WARNING
                                                       : GTK_MESSAGE_INFO;
  show_box(parent, title, text, type, GTK_BUTTONS_OK, new BoxCtx{std::move(reply), false});
}

void show_confirm(GtkWindow* parent, const std::optional<std::string>& title, const std::string& text,
                  MainThreadCalls::Reply reply) {
  show_box(parent, title, text, GTK_MESSAGE_QUESTION, GTK_BUTTONS_YES_NO, new BoxCtx{std::move(reply), true});
}

}  // namespace ledgora::shell
