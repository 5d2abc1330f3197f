// Native dialogs of the window: file open and save (GtkFileChooserNative),
// message and confirmation boxes. Each shows at once, modal on the window,
// and answers through reply when the user closes it. GTK main thread only.
#pragma once

#include <gtk/gtk.h>

#include "shell/desktop/main_thread.h"

namespace ledgora::shell {

void show_open_dialog(GtkWindow* parent, const OpenDialogOptions& options, MainThreadCalls::Reply reply);
void show_save_dialog(GtkWindow* parent, const SaveDialogOptions& options, MainThreadCalls::Reply reply);
void show_message(GtkWindow* parent, const std::optional<std::string>& title, const std::string& text,
                  MessageKind kind, MainThreadCalls::Reply reply);
void show_confirm(GtkWindow* parent, const std::optional<std::string>& title, const std::string& text,
                  MainThreadCalls::Reply reply);

}  // namespace ledgora::shell
